// The "other" command family (0x08): the box's ports, video source, A/V
// format, picture values, box information, network settings and the
// software update with its image upload. Senders run on the caller's
// thread; the reply handler runs on the command parse thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "cmd.h"

class TZ_NET_Manager;

// DUD_AV_FORMAT_BODY: 28 bytes, seven u32.
//
//   off  value
//     0  bit rate (0: the box chooses)
//     4  frame rate; 1 when 0 is given
//     8  1 when the bit rate is not 0
//    12  resolution code when below 10, else 0
//    16  1 when the resolution changes
//    20  the third argument, passed through
//    24  1 when the last flag is set
constexpr std::size_t DUD_AV_FORMAT_BODY_SIZE = 28;

// BOX_INFO_BLOCK: the first 948 bytes of the box-information reply.
constexpr std::uint32_t BOX_INFO_BLOCK_SIZE = 948;

class TZ_NET_OtherCmds {
 public:
  TZ_NET_OtherCmds(TZ_NET_Manager* manager, TZ_NET_Cmd* channel);

  bool SendSetPort(unsigned mode, unsigned cmdPort, unsigned rtspPort, unsigned avPort,
                   unsigned flag);
  bool SendUpdate(unsigned length);
  bool SendSetSource(unsigned source, unsigned force);
  bool SendSetAVFormat(unsigned frameRate, unsigned bitRate, unsigned value, unsigned resolution,
                       bool resolutionChange, bool flag);
  bool SendSetVPParam(int a, int b, int c, int d);
  bool SendGetBoxInfo();
  bool SendBoxNetSetting(const char* data, unsigned len);

  // The image store: a copy of the caller's image and its length, kept
  // until the next copy. A copy that does not fit empties the store, so an
  // update never sends an older image than the one the caller offered.
  void CopyUpdateFile(const char* data, int len);
  const std::uint8_t* UpdateImage() const { return image_.get(); }
  std::uint32_t UpdateImageLen() const;

 private:
  void OnOther(const std::uint8_t* payload, std::uint32_t len, const DUD_HEADER& h);
  // True when the whole image went out; began: it began to go out, so the
  // box may hold any part of it.
  bool UploadImage(bool& began);
  void Raise(std::uint8_t family, std::uint32_t subcode, void* data = nullptr, int len = 0);
  // Sends a reply-awaiting request with this inline body.
  bool SendBody(DUD_CMD code, const void* body, std::size_t bodyLen);

  TZ_NET_Manager* mgr_;
  TZ_NET_Cmd* ch_;
  // Recursive: the upload holds it while it raises progress events.
  mutable std::recursive_mutex imageMutex_;
  std::unique_ptr<std::uint8_t[]> image_;  // UPDATE_IMAGE_MAX_BYTES + terminator
  std::uint32_t imageLen_ = 0;
  std::uint32_t announcedLen_ = 0;  // the length the last announcement carried
  // Event data; each lives until the next reply of its kind (parse thread).
  std::uint8_t boxInfo_[BOX_INFO_BLOCK_SIZE];
  std::uint8_t formatResult_[DUD_BODY_SIZE];
};

// The recording-task (0x05), box-file (0x06) and playback (0x07) command
// families: the senders that build each request and the reply handlers
// that turn the box's answers into events. Handlers run on the command
// parse thread; the buffers whose addresses events carry belong to it.
#pragma once

#include <cstdint>
#include <memory>

#include "cmd.h"
#include "net/box_records.h"

class TZ_NET_Manager;

class TZ_NET_BoxCmds {
 public:
  TZ_NET_BoxCmds(TZ_NET_Manager* manager, TZ_NET_Cmd* channel);

  bool SendRC(const rc_cmd& cmd);
  bool SendDL(const dl_cmd& cmd);
  bool SendPB(const pb_cmd& cmd);
  // The parse thread has ended: the folder list goes.
  void OnParseEnded() { folders_.clear(); }

 private:
  void OnHandleRCCmd(const std::uint8_t* payload, std::uint32_t len, const DUD_HEADER& h);
  void OnHandleDLCmd(const std::uint8_t* payload, std::uint32_t len, const DUD_HEADER& h);
  void OnHandlePBCmd(const std::uint8_t* payload, std::uint32_t len, const DUD_HEADER& h);
  bool SndBoxPlayLiveBeginCmd(const std::uint8_t (&body)[DUD_BODY_SIZE]);
  // Takes the pending request the reply answers, when it is one of this
  // family's; returns its command or 0.
  DUD_CMD TakeAnswered(std::uint8_t family, const DUD_HEADER& h);
  void Raise(std::uint8_t family, std::uint32_t subcode, void* data = nullptr, int len = 0);

  TZ_NET_Manager* mgr_;
  TZ_NET_Cmd* ch_;
  // Library copies of reply data, each valid until the next reply of its kind.
  std::uint8_t clock_[BOX_CLOCK_TEXT_BYTES] = {};
  std::unique_ptr<std::uint8_t[]> tasks_;      // BOX_TASK_TABLE_MAX
  std::uint8_t modResult_[DUD_BODY_SIZE] = {};
  std::uint8_t warning_[DUD_BODY_SIZE] = {};
  std::uint8_t pbReply_[DUD_BODY_SIZE] = {};
  std::unique_ptr<std::uint8_t[]> listBuf_;    // BOX_FILE_LIST_MAX
  BOX_FOLDER_LIST folders_;
};

// Simulated box: its settings, information and software update (the "other"
// command family). It keeps a video source with a signal flag per input,
// can hold the source for another user, serves a 948-byte information
// block (the network settings it is sent are written into it), records the
// port, format and picture requests, and reads a software image as chunks
// with a 4-byte head, checking heads, length and content afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/cmd_server.h"

namespace boxsim {

class AvServer;

// The box's source coding (0 AV, 1 S-Video, 2 TV, 3 CAM) of a request's
// letter ('C', 'S', 'T', 'D'); -1 for anything else.
int SourceFromLetter(std::uint8_t letter);

// 64-bit FNV-1a of the image, as the box checks what it received.
std::uint64_t FirmwareHash(const std::uint8_t* data, std::size_t len);

struct FirmwareCheck {
  bool ok = false;
  std::string error;              // why not, when not ok
  std::uint32_t announced = 0;
  std::vector<std::uint16_t> chunkMarks, chunkLens;
  std::vector<std::uint8_t> image;
  std::uint64_t hash = 0;
};
// Cuts the bytes read after an update announcement into chunks: each head
// is (9, n) with n from 1 to 1436, every chunk but the last full, and the
// image exactly `announced` bytes long.
FirmwareCheck CheckFirmwareUpload(const std::vector<std::uint8_t>& wire, std::uint32_t announced);

struct SourceRequest {
  std::uint8_t letter = 0;
  std::uint32_t force = 0;
};
struct PortRequest {
  std::uint32_t mode = 0, cmdPort = 0, rtspPort = 0, avPort = 0, flag = 0;
};

constexpr std::size_t SIM_BOX_INFO_SIZE = 948;
constexpr std::size_t SIM_NET_SETTING_SIZE = 300;

// A network setting record as the box reads it: each text's bytes up to its
// terminator or its field's end, as they came.
struct NetSettingView {
  std::uint32_t mode = 0;  // 0 PPPoE, 1 static, 2 automatic, 3 Wi-Fi
  std::string account, password;
  std::string address, mask, gateway, dns;
  std::string wifiName, wifiSecurity, wifiPassword;
};
// False for a record of another size.
bool ReadNetSetting(const std::vector<std::uint8_t>& record, NetSettingView& out);

// The default information block: texts at 32 (address), 48 (mask),
// 64 (MAC), 96 (gateway), 112 (DNS), 308 (Linux), 468 (encoder),
// 628 (project), 708 (build time); u32 network mode at 144.
std::vector<std::uint8_t> DefaultBoxInfo();

// What the box does once a checked image is in: it restarts (its links
// drop and for downMs it takes no connection), then reports the new
// project version in its information block.
struct FirmwareRestart {
  bool on = false;
  int downMs = 5000;
  std::string projectVersion = "CORVANE-SIM 2.2";  // empty: unchanged
};

class BoxSettings {
 public:
  void Reset();
  // The replies to a request of the family, or nothing when the request
  // is not one of them.
  std::optional<std::vector<SimReply>> Answer(const SimFrame& f, AvServer* av);

  // 0: the source is free; 1: another user holds it and a forced request
  // takes it over; 2: it cannot be taken over.
  void SetSourceHeld(std::uint32_t reason);
  void SetSignal(int source, bool present);
  // The block served as the information reply, as it is (any length).
  void SetBoxInfo(std::vector<std::uint8_t> block);
  // Read the update image in pieces of this size with this pause.
  void SetUpdatePacing(int chunk, int gapMs);
  // Agree to an update only after this pause (a busy box).
  void SetUpdateReplyDelay(int ms);
  void SetRestart(const FirmwareRestart& restart);
  // How the restart takes the box's services down (set by the box; kept
  // over Reset). Called on the connection's thread.
  void SetRestartHook(std::function<void(int downMs)> hook);
  // Restarts after a checked image so far.
  int Restarts() const;

  int Source() const;
  std::vector<std::uint8_t> BoxInfo() const;
  std::vector<SourceRequest> SourceRequests() const;
  std::vector<PortRequest> PortRequests() const;
  std::vector<std::array<std::uint32_t, 7>> FormatRequests() const;
  std::vector<std::array<std::int32_t, 4>> PictureRequests() const;
  std::vector<std::vector<std::uint8_t>> NetSettings() const;
  std::vector<std::uint32_t> UpdateAnnouncements() const;

  // The last upload that followed an accepted update announcement, checked.
  FirmwareCheck LastFirmware(const CmdServer& cmd) const;
  // DUD_OTHER_CMD0F, unasked, to the newest command connection.
  static bool SendUnasked(CmdServer& cmd);

 private:
  std::vector<SimReply> OnSource(const SimFrame& f, AvServer* av);
  std::vector<SimReply> OnNetSetting(const SimFrame& f);
  void OnImage(const struct RawUpload& up, std::uint32_t announced);

  mutable std::mutex m_;
  int source_ = 2;
  std::uint32_t held_ = 0;
  bool signal_[4] = {true, true, true, true};
  std::vector<std::uint8_t> info_ = DefaultBoxInfo();
  int updateChunk_ = 0, updateGapMs_ = 0, updateReplyDelayMs_ = 0;
  FirmwareRestart restart_;
  std::function<void(int)> restartHook_;
  int restarts_ = 0;
  std::vector<SourceRequest> sources_;
  std::vector<PortRequest> ports_;
  std::vector<std::array<std::uint32_t, 7>> formats_;
  std::vector<std::array<std::int32_t, 4>> pictures_;
  std::vector<std::vector<std::uint8_t>> netSettings_;
  std::vector<std::uint32_t> updates_;
};

}  // namespace boxsim

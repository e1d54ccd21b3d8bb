// Simulated box: what the firmware answers on the command connection for
// the login, TV, IR and account commands. It checks the login body, keeps
// what it received (login bodies, keep-alive times, IR uploads) and tells
// the A/V server which channel to put in the frame headers after a tune.
// Commands it does not know get the command server's default answer.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/box_ir.h"
#include "sim/box_settings.h"
#include "sim/box_setup.h"
#include "sim/box_store.h"
#include "sim/box_tv.h"
#include "sim/cmd_server.h"

namespace boxsim {

class AvServer;

// The login body as the box reads it.
struct LoginBody {
  std::uint8_t relayValue = 0;
  std::string user, password;
  std::uint8_t notLan = 0, source = 0, clientKind = 0, quality = 0;
  std::uint32_t channelId = 0, channelFreq = 0;
  std::uint8_t boxFull = 0;
  std::uint32_t one = 0;
  bool bodyMatchesPayload = false;  // inline body's first 112 bytes == payload
};
bool ParseLoginBody(const SimFrame& f, LoginBody& out);

struct LoginAnswer {
  std::uint32_t status = DUD_STATUS_LOGIN_OK;
  bool silence = false;
  std::uint8_t userMask = 0;
  // The reply's inline body: DUD_LOGIN_REPLY for 200, the refusal record for 205.
  std::array<std::uint8_t, DUD_BODY_SIZE> body{};
  // Expected credentials: a login with others is refused with 201.
  std::string user, password;
};

// A DUD_LOGIN_REPLY body: user type (offset 1), source (69), resolution (71).
std::array<std::uint8_t, DUD_BODY_SIZE> MakeLoginReplyBody(std::uint8_t userType, std::uint8_t source,
                                                           std::uint8_t resolution);

struct ScanStep {
  std::uint32_t state = 1;   // 1 progress, 2 found, 3 quiet, 4/5 finished
  std::uint32_t number = 0, freq = 0;
  int delayMs = 0;
};

class BoxFirmware {
 public:
  // The script to install on the command server.
  CmdScript Script();
  void SetAv(AvServer* av) { av_ = av; }
  // Back to the default answers, nothing recorded.
  void Reset();

  void SetLogin(const LoginAnswer& a);
  // Every request with this code is answered with this status (silence:
  // not answered; payload: the reply's payload).
  void SetAnswer(DUD_CMD cmd, std::uint32_t status, bool silence = false,
                 std::vector<std::uint8_t> payload = {});
  void ClearAnswers();
  // The table the box answers (the TV model's; a put replaces it).
  void SetChannelTable(std::vector<std::uint8_t> payload);
  void SetIrTable(std::vector<std::uint8_t> table);
  // Scripted scan replies in place of the TV model's scan (empty: the model).
  void SetScan(std::vector<ScanStep> steps);
  // Read the IR upload in pieces of this size with this pause (slow box).
  void SetUploadPacing(int chunk, int gapMs);

  std::vector<LoginBody> Logins() const;
  // The passwords the account was changed to, in order.
  std::vector<std::string> PasswordChanges() const;
  std::vector<std::chrono::steady_clock::time_point> KeepAlives() const;
  // Announced IR table lengths, in order.
  std::vector<std::uint32_t> IrAnnouncements() const;

  // Source, ports, format, picture, information, network settings and the
  // software update.
  BoxSettings settings;
  // Recording tasks, recorded files and their playback.
  BoxStore store;
  // What the setup wizard asks of the box.
  BoxSetup setup;
  // The infra-red blaster's learned profiles (a table set with SetIrTable
  // is answered instead while it is not empty).
  BoxIr ir;
  // The tuner: channels on air, scans, the country and the channel table.
  BoxTv tv;

 private:
  std::vector<SimReply> Answer(const SimFrame& f);

  mutable std::mutex m_;
  AvServer* av_ = nullptr;
  LoginAnswer login_{};
  bool loginSet_ = false;
  struct Fixed {
    std::uint32_t status;
    bool silence;
    std::vector<std::uint8_t> payload;
  };
  std::map<DUD_CMD, Fixed> answers_;
  std::vector<std::uint8_t> irTable_;
  std::vector<ScanStep> scan_;
  int uploadChunk_ = 0, uploadGapMs_ = 0;
  std::vector<LoginBody> logins_;
  std::vector<std::chrono::steady_clock::time_point> keepAlives_;
  std::vector<std::uint32_t> irAnnounced_;
  std::vector<std::string> passwords_;
};

}  // namespace boxsim

// The login, TV, IR and account command families: the senders that build
// each request's body and payload, and the reply handlers that turn the
// box's answers into events. Handlers run on the command parse thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "cmd.h"
#include "net/requests.h"

class TZ_NET_Manager;

// DUD_LOGIN_BODY: 112 bytes, sent as the payload and as the start of the
// inline body.
//
//   off  len  value
//     0    1  0
//     1    1  relay value (low byte) with the relay-lookup flag, else 0
//     2   33  user name
//    35   33  password
//    68    1  1 unless the link is a LAN link
//    69    1  video source asked for (low byte)
//    70    1  client kind: 1
//    71    1  video quality (low byte)
//    76    4  last TV channel id
//    80    4  its frequency-table value
//    87    1  box-full resend (low byte)
//    88    4  1
constexpr std::size_t DUD_LOGIN_BODY_SIZE = 112;
bool DudBuildLoginBody(const LOGIN_PM& pm, int netStat, std::uint8_t (&out)[DUD_LOGIN_BODY_SIZE]);

class TZ_NET_CmdFamilies {
 public:
  TZ_NET_CmdFamilies(TZ_NET_Manager* manager, TZ_NET_Cmd* channel);

  bool SendLogin(const LOGIN_PM& pm);
  bool SendLogout();
  bool SendTV(const tv_cmd& cmd);
  bool SendRM(const rm_cmd& cmd);
  bool SendAccount(const account_cmd& cmd);
  // Forgets the scan in progress (tear-down).
  void Reset() { scanSeq_ = 0; }

 private:
  void OnLogin(const std::uint8_t* payload, std::uint32_t len, const DUD_HEADER& h);
  void OnTV(const std::uint8_t* payload, std::uint32_t len, const DUD_HEADER& h);
  void OnRM(const std::uint8_t* payload, std::uint32_t len, const DUD_HEADER& h);
  void OnAccount(const std::uint8_t* payload, std::uint32_t len, const DUD_HEADER& h);
  bool UploadIrTable();
  void Raise(std::uint8_t family, std::uint32_t subcode, void* data = nullptr, int len = 0);
  void Denied(std::uint8_t family);

  TZ_NET_Manager* mgr_;
  TZ_NET_Cmd* ch_;
  std::atomic<std::uint32_t> scanSeq_{0};
  std::uint8_t loginBody_[DUD_BODY_SIZE];
  std::uint8_t refusal_[DUD_BODY_SIZE];
  std::uint8_t scanBody_[DUD_BODY_SIZE];
  std::unique_ptr<std::uint8_t[]> irTable_;   // read from the box
  std::mutex uploadMutex_;                    // the upload store and its length
  std::unique_ptr<std::uint8_t[]> irUpload_;  // to send after the announcement
  std::uint32_t irUploadLen_ = 0;
};

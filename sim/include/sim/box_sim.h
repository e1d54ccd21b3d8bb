// The simulated box: LAN-search responder, RTSP server, command server and
// A/V port on loopback addresses, each on a configurable port (0 picks a
// free one; the chosen ports are reported).
#pragma once

#include <cstdint>
#include <string>

#include "sim/av_server.h"
#include "sim/box_firmware.h"
#include "sim/cmd_server.h"
#include "sim/lan_responder.h"
#include "sim/rtsp_server.h"

namespace boxsim {

struct BoxSimOptions {
  std::string address = "127.0.0.1";          // the box's address (any 127.x)
  std::uint16_t rtspPort = 0;
  std::uint16_t cmdPort = 0;
  std::uint16_t avPort = 0;
  bool lan = true;                             // answer the LAN search
  std::string lanListenAddress = "127.255.255.255";
  std::uint16_t lanPort = 0;
  bool lanLimitedBroadcast = false;            // also answer queries sent to 255.255.255.255
  std::string boxId = "HAmy2F";                // six identifying symbols
  std::string mac;                             // empty: DefaultLanMac(address)
};

// The MAC a box answers the LAN search with unless given one: 02:00 and the
// four bytes of its address, so every box has its own.
std::string DefaultLanMac(const std::string& address);

class BoxSim {
 public:
  BoxSim() = default;
  ~BoxSim() { Stop(); }
  // Starts every service with its default behaviour and empty records;
  // false (with everything stopped) when one fails or an address is not a
  // loopback one.
  bool Start(const BoxSimOptions& options = {});
  void Stop();

  const BoxSimOptions& Options() const { return opt_; }
  std::uint16_t RtspPort() const { return rtsp.Port(); }
  std::uint16_t CmdPort() const { return cmd.Port(); }
  std::uint16_t AvPort() const { return av.Port(); }
  std::uint16_t LanPort() const { return lan.Port(); }

  RtspServer rtsp;
  CmdServer cmd;
  AvServer av;
  LanResponder lan;
  // The command server's answers (installed at Start; a test may set its
  // own script on cmd instead).
  BoxFirmware firmware;

 private:
  BoxSimOptions opt_;
  bool started_ = false;
};

}  // namespace boxsim

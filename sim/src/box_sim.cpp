/*
 * Brings up the command, AV, RTSP and optional LAN servers of one simulated box and wires them to
 * its firmware state. Start undoes everything if a server fails, so the box is either fully up or
 * stopped.
 */
#include "sim/box_sim.h"

#include <cstdio>

#include "sim/loopback.h"

namespace boxsim {

std::string DefaultLanMac(const std::string& address) {
  in_addr a{};
  pnet::ParseIPv4(address, &a);
  const auto* b = reinterpret_cast<const unsigned char*>(&a.s_addr);
  char text[18];
  std::snprintf(text, sizeof text, "02:00:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3]);
  return text;
}

bool BoxSim::Start(const BoxSimOptions& options) {
  Stop();
  opt_ = options;
  if (!IsServedAddress(opt_.address)) return false;
  if (!cmd.Start(opt_.address, opt_.cmdPort) || !av.Start(opt_.address, opt_.avPort) ||
      !rtsp.Start(opt_.address, opt_.rtspPort)) {
    Stop();
    return false;
  }
  // Every start begins from the default behaviour and empty records.
  firmware.Reset();
  firmware.SetAv(&av);
  // A restart after a new image: every link drops and nothing answers
  // until the box is up again.
  firmware.settings.SetRestartHook([this](int downMs) {
    rtsp.GoDown(downMs);
    av.DropConnections();
    cmd.GoDown(downMs);
  });
  firmware.tv.SetServer(&cmd);
  cmd.SetScript(firmware.Script());
  RtspConfig rc;
  // The ports are read back from the running servers, so this must follow their start.
  rc.cmdPort = cmd.Port();
  rc.avPort = av.Port();
  rc.cfgCmdPort = cmd.Port();
  rc.cfgAvPort = av.Port();
  rc.cfgRtspPort = rtsp.Port();
  rtsp.SetConfig(rc);
  lan.SetConfig({});
  if (opt_.lan) {
    if (!lan.Start(opt_.lanListenAddress, opt_.lanPort, opt_.address, opt_.lanLimitedBroadcast)) {
      Stop();
      return false;
    }
    LanConfig lc;
    LanBox box;
    box.id = opt_.boxId;
    box.rtspPort = rtsp.Port();
    box.lanAddress = opt_.address;
    box.mac = opt_.mac.empty() ? DefaultLanMac(opt_.address) : opt_.mac;
    lc.boxes.push_back(box);
    lan.SetConfig(lc);
  }
  started_ = true;
  return true;
}

void BoxSim::Stop() {
  // The scan stops first, while the command server it was given is still running.
  firmware.tv.StopScan();
  lan.Stop();
  rtsp.Stop();
  cmd.Stop();
  av.Stop();
  started_ = false;
}

}  // namespace boxsim

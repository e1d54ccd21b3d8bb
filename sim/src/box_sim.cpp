#include "sim/box_sim.h"

#include "sim/loopback.h"

namespace boxsim {

bool BoxSim::Start(const BoxSimOptions& options) {
  Stop();
  opt_ = options;
  if (!IsLoopbackAddress(opt_.address)) return false;
  if (!cmd.Start(opt_.address, opt_.cmdPort) || !av.Start(opt_.address, opt_.avPort) ||
      !rtsp.Start(opt_.address, opt_.rtspPort)) {
    Stop();
    return false;
  }
  // Every start begins from the default behaviour and empty records.
  firmware.Reset();
  firmware.SetAv(&av);
  cmd.SetScript(firmware.Script());
  RtspConfig rc;
  rc.cmdPort = cmd.Port();
  rc.avPort = av.Port();
  rc.cfgCmdPort = cmd.Port();
  rc.cfgAvPort = av.Port();
  rc.cfgRtspPort = rtsp.Port();
  rtsp.SetConfig(rc);
  lan.SetConfig({});
  if (opt_.lan) {
    if (!lan.Start(opt_.lanListenAddress, opt_.lanPort, opt_.address)) {
      Stop();
      return false;
    }
    LanConfig lc;
    LanBox box;
    box.id = opt_.boxId;
    box.rtspPort = rtsp.Port();
    box.lanAddress = opt_.address;
    lc.boxes.push_back(box);
    lan.SetConfig(lc);
  }
  started_ = true;
  return true;
}

void BoxSim::Stop() {
  lan.Stop();
  rtsp.Stop();
  cmd.Stop();
  av.Stop();
  started_ = false;
}

}  // namespace boxsim

// Where the RTSP exchange reports the box's configured ports (the third to
// fifth "dud_ports:" values): the network manager raises them as events, the
// setup wizard's client keeps them for its network page.
#pragma once

class TZ_NET_PortReport {
 public:
  virtual ~TZ_NET_PortReport() = default;
  virtual int NetSetUICmdPortValue(unsigned port) = 0;
  virtual int NetSetUIAVPortValue(unsigned port) = 0;
  virtual int NetSetUIRTSPPortValue(unsigned port) = 0;
};

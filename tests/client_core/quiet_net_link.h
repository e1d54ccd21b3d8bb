// The network library as a window test reaches it when it only needs some
// commands kept: every call succeeds and sends nothing; a test's fake
// overrides the calls it records.
#pragma once

#include <string>

#include "core/event_bridge_links.h"

struct QuietNetLink : TZ_UI_NetLink {
  void SetDirectConnet(int, unsigned) override {}
  int GetDirectConnet() override { return 0; }
  bool NetLogin(const LOGIN_PM&) override { return true; }
  bool NetPlayLive() override { return true; }
  bool NetTearDown() override { return true; }
  std::wstring GetRtspIp() override { return {}; }
  unsigned GetRtspPort() override { return 0; }
  unsigned NetGetCurResolution() override { return 0; }
  void NetSetCurResolution(unsigned) override {}
  unsigned NetGetCurVideoSourceState() override { return 2; }
  void NetSetNetStat(int) override {}
  bool NetSndTVCmd(tv_cmd&) override { return true; }
  bool NetSndRMCmd(rm_cmd&) override { return true; }
  bool NetSndOtherGetBoxInfoCmd() override { return true; }
  bool NetSndOtherSetVPParamCmd(int, int, int, int) override { return true; }
  bool NetSndOtherSetAVFormatCmd(int, int, int, int, bool, bool) override { return true; }
};

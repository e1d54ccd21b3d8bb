// What tests reach inside a TZ_NET_Manager: its command channel, its A/V
// receiver and its link, the update image it keeps, the login record, the
// relay client it uses and its event callback. Built with the library's
// internals (corvane_net_internal); not part of the library's face.
#pragma once

#include <cstdint>

#include "avlive_receiver.h"
#include "cmd.h"
#include "linking.h"
#include "net/TZ_NET_Manager.h"

struct TZ_NET_Testing {
  static TZ_NET_Cmd& Cmd(TZ_NET_Manager& m) { return *m.m_pCmd; }
  static TZ_NET_AVLive& AVLive(TZ_NET_Manager& m) { return *m.m_pAVLive; }
  static TZ_NET_Linking& Linking(TZ_NET_Manager& m) { return *m.m_pLinking; }
  static const std::uint8_t* UpdateImage(const TZ_NET_Manager& m) { return m.UpdateImage(); }
  static std::uint32_t UpdateImageLen(const TZ_NET_Manager& m) { return m.UpdateImageLen(); }
  static LOGIN_PM LoginRecord(TZ_NET_Manager& m) { return m.LoginRecord(); }
  static void SetRelayService(TZ_NET_Manager& m, TZ_NET_RelayService* relay) { m.SetRelayService(relay); }
  static void RaiseEvent(TZ_NET_Manager& m, int code, int subcode, char* data, int len) {
    m.RaiseEvent(code, subcode, data, len);
  }
};

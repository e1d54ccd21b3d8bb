// The Connection page: how the box's ports reach the Internet (UPnP with
// automatic ports or a chosen A/V port), sending a new port setting (the box
// then needs a new login) and the password change.
#pragma once

#include <array>
#include <optional>

#include "dialogs/settings_page.h"

// The five values of a set-port command from the page's choice: automatic
// (0, 0, 0) or a custom A/V port P (P +- 2000, P, P +- 2200, staying within
// 1..65335). nullopt for a P outside 1..65335.
std::optional<std::array<unsigned, 5>> CustomPortValues(int avPort);

class TZ_UI_Connect_Page : public TZ_UI_SettingsPage {
 public:
  TZ_UI_Connect_Page();

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnApply() override;
  bool ApplyChanges(bool closing) override;
  void OnOK() override { OnApply(); }

  void OnAutomatic();
  void OnCustom();
  void OnSendPorts();
  void OnChangePassword();

  int m_nPortAuto = 1;  // 1 automatic, 0 custom
  int m_nPortKind = 1;  // 1 UPnP, 2 forwarding off
  int m_nRtspPort = 1, m_nAVPort = 1, m_nCmdPort = 1;

 protected:
  LRESULT OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void SetTexts();
  bool m_bPortSent = false;  // a port change waits for the box
};

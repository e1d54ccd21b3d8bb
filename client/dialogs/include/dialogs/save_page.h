// The General page: where snapshots and recordings go, automatic login and
// full screen at start, and for the logged-in box whether the next login
// goes straight to a given address and RTSP port (its history.ini, or the
// store when the box has no folder of its own).
#pragma once

#include <string>

#include "dialogs/settings_page.h"

class TZ_UI_Save_Page : public TZ_UI_SettingsPage {
 public:
  TZ_UI_Save_Page();

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnApply() override;
  void OnOK() override { ApplyChanges(true); }
  bool ApplyChanges(bool closing) override;

  // The port edit's rule, run on every change the user makes.
  void OnPortChanged();
  void OnBrowse(int id);
  void OnSpecifyAddress();

  // The folders chosen with the browse buttons or typed (empty until then).
  std::wstring m_strSnapPath;
  std::wstring m_strRecordPath;
  int m_nLinkType = 0;

 private:
  void SetTexts();
  // The box ID shown in 1330 and its user-data folder (empty: none).
  std::wstring BoxFolder() const;
};

// True for a dotted IPv4 address with four fields of 0 to 255 whose first
// field is not 0.
bool IsUsableAddress(const std::wstring& text);

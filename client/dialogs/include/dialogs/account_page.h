// The box password change and the Account page. The dialog sends the change
// as it opens, waits for the box's answer, shows it and closes itself two
// seconds later; a changed password becomes the login pane's (and the
// remembered login's), so the next login uses it. The Account page edits
// the logged-in box's alias among the remembered logins; the sheet makes it
// but shows it in no state.
#pragma once

#include <string>

#include "dialogs/dialogs_base.h"
#include "dialogs/set_sheet.h"
#include "platform/ui/window.h"
#include "dialogs/settings_page.h"

// The box's built-in account whose password the client changes (the same
// account every login uses); the simulated box knows it by this name.
constexpr const char* TZ_ACCOUNT_USER = "admin";

// The input checks before a password change (messages shown here): each
// text 1..16 characters, new equal to repeated, old equal to the current
// login's password.
bool CheckPasswordChange(QWidget* parent, const std::wstring& oldPassword, const std::wstring& newPassword,
                         const std::wstring& repeated);
// The password of the login the pane holds.
std::wstring CurrentLoginPassword();

// Dialog 1165.
class TZ_UI_Modify_Paw : public TZ_UI_ModalDialog {
 public:
  static constexpr UINT_PTR kCloseTimer = 1;
  static constexpr UINT kCloseDelayMs = 2000;
  TZ_UI_Modify_Paw(QWidget* parent, const std::wstring& spare, const std::wstring& oldPassword,
                   const std::wstring& newPassword);
  ~TZ_UI_Modify_Paw() override;
  HWND hwnd() const { return hwnd_; }
  // Sends the change (done by the construction, as the dialog opens).
  void OnInitDialog();
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

  std::wstring m_strText;
  std::wstring m_strSpare;
  std::wstring m_strOldPassword;
  std::wstring m_strNewPassword;
  int m_nResult = 0;
  bool m_bSent = false;

 private:
  void Report(int result, const char* key);
  HWND hwnd_ = nullptr;
  bool m_bAnswered = false;
};

// Dialog 1174.
class TZ_UI_MyAccount_Page : public TZ_UI_SettingsPage {
 public:
  TZ_UI_MyAccount_Page();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override { return TRUE; }
  BOOL OnApply() override;
  void OnOK() override { OnApply(); }
  void OnTogglePasswordSection();
  void OnChangePassword();
  int m_bSectionClosed = 1;

 private:
  void ShowPasswordSection(bool open);
};

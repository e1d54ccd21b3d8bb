/*
 * Shows the login's ID and alias on the Account page, saves a changed alias and changes the login
 * password. The page checks the typed passwords itself, then opens TZ_UI_Modify_Paw, which sends
 * the change as soon as it is constructed and closes some time after the answer. A successful
 * answer is copied into the login pane and the remembered logins, which CurrentLoginPassword and
 * the next login read. The alias goes another way: OnApply writes it to the user record and has
 * the login pane reload its list.
 */
#include "dialogs/account_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/file_problems.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/login_dialog.h"
#include "core/receivers.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"

namespace {

// The limit holds for the old, the new and the repeated password alike.
constexpr std::size_t kMaxPasswordChars = 16;
// Where TZ_UI_UserRecord keeps the remembered logins.
constexpr const wchar_t* kUserRecordFile = L".\\Setup\\userec.urc";

int Info(QWidget* parent, const char* key) {
  return ShowMessage(parent, LangText(key), L"Message", MB_ICONINFORMATION, key);
}

// The changed password becomes the login pane's and, for a remembered
// login, the one stored in the remembered logins.
void TakeNewPassword(const std::wstring& password) {
  TZ_UI_CLoginDialog* pane = theApp.m_pLoginDlg;
  if (pane) {
    // The field and the target are changed together: CurrentLoginPassword reads the target first
    // and the field second, and the next password change is checked against its result.
    if (pane->m_editPassword) pane->m_editPassword->setText(QString::fromStdWString(password));
    pane->m_target.password = password;
  }
  TZ_UI_UserRecord& rec = theApp.m_config.m_userRecord;
  // Without a login ID the record's current user is taken as the one whose password changed.
  const std::wstring id = theApp.m_strLoginID.empty() ? rec.m_current.m_strID : theApp.m_strLoginID;
  bool remembered = false;
  // Every entry with this ID gets the password in memory, but the file is written just when at
  // least one of them is marked as remembered.
  for (TZ_UI_UserInfo& u : rec.m_users) {
    if (u.m_strID != id) continue;
    u.m_strPassword = password;
    remembered = remembered || u.m_bRemember;
  }
  // m_current is kept apart from the list, so it needs the same change.
  if (rec.m_current.m_strID == id) {
    rec.m_current.m_strPassword = password;
    remembered = remembered || rec.m_current.m_bRemember;
  }
  // A new password the file could not take would fail the next login from
  // the remembered ones: the user hears of it.
  if (!remembered) return;
  rec.Save();  // a file that would not take it is told by the save
}

}  // namespace

// The login target's password comes first, the pane's field is the fallback. Without a pane the
// result is empty, and CheckPasswordChange then refuses, since it has already turned down an empty
// old password.
std::wstring CurrentLoginPassword() {
  const TZ_UI_CLoginDialog* pane = theApp.m_pLoginDlg;
  if (!pane) return {};
  if (!pane->m_target.password.empty()) return pane->m_target.password;
  return pane->m_editPassword ? pane->m_editPassword->text().toStdWString() : std::wstring();
}

// Shows one message for the first rule that is broken: each password has 1 to 16 characters, the
// repeated one equals the new one, and the old one equals the login's.
bool CheckPasswordChange(QWidget* parent, const std::wstring& oldPassword, const std::wstring& newPassword,
                         const std::wstring& repeated) {
  for (const std::wstring* p : {&oldPassword, &newPassword, &repeated}) {
    if (p->empty() || p->size() > kMaxPasswordChars) {
      Info(parent, "TZ_S_SET_USER_ADDUSERHINT1");
      return false;
    }
  }
  if (newPassword != repeated) {
    Info(parent, "TZ_S_SET_USER_ADDUSERHINT2");
    return false;
  }
  if (oldPassword != CurrentLoginPassword()) {
    Info(parent, "TZ_S_ADD6");
    return false;
  }
  return true;
}

// ---- the dialog ------------------------------------------------------------------------

TZ_UI_Modify_Paw::TZ_UI_Modify_Paw(QWidget* parent, const std::wstring& spare, const std::wstring& oldPassword,
                                   const std::wstring& newPassword)
    : TZ_UI_ModalDialog("TZ_UI_Modify_Paw", 1165, parent),
      m_strSpare(spare),
      m_strOldPassword(oldPassword),
      m_strNewPassword(newPassword) {
  setWindowTitle(QStringLiteral("Message"));
  auto* text = new QLabel(this);
  SetControlId(text, 1166);
  text->setWordWrap(true);
  text->setMinimumSize(280, 48);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  // Has to come before OnInitDialog, which may already post a failure to this handle.
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  // The password change is therefore sent during construction, not in DoModal. Creating this
  // dialog is enough to start it.
  OnInitDialog();
}

TZ_UI_Modify_Paw::~TZ_UI_Modify_Paw() {
  // The timer and the receiver are released while the handle is still registered. The registered
  // callback holds this, so it must not outlive the dialog.
  KillTimer(hwnd_, kCloseTimer);
  ClearReceiver(TZ_UI_Receiver::PasswordDialog, this);
  UnregisterWindow(hwnd_);
}

void TZ_UI_Modify_Paw::OnInitDialog() {
  // Registered before the command goes out, so that a quick answer already finds the dialog.
  RegisterReceiver(TZ_UI_Receiver::PasswordDialog, this);
  m_strText = LangText("TZ_S_SET_MY_REFER");
  FindControlAs<QLabel>(this, 1166)->setText(QString::fromStdWString(m_strText));
  account_cmd cmd;
  cmd.type = 4;
  // The command names the fixed account TZ_ACCOUNT_USER, not the login ID shown on the page.
  cmd.user_name = QString::fromLatin1(TZ_ACCOUNT_USER).toStdWString();
  cmd.password = m_strNewPassword;
  m_bSent = Libraries().NetSndAccountCmd(cmd);
  // A change that never left gets no answer: it failed.
  if (!m_bSent) PostMessage(hwnd_, TZ_UI_MSG_ACCOUNT_FAILED, 0, 0);
}

void TZ_UI_Modify_Paw::Report(int result, const char* key) {
  if (m_bAnswered) return;
  // Set before the message box opens, so a second answer that comes while it is up is dropped.
  m_bAnswered = true;
  m_nResult = result;
  // The new password is stored before the user is told, so the login data already match when the
  // message shows.
  if (result == 1) TakeNewPassword(m_strNewPassword);
  m_strText = LangText(key);
  // Over the window the change was asked from (the settings sheet): this
  // dialog may not have its place on the screen yet when the answer comes.
  ShowMessage(parentWidget() ? parentWidget()->window() : this, m_strText, L"Message", MB_ICONINFORMATION, key);
  FindControlAs<QLabel>(this, 1166)->setText(QString::fromStdWString(m_strText));
  // Started after ShowMessage has returned, so the closing delay does not run before that.
  SetTimer(hwnd_, kCloseTimer, kCloseDelayMs);
}

LRESULT TZ_UI_Modify_Paw::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case TZ_UI_MSG_ACCOUNT_OK:
      Report(1, "TZ_S_SET_MY_MODIFY_SUCCE");
      break;
    case TZ_UI_MSG_ACCOUNT_FAILED:
      Report(0, "TZ_S_SET_MY_MODIFY_FAILED");
      break;
    case TZ_UI_MSG_PERMISSION_DENIED:
      // A refused permission counts as a failure and differs just in its text.
      Report(0, "TZ_S_PERMISSION_DENIED");
      break;
    case WM_TIMER:
      if (wParam == kCloseTimer) {
        // The timer would fire again and again; stopping it here makes it close the dialog once.
        KillTimer(hwnd_, kCloseTimer);
        done(0);
      }
      break;
    default:
      break;
  }
  return 0;
}

// ---- the Account page -------------------------------------------------------------------

namespace {
// The controls that appear and vanish together: bar, heading, three labels, the OK button 1164 and
// the three password fields.
constexpr int kPasswordSection[] = {1351, 1339, 1161, 1162, 1163, 1164, 1144, 1158, 1160};
constexpr int kOldEdit = 1144, kNewEdit = 1158, kRepeatEdit = 1160, kAliasEdit = 32927, kIdEdit = 32936;
}  // namespace

// The page takes no receiver, because the answer to a password change goes to the dialog, which
// registers its own.
TZ_UI_MyAccount_Page::TZ_UI_MyAccount_Page() : TZ_UI_SettingsPage(1174, "TZ_S_SET_L_MYACOUNT_TITLE", std::nullopt) {
  setObjectName(QStringLiteral("TZ_UI_MyAccount_Page"));
}

BOOL TZ_UI_MyAccount_Page::OnInitDialog() {
  AddBar(1197, 3, 5);
  AddHeading(1338, "TZ_S_SET_MY_CURRENTINFO", {7, 9, 147, 15});
  AddLabel(1330, QStringLiteral("ID:"), {15, 39, 50, 18});
  // Disabled because the ID is shown for information; OnApply reads the alias and not this field.
  AddEdit(kIdEdit, {135, 36, 165, 20})->setEnabled(false);
  AddKeyLabel(1303, "TZ_S_SET_ALIAS", {15, 77, 50, 18});
  AddEdit(kAliasEdit, {135, 74, 165, 20});
  AddButton(1157, QString::fromStdWString(LangText("TZ_S_SET_MY_MODIFYPAW")), {165, 104, 100, 23});
  AddBar(1351, 3, 147);
  AddHeading(1339, "TZ_S_SET_MY_MODIFYINFO", {7, 151, 147, 15});
  AddKeyLabel(1161, "TZ_S_SET_MY_OLDPAW", {15, 181, 90, 18});
  AddEdit(kOldEdit, {135, 178, 165, 20})->setEchoMode(QLineEdit::Password);
  AddKeyLabel(1162, "TZ_S_SET_MY_NEWPAW1", {15, 219, 90, 18});
  AddEdit(kNewEdit, {135, 216, 165, 20})->setEchoMode(QLineEdit::Password);
  AddKeyLabel(1163, "TZ_S_SET_MY_NEWPAW2", {15, 257, 119, 18});
  AddEdit(kRepeatEdit, {135, 254, 165, 20})->setEchoMode(QLineEdit::Password);
  AddButton(1164, QString::fromStdWString(LangText("TZ_S_SET_MY_OK")), {165, 284, 100, 23});
  // The fields start after the longest name and end where they do.
  AlignColumn({1330, 1303, 1161, 1162, 1163}, {kIdEdit, kAliasEdit, kOldEdit, kNewEdit, kRepeatEdit}, 300);
  // The section starts closed. This needs its controls and button 1157 to exist already.
  ShowPasswordSection(false);

  const TZ_UI_UserRecord& rec = theApp.m_config.m_userRecord;
  SetControlText(kIdEdit, rec.m_current.m_strID);
  SetControlText(kAliasEdit, rec.m_current.m_strAlias);
  // textEdited reports typing by the user, not texts set by the program, so filling the field does
  // not mark the page as changed. The password fields are not connected, as they have their own OK
  // button.
  connect(static_cast<QLineEdit*>(Control(kAliasEdit)), &QLineEdit::textEdited, this, [this] { SetModified(TRUE); });
  connect(static_cast<QPushButton*>(Control(1157)), &QPushButton::clicked, this,
          [this] { OnTogglePasswordSection(); });
  connect(static_cast<QPushButton*>(Control(1164)), &QPushButton::clicked, this, [this] { OnChangePassword(); });
  return CPropertyPage::OnInitDialog();
}

void TZ_UI_MyAccount_Page::ShowPasswordSection(bool open) {
  for (int id : kPasswordSection) ShowControl(id, open);
  // The fields are emptied on opening as well as on closing, so no typed password stays behind in
  // a hidden field.
  for (int id : {kOldEdit, kNewEdit, kRepeatEdit}) SetControlText(id, {});
  m_bSectionClosed = open ? 0 : 1;
  // Button 1157 serves both ways: it reads as cancel while the section is open and as change
  // password while it is closed.
  SetKeyText(1157, open ? "TZ_S_SET_MY_CANCEL" : "TZ_S_SET_MY_MODIFYPAW");
}

void TZ_UI_MyAccount_Page::OnTogglePasswordSection() { ShowPasswordSection(m_bSectionClosed != 0); }

void TZ_UI_MyAccount_Page::OnChangePassword() {
  const std::wstring oldPassword = ControlText(kOldEdit);
  const std::wstring newPassword = ControlText(kNewEdit);
  // After a refusal the section stays open with what was typed, so the user can correct it.
  if (!CheckPasswordChange(this, oldPassword, newPassword, ControlText(kRepeatEdit))) return;
  TZ_UI_Modify_Paw dlg(this, {}, oldPassword, newPassword);
  dlg.DoModal();
  // Closes the section and empties its fields whether the change succeeded or failed.
  ShowPasswordSection(false);
}

BOOL TZ_UI_MyAccount_Page::OnApply() {
  TZ_UI_UserRecord& rec = theApp.m_config.m_userRecord;
  const std::wstring alias = ControlText(kAliasEdit);
  for (const TZ_UI_UserInfo& u : rec.m_users) {
    // The user's own entry may have the same alias, or applying an unchanged alias would be
    // refused.
    if (u.m_strAlias == alias && u.m_strID != rec.m_current.m_strID) {
      Message("TZ_UI_ALIAS_EXIST");
      // Puts the stored alias back; the record has not been touched at this point.
      SetControlText(kAliasEdit, rec.m_current.m_strAlias);
      return FALSE;
    }
  }
  rec.m_current.m_strAlias = alias;
  // The alias is set in m_current first, because that is the entry handed to the list before the
  // file is saved.
  rec.AddUser(rec.m_current);
  rec.Save();
  // Reloaded last, once the record holds the new alias.
  if (theApp.m_pLoginDlg) theApp.m_pLoginDlg->LoadRememberedUsers();
  SetModified(FALSE);
  return FALSE;
}

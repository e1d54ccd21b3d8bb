// The login pane: box ID (or alias), password, remember box and the login
// button. It checks the ID, fills the login record from the settings store
// and the box's history.ini, and calls the network library; the outcome comes
// back from the event bridge as window messages. The same button logs out.
#pragma once

#include <QComboBox>
#include <QDialog>

#include <memory>
#include <string>

#include "controls/image_button.h"
#include "core/config.h"
#include "core/login_session.h"
#include "net/requests.h"
#include "platform/base/wintypes.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"

class QCheckBox;
class QLineEdit;
class QLabel;
class TZ_UI_COwnerRadio;
class CPictureEx;
class QPushButton;
struct NET_LOGIN_REFUSAL;

// ---- checks and records (no window needed) ---------------------------------------

enum class LoginIdCheck { Ok, WrongLength, InvalidAlpha, WrongCheckSymbols };
// Ten symbols of the box-ID alphabet whose last four are the check symbols of
// the first six. Relay IDs ("mi...") must carry valid check symbols too.
LoginIdCheck CheckLoginId(const std::wstring& id);
// The text key and the message a user gets for an ID that fails the check
// (what is wrong with this ID); an empty key for a good one.
std::wstring LoginIdProblem(const std::wstring& id, const char** key);

// Box kind from the ID text: "qxV" 0, "qxG" 1, "qxK" 2, "qxD" 3, a relay ID
// ("mi") 0 with *relay set; -1 for an ID of no known kind.
int BoxKindFromId(const std::wstring& id, bool* relay);

// The video source a login asks for, from the last one shown.
int LoginVideoSource(int current, int boxKind, bool relay);

// The text key that tells the user why a relay lookup failed, for every
// status the lookup can end with (the relay service's refusals, the
// library's own refusals before sending, anything else).
const char* RelayFailureTextKey(int code);

// The account name every login uses.
extern const char* const kLoginAccountName;

// What the next login uses.
struct TZ_UI_LoginTarget {
  std::wstring id;
  std::wstring user;
  std::wstring password;
  std::wstring address = L"127.0.0.1";
  int port = 554;
  int direct = 0;
};

struct TZ_UI_LoginPmInput {
  TZ_UI_LoginTarget target;
  std::wstring comboText;  // the whole ID text (a relay ID goes in whole)
  bool relay = false;
  int videoSource = 2;
  int lastChannelId = 0;
  int lastChannelFreq = 0;
  int rememberLastVideosize = 0;
  int resolv = TZ_UI_Config::kResolvDefault;  // [Video Quality] Resolv
};
LOGIN_PM BuildLoginPm(const TZ_UI_LoginPmInput& in);

// Link type and target from the settings store and the box's history.ini
// (an empty history path: the box has no UserData folder yet). Updates
// linkType, the target's address, port and direct flag. Link type 2 takes
// the given address from the history into the store's custom address and
// port; a history without one leaves them, and the login uses them.
void ResolveLinkTarget(int* linkType, const std::wstring& historyIni, TZ_UI_LoginTarget* target,
                       std::wstring* customIp, int* customPort);

// After a good login: the address and MAC of the link that reached the box
// go into its history.ini ([Box Peer] IP, MAC), for the next login's LAN
// search to hold what it finds to. Nothing for a link through the relay
// servers.
void RememberLinkPeer(const std::wstring& historyIni);

// ---- the combo box ------------------------------------------------------------

class TZ_UI_CLoginDialog;

class TZ_UI_CLoginComboBox : public QComboBox {
 public:
  explicit TZ_UI_CLoginComboBox(TZ_UI_CLoginDialog* owner);
  // Menu 32891 / Ctrl+Backspace, and 32892 / Ctrl+Shift+Backspace.
  void DeleteSelected();
  void DeleteAll();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  TZ_UI_CLoginDialog* owner_;
};

// ---- the pane -------------------------------------------------------------------

class TZ_UI_CLoginDialog : public QDialog, private TZ_UI_LoginPaneFace {
 public:
  explicit TZ_UI_CLoginDialog(QWidget* parent = nullptr);
  ~TZ_UI_CLoginDialog() override;

  HWND hwnd() const { return hwnd_; }
  BOOL OnInitDialog();
  void OnLogin();
  void LoadRememberedUsers();
  void SetTexts();
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

  // The fallback timers of a good login's waits (the session sets them on
  // this window).
  static constexpr UINT_PTR kTimerAfterBoxInfo = TZ_UI_LoginSession::kTimerBoxInfo;
  static constexpr UINT_PTR kTimerAfterTable = TZ_UI_LoginSession::kTimerChannelTable;

  int m_bLoggedIn = 0;
  int m_nStateBeforeLogin = -1;
  int m_nRememberDefault = 1;
  int m_nRetries = 0;
  std::uint8_t m_pFullRecord[4] = {0, 0, 0, 0};
  LOGIN_PM m_loginPm{};
  TZ_UI_LoginTarget m_target;

  TZ_UI_CLoginComboBox* m_combo = nullptr;
  QLineEdit* m_editUser = nullptr;
  QLineEdit* m_editPassword = nullptr;
  QLineEdit* m_editHost = nullptr;
  QLineEdit* m_ipCtrl = nullptr;
  QCheckBox* m_checkRemember = nullptr;  // a TZ_UI_CheckBox
  // The address-kind radios 1145-1147 ("ID", "IP", "DDNS"), hidden.
  TZ_UI_COwnerRadio* m_radioAddress[3] = {};
  TZ_UI_ImageButton* m_btnLogin = nullptr;
  TZ_UI_ImageButton* m_btnClose = nullptr;
  CPictureEx* m_spinner = nullptr;  // control 1359, the connecting animation
  bool m_bConnecting = false;
  QLabel* m_lblState = nullptr;

  // While a login runs the pane stays up and says so: the animation turns in
  // place of the login button, a status text names the step and the fields
  // wait. Off gives the fields back.
  void ShowConnecting(bool on) override;
  bool Connecting() const;
  // From the login's start until it ends, in a session or not.
  bool LoginRunning() const;
  // A logout that cancelled a login in progress (this pane's, the main
  // window's, a lost link's): the pane back as it was before the login,
  // ready for the next, and the cancel traced as one.
  void LoginCancelled();

  // Fills the pane from the remembered login with this ID.
  void FillFromRemembered(const std::wstring& id);
  void ResetCurrentLogin();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  // A pane shown before anyone initialised it initialises itself.
  void showEvent(QShowEvent* e) override;

 private:
  void RefreshLoggedIn();
  void LogIn();
  void LogOut();
  void OnLoginOk(int country);
  // What the session reads and does on this pane.
  HWND PaneWnd() const override { return hwnd_; }
  Fields PaneFields() const override;
  void HidePane() override { hide(); }
  void EnableLoginButton(bool on) override;
  void ReloadRemembered() override { LoadRememberedUsers(); }
  void SetLoggedIn(int on) override { m_bLoggedIn = on; }
  void Notice(const char* key) override;
  void OnLoginFailed(int code, const NET_LOGIN_REFUSAL* refusal);
  void OnRelayFailed(int code);
  void ClosePane();
  std::wstring HistoryIni() const;

  HWND hwnd_ = nullptr;
  TZ_UI_LoginSession m_session{*this};
  bool initialised_ = false;
};

#include "core/login_dialog.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <cstring>

#include "controls/check_box.h"
#include "controls/owner_radio.h"
#include "core/app.h"
#include "core/box_text_told.h"
#include "core/channel_table.h"
#include "controls/picture_ex.h"
#include "core/event_bridge.h"
#include "core/file_problems.h"
#include "core/idle_watch.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/log.h"
#include "core/main_window.h"
#include "core/osd.h"
#include "core/pane_links.h"
#include "core/panes.h"
#include "core/ui_state.h"
#include "core/user_data.h"
#include "core/dialog_openers.h"
#include "net/boxid.h"
#include "net/link_state.h"
#include "net/relay_packets.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/reachability.h"
#include "platform/ui/timers.h"
#include "platform/ui/host_files.h"

const char* const kLoginAccountName = "admin";

namespace {

constexpr int kMaxNameChars = 16;

int Message(QWidget* parent, const char* key, UINT type = MB_OK) {
  return ShowMessage(parent, LangText(key), L"Message", type, key);
}

std::uint32_t ParseIp(const QString& text) {
  const QStringList parts = text.split('.');
  if (parts.size() != 4) return 0;
  std::uint32_t ip = 0;
  for (const QString& p : parts) {
    bool ok = false;
    const uint v = p.toUInt(&ok);
    if (!ok || v > 255) return 0;
    ip = (ip << 8) | v;
  }
  return ip;
}

QString IpText(std::uint32_t ip) {
  if (!ip) return {};
  return QStringLiteral("%1.%2.%3.%4")
      .arg(ip >> 24)
      .arg((ip >> 16) & 0xFF)
      .arg((ip >> 8) & 0xFF)
      .arg(ip & 0xFF);
}

std::wstring W(const QString& s) { return s.toStdWString(); }
QString Q(const std::wstring& s) { return QString::fromStdWString(s); }

void CopyText(char* field, std::size_t size, const std::wstring& text) {
  std::memset(field, 0, size);
  CopyToField(field, size, WideToAnsi(text));
}

// Where the box was at its last good login, kept in its history.ini.
constexpr const wchar_t* kPeerSection = L"Box Peer";

// The LAN search found the box's ID somewhere else than the box was at its
// last good login: anyone on the LAN may answer the search, and the login
// carries the password as it is. The user decides; true to trust what was
// found for this login.
bool TrustFoundPeer(QWidget* parent, const std::wstring& id, const std::wstring& history) {
  TZ_UI_Config& cfg = theApp.m_config;
  std::wstring found, foundMac, known, knownMac;
  Libraries().GetLinkPeer(found, foundMac);
  cfg.GetString(kPeerSection, L"IP", &known, L"", history);
  cfg.GetString(kPeerSection, L"MAC", &knownMac, L"", history);
  // Said as it is: the box moved (the same MAC at a new address), another
  // device answered (another MAC), or a MAC is missing on one side (a link
  // through a router or on this PC brings none) and nothing tells which.
  const char* key = "TZ_S_BOX_PEER_UNCHECKED";
  std::wstring text;
  if (foundMac.empty() || knownMac.empty()) {
    text = LangTextWith(key, {id, found, known});
  } else if (foundMac == knownMac) {
    key = "TZ_S_BOX_PEER_MOVED";
    text = LangTextWith(key, {id, found, known, foundMac});
  } else {
    key = "TZ_S_BOX_PEER_CHANGED";
    text = LangTextWith(key, {id, found, foundMac, known, knownMac});
  }
  if (ShowMessage(parent, text, L"Message", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, key) != IDYES) return false;
  Libraries().SetKnownPeer(found, foundMac);
  return true;
}

// True for a dotted address in 127.0.0.0/8: a box there is on this PC and
// needs no network to be reached.
bool OnLoopback(const std::wstring& address) { return (ParseIp(Q(address)) >> 24) == 127; }

// Where the press of the login button goes: the link in use when logged in,
// else the address a login to `comboText` tries first (none when it
// searches). Decided as the login decides it, changing nothing.
bool BoxOnLoopback(bool loggedIn, const std::wstring& comboText, const TZ_UI_LoginTarget& lastTarget) {
  if (loggedIn) {
    std::wstring address, mac;
    Libraries().GetLinkPeer(address, mac);
    return OnLoopback(address.empty() ? Libraries().GetRtspIp() : address);
  }
  TZ_UI_Config& cfg = theApp.m_config;
  std::wstring id = comboText;
  if (cfg.m_userRecord.m_bShowAlias) id = LookupIdByAlias(comboText, cfg.m_userRecord.m_users);
  const std::wstring history = GetHistoryIniPath(id);
  if (history.empty() || GetUserDataFolder(id).empty()) return false;
  int linkType = cfg.m_DLink;
  TZ_UI_LoginTarget target = lastTarget;
  std::wstring customIp = cfg.m_CustomIP;
  int customPort = cfg.m_CustomRTSPPORT;
  ResolveLinkTarget(&linkType, history, &target, &customIp, &customPort);
  // The last address only when the history holds one, not its stand-in.
  std::wstring last;
  if (linkType == 1 && cfg.GetString(L"Last Config", L"IP", &last, L"", history) != S_OK) return false;
  return (linkType == 1 || linkType == 2) && OnLoopback(target.address);
}

}  // namespace

void RememberLinkPeer(const std::wstring& history) {
  if (history.empty()) return;
  std::wstring address, mac;
  Libraries().GetLinkPeer(address, mac);
  if (address.empty()) return;  // through the relay servers: no LAN peer
  TZ_UI_Config& cfg = theApp.m_config;
  // A link that brings no MAC (the box beyond a router) says nothing about
  // the box on its LAN: the MAC known there, and its address, stay. Only a
  // MAC replaces a MAC, and only after the user's yes.
  std::wstring known;
  if (mac.empty() && cfg.GetString(kPeerSection, L"MAC", &known, L"", history) == S_OK && !known.empty()) return;
  cfg.WriteString(kPeerSection, L"IP", address, history);
  cfg.WriteString(kPeerSection, L"MAC", mac, history);
}

// ---- checks and records ------------------------------------------------------------

LoginIdCheck CheckLoginId(const std::wstring& id) {
  if (id.size() != BOX_ID_SYMBOLS) return LoginIdCheck::WrongLength;
  for (wchar_t c : id)
    if (std::wstring_view(BOX_ID_ALPHABET_W).find(c) == std::wstring_view::npos)
      return LoginIdCheck::InvalidAlpha;
  return BoxIdIsValid(std::wstring_view(id)) ? LoginIdCheck::Ok : LoginIdCheck::WrongCheckSymbols;
}

std::wstring LoginIdProblem(const std::wstring& id, const char** key) {
  auto fill = [](const char* k, const QString& arg) {
    QString text = QString::fromStdWString(LangText(k));
    if (!arg.isNull()) text.replace(QStringLiteral("%s"), arg);
    return text.toStdWString();
  };
  *key = nullptr;
  switch (CheckLoginId(id)) {
    case LoginIdCheck::WrongLength:
      *key = "TZ_S_LOGIN_WRONG_SN_FORMAT";
      return fill(*key, QString::number(id.size()));
    case LoginIdCheck::InvalidAlpha:
      for (wchar_t c : id) {
        if (std::wstring_view(BOX_ID_ALPHABET_W).find(c) != std::wstring_view::npos) continue;
        *key = "TZ_S_ID_INVALID_ALPHA";
        return fill(*key, QString::fromWCharArray(&c, 1));
      }
      return {};
    case LoginIdCheck::WrongCheckSymbols:
      *key = "TZ_S_ID_WRONG_CHECK_SYMBOLS";
      return fill(*key, QString());
    case LoginIdCheck::Ok:
      break;
  }
  return {};
}

int BoxKindFromId(const std::wstring& id, bool* relay) {
  if (relay) *relay = false;
  if (BoxIdIsRelay(std::wstring_view(id))) {
    if (relay) *relay = true;
    return 0;
  }
  const std::wstring head = id.substr(0, 3);
  if (head == L"qxV") return 0;
  if (head == L"qxG") return 1;
  if (head == L"qxK") return 2;
  if (head == L"qxD") return 3;
  return -1;
}

int LoginVideoSource(int current, int boxKind, bool relay) {
  if (boxKind == 0 && !relay) return 2;
  if (relay || boxKind == 1 || boxKind == 3) return current == 3 ? 2 : current;
  if (boxKind == 2) return current == 2 ? 3 : current;
  return current;
}

LOGIN_PM BuildLoginPm(const TZ_UI_LoginPmInput& in) {
  LOGIN_PM pm{};
  const std::wstring id =
      in.relay ? in.comboText : in.target.id.substr(0, BOX_ID_SHORT_SYMBOLS);
  CopyText(pm.boxId, sizeof pm.boxId, id);
  CopyText(pm.userName, sizeof pm.userName, AnsiToWide(kLoginAccountName));
  CopyText(pm.password, sizeof pm.password, in.target.password);
  CopyText(pm.address, sizeof pm.address, in.target.address);
  pm.rtspPort = static_cast<std::uint32_t>(in.target.port);
  pm.videoSource = static_cast<std::uint32_t>(in.videoSource);
  pm.lastChannelId = static_cast<std::uint32_t>(in.lastChannelId);
  pm.lastChannelFreq = static_cast<std::uint32_t>(in.lastChannelFreq);
  pm.addressKind = 0;
  pm.reserved124 = 0;
  pm.videoQuality = static_cast<std::uint32_t>(in.rememberLastVideosize == 1 ? in.resolv : 1);
  pm.boxFullResend = 0;
  pm.videoQualityLock = static_cast<std::uint32_t>(in.rememberLastVideosize);
  pm.relayLookup = in.relay ? 1 : 0;
  pm.relayValue = 0;
  return pm;
}

void ResolveLinkTarget(int* linkType, const std::wstring& historyIni, TZ_UI_LoginTarget* target,
                       std::wstring* customIp, int* customPort) {
  TZ_UI_Config& cfg = theApp.m_config;
  if (*linkType == 0) *linkType = 1;
  if (historyIni.empty()) {
    *linkType = 0;
  } else {
    int v = 0;
    if (cfg.GetInt(L"Last Config", L"LinkTypeFlag", &v, 0, historyIni) == S_OK) *linkType = v;
  }
  switch (*linkType) {
    case 1:
      cfg.GetString(L"Last Config", L"IP", &target->address, L"127.0.0.1", historyIni);
      cfg.GetInt(L"Last Config", L"Port", &target->port, 554, historyIni);
      cfg.GetInt(L"Last Config", L"Flag", &target->direct, 0, historyIni);
      break;
    case 2: {
      // The address the user gave, as the box's history holds it; a history
      // without it (emptied, or kept aside as damaged) leaves the General
      // page's own, never a made-up one in its place.
      std::wstring given;
      if (!historyIni.empty() &&
          cfg.GetString(L"Last Config", L"SpecifyIP", &given, L"", historyIni) == S_OK) {
        target->address = given;
        cfg.GetInt(L"Last Config", L"SpecifyRtspPort", &target->port, *customPort, historyIni);
        *customIp = target->address;
        *customPort = target->port;
      } else {
        target->address = *customIp;
        target->port = *customPort;
      }
      target->direct = 1;
      break;
    }
    default:
      target->direct = 0;
      break;
  }
}

// ---- the combo box ---------------------------------------------------------------------

TZ_UI_CLoginComboBox::TZ_UI_CLoginComboBox(TZ_UI_CLoginDialog* owner)
    : QComboBox(owner), owner_(owner) {
  setEditable(true);
  if (lineEdit()) lineEdit()->setMaxLength(10);
  SetControlId(this, 1024);
  connect(this, &QComboBox::activated, this,
          [this](int index) {
            std::wstring id = W(itemText(index));
            TZ_UI_UserRecord& rec = theApp.m_config.m_userRecord;
            if (rec.m_bShowAlias) id = LookupIdByAlias(id, rec.m_users);
            owner_->FillFromRemembered(id);
          });
}

void TZ_UI_CLoginComboBox::DeleteSelected() {
  const int index = currentIndex();
  if (index < 0 || itemText(index) != currentText()) return;
  TZ_UI_UserRecord& rec = theApp.m_config.m_userRecord;
  std::wstring id = W(itemText(index));
  if (rec.m_bShowAlias) {
    id = LookupIdByAlias(id, rec.m_users);
    if (id.empty()) {
      Message(this, "TZ_UI_INVALID_ALIAS", MB_ICONINFORMATION);
      return;
    }
  }
  if (Message(this, "TZ_DEL_USER_INFO", MB_YESNO | MB_ICONWARNING) != IDYES) return;
  rec.m_users.remove_if([&](const TZ_UI_UserInfo& u) { return u.m_strID == id; });
  if (rec.m_current.m_strID == id) owner_->ResetCurrentLogin();
  rec.Save();
  owner_->LoadRememberedUsers();
}

void TZ_UI_CLoginComboBox::DeleteAll() {
  if (Message(this, "TZ_DEL_ALL_USER_INFO", MB_YESNO | MB_ICONWARNING) != IDYES) return;
  TZ_UI_UserRecord& rec = theApp.m_config.m_userRecord;
  rec.m_users.clear();
  owner_->ResetCurrentLogin();
  rec.Save();
  owner_->LoadRememberedUsers();
}

void TZ_UI_CLoginComboBox::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Backspace && (e->modifiers() & Qt::ControlModifier)) {
    if (e->modifiers() & Qt::ShiftModifier) DeleteAll();
    else DeleteSelected();
    return;
  }
  QComboBox::keyPressEvent(e);
}

void TZ_UI_CLoginComboBox::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  QAction* one = menu.addAction(QString::fromWCharArray(GetLangText("TZ_UI_MENU_DELITEM")));
  one->setObjectName(QStringLiteral("ctl_32891"));
  QAction* all = menu.addAction(QString::fromWCharArray(GetLangText("TZ_UI_MENU_DELALLITEM")));
  all->setObjectName(QStringLiteral("ctl_32892"));
  const int id = CurrentPrompter().PopupMenu(this, &menu, e->globalPos());
  if (id == 32891) DeleteSelected();
  else if (id == 32892) DeleteAll();
}

// ---- the pane ---------------------------------------------------------------------------

TZ_UI_CLoginDialog::TZ_UI_CLoginDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TZ_UI_CLoginDialog"));
  setFont(QFont(QStringLiteral("Arial"), 10));
  m_combo = new TZ_UI_CLoginComboBox(this);
  m_combo->setGeometry(79, 46, 145, 20);
  m_editPassword = new QLineEdit(this);
  m_editPassword->setEchoMode(QLineEdit::Password);
  m_editPassword->setGeometry(79, 93, 145, 25);
  SetControlId(m_editPassword, 1023);
  m_editUser = new QLineEdit(this);
  SetControlId(m_editUser, 1021);
  m_editUser->hide();
  m_editHost = new QLineEdit(this);
  SetControlId(m_editHost, 1022);
  m_editHost->hide();
  m_ipCtrl = new QLineEdit(this);
  SetControlId(m_ipCtrl, 1148);
  m_ipCtrl->hide();
  m_checkRemember = new TZ_UI_CheckBox(this, 1019);
  m_checkRemember->setGeometry(79, 125, 20, 20);
  {
    // The skinned mark: light lines on the pane's dark face.
    QPalette pal = m_checkRemember->palette();
    pal.setColor(QPalette::WindowText, QColor(0xE8, 0xEA, 0xED));
    pal.setColor(QPalette::Base, QColor(0x20, 0x24, 0x2A));
    m_checkRemember->setPalette(pal);
  }
  // How the box is addressed: always by its ID, so the radios stay hidden.
  const char* const kAddressKinds[] = {"ID", "IP", "DDNS"};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new TZ_UI_COwnerRadio(0, QString::fromLatin1(kAddressKinds[i]), i);
    radio->setParent(this);
    radio->SetControlId(1145 + i);
    radio->hide();
    m_radioAddress[i] = radio;
  }
  // The template's labels, light on the pane's dark face.
  auto label = [this](int id, const char* text, QRect at) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    if (id != -1) SetControlId(l, id);
    l->setGeometry(at);
    l->setStyleSheet(QStringLiteral("color: #E8EAED;"));
    return l;
  };
  label(-1, "ID:", QRect(20, 46, 56, 20));
  label(1027, "Password:", QRect(10, 96, 66, 20));
  label(1232, "Remember Me", QRect(100, 125, 124, 20));
  label(1026, "Username", QRect(10, 70, 66, 20))->hide();  // its edit is hidden too
  auto* hiddenLogin = new QPushButton(QStringLiteral("Login"), this);
  SetControlId(hiddenLogin, 1018);
  hiddenLogin->hide();
  m_btnLogin = new TZ_UI_ImageButton(this, 900);
  m_btnLogin->setGeometry(253, 54, 55, 55);
  m_btnClose = new TZ_UI_ImageButton(this, 32935);
  m_btnClose->setGeometry(305, 4, 20, 20);
  m_spinner = new CPictureEx(this, 1359);
  {
    // Its canvas clear, so the pane's face shows through the animation's
    // see-through pixels.
    QPalette pal = m_spinner->palette();
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Button, Qt::transparent);
    m_spinner->setPalette(pal);
  }
  m_spinner->hide();
  m_lblState = new QLabel(this);
  m_lblState->setGeometry(84, 8, 190, 20);
  m_lblState->setStyleSheet(QStringLiteral("color: #9AA0A6;"));
  resize(330, 160);
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  RouteCommandsToHandle(this);
}

TZ_UI_CLoginDialog::~TZ_UI_CLoginDialog() { m_session.Cancel(); }

BOOL TZ_UI_CLoginDialog::OnInitDialog() {
  const QPixmap face = ReadPixmapFile(ResolvePath(L".\\Skins\\Loginbkg.png"));
  if (!face.isNull()) {
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, face);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(face.size());
  }
  m_btnClose->move(width() - m_btnClose->width() - 6, 6);
  m_btnLogin->LoadStrip(".\\Skins\\LoginBtn.bmp");
  m_btnClose->LoadStrip(".\\Skins\\LoginClose.bmp");
  SetTexts();
  TZ_UI_Config& cfg = theApp.m_config;
  if (!cfg.m_ID.empty()) {
    m_combo->clear();
    m_combo->addItem(Q(cfg.m_ID));
    m_combo->setCurrentIndex(0);
    cfg.GetInt(L"Remember User", L"Enable", &m_nRememberDefault, 1);
    m_checkRemember->setChecked(m_nRememberDefault == 1);
  } else {
    LoadRememberedUsers();
  }
  m_radioAddress[0]->m_bChecked = 1;
  g_nOwnerRadioSelection = m_radioAddress[0]->m_nValue;
  initialised_ = true;
  return TRUE;
}

void TZ_UI_CLoginDialog::SetTexts() {
  auto tip = [](QWidget* w, const char* key) {
    if (w) w->setToolTip(QString::fromWCharArray(GetLangText(key)));
  };
  tip(FindControl(this, 1018), "IDS_TIPS_LOGIN");
  tip(m_btnLogin, "IDS_TIPS_LOGIN");
  tip(m_btnClose, "TZ_S_SET_CANCEL");
  tip(m_checkRemember, "IDS_TIPS_REMEMBER");
  if (!m_bConnecting) m_lblState->setText(QString::fromStdWString(LangText("TZ_S_LOGIN_TITLE")));
}

void TZ_UI_CLoginDialog::LoadRememberedUsers() {
  TZ_UI_Config& cfg = theApp.m_config;
  TZ_UI_UserRecord& rec = cfg.m_userRecord;
  if (!rec.Load()) {
    cfg.GetInt(L"Remember User", L"Enable", &m_nRememberDefault, 1);
    m_checkRemember->setChecked(m_nRememberDefault == 1);
    return;
  }
  m_combo->clear();
  for (const TZ_UI_UserInfo& u : rec.m_users) {
    const std::wstring& shown = rec.m_bShowAlias ? u.m_strAlias : u.m_strID;
    if (!shown.empty()) m_combo->addItem(Q(shown));
  }
  const TZ_UI_UserInfo& cur = rec.m_current;
  if (cur.m_bRemember) {
    m_checkRemember->setChecked(true);
    m_ipCtrl->setText(IpText(cur.m_dwIP));
    m_editUser->setText(Q(cur.m_strUser));
    m_editPassword->setText(Q(cur.m_strPassword));
    m_editHost->setText(Q(cur.m_strDDNS));
    const int i = m_combo->findText(Q(rec.m_bShowAlias ? cur.m_strAlias : cur.m_strID));
    m_combo->setCurrentIndex(i);
    if (i < 0) m_combo->setEditText(QString());
  } else {
    if (theApp.m_nUIState != UI_STATE_INIT) m_combo->setEditText(Q(cur.m_strID));
    m_checkRemember->setChecked(false);
  }
}

void TZ_UI_CLoginDialog::FillFromRemembered(const std::wstring& id) {
  TZ_UI_UserRecord& rec = theApp.m_config.m_userRecord;
  for (const TZ_UI_UserInfo& u : rec.m_users) {
    if (u.m_strID != id) continue;
    m_combo->setEditText(Q(rec.m_bShowAlias ? u.m_strAlias : u.m_strID));
    m_ipCtrl->setText(IpText(u.m_dwIP));
    m_editHost->setText(Q(u.m_strDDNS));
    m_editUser->setText(Q(u.m_strUser));
    m_editPassword->setText(Q(u.m_strPassword));
    m_checkRemember->setChecked(u.m_bRemember != 0);
    return;
  }
}

void TZ_UI_CLoginDialog::ResetCurrentLogin() {
  TZ_UI_UserInfo& cur = theApp.m_config.m_userRecord.m_current;
  cur.m_strID.clear();
  cur.m_strAlias.clear();
  cur.m_strUser.clear();
  cur.m_strPassword.clear();
  cur.m_strDDNS.clear();
  cur.m_dwIP = 0;
  cur.m_bRemember = 1;
}

void TZ_UI_CLoginDialog::RefreshLoggedIn() {
  m_bLoggedIn = IsLoggedOutState(theApp.m_nUIState) ? 0 : 1;
}

std::wstring TZ_UI_CLoginDialog::HistoryIni() const { return GetHistoryIniPath(theApp.m_strLoginID); }

void TZ_UI_CLoginDialog::showEvent(QShowEvent* e) {
  if (!initialised_) OnInitDialog();
  QDialog::showEvent(e);
}

void TZ_UI_CLoginDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // A held key's repeats, and an Enter while a login runs, neither start
    // nor end one: the login runs to its end.
    if (!e->isAutoRepeat() && !LoginRunning()) OnLogin();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TZ_UI_CLoginDialog::ShowConnecting(bool on) {
  if (on) {
    // A login started with the pane closed (automatic login, a return from
    // box-file playback) still shows where it stands.
    if (TZ_UI_RavavPlayDlg* main = MainWindow()) main->m_bLoginPaneShown = 1;
    show();
    raise();
  }
  // The pane's title: that it connects, or else what it is for.
  m_lblState->setText(QString::fromStdWString(LangText(on ? "TZ_S_LOGIN_CONNECTING" : "TZ_S_LOGIN_TITLE")));
  m_btnLogin->setVisible(!on);
  m_bConnecting = on;
  if (on) {
    // The animation turns in place of the login button; a missing picture
    // leaves the status text alone to say it.
    if (m_spinner->PictureSize().isEmpty()) m_spinner->LoadConnectingAnimation();
    const QSize s = m_spinner->PictureSize();
    m_spinner->move(m_btnLogin->geometry().center() - QPoint(s.width() / 2, s.height() / 2));
    if (!m_spinner->IsPlaying()) m_spinner->StartDraw();
    m_spinner->show();
    m_spinner->raise();
  } else {
    m_spinner->StopAnimation();
    m_spinner->hide();
  }
  for (QWidget* w : {static_cast<QWidget*>(m_combo), static_cast<QWidget*>(m_editPassword),
                     static_cast<QWidget*>(m_checkRemember)})
    w->setEnabled(!on);
}

bool TZ_UI_CLoginDialog::Connecting() const { return m_bConnecting; }

bool TZ_UI_CLoginDialog::LoginRunning() const { return theApp.m_nUIState == UI_STATE_LOGIN; }

void TZ_UI_CLoginDialog::LoginCancelled() {
  WriteLogLine("Login cancelled\n");
  m_session.Cancel();
  m_bLoggedIn = 0;
  ShowConnecting(false);
  m_btnLogin->setEnabled(true);
}

void TZ_UI_CLoginDialog::ClosePane() {
  if (TZ_UI_RavavPlayDlg* main = MainWindow()) main->m_bLoginPaneShown = !main->m_bLoginPaneShown;
  hide();
}

LRESULT TZ_UI_CLoginDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  RefreshLoggedIn();
  switch (msg) {
    case TZ_UI_MSG_LOGIN_OK:
      // A reply to a login the user has left meanwhile starts nothing.
      if (theApp.m_nUIState == UI_STATE_LOGIN) OnLoginOk(static_cast<int>(lParam));
      return 0;
    case TZ_UI_MSG_LOGIN_FAILED:
      OnLoginFailed(static_cast<int>(wParam), MessageRecord<TZ_UI_MSG_LOGIN_FAILED>().get());
      return 0;
    case TZ_UI_MSG_LOGIN_RELAY_FAILED:
      OnRelayFailed(static_cast<int>(wParam));
      return 0;
    case WM_TIMER:
      if (!m_session.OnTimer(wParam)) Timers().Kill(hwnd_, wParam);
      return 0;
    case TZ_UI_LoginSession::kMsgReply:
      m_session.OnReply(static_cast<TZ_UI_LoginSession::Reply>(wParam));
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 1018:
        case 900:
          // The login command while a login runs: it runs on.
          if (!LoginRunning()) OnLogin();
          return 0;
        case 1019:
          m_nRememberDefault = m_nRememberDefault ? 0 : 1;
          theApp.m_config.WriteInt(L"Remember User", L"Enable", m_nRememberDefault);
          return 0;
        case 32935:
          ClosePane();
          return 0;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

void TZ_UI_CLoginDialog::OnLogin() {
  RefreshLoggedIn();
  if (!IsPcOnline() && !BoxOnLoopback(m_bLoggedIn, W(m_combo->currentText().left(511)), m_target)) {
    Message(this, "IDS_TIPS_NETWORK_ERROR");
    return;
  }
  m_nRetries = 0;
  if (TZ_UI_RavavPlayDlg* main = MainWindow()) {
    main->UpdateControls(0x1111);
    main->ClearStatusTexts();
  }
  if (m_bLoggedIn) LogOut();
  else LogIn();
}

void TZ_UI_CLoginDialog::LogIn() {
  TZ_UI_Config& cfg = theApp.m_config;
  TZ_UI_RavavPlayDlg* main = MainWindow();
  if (theApp.m_nUIState == UI_STATE_FILE_PLAY) {
    if (main) main->OnStopFile();
    theApp.m_nUIState = UI_STATE_INIT;
  }
  if (main && main->m_bPlayListShown) main->OnPlayListButton();
  Libraries().SetRenderMode(cfg.m_firstsetup, cfg.m_videomode);

  // The ID (or alias).
  const std::wstring comboText = W(m_combo->currentText().left(511));
  std::wstring id = comboText;
  if (cfg.m_userRecord.m_bShowAlias) {
    id = LookupIdByAlias(comboText, cfg.m_userRecord.m_users);
    if (id.empty()) {
      Message(this, "TZ_UI_INVALID_ALIAS", MB_ICONINFORMATION);
      return;
    }
    cfg.m_userRecord.m_current.m_strAlias = comboText;
  }
  {
    const char* key = nullptr;
    const std::wstring problem = LoginIdProblem(id, &key);
    if (key) {
      const UINT type = CheckLoginId(id) == LoginIdCheck::WrongLength ? MB_OK : MB_ICONINFORMATION;
      ShowMessage(this, problem, L"Message", type, key);
      return;
    }
  }
  if (m_editUser->text().size() > kMaxNameChars) {
    Message(this, "TZ_S_LOGIN_WRONG_USERNAME_FORMAT");
    return;
  }
  {
    // The password goes whole, in the code page, into the login's field and,
    // for a relay ID, the relay service's shorter one: told now when it cannot.
    const std::size_t field =
        BoxIdIsRelay(std::wstring_view(id)) ? CMS_PASSWORD_MAX_BYTES : sizeof(LOGIN_PM::password) - 1;
    const BoxTextFit fit = FitBoxText(W(m_editPassword->text()), field);
    if (!fit.Fits()) {
      TellBoxPasswordRefused(this, fit);
      return;
    }
  }
  if (m_editPassword->text().size() > kMaxNameChars) {
    Message(this, "TZ_S_LOGIN_WRONG_PASSWORD_FORMAT");
    return;
  }
  m_nStateBeforeLogin = theApp.m_nUIState;
  theApp.m_strLoginID = id;
  const std::wstring history = GetHistoryIniPath(id);
  const bool hasFolder = !GetUserDataFolder(id).empty();
  // A history that cannot be read any more is kept aside, or left as it is
  // when it cannot be read at all (also behind a folder that cannot be
  // entered), and the user told why before the login goes on without it.
  if (!history.empty() && KeepDamagedHistory(history)) TellFileProblems(this);

  // Channel table and last channel of this box.
  std::wstring table;
  cfg.GetString(L"Channel Table", L"Table", &table, L"", history);
  if (table.size() > 511) table.resize(511);
  if (!table.empty()) {
    cfg.m_strTableFile = table;
    LoadBoxTableFile(cfg, table);
  } else {
    cfg.m_arrChannels.clear();
    cfg.m_arrScanTable.clear();
    // Nothing of the box logged in to before is filed for this one.
    cfg.m_strTableFile.clear();
    cfg.m_strTableName.clear();
    cfg.m_boxTableName.clear();
  }
  int lastChannel = 0, lastFreq = 0;
  if (!cfg.m_arrChannels.empty()) {
    cfg.GetInt(L"Last Channel", L"channel", &lastChannel, 0, history);
    for (std::size_t i = 0; i < cfg.m_arrChannels.size(); ++i) {
      if (cfg.m_arrChannels[i].id != lastChannel) continue;
      TZ_UI_RavavPlayDlg::SelectChannelAt(static_cast<int>(i));
      lastFreq = cfg.m_arrChannels[i].freq;
      break;
    }
  }

  m_target.id = id.substr(0, BOX_ID_SHORT_SYMBOLS);
  m_target.user = AnsiToWide(kLoginAccountName);
  m_target.password = W(m_editPassword->text());
  ResolveLinkTarget(&cfg.m_DLink, hasFolder ? history : std::wstring(), &m_target, &cfg.m_CustomIP,
                    &cfg.m_CustomRTSPPORT);

  // The kind comes from the ID (with alias display the text is an alias).
  bool relay = false;
  const int kind = BoxKindFromId(id, &relay);
  if (kind < 0) {
    Message(this, "IDS_ERROR_ID");
    return;
  }
  cfg.m_nBoxKind = kind;
  cfg.m_bRelayID = relay ? 1 : 0;
  cfg.m_nVideoSource = LoginVideoSource(cfg.m_nVideoSource, kind, relay);

  if (main) PostMessage(main->hwnd(), TZ_UI_MSG_LOGIN_STARTED, 1, 1);
  theApp.m_nUIState = UI_STATE_LOGIN;
  if (main) main->UpdateControls(0x1111);
  if (relay) m_target.id = id;
  Libraries().SetDirectConnet(m_target.direct, static_cast<unsigned>(cfg.m_DLink));
  {
    // The box as it answered its last good login: a LAN search that finds
    // it elsewhere asks before the password goes out.
    std::wstring peer, mac;
    if (hasFolder) {
      cfg.GetString(kPeerSection, L"IP", &peer, L"", history);
      cfg.GetString(kPeerSection, L"MAC", &mac, L"", history);
    }
    Libraries().SetKnownPeer(peer, mac);
  }

  TZ_UI_LoginPmInput in;
  in.target = m_target;
  in.comboText = id;
  in.relay = relay;
  in.videoSource = cfg.m_nVideoSource;
  in.lastChannelId = lastChannel;
  in.lastChannelFreq = lastFreq;
  in.rememberLastVideosize = cfg.m_RememberLastVideosize;
  in.resolv = cfg.RememberedResolution();
  m_loginPm = BuildLoginPm(in);

  // The pane stays up while the login runs, so the user sees it connecting.
  ShowConnecting(true);
  if (main) main->update();
  m_btnLogin->setEnabled(false);
  Libraries().NetLogin(m_loginPm);
}

void TZ_UI_CLoginDialog::LogOut() {
  TZ_UI_Config& cfg = theApp.m_config;
  TZ_UI_RavavPlayDlg* main = MainWindow();
  const bool cancelling = LoginRunning();
  theApp.m_nBoxTaskRows = 0;
  const bool dvbtPad = theApp.m_pDvbtDlg && theApp.m_pDvbtDlg->isVisible();
  if (main && (main->m_bRemotePaneShown || main->m_bTvPaneShown || dvbtPad || main->m_bPlayListShown))
    main->ToggleSidePanes();
  if (main) main->LiftMute();
  if (TZ_UI_OSDMgr* osd = TZ_UI_RavavPlayDlg::Osd()) osd->Reset();
  m_session.Cancel();
  Libraries().NetTearDown();
  // A recording that cannot be stopped keeps the session.
  if (Libraries().Release() < 0) return;
  // The relay link's idle limit ends with it.
  KillIdleTimers();
  m_bLoggedIn = 0;
  if (cancelling) LoginCancelled();
  theApp.m_nUIState = UI_STATE_INIT;
  if (main) main->UpdateControls(0x1111);
  m_btnLogin->setToolTip(QString::fromWCharArray(GetLangText("IDS_TIPS_LOGIN")));
  if (main) main->ShowLogo(true);
  cfg.m_arrChannels.clear();
  cfg.m_arrScanTable.clear();
  cfg.m_arrScanTable.shrink_to_fit();
  if (main) main->update();
}

void TZ_UI_CLoginDialog::OnLoginOk(int country) { m_session.Start(country); }

TZ_UI_LoginPaneFace::Fields TZ_UI_CLoginDialog::PaneFields() const {
  Fields f;
  f.comboText = W(m_combo->currentText());
  f.user = W(m_editUser->text());
  f.password = W(m_editPassword->text());
  f.ip = ParseIp(m_ipCtrl->text());
  f.host = W(m_editHost->text());
  f.remember = m_checkRemember->isChecked();
  return f;
}

void TZ_UI_CLoginDialog::EnableLoginButton(bool on) { m_btnLogin->setEnabled(on); }

void TZ_UI_CLoginDialog::Notice(const char* key) { Message(this, key); }

void TZ_UI_CLoginDialog::OnLoginFailed(int code, const NET_LOGIN_REFUSAL* refusal) {
  TZ_UI_Config& cfg = theApp.m_config;
  TZ_UI_RavavPlayDlg* main = MainWindow();
  if (GetUserDataFolder(theApp.m_strLoginID).empty() && cfg.m_DLink == 2) {
    cfg.m_DLink = 1;
    cfg.Save();
  }
  Libraries().NetTearDown();
  if (main) main->ClearStatusTexts();
  if (code == NET_ERROR_PEER_CHANGED && TrustFoundPeer(this, theApp.m_strLoginID, HistoryIni())) {
    Libraries().NetLogin(m_loginPm);  // the same login, now to what the user trusts
    return;
  }
  m_btnLogin->setEnabled(true);
  const bool retry = (code == 4 || code == 12) && m_nRetries < 1;
  if (!retry) ShowConnecting(false);  // the message explains the end of the attempts
  if (code == 10) {
    std::memset(m_pFullRecord, 0, sizeof m_pFullRecord);
    if (refusal) std::memcpy(m_pFullRecord, refusal->bytes, sizeof m_pFullRecord);
    if (m_pFullRecord[2] >= 1) {
      DialogOpeners().boxFull(theApp.m_pMainWnd, m_pFullRecord[0], m_pFullRecord[2]);
    } else {
      DialogOpeners().errorInfo(theApp.m_pMainWnd, 10);
    }
  } else if (retry) {
    ++m_nRetries;
    Libraries().NetLogin(m_loginPm);
    return;
  } else if (code != NET_ERROR_PEER_CHANGED) {  // the user said no: nothing more to explain
    DialogOpeners().errorInfo(theApp.m_pMainWnd, code);
  }
  theApp.m_nUIState = m_nStateBeforeLogin;
  if (main) {
    main->UpdateControls(0x111);
    main->ShowLogo(true);
  }
  m_bLoggedIn = 0;
}

const char* RelayFailureTextKey(int code) {
  switch (code) {
    case CMS_ACK_DISABLED: return "COR_MINI_QHUB_ACK_DISABLE";
    case CMS_ACK_PASSWORD: return "COR_MINI_QHUB_ACK_PSDERROR";
    case CMS_ACK_NO_FREE: return "COR_MINI_QHUB_ACK_NOFREE_A2";
    case CMS_ACK_NO_SERVER: return "COR_MINI_QHUB_ACK_SERVER_BUSY";
    case CMS_ACK_WAIT: return "COR_MINI_QHUB_ACK_ACOUNT_REPEAT";
    case CMS_ACK_REFUSED_1C: return "COR_MINI_QHUB_ACK_ACOUNT_MATURITY";
    // Refusals the service gives no reason for.
    case CMS_ACK_REFUSED:
    case CMS_ACK_REFUSED_16: return "COR_MINI_QHUB_ACK_REFUSED";
    // The library's own, before anything is sent.
    case CMS_ACK_NO_PORT: return "COR_MINI_QHUB_NO_PORT";
    case CMS_ACK_BAD_ID: return "COR_MINI_QHUB_BAD_ID";
    case CMS_ACK_BAD_PASSWORD: return "COR_MINI_QHUB_PASSWORD_LONG";
    default: return "TZ_S_LOGIN_ERR_UNKNOWN";
  }
}

void TZ_UI_CLoginDialog::OnRelayFailed(int code) {
  TZ_UI_RavavPlayDlg* main = MainWindow();
  Libraries().NetTearDown();
  if (main) main->ClearStatusTexts();
  ShowConnecting(false);
  m_btnLogin->setEnabled(true);
  // Every ending is told: the relay service's six known refusals by their
  // own texts, the rest by what is known of them.
  Message(nullptr, RelayFailureTextKey(code));
  theApp.m_nUIState = m_nStateBeforeLogin;
  // The window's buttons follow the state again, as after any failed login.
  if (main) {
    main->UpdateControls(0x111);
    main->ShowLogo(true);
    main->update();
  }
  m_bLoggedIn = 0;
}

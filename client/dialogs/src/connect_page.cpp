/*
 * Shows how the box's ports are mapped, sends a new choice to the box and starts a password
 * change. Activation copies the reported ports and mapping state from the configuration into
 * members and fields, the radio handlers alter only the page, and the send button turns its state
 * into five values for the network library. A sent request sets m_bPortSent and starts a wait,
 * which ends in OnPageMessage when the box answers; success logs out and closes the sheet. The
 * password part is independent of the ports and goes through a check and a dialog of its own.
 */
#include "dialogs/connect_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/login_dialog.h"
#include "dialogs/account_page.h"
#include "platform/ui/prompter.h"

namespace {

constexpr int kAutoRadio = 1306, kCustomRadio = 1105, kAVEdit = 1309, kSendButton = 1128, kNote = 1141;
constexpr int kHiddenRtsp = 1142, kHiddenAV = 1139, kHiddenCmd = 1144;
// These controls, bar and heading included, are shown or hidden as one section.
constexpr int kPasswordSection[] = {1002, 1003, 1004, 1152, 1005, 1007, 1006, 1008, 1009};
constexpr int kMaxPort = 65335;

// A port outside 2 to kMaxPort is shown as 1: 0 and 65336 both become 1, while 554 stays.
int ShownPort(int reported) { return reported < 2 || reported > kMaxPort ? 1 : reported; }

}  // namespace

// Derives two more ports from the typed one, 2000 and 2200 above it, or below it where the sum
// would pass kMaxPort. 554 gives 2554 and 2754; 63200 gives 65200 and, as 65400 is too high,
// 61000. An entry outside 1 to kMaxPort gives no value, which OnSendPorts reports.
std::optional<std::array<unsigned, 5>> CustomPortValues(int p) {
  if (p < 1 || p > kMaxPort) return std::nullopt;
  const int second = p + 2000 > kMaxPort ? p - 2000 : p + 2000;
  const int fourth = p + 2200 > kMaxPort ? p - 2200 : p + 2200;
  if (second < 1 || fourth < 1) return std::nullopt;
  return std::array<unsigned, 5>{0, unsigned(second), unsigned(p), unsigned(fourth), 1};
}

TZ_UI_Connect_Page::TZ_UI_Connect_Page() : TZ_UI_SettingsPage(217, "TZ_S_SET_CONNECT_TITLE", TZ_UI_Receiver::ConnectionPage) {
  setObjectName(QStringLiteral("TZ_UI_Connect_Page"));
}

// Runs at creation and again at each activation, so the texts are looked up afresh whenever the
// page is shown.
void TZ_UI_Connect_Page::SetTexts() {
  const std::pair<int, const char*> keyed[] = {
      {1337, "TZ_S_SET_STATIC_UPnP_SETTING"}, {kAutoRadio, "TZ_S_SET_RADIO_AUTOMATIC"},
      {kCustomRadio, "TZ_S_SET_RADIO_CUSTOMIZE"}, {kSendButton, "TZ_S_SET_SETUP_PORT"},
      {kNote, "TZ_S_SET_SAVE_PORT_INFO"},        {1003, "TZ_S_SET_MY_MODIFYINFO"},
      {1004, "TZ_S_SET_MY_OLDPAW"},              {1005, "TZ_S_SET_MY_NEWPAW1"},
      {1006, "TZ_S_SET_MY_NEWPAW2"},             {1009, "TZ_S_SET_MY_OK"}};
  for (const auto& [id, key] : keyed) SetKeyText(id, key);
}

BOOL TZ_UI_Connect_Page::OnInitDialog() {
  AddBar(1366, 3, 5);
  AddHeading(1337, "TZ_S_SET_STATIC_UPnP_SETTING", {7, 9, 147, 15});
  AddRadio(kAutoRadio, {}, {15, 39, 260, 18});
  // Wider than the template's 52 pixels: the keyed text must fit before "AV:".
  AddRadio(kCustomRadio, {}, {15, 64, 80, 18});
  AddLabel(1308, QStringLiteral("AV:"), {99, 66, 28, 18});
  QLineEdit* av = AddEdit(kAVEdit, {129, 66, 50, 18});
  // Up to five digits may be typed, so an empty field and 99999 both pass here; OnSendPorts
  // refuses them.
  av->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]{0,5}$")), av));
  AddButton(kSendButton, {}, {129, 92, 65, 22});
  QLabel* note = AddLabel(kNote, {}, {15, 130, 280, 50});
  note->setWordWrap(true);
  note->hide();
  // The box's three ports, kept in hidden fields as the box reported them.
  for (int id : {kHiddenRtsp, kHiddenAV, kHiddenCmd}) AddEdit(id, {0, 0, 0, 0})->hide();
  AddBar(1002, 3, 190);
  AddHeading(1003, "TZ_S_SET_MY_MODIFYINFO", {7, 194, 147, 15});
  AddLabel(1004, {}, {15, 226, 150, 15});
  AddEdit(1152, {175, 226, 165, 20})->setEchoMode(QLineEdit::Password);
  AddLabel(1005, {}, {15, 256, 150, 15});
  AddEdit(1007, {175, 256, 165, 20})->setEchoMode(QLineEdit::Password);
  AddLabel(1006, {}, {15, 286, 150, 15});
  AddEdit(1008, {175, 286, 165, 20})->setEchoMode(QLineEdit::Password);
  AddButton(1009, {}, {210, 321, 100, 26});
  SetTexts();
  // The radios are two separate choices the page itself keeps exclusive.
  for (int id : {kAutoRadio, kCustomRadio}) static_cast<QRadioButton*>(Control(id))->setAutoExclusive(false);
  // With auto-exclusion off, a click on a checked radio would clear it, so each handler sets both
  // marks itself.
  connect(static_cast<QRadioButton*>(Control(kAutoRadio)), &QRadioButton::clicked, this, [this] { OnAutomatic(); });
  connect(static_cast<QRadioButton*>(Control(kCustomRadio)), &QRadioButton::clicked, this, [this] { OnCustom(); });
  connect(static_cast<QPushButton*>(Control(kSendButton)), &QPushButton::clicked, this, [this] { OnSendPorts(); });
  connect(static_cast<QPushButton*>(Control(1009)), &QPushButton::clicked, this, [this] { OnChangePassword(); });
  return CPropertyPage::OnInitDialog();
}

// Starts from the configuration each time, so a choice made but not sent is dropped when the page
// is shown again.
BOOL TZ_UI_Connect_Page::OnSetActive() {
  const TZ_UI_Config& cfg = theApp.m_config;
  const bool password = !cfg.m_bChannelIdMap;
  for (int id : kPasswordSection) {
    ShowControl(id, password);
    EnableControl(id, password);
  }
  TakeReceiver();
  SetTexts();
  m_nRtspPort = ShownPort(cfg.m_nBoxRtspPort);
  m_nAVPort = ShownPort(cfg.m_nBoxAVPort);
  m_nCmdPort = ShownPort(cfg.m_nBoxCmdPort);
  SetControlText(kHiddenRtsp, std::to_wstring(m_nRtspPort));
  SetControlText(kHiddenAV, std::to_wstring(m_nAVPort));
  SetControlText(kHiddenCmd, std::to_wstring(m_nCmdPort));
  SetControlText(kAVEdit, std::to_wstring(m_nAVPort));
  m_nPortAuto = cfg.m_nPortMapMode;
  m_nPortKind = cfg.m_nUPnPState;

  // Everything is switched on first, because an earlier activation may have left controls
  // disabled; the state then takes away what it does not allow. State 1 leaves the choice open,
  // state 2 locks all four controls, and other values leave the radios clear and the send button
  // off.
  EnableControl(kSendButton, true);
  SetCheck(kAutoRadio, false);
  SetCheck(kCustomRadio, false);
  for (int id : {kAutoRadio, kCustomRadio, kAVEdit}) EnableControl(id, true);
  if (m_nPortKind == 1 && m_nPortAuto == 1) {
    SetCheck(kAutoRadio, true);
    EnableControl(kAVEdit, false);
  } else if (m_nPortKind == 1) {
    SetCheck(kCustomRadio, true);
    EnableControl(kAVEdit, true);
  } else if (m_nPortKind == 2) {
    for (int id : {kAutoRadio, kCustomRadio, kAVEdit, kSendButton}) EnableControl(id, false);
  } else {
    EnableControl(kSendButton, false);
  }
  return CPropertyPage::OnSetActive();
}

// Changes only the page; the box hears nothing until OnSendPorts.
void TZ_UI_Connect_Page::OnAutomatic() {
  m_nPortAuto = 1;
  m_nPortKind = 1;
  SetCheck(kAutoRadio, true);
  SetCheck(kCustomRadio, false);
  EnableControl(kAVEdit, false);
  ShowControl(kNote, true);
  SetModified(TRUE);
}

void TZ_UI_Connect_Page::OnCustom() {
  m_nPortAuto = 0;
  m_nPortKind = 1;
  SetCheck(kCustomRadio, true);
  SetCheck(kAutoRadio, false);
  EnableControl(kAVEdit, true);
  ShowControl(kNote, true);
  SetModified(TRUE);
}

// Each refusal returns before the library call, so a blank field, a port out of range or a
// declined confirmation sends nothing.
void TZ_UI_Connect_Page::OnSendPorts() {
  for (int id : {kAVEdit, kHiddenAV, kHiddenCmd, kHiddenRtsp}) {
    if (ControlText(id).empty()) {
      Message("TZ_S_SET_PORT_BLANK");
      return;
    }
  }
  const TZ_UI_Config& cfg = theApp.m_config;
  std::array<unsigned, 5> values{};
  if (m_nPortKind == 1 && m_nPortAuto == 1) {
    if (cfg.m_nUPnPState == 1 && cfg.m_nPortMapMode == 1) {
      Message("TZ_S_SET_PORT_NO_CHANGE");
      return;
    }
    // Automatic mapping carries no ports of its own: the three port places are 0.
    values = {1, 0, 0, 0, 1};
  } else if (m_nPortKind == 1) {
    const auto custom = CustomPortValues(QString::fromStdWString(ControlText(kAVEdit)).toInt());
    if (!custom) {
      Message("TZ_S_TRANSPORT_PORT_TIP");
      return;
    }
    values = *custom;
  } else if (m_nPortKind == 2) {
    const int rtsp = QString::fromStdWString(ControlText(kHiddenRtsp)).toInt();
    const int av = QString::fromStdWString(ControlText(kHiddenAV)).toInt();
    const int command = QString::fromStdWString(ControlText(kHiddenCmd)).toInt();
    for (int p : {rtsp, av, command}) {
      if (p < 1 || p > kMaxPort) {
        Message("TZ_S_TRANSPORT_PORT_TIP");
        return;
      }
    }
    if (rtsp == av || av == command || rtsp == command) {
      Message("TZ_S_SET_PORT_NOT_SAME");
      return;
    }
    // Each port in its own field.
    values = {unsigned(m_nPortAuto), unsigned(command), unsigned(rtsp), unsigned(av), 1};
  } else {
    return;
  }
  if (ShowMessage(this, LangText("TZ_S_SET_PORT_RESTART_NOTE"), L"Message", MB_OKCANCEL | MB_SESSION,
                  "TZ_S_SET_PORT_RESTART_NOTE") != IDOK)
    return;
  if (!Libraries().NetSndOtherSetPortCmd(values[0], values[1], values[2], values[3], values[4])) {
    Message("TZ_S_SET_PORT_FAILED");
    return;
  }
  // The box answers before the login is given up.
  theApp.DoWaitCursor(1);
  // Marks a request as open, so that OnPageMessage gives the wait cursor back once and ignores
  // answers while none is open.
  m_bPortSent = true;
  BeginWait();
}

LRESULT TZ_UI_Connect_Page::OnPageMessage(UINT msg, WPARAM, LPARAM) {
  if (!m_bPortSent) return 0;
  if (msg == TZ_UI_MSG_PERMISSION_DENIED) {
    // The base has ended the wait and shows the refusal.
    m_bPortSent = false;
    theApp.DoWaitCursor(-1);
    return 0;
  }
  if (msg == TZ_UI_MSG_SET_PORT_OK) {
    m_bPortSent = false;
    EndWait();
    theApp.DoWaitCursor(-1);
    // The box listens on its new ports: log out, close the sheet, ask for a
    // new login.
    if (theApp.m_pLoginDlg) theApp.m_pLoginDlg->OnLogin();
    if (CPropertySheet* sheet = GetParentSheet()) sheet->EndDialog(0);
    // The notice belongs to the main window, because the sheet has just been told to close.
    ShowMessage(theApp.m_pMainWnd, LangText("TZ_S_SET_PORT_LOGIN_AGAIN_TIP"), L"Message", MB_ICONINFORMATION,
                "TZ_S_SET_PORT_LOGIN_AGAIN_TIP");
  } else if (msg == TZ_UI_MSG_SET_PORT_FAILED) {
    m_bPortSent = false;
    EndWait();
    theApp.DoWaitCursor(-1);
    Message("TZ_S_SET_PORT_FAILED");
  }
  return 0;
}

void TZ_UI_Connect_Page::OnChangePassword() {
  const std::wstring oldPassword = ControlText(1152);
  const std::wstring newPassword = ControlText(1007);
  // A failed check returns with the fields still filled, so they can be corrected. Once the dialog
  // has run they are emptied, whatever its outcome.
  if (!CheckPasswordChange(this, oldPassword, newPassword, ControlText(1008))) return;
  TZ_UI_Modify_Paw dlg(this, {}, oldPassword, newPassword);
  dlg.DoModal();
  for (int id : {1152, 1007, 1008}) SetControlText(id, {});
}

// An inactive page reports success at once; the active one saves here and returns FALSE.
BOOL TZ_UI_Connect_Page::OnApply() {
  if (!IsActivePage()) return TRUE;
  ApplyChanges(false);
  return FALSE;
}

bool TZ_UI_Connect_Page::ApplyChanges(bool) {
  // The stored start-up choices are kept as they are.
  theApp.m_config.Save();
  EnableSheetApply(false);
  SetModified(FALSE);
  return true;
}

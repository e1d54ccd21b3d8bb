/*
 * Builds modal dialogs that report an error, an overtime or a full box, and one that asks how long
 * to record. Their wording comes from language keys through Text, and controls carry numeric ids
 * by which later code finds them again. Error codes pass through ErrorInfoTextKey, which turns a
 * number into a key. The answers act on shared state: the configuration, the network libraries and
 * the main window. The network is torn down before the libraries are released or a new login is
 * sent.
 */
#include "dialogs/notices.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include <array>

#include "core/app.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/login_dialog.h"
#include "core/main_window.h"
#include "core/pane_links.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

namespace {

// One row of the lookup table. Several codes may share a key, but a code listed twice would use
// its first row, because the search stops at the first match.
struct CodeText {
  std::uint32_t code;
  const char* key;
};
// Codes 0 to 13 are the network library's login errors, 1001 to 1013 its
// link failures, 0xDF80xx the relay servers' answers, 0x8004xxxx the
// player's results. Code 12 is worded by the link type (below).
constexpr CodeText kErrorTexts[] = {
    {0, "TZ_S_LOGIN_ERR_UNKNOWN"},
    {1, "TZ_S_LOGIN_ERR_1"},
    {2, "TZ_S_LOGIN_ERR_2"},
    {3, "TZ_S_LOGIN_ERR_3"},
    {4, "TZ_S_LOGIN_ERR_4"},
    {5, "TZ_S_LOGIN_ERR_5"},
    {6, "TZ_S_LOGIN_ERR_6"},
    {7, "TZ_S_LOGIN_ERR_7"},
    {8, "TZ_S_LOGIN_ERR_8"},
    {9, "TZ_S_LOGIN_ERR_9"},
    {10, "TZ_S_LOGIN_ERR_10"},
    {11, "TZ_S_LOGIN_ERR_11"},
    {12, "TZ_S_LOGIN_ERR_12"},
    {13, "TZ_S_LOGIN_ERR_13"},
    {1001, "TZ_S_LOGIN_ERR_SERVER_FAIL"},
    {1002, "TZ_S_LOGIN_ERR_BOX_NOT_FOUND"},
    {1006, "TZ_S_LOGIN_ERR_BOX_NOT_FOUND"},
    {1010, "TZ_S_LOGIN_ERR_BOX_NOT_FOUND"},
    {1003, "TZ_S_LOGIN_ERR_SN_ERROR"},
    {1007, "TZ_S_LOGIN_ERR_SN_ERROR"},
    {1011, "TZ_S_LOGIN_ERR_SN_ERROR"},
    {1004, "TZ_S_LOGIN_ERR_UPNP_FAIL"},
    {1008, "TZ_S_LOGIN_ERR_UPNP_FAIL"},
    {1012, "TZ_S_LOGIN_ERR_UPNP_FAIL"},
    {1005, "TZ_S_LOGIN_ERR_LINK_FAIL"},
    {1009, "TZ_S_LOGIN_ERR_LINK_FAIL"},
    {1013, "TZ_S_LOGIN_ERR_LINK_FAIL"},
    {0xDF800A, "TZ_S_LOGIN_ERR_6"},
    {0xDF800D, "TZ_S_LOGIN_ERR_ACCOUNT_NOREGEDIT"},
    {0xDF8010, "TZ_S_LOGIN_ERR_SERVER_FAIL"},
    {0xDF8016, "TZ_S_LOGIN_ERR_SERVER_FAIL"},
    {0xDF8014, "TZ_S_LOGIN_ERR_NOSERVER_ASSIGN"},
    {0xDF8015, "TZ_S_LOGIN_ERR_BOX_NOT_FOUND"},
    {0xDF8069, "TZ_S_LOGIN_ERR_SN_NOREGEDIT"},
    {0xDF806A, "TZ_S_LOGIN_ERR_SN_NOENABLE"},
    {0xDF80DD, "TZ_S_ACCOUNT_EXPIRED"},
    {0x8004021E, "TZ_S_AV_E_INTERFACE"},
    {0x80040228, "TZ_S_AV_E_CREATEFILTERGRAPH"},
    {0x80040229, "TZ_S_AV_E_CREATENETGRAPH"},
    {0x8004022A, "TZ_S_AV_E_NETGRAPH"},
    {0x8004022B, "TZ_SAV_E_CREATEFILE"},
    {0x8004022C, "TZ_S_AV_E_FILE"},
    {0x80040232, "TZ_S_AV_E_RUN"},
    {0x80040233, "TZ_S_AV_E_PAUSE"},
    {0x80040234, "TZ_S_AV_E_STOP"},
    {0x80040235, "TZ_S_AV_E_MUTE"},
    {0x80040236, "TZ_S_AV_ERR_AV_INIT_RECORD_FAILED"},
    {0x80040237, "TZ_S_AV_AV_RECORD_FILE_NAME_EORRE"},
    {0x80040238, "TZ_S_AV_AV_FILTER_CONNECT_FAILED"},
};

QString Text(const char* key) { return QString::fromStdWString(LangText(key)); }

QPushButton* Button(QWidget* parent, int id, const QString& text) {
  auto* b = new QPushButton(text, parent);
  SetControlId(b, id);
  // Qt makes push buttons in a dialog auto-default, so Enter could press whichever has the focus.
  // With that off, Enter goes to the button marked by setDefault, if there is one.
  b->setAutoDefault(false);
  return b;
}

QLabel* Static(QWidget* parent, int id) {
  auto* l = new QLabel(parent);
  SetControlId(l, id);
  // A wrapping label can be laid out narrow and tall, which is why dialogs with long texts also
  // set a minimum width.
  l->setWordWrap(true);
  return l;
}

// A text used as a format with one integer: only its first %d is filled.
QString WithNumber(const char* key, int n) {
  QString t = Text(key);
  const int at = t.indexOf(QStringLiteral("%d"));
  // Plain replacement rather than printf, so other percent signs in the text do no harm. A text
  // without %d comes back unchanged.
  if (at >= 0) t.replace(at, 2, QString::number(n));
  return t;
}

}  // namespace

// Picks the language key for an error code. Codes with the top bit set arrive as negative ints, so
// the comparison is made unsigned: -2147220962 becomes 0x8004021E and finds its row.
const char* ErrorInfoTextKey(int code, int linkType) {
  const auto u = static_cast<std::uint32_t>(code);
  // Must come before the table search, which has its own row for 12 and would return the general
  // wording for this link type too.
  if (u == 12 && linkType == 2) return "COR_DIRECTLINK_RTSP_FAILED";
  for (const CodeText& c : kErrorTexts)
    if (c.code == u) return c.key;
  // Reached by codes without a row, so the caller gets a usable key for any number.
  return "TZ_S_AV_INSIDE_ERROR";
}

// ---- error text --------------------------------------------------------------------

TZ_UI_ErrorInfoDlg::TZ_UI_ErrorInfoDlg(QWidget* parent, int errorCode)
    : TZ_UI_ModalDialog("TZ_UI_ErrorInfoDlg", 190, parent), m_nErrorCode(errorCode) {
  setWindowTitle(QStringLiteral("Message"));
  // The link type is read from the configuration as the dialog is built; a later change does not
  // alter the wording.
  m_strKey = ErrorInfoTextKey(errorCode, theApp.m_config.m_DLink);
  QLabel* text = Static(this, 1188);
  text->setText(Text(m_strKey));
  text->setMinimumWidth(320);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  QPushButton* ok = Button(this, IDOK, Text("TZ_S_SET_OK"));
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, this, [this] { done(IDOK); });
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);
}

// ---- overtime notice ------------------------------------------------------------------

TZ_UI_NotifyWait::TZ_UI_NotifyWait(QWidget* parent) : TZ_UI_ModalDialog("TZ_UI_NotifyWait", 131, parent) {
  setWindowTitle(QStringLiteral("Duvuriz Player"));
  QLabel* text = Static(this, 800);
  text->setText(WithNumber("TZ_S_OVERTIME_STRING", 0));
  text->setMinimumWidth(300);
  QPushButton* ok = Button(this, 801, QStringLiteral("Ok"));
  QObject::connect(ok, &QPushButton::clicked, this, [this] { OnAnswer(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  // With the focus on the button, Space answers the notice at once.
  ok->setFocus();
  // The dialog needs a window handle of its own because SetTimer delivers WM_TIMER to a handle.
  // The callback holds this, so the registration must not outlive the dialog.
  hwnd_ = RegisterWindow(this, [this](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
    if (msg == WM_TIMER && wParam == kTimerId) OnTimer();
    return 0;
  });
  SetTimer(hwnd_, kTimerId, kTickMs);
}

// Covers closing by any route, including one where neither OnTimer nor OnAnswer has stopped the
// timer. The timer goes first, while its handle is still registered.
TZ_UI_NotifyWait::~TZ_UI_NotifyWait() {
  KillTimer(hwnd_, kTimerId);
  UnregisterWindow(hwnd_);
}

// Runs on each tick while the notice is unanswered. The call that brings m_nTicks to 2 ends the
// program: counting from 0, the first tick returns early and the second goes on.
void TZ_UI_NotifyWait::OnTimer() {
  if (++m_nTicks < 2) return;
  // Stopped before anything else, so that no further tick can start the shutdown again.
  KillTimer(hwnd_, kTimerId);
  done(0);
  // The connection is taken down while the libraries are still held; Release follows, and the
  // request to quit comes last.
  Libraries().NetTearDown();
  Libraries().Release();
  theApp.RequestQuit();
}

void TZ_UI_NotifyWait::OnAnswer() {
  // The user is there: the main window's count starts again.
  if (TZ_UI_RavavPlayDlg* main = MainWindow()) {
    main->RestartIdleTimer();
    main->m_bTvPaneShown = 0;
  }
  // Without this a tick could still arrive and quit the program after the user has answered.
  KillTimer(hwnd_, kTimerId);
  done(IDOK);
}

// Page Up and Page Down move the focus backwards and forwards between the controls. They are
// consumed here; other keys keep the base dialog's handling.
void TZ_UI_NotifyWait::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_PageUp) {
    focusPreviousChild();
    return;
  }
  if (e->key() == Qt::Key_PageDown) {
    focusNextChild();
    return;
  }
  TZ_UI_ModalDialog::keyPressEvent(e);
}

// ---- full box ---------------------------------------------------------------------------

CCancelRecWhenFull::CCancelRecWhenFull(QWidget* parent)
    : TZ_UI_ModalDialog("CCancelRecWhenFull", 245, parent) {
  setWindowTitle(QStringLiteral("Message"));
  setMinimumWidth(340);
  auto* layout = new QVBoxLayout(this);
  // The labels and buttons start empty, and SetTexts finds them by these ids. An id changed here
  // must change there too.
  for (int id : {1352, 1353, 1354}) layout->addWidget(Static(this, id));
  QPushButton* ok = Button(this, IDOK, {});
  QPushButton* cancel = Button(this, IDCANCEL, {});
  QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  SetTexts();
}

// Writes the wording and both user counts into the existing controls. After m_nNetUsers or
// m_nRecordUsers changes, it has to run again for the dialog to show the new numbers.
void CCancelRecWhenFull::SetTexts() {
  FindControlAs<QLabel>(this, 1352)->setText(Text("TZ_S_LOGIN_ERR_FULL"));
  FindControlAs<QLabel>(this, 1353)->setText(WithNumber("TZ_S_LOGIN_FULL_NETUSER_NUM", m_nNetUsers));
  FindControlAs<QLabel>(this, 1354)->setText(WithNumber("TZ_S_LOGIN_FULL_RECSER_NUM", m_nRecordUsers));
  FindControlAs<QPushButton>(this, IDOK)->setText(Text("TZ_S_LOGIN_FULL_OK_BTN"));
  FindControlAs<QPushButton>(this, IDCANCEL)->setText(Text("TZ_S_LOGIN_FULL_CANCEL_BTN"));
}

// Retries the login with the request to free a place: the old connection is closed first, then the
// last login's parameters are sent again with boxFullResend set.
void CCancelRecWhenFull::OnOK() {
  Libraries().NetTearDown();
  // Only this login asks the box to give up its recording; the pane's own
  // record keeps 0 for the logins that follow.
  LOGIN_PM pm{};
  // Copied into a local, so setting the flag below leaves the login dialog's record as it was.
  if (theApp.m_pLoginDlg) pm = theApp.m_pLoginDlg->m_loginPm;
  pm.boxFullResend = 1;
  Libraries().NetLogin(pm);
  done(IDOK);
}

// ---- timed recording length -----------------------------------------------------------

CSpecifyRecLenDlg::CSpecifyRecLenDlg(QWidget* parent) : TZ_UI_ModalDialog("CSpecifyRecLenDlg", 133, parent) {
  auto* label = Static(this, 1010);
  label->setText(Text("IDS_RECORD_LENGTH"));
  auto* minutes = new QLineEdit(this);
  SetControlId(minutes, 1151);
  // Three digits limit the length to 999 minutes.
  minutes->setMaxLength(3);
  // The pattern admits digits only, so no sign can be typed, but it also accepts an empty field,
  // which OnOK has to refuse.
  minutes->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), minutes));
  auto* unit = Static(this, 1011);
  unit->setText(Text("TZ_S_TASK_MIN"));
  auto* logout = new QCheckBox(Text("IDS_DOWNLOAD_RECFILE_AUTO_LOGOUT"), this);
  SetControlId(logout, 1083);
  logout->setChecked(theApp.m_config.m_Logout != 0);
  QPushButton* ok = Button(this, IDOK, Text("IDS_TIPS_TV_ENTER"));
  QPushButton* cancel = Button(this, IDCANCEL, Text("TZ_S_SET_CANCEL"));
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(minutes);
  row->addWidget(unit);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(logout);
  layout->addLayout(buttons);
  // The length timer belongs to the main window, not to this dialog, so it can run on after the
  // dialog has closed.
  if (TZ_UI_RavavPlayDlg* main = MainWindow()) m_hTimerWnd = main->hwnd();
}

void CSpecifyRecLenDlg::OnOK() {
  const QString text = FindControlAs<QLineEdit>(this, 1151)->text();
  const int minutes = text.toInt();
  // Zero and an empty field are refused with a message, and the dialog stays open for another try.
  // Nothing has been saved or started by then.
  if (text.isEmpty() || minutes <= 0) {
    ShowMessage(this, LangText("REMINDE_INPUT_REC_LEN"), L"Message", MB_OK, "REMINDE_INPUT_REC_LEN");
    return;
  }
  TZ_UI_Config& cfg = theApp.m_config;
  cfg.m_Logout = FindControlAs<QCheckBox>(this, 1083)->isChecked() ? 1 : 0;
  cfg.Save();
  // Called before the timer is set, so the time spent starting is not taken off the requested
  // length.
  if (m_startRecording) m_startRecording();
  // Minutes become milliseconds in unsigned arithmetic: the largest entry, 999, gives 59,940,000,
  // well inside 32 bits.
  SetTimer(m_hTimerWnd, IDT_RECORD_LENGTH, UINT(minutes) * 60000u);
  done(IDOK);
}

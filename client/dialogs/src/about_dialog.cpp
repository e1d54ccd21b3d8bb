/*
 * Shows version data of the program and the box, and leads the user through a box update in three
 * modal dialogs, one after the other. The about box reads the chosen image and hands it to the
 * library; a nonzero m_nImageSize then makes its DoModal open the upload dialog. That one sends
 * the update command, shows the count in m_nUploadBytes on a timer and, on success, opens the wait
 * dialog. The wait counts timer ticks while the box restarts, starts a login on the way and tells
 * at the end whether the client is logged in again.
 */
#include "dialogs/about_dialog.h"

#include <QDialog>
#include <QScreen>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cstring>
#include <fstream>
#include <vector>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/login_dialog.h"
#include "core/login_session.h"
#include "core/ui_state.h"
#include "net/event_records.h"
#include "net/events.h"
#include "dialogs/dialog_helpers.h"
#include "dialogs/dialogs_base.h"
#include "core/receivers.h"
#include "platform/ui/window.h"
#include "dialogs/lang_format.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"

#ifndef CORVANE_VERSION_TEXT
#define CORVANE_VERSION_TEXT ""
#endif

// Counts the 300 ms ticks of the running wait. WaitUpdateDlg's DoModal sets it to 0 and its
// WindowProc raises it.
int g_nUpdateWaitTicks = 0;

namespace {

// Logins that had ended when the last wait began.
unsigned g_nLoginsBeforeWait = 0;

// The upload and the wait dialog both use this id, each on its own window handle.
constexpr UINT_PTR kTimerId = 1;
constexpr unsigned kNetStatWan = 0x1020;

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }
QString Key(const char* key) { return QString::fromStdWString(LangText(key)); }

void Msg(QWidget* parent, const char* key) {
  ShowMessage(parent, LangText(key), L"Message", MB_OK | MB_ICONINFORMATION, key);
}

// W needs a constructor taking the parent and a setText. The parent owns the new control, so
// nobody deletes it by hand.
template <class W>
W* Add(QWidget* parent, int id, const QString& text = {}) {
  auto* w = new W(parent);
  SetControlId(w, id);
  if (!text.isEmpty()) w->setText(text);
  return w;
}


}  // namespace

std::wstring ProgramVersionText() { return Utf8ToWide(CORVANE_VERSION_TEXT); }

// The stamp is the time this source file was compiled: a build that does not recompile it keeps
// the older stamp.
std::wstring ProgramBuildStamp() {
  // __DATE__ pads a one-digit day with a blank ("Dec  4 2026").
  std::string date = __DATE__;
  // Index 4 holds the tens digit of the day. "Dec  4 2026" has a blank there and becomes "Dec 4
  // 2026", while "Dec 14 2026" has a 1 and stays as it is.
  if (date.size() > 4 && date[4] == ' ') date.erase(4, 1);
  return AnsiToWide(date + "," + __TIME__);
}

// Both conditions must hold: user type 0, and a state that is neither the initial one, nor
// recording, nor playing a file.
bool AboutUpdateAllowed(int uiState, int userType) {
  if (uiState == UI_STATE_INIT || userType != 0) return false;
  return !IsRecordingState(uiState) && !IsFileWithoutBoxState(uiState) &&
         uiState != UI_STATE_BOX_FILE_PLAY;
}

bool AboutAsksBoxInfo(int uiState) { return HasBoxLink(uiState); }

// ---- about box -------------------------------------------------------------------------

TZ_UI_CAboutDialog::TZ_UI_CAboutDialog(QWidget* parent)
    : TZ_UI_ModalDialog("TZ_UI_CAboutDialog", 170, parent) {
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  auto* grid = new QGridLayout;
  int row = 0;
  // Hidden rows are still created and still take a grid row, so OnBoxInfo finds the controls 1127
  // and 1130 and fills them like the visible ones.
  auto line = [&](int labelId, const char* key, QWidget* value, bool hidden = false) {
    auto* label = Add<QLabel>(this, labelId, Key(key));
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
    label->setVisible(!hidden);
    value->setVisible(!hidden);
    ++row;
  };
  // The texts passed in are placeholders. OnInitDialog replaces 1126 and 1133 with the program's
  // own data, OnBoxInfo the others with the box's.
  auto value = [&](int id, const char* text) { return Add<QLabel>(this, id, QString::fromUtf8(text)); };
  auto edit = [&](int id) {
    auto* e = Add<QLineEdit>(this, id);
    e->setReadOnly(true);
    e->setMinimumWidth(200);
    return e;
  };
  line(1114, "TZ_S_UPDATE_SOFTWARE", value(1126, "1.0.0.1"));
  line(1253, "TZ_S_UPDATE_SOFTWARE_COMPILE_TIME", value(1133, "1.0.0.1"));
  line(1115, "TZ_S_UPDATE_LIN_VER", value(1127, "1.0.0.1"), true);
  line(1117, "TZ_S_UPDATE_CODE_VER", value(1130, "1.0.0.1"), true);
  line(1118, "TZ_S_UPDATE_PRO_VER", value(1131, "1.0.0.1"));
  line(1119, "TZ_S_UPDATE_BUILD_TIME", value(1132, "1.0.0.1"));
  line(1116, "TZ_S_UPDATE_MAC", value(1128, "00-00-00-00-00-00"));
  line(1222, "TZ_S_LANIP", edit(1151));
  line(1223, "TZ_S_WANIP", edit(1224));
  line(1233, "TZ_S_NETSTATE", edit(1234));
  // This row is built by hand because its label is a fixed text, while the line helper looks its
  // label up by key.
  auto* ports = Add<QLabel>(this, 1311, QStringLiteral("RTSP/CMD/AV port"));
  grid->addWidget(ports, row, 0);
  grid->addWidget(edit(1309), row, 1);
  ++row;

  m_btnUpdate = Add<QPushButton>(this, 1129, Key("TZ_S_UPDATE_UPDATE"));
  auto* close = Add<QPushButton>(this, 1, Key("TZ_S_UPDATE_CLOSE"));
  close->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_btnUpdate);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  RouteCommands(this, [this](int id) {
    if (id == 1129) OnUpdate();
    else if (id == 1) done(IDOK);
  });
}

// Runs from DoModal before the modal loop. The receiver is registered first, so that the answer to
// the box info command sent at the end finds this dialog.
void TZ_UI_CAboutDialog::OnInitDialog() {
  RegisterReceiver(TZ_UI_Receiver::AboutBox, this);
  m_strVersion = ProgramVersionText();
  FindControlAs<QLabel>(this, 1126)->setText(Q(m_strVersion));
  FindControlAs<QLabel>(this, 1133)->setText(Q(ProgramBuildStamp()));
  const TZ_UI_Config& cfg = theApp.m_config;
  // The ports are remembered here but not shown until OnBoxInfo writes them into field 1309.
  m_nAVPort = cfg.m_nBoxAVPort;
  m_nRtspPort = cfg.m_nBoxRtspPort;
  m_nCmdPort = cfg.m_nBoxCmdPort;
  setWindowTitle(Key("TZ_S_UPDATE_CAPTION"));
  const int state = theApp.m_nUIState;
  m_btnUpdate->setEnabled(AboutUpdateAllowed(state, cfg.m_nUserType));
  // Either sign is enough: the library reports the WAN state, or the relay id is 1. Otherwise the
  // field shows 0.0.0.0.
  const bool wan = Libraries().NetGetNetStat() == static_cast<int>(kNetStatWan) || cfg.m_bRelayID == 1;
  FindControlAs<QLineEdit>(this, 1224)->setText(wan ? Q(cfg.BoxAddress()) : QStringLiteral("0.0.0.0"));
  if (AboutAsksBoxInfo(state)) Libraries().NetSndOtherGetBoxInfoCmd();
}

int TZ_UI_CAboutDialog::DoModal() {
  OnInitDialog();
  const int r = TZ_UI_ModalDialog::DoModal();
  // The receiver is given back before the upload starts, so box info that comes late no longer
  // goes to this closed dialog.
  ClearReceiver(TZ_UI_Receiver::AboutBox, this);
  // OnUpdate sets the size just before it closes the dialog, so 0 here means the user closed it
  // without choosing a usable image.
  if (m_nImageSize == 0) return r;
  TZ_UI_UpdateDialog upload(m_nImageSize, parentWidget());
  upload.DoModal();
  return r;
}

LRESULT TZ_UI_CAboutDialog::WindowProc(UINT msg, WPARAM, LPARAM) {
  switch (msg) {
    // The record is held by a temporary that lives until OnBoxInfo returns, so OnBoxInfo must copy
    // what it shows and keep no pointer to it.
    case TZ_UI_MSG_BOX_INFO: OnBoxInfo(MessageRecord<TZ_UI_MSG_BOX_INFO>().get()); return 0;
    case TZ_UI_MSG_BOX_INFO_FAILED: Msg(this, "TZ_S_UPDATE_GET_BOX_INFO_FAIL"); return 0;
    default: return 0;
  }
}

// A null record is reported in the same way as the box's failure message.
void TZ_UI_CAboutDialog::OnBoxInfo(const NET_BOX_INFO* record) {
  if (!record) {
    Msg(this, "TZ_S_UPDATE_GET_BOX_INFO_FAIL");
    return;
  }
  const NET_BOX_INFO& info = *record;
  const std::pair<int, const std::string*> texts[] = {
      {1127, &info.linuxVersion}, {1130, &info.encoderVersion}, {1131, &info.projectVersion},
      {1132, &info.buildTime},    {1128, &info.mac},            {1151, &info.lanAddress}};
  // Field 1151 is a line edit and the other five are labels, so each id is tried as a label first
  // and then as an edit.
  for (const auto& [id, field] : texts) {
    const QString text = Q(AnsiToWide(*field));
    if (auto* label = FindControlAs<QLabel>(this, id)) label->setText(text);
    else if (auto* e = FindControlAs<QLineEdit>(this, id)) e->setText(text);
  }
  // The order RTSP/CMD/AV has to match the label 1311 made in the constructor.
  FindControlAs<QLineEdit>(this, 1309)
      ->setText(QStringLiteral("%1/%2/%3").arg(m_nRtspPort).arg(m_nCmdPort).arg(m_nAVPort));
  const std::uint32_t type = info.netType;
  const int state = theApp.m_nUIState;
  QString text;
  switch (type) {
    case 0: {
      // Type 0 counts as PPPoE just while there is a link to the box; without one the default text
      // is shown.
      text = Key(HasBoxLink(state) ? "TZ_S_PPPOE" : "TZ_S_DEFAULT");
      break;
    }
    case 1: text = Key("TZ_S_STATIC_IP"); break;
    case 2: text = Key("TZ_S_DHCP"); break;
    case 3: text = QStringLiteral("WIFI"); break;
    // An unknown type leaves field 1234 as it was.
    default: return;
  }
  FindControlAs<QLineEdit>(this, 1234)->setText(text);
}

void TZ_UI_CAboutDialog::OnUpdate() {
  const auto path = CurrentPrompter().OpenFile(this, L"Update Files", HostFolder(L"."), L"");
  if (!path) return;
  std::ifstream file(PathFromWide(*path), std::ios::binary);
  if (!file) return;
  // The length is taken by seeking to the end; tellg gives -1 on failure, which the check below
  // catches.
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0) return;
  // The whole 64-bit length is compared: a 4 GiB file is not a small one.
  if (static_cast<std::uint64_t>(size) >= kMaxUpdateImageBytes) {
    Msg(this, "TZ_S_EXTRA_FILE_TOO_LARGE");
    return;
  }
  if (size == 0) {  // nothing to send; its progress would divide by zero
    Msg(this, "TZ_S_UPDATE_FAIL");
    return;
  }
  // One zero byte is kept behind the image; the size handed on does not count it.
  std::vector<char> image(static_cast<std::size_t>(size) + 1, '\0');
  // Measuring left the position at the end, so reading has to start over from the beginning.
  file.seekg(0);
  if (!file.read(image.data(), size)) return;
  // The image goes to the library now, because the upload dialog later sends the update command
  // with the size alone.
  Libraries().CopyUpdateFile(image.data(), static_cast<int>(size));
  // Set after the whole file was read, since a nonzero size is what makes DoModal go on to the
  // upload.
  m_nImageSize = static_cast<std::uint32_t>(size);
  done(0);
}

// ---- upload ----------------------------------------------------------------------------

TZ_UI_UpdateDialog::TZ_UI_UpdateDialog(std::uint32_t imageSize, QWidget* parent)
    : TZ_UI_ModalDialog("TZ_UI_UpdateDialog", 184, parent), m_nImageSize(imageSize) {
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  // Its grey a shade darker than RGB(150,150,150), on which the near-white
  // text read at 2.9:1 only.
  setStyleSheet(QStringLiteral("QDialog { background: rgb(96,96,96); } QLabel { color: rgb(254,254,254); }"));
  m_progress = new QProgressBar(this);
  SetControlId(m_progress, 1137);
  // The bar shows no percentage of its own because the label below it carries the figures.
  m_progress->setTextVisible(false);
  // A sample text that ShowProgress replaces before the modal loop starts.
  m_text = Add<QLabel>(this, 1138, QString::fromUtf8("更新进度:43% (已更新453字节/共1024字节)"));
  m_text->setMinimumWidth(360);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_progress);
  layout->addWidget(m_text);
  DragByBody(this);
}

TZ_UI_UpdateDialog::~TZ_UI_UpdateDialog() {
  // DoModal sets m_nTimer to 0 after stopping the timer, so this acts just when the dialog goes
  // with its timer still running.
  if (m_nTimer) KillTimer(hwnd_, kTimerId);
}

// With 512 of 2048 bytes sent the fraction is 0.25: the text gets 25.0 percent and the bar 250 of
// its 1000 steps. An image size of 0 gives 0 instead of a division by zero, and a count above the
// size is held at 100 percent.
void TZ_UI_UpdateDialog::ShowProgress() {
  const auto sent = static_cast<std::uint32_t>(theApp.m_config.m_nUploadBytes);
  double fraction = m_nImageSize ? static_cast<double>(sent) / m_nImageSize : 0.0;
  if (fraction > 1.0) fraction = 1.0;
  m_text->setText(Q(FormatLangProgress("TZ_S_UPDATE_INFO", 100.0 * fraction, sent, m_nImageSize)));
  m_progress->setValue(static_cast<int>(fraction * 1000));
}

void TZ_UI_UpdateDialog::OnInitDialog() {
  RegisterReceiver(TZ_UI_Receiver::UpdateDialog, this);
  theApp.m_config.m_nUploadBytes = 0;  // a count left by an earlier upload is not this one's
  m_progress->setRange(0, 1000);
  ShowProgress();
  m_nTimer = SetTimer(hwnd_, kTimerId, 1000);
  // A command that was not sent is treated like a reported failure. The message is posted, not
  // handled on the spot, because the modal loop that done() has to end is not running yet.
  if (!Libraries().NetSndOtherUpdateVSCmd(m_nImageSize)) PostMessage(hwnd_, TZ_UI_MSG_UPDATE_FAILED, 0, 0);
}

int TZ_UI_UpdateDialog::DoModal() {
  OnInitDialog();
  const int r = TZ_UI_ModalDialog::DoModal();
  if (m_nTimer) KillTimer(hwnd_, kTimerId);
  m_nTimer = 0;
  // This must come before the wait dialog opens, because that dialog registers itself under the
  // same receiver.
  ClearReceiver(TZ_UI_Receiver::UpdateDialog, this);
  // The outcome is 1 for done, -2 for broken off midway and -1 for any other failure. 0 means the
  // dialog closed without an answer, and then nothing more is shown.
  if (m_nOutcome > 0) {
    TZ_UI_WaitUpdateDlg wait(parentWidget());
    wait.DoModal();
  } else if (m_nOutcome == -2) {
    // Some of the image may have reached the box: what it runs now is not
    // known here.
    const auto sent = static_cast<std::uint32_t>(theApp.m_config.m_nUploadBytes);
    ShowMessage(parentWidget(),
                LangTextWith("TZ_S_UPDATE_BROKE_OFF", {std::to_wstring(sent), std::to_wstring(m_nImageSize)}),
                L"Message", MB_OK | MB_ICONWARNING, "TZ_S_UPDATE_BROKE_OFF");
  } else if (m_nOutcome < 0) {
    Msg(parentWidget(), "TZ_S_UPDATE_FAIL");
  }
  return r;
}

LRESULT TZ_UI_UpdateDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_TIMER:
      if (wParam == kTimerId) ShowProgress();
      return 0;
    case TZ_UI_MSG_UPDATE_DONE:
      // The first answer decides: a later message closes the dialog again but cannot change the
      // outcome.
      if (m_nOutcome == 0) m_nOutcome = 1;
      done(0);
      return 0;
    case TZ_UI_MSG_UPDATE_FAILED:
      if (m_nOutcome == 0) m_nOutcome = wParam == NET_UPDATE_BROKE_OFF ? -2 : -1;
      done(0);
      return 0;
    default:
      return 0;
  }
}

// ---- wait ------------------------------------------------------------------------------

std::function<void()>& TZ_UI_WaitUpdateDlg::LoginAction() {
  // Returned by reference, so a caller can put another action in its place; WindowProc skips an
  // empty one.
  static std::function<void()> action = [] {
    TZ_UI_CLoginDialog* pane = theApp.m_pLoginDlg;
    if (!pane) return;
    // The pane's button logs out while it still counts as logged in (the
    // restart's lost link not noticed yet); the box is to be logged in to
    // again, so a logout is followed by the login.
    const bool wasIn = theApp.m_nUIState >= UI_STATE_TV_PLAY;
    pane->OnLogin();
    // The second call is made just when the first one ended in state 0, that is, when it was a
    // logout.
    if (wasIn && theApp.m_nUIState == 0) pane->OnLogin();
  };
  return action;
}

std::function<bool()>& TZ_UI_WaitUpdateDlg::LoggedIn() {
  // This can be replaced too, but never by an empty function: ShowTick and DoModal call it without
  // a check.
  static std::function<bool()> loggedIn = &TZ_UI_WaitUpdateDlg::LoggedInSinceWaitBegan;
  return loggedIn;
}

// The state alone would not do, since the session from before the update may still count as logged
// in. A changed login count shows that a login was completed during this wait.
bool TZ_UI_WaitUpdateDlg::LoggedInSinceWaitBegan() {
  // States 0 and 1: logged out, or a login still running.
  return LoginSessionsCompleted() != g_nLoginsBeforeWait && theApp.m_nUIState >= UI_STATE_TV_PLAY;
}

TZ_UI_WaitUpdateDlg::TZ_UI_WaitUpdateDlg(QWidget* parent)
    : TZ_UI_ModalDialog("TZ_UI_WaitUpdateDlg", 193, parent) {
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  setWindowTitle(QStringLiteral("Update"));
  m_text = Add<QLabel>(this, 1153);
  m_text->setWordWrap(true);
  m_text->setMinimumWidth(360);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text);
}

TZ_UI_WaitUpdateDlg::~TZ_UI_WaitUpdateDlg() {
  if (m_nTimer) KillTimer(hwnd_, kTimerId);
}

void TZ_UI_WaitUpdateDlg::ShowTick(int n) {
  // The text says what is going on: the box restarting, the program logging
  // in again (or not let in yet), or logged in while the box's update time
  // runs out.
  const char* key = !m_bLoginStarted                        ? "TZ_S_UPDATE_WAIT"
                    : LoggedIn()()                          ? "TZ_S_UPDATE_WAIT_LOGGED_IN"
                    : theApp.m_nUIState == UI_STATE_LOGIN ? "TZ_S_UPDATE_WAIT_LOGIN"
                                                            : "TZ_S_UPDATE_WAIT_NOT_IN";
  m_text->setText(Q(FormatLangInts(key, n)));
  // A longer text (the login's news) makes room for itself.
  resize(size().expandedTo(sizeHint()));
  // Comes after the resize, because a grown window may now reach the login pane.
  KeepClearOfLoginPane();
}

void TZ_UI_WaitUpdateDlg::KeepClearOfLoginPane() {
  const QWidget* pane = theApp.m_pLoginDlg;
  if (!isVisible() || !pane || !pane->isVisible()) return;
  const QRect covered = pane->frameGeometry();
  const QRect mine = frameGeometry();
  if (!mine.intersects(covered)) return;
  // Below the pane, or above it where the screen ends first.
  constexpr int kGap = 8;
  // Example: the pane covers rows 300 to 499, so top is 499 + 1 + 8 = 508. A window 120 high would
  // end at 628; on a screen with 600 usable rows it goes above the pane instead, to 300 - 8 - 120
  // = 172.
  int top = covered.bottom() + 1 + kGap;
  if (const QScreen* s = screen(); s && top + mine.height() > s->availableGeometry().bottom() + 1)
    top = covered.top() - kGap - mine.height();
  // Moves up or down only; the horizontal place stays.
  move(pos() + QPoint(0, top - mine.top()));
}

int TZ_UI_WaitUpdateDlg::DoModal() {
  g_nUpdateWaitTicks = 0;  // every wait runs its own 240 s
  // Taken before the wait starts, so that LoggedInSinceWaitBegan does not count earlier logins.
  g_nLoginsBeforeWait = LoginSessionsCompleted();
  ShowTick(0);
  m_nTimer = SetTimer(hwnd_, kTimerId, 300);
  // The update's receiver while the box restarts: the main window then
  // takes the lost link as expected and leaves the explaining to this text.
  RegisterReceiver(TZ_UI_Receiver::UpdateDialog, this);
  const int r = TZ_UI_ModalDialog::DoModal();
  ClearReceiver(TZ_UI_Receiver::UpdateDialog, this);
  if (m_nTimer) KillTimer(hwnd_, kTimerId);
  m_nTimer = 0;
  // m_bWaited is set when the full time has run out. A dialog closed earlier gives no verdict.
  if (m_bWaited) {
    // Success only when the box took the client back after its restart.
    QWidget* main = theApp.m_pMainWnd;
    Msg(main, LoggedIn()() ? "TZ_S_UPDATE_OK" : "TZ_S_UPDATE_NO_LOGIN");
    if (main) PostMessage(HandleFromObject(main), WM_NULL, 0, 0);
  }
  return r;
}

LRESULT TZ_UI_WaitUpdateDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
  // The dialog holds the update's receiver, but box messages that reach it are ignored here, as
  // are ticks after the end.
  if (msg != WM_TIMER || wParam != kTimerId || m_bWaited) return 0;
  const int n = g_nUpdateWaitTicks;
  // Raised before the login starts, so a tick that comes in while the login runs cannot start it a
  // second time.
  g_nUpdateWaitTicks = n + 1;
  // 50 ticks of 300 ms are 15 seconds, the time the box gets before the login is tried.
  if (g_nUpdateWaitTicks == 50) {
    m_bLoginStarted = true;
    if (auto& login = LoginAction()) login();
  }
  // The number shown rises by one every 8 ticks (2.4 s) and runs from 0 to 99, as 799 / 8 is 99.
  ShowTick(n / 8);
  if (g_nUpdateWaitTicks >= 800) {
    g_nUpdateWaitTicks = 0;
    m_bWaited = true;
    KillTimer(hwnd_, kTimerId);
    m_nTimer = 0;
    done(0);
  }
  return 0;
}

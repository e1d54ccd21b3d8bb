/*
 * Asks the user in a modal box whether to cancel a recording or keep it, and sends the choice out
 * as a command. Opening the box starts a timer that gives the keep answer when neither button is
 * pressed in time. Buttons and timer share one answered flag, so a box sends one answer at most.
 * Cancelling closes the box at once, while keeping waits on a second timer before the transfer
 * dialog is ended and the login started.
 */
#include "dialogs/box_record_warn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "core/app.h"
#include "core/lang_text.h"
#include "core/login_dialog.h"
#include "dialogs/box_rec_link.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

namespace {

QString T(const char* key) { return QString::fromStdWString(LangText(key)); }

QLabel* Static(QWidget* parent, int id, bool visible) {
  auto* l = new QLabel(parent);
  SetControlId(l, id);
  l->setVisible(visible);
  return l;
}

// strnlen stops at the array's size, so a field filled to its last byte, with no closing zero, is
// read no further than its end.
QString Field(const char* field, std::size_t size) {
  return QString::fromStdWString(AnsiToWide(std::string(field, ::strnlen(field, size))));
}

}  // namespace

TZ_UI_BoxRecord_Warn::TZ_UI_BoxRecord_Warn(QWidget* parent)
    : TZ_UI_ModalDialog("TZ_UI_BoxRecord_Warn", 203, parent) {
  setWindowTitle(QStringLiteral("Message"));
}

TZ_UI_BoxRecord_Warn::~TZ_UI_BoxRecord_Warn() { KillTimers(); }

int TZ_UI_BoxRecord_Warn::DoModal() {
  OnInitDialog();
  return TZ_UI_ModalDialog::DoModal();
}

BOOL TZ_UI_BoxRecord_Warn::OnInitDialog() {
  // DoModal calls this itself, so an earlier call must not lead to a second set of controls or a
  // second timer.
  if (initialised_) return TRUE;
  initialised_ = true;
  hwnd_ = RegisterWindow(this, [this](UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg == WM_TIMER) OnTimer(static_cast<UINT_PTR>(w));
    return 0;
  });
  auto* question = Static(this, 1201, true);
  question->setWordWrap(true);
  question->setMinimumWidth(320);
  // These labels stay hidden and out of the layout, but SetTexts and ShowTask look them up by id,
  // and ShowTask relies on 1205 to 1207 being there.
  for (int id = 1202; id <= 1207; ++id) Static(this, id, false);
  auto* cancel = new QPushButton(this);
  SetControlId(cancel, 1);
  cancel->setDefault(true);
  auto* keep = new QPushButton(this);
  SetControlId(keep, 2);
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { OnCancelRecording(); });
  QObject::connect(keep, &QPushButton::clicked, this, [this] { OnKeepRecording(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(keep);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(question);
  layout->addLayout(buttons);
  SetTexts();
  ShowTask();
  m_nTimerId = SetTimer(hwnd_, kAnswerTimer, kAnswerMs);
  return TRUE;
}

void TZ_UI_BoxRecord_Warn::SetTexts() {
  struct Text {
    int id;
    const char* key;
  } static const kTexts[] = {{1, "TZ_TRANFILE_PRO_CANCEL"}, {2, "TZ_TRANFILE_PRO_NOT_CANCEL"},
                             {1201, "TZ_BOXWARN_IDC_TEXT"}, {1202, "TZ_BOXWARN_FILE_NAME"},
                             {1203, "TZ_BOXWARNSTART_TIME"}, {1204, "TZ_BOXWARN_RECORD_LONG"}};
  for (const Text& t : kTexts) {
    QWidget* w = FindControl(this, t.id);
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(T(t.key));
    if (auto* b = qobject_cast<QPushButton*>(w)) b->setText(T(t.key));
  }
}

void TZ_UI_BoxRecord_Warn::ShowTask() {
  if (!m_pTask) return;
  FindControlAs<QLabel>(this, 1205)->setText(Field(m_pTask->fileName, sizeof m_pTask->fileName));
  FindControlAs<QLabel>(this, 1206)->setText(Field(m_pTask->startText, sizeof m_pTask->startText));
  FindControlAs<QLabel>(this, 1207)->setText(Field(m_pTask->endText, sizeof m_pTask->endText));
}

// Answer 1 cancels the recording and 2 keeps it. The flag goes up before the send, so a click or
// timer that follows is turned away by its handler.
void TZ_UI_BoxRecord_Warn::Answer(std::uint32_t answer) {
  answered_ = true;
  rc_cmd cmd;
  cmd.type = 6;
  cmd.answer = answer;
  SendRcCmd(cmd);
}

void TZ_UI_BoxRecord_Warn::OnCancelRecording() {
  if (answered_) return;
  Answer(1);
  KillTimers();
  done(IDCANCEL);
}

void TZ_UI_BoxRecord_Warn::OnKeepRecording() {
  if (answered_) return;
  Answer(2);
  if (m_nTimerId) KillTimer(hwnd_, m_nTimerId);
  m_nTimerId = 0;
  // The box gets a moment with the answer before the logout reaches it.
  SetTimer(hwnd_, kLogoutTimer, kLogoutMs);
}

void TZ_UI_BoxRecord_Warn::OnTimer(UINT_PTR id) {
  if (id == kLogoutTimer) {
    KillTimer(hwnd_, kLogoutTimer);
    if (theApp.m_config.m_bTransferActive && theApp.m_dlgTranFilePro) theApp.m_dlgTranFilePro->EndDialog(0);
    if (theApp.m_pLoginDlg) theApp.m_pLoginDlg->OnLogin();
    done(IDOK);
    return;
  }
  // The answer timer, whatever its id.
  OnKeepRecording();
}

// Runs from the destructor too, where a box that was not opened has no window and so nothing to
// stop.
void TZ_UI_BoxRecord_Warn::KillTimers() {
  if (!hwnd_) return;
  if (m_nTimerId) KillTimer(hwnd_, m_nTimerId);
  m_nTimerId = 0;
  KillTimer(hwnd_, kLogoutTimer);
}

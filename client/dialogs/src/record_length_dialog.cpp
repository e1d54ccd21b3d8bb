/*
 * Asks for a recording length and whether to log out afterwards, then starts an instant recording
 * in the main window. OnOK checks the entry, saves the logout choice, starts the recording and
 * sets its length timer, in that order.
 */
#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app.h"
#include "core/lang_text.h"
#include "core/main_window.h"
#include "dialogs/dialogs.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

namespace {

QString Text(const char* key) { return QString::fromStdWString(LangText(key)); }

}  // namespace

CSpecifyRecLenDlg::CSpecifyRecLenDlg() : TZ_UI_ModalDialog("CSpecifyRecLenDlg", 133, nullptr) {
  setWindowTitle(Text("ID_RECORD_TIMING"));
  m_editMinutes = new QLineEdit(this);
  SetControlId(m_editMinutes, 1151);
  // A day at most: the length timer counts milliseconds in 32 bits.
  m_editMinutes->setValidator(new QIntValidator(0, 1440, m_editMinutes));
  m_checkLogout = new QCheckBox(Text("IDS_RECORD_LOGOUT_AFTER"), this);
  SetControlId(m_checkLogout, 1083);
  // OnOK stores 1 or 0; any other stored value shows as unticked.
  m_checkLogout->setChecked(theApp.m_config.m_Logout == 1);
  auto* ok = new QPushButton(Text("IDS_RECORD_START"), this);
  SetControlId(ok, IDOK);
  ok->setDefault(true);
  auto* cancel = new QPushButton(Text("IDS_RECORD_CANCEL"), this);
  SetControlId(cancel, IDCANCEL);

  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(Text("IDS_RECORD_LENGTH"), this));
  row->addWidget(m_editMinutes);
  row->addWidget(new QLabel(Text("IDS_RECORD_MINUTES"), this));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(row);
  all->addWidget(m_checkLogout);
  all->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });
}

void CSpecifyRecLenDlg::OnOK() {
  // The validator lets 0 stand, and an empty field converts to 0, so both are caught by the test
  // below and the dialog stays open.
  const int minutes = m_editMinutes->text().toInt();
  if (minutes <= 0) {
    ShowMessage(this, LangText("REMINDE_INPUT_REC_LEN"), L"Message", MB_OK | MB_ICONINFORMATION,
                "REMINDE_INPUT_REC_LEN");
    return;
  }
  TZ_UI_Config& cfg = theApp.m_config;
  cfg.m_Logout = m_checkLogout->isChecked() ? 1 : 0;
  cfg.Save();
  // The cast gives null when there is no main window or it is of another type; recording is then
  // skipped.
  if (auto* main = dynamic_cast<TZ_UI_RavavPlayDlg*>(theApp.m_pMainWnd)) {
    // Has to run before m_nPosition is read, since the button's position tells whether recording
    // began.
    main->OnInstantRecord();
    // Only a recording that started is ended by the timer.
    if (main->m_btnRecord->m_nPosition == 1) main->StartRecordLength(minutes);
  }
  // IDOK means the entry was accepted, not that a recording is running.
  EndDialog(IDOK);
}

/*
 * Asks for a password in a modal dialog and hands it over in m_strPassword. The validator limits
 * what can be typed, OnOK turns an empty entry away, and both buttons reach the dialog through one
 * command route by their ids.
 */
#include "dlg_input_pwd.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dozari_page.h"
#include "platform/ui/commands.h"
#include "setup/ansi_validator.h"
#include "setup/setup_wire.h"
#include "setup/texts.h"

CDlgInputPwd::CDlgInputPwd(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CDlgInputPwd"));
  setWindowTitle(QStringLiteral("Input Password"));
  auto* layout = new QVBoxLayout(this);
  m_label = new QLabel(this);
  SetControlId(m_label, 1171);
  m_label->setText(QString::fromStdWString(GetText(L"IDS_TIPS_SERECT_LABEL")));
  m_edit = new QLineEdit(this);
  SetControlId(m_edit, 1129);
  m_edit->setEchoMode(QLineEdit::Password);
  // The limit is one less than the size of the entry's field. The edit owns the validator and
  // deletes it.
  m_edit->setValidator(new CAnsiFieldValidator(WIFI_ENTRY_PASSWORD_FIELD - 1, m_edit));
  m_edit->setMinimumWidth(260);
  layout->addWidget(m_label);
  layout->addWidget(m_edit);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (int id : {IDOK, IDCANCEL}) {
    auto* b = new QPushButton(
        QString::fromStdWString(GetText(id == IDOK ? L"IDS_OK" : L"IDS_CANCEL")), this);
    SetControlId(b, id);
    b->setDefault(id == IDOK);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  RouteCommands(this, [this](int id) {
    if (id == IDOK) OnOK();
    else if (id == IDCANCEL) reject();
  });
}

void CDlgInputPwd::OnOK() {
  // Stored before the check, so the member is meaningful only once the dialog was accepted.
  m_strPassword = m_edit->text().toStdWString();
  if (m_strPassword.empty()) {
    ShowMessage(this, GetText(L"IDS_TIPS_WARN_NO_SERECT"), kCaptionDozari, MB_ICONINFORMATION,
                "IDS_TIPS_WARN_NO_SERECT");
    m_edit->setFocus();
    // Returning without accept() keeps the dialog open for another try.
    return;
  }
  accept();
}

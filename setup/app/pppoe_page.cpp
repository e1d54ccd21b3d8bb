/*
 * Takes a PPPoE account and a password typed twice, and prepares them as a setting for the box.
 * Finish copies the edits into the member strings, refuses empty or differing entries with a
 * message, and otherwise calls StartSearch; Setting wraps the same strings in a call on a
 * CBoxSetupClient. The note dialog at the end is separate: the PC test page runs it and changes
 * page only when it returns IDOK.
 */
#include "pppoe_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/skin_loader.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "setup/ansi_validator.h"
#include "setup/box_setup_client.h"
#include "setup/texts.h"

namespace {

constexpr int kLabelIds[3] = {1096, 1097, 1114};
constexpr const wchar_t* kLabelKeys[3] = {L"IDC_STATIC_ACCOUNT", L"IDC_STATIC_PPPoE_PWD", L"IDC_STATIC_PPPoE_PWD2"};
constexpr int kPppoeChars = 29;
constexpr int kDirectPicture = 135;

}  // namespace

CPPPoEPage::CPPPoEPage() : CBackgroundSetupPage(141) {}

BOOL CPPPoEPage::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 10);
  m_group = new QGroupBox(this);
  SetControlId(m_group, 1112);
  auto* grid = new QGridLayout(m_group);
  grid->setVerticalSpacing(10);
  const int editIds[3] = {1094, 1095, 1113};
  // Addresses of the member pointers, so one loop can create and store all three edits. The order
  // must match editIds, kLabelIds and kLabelKeys: account, password, repeat.
  QLineEdit** edits[3] = {&m_account, &m_password, &m_repeat};
  for (int i = 0; i < 3; ++i) {
    m_labels[i] = new QLabel(m_group);
    SetControlId(m_labels[i], kLabelIds[i]);
    auto* e = new QLineEdit(m_group);
    SetControlId(e, editIds[i]);
    // 29 characters, and never more than the record's field holds.
    e->setMaxLength(kPppoeChars);
    e->setValidator(new CAnsiFieldValidator(NET_SETTING_TEXT_FIELD - 1, e));
    // Rows 1 and 2 hide what is typed; row 0, the account, stays readable.
    if (i) e->setEchoMode(QLineEdit::Password);
    *edits[i] = e;
    grid->addWidget(m_labels[i], i, 0);
    grid->addWidget(e, i, 1);
  }
  layout->addWidget(m_group);
  layout->addStretch(1);
  layout->addWidget(Framed(MakeProgress(1115)));
  SetTexts();
  CPropertyPage::OnInitDialog();
  return TRUE;
}

void CPPPoEPage::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, m_account, m_strAccount);
  DDX_Text(pDX, m_password, m_strPassword);
  DDX_Text(pDX, m_repeat, m_strRepeat);
}

void CPPPoEPage::SetTexts() {
  m_group->setTitle(QString::fromStdWString(GetText(L"IDC_STATIC_PPPoE")));
  for (int i = 0; i < 3; ++i) m_labels[i]->setText(QString::fromStdWString(GetText(kLabelKeys[i])));
}

BOOL CPPPoEPage::OnWizardFinish() {
  // Runs DoDataExchange to bring the edits into the strings; without it the checks below would
  // judge old values.
  UpdateData(TRUE);
  if (m_strAccount.empty() || m_strPassword.empty() || m_strRepeat.empty()) {
    Message("IDS_FILL_ACCOUNT_PWD_FULL", kCaptionGuide, MB_ICONINFORMATION);
    return FALSE;
  }
  if (m_strPassword != m_strRepeat) {
    Message("IDS_FILL_PWD_ERROR_GD", kCaptionGuide, MB_ICONINFORMATION);
    return FALSE;
  }
  StartSearch();
  // FALSE here too, although the entries passed: the sheet must not close on this click, as the
  // search has only just been started.
  return FALSE;
}

// The lambda owns converted copies of both strings, so it can run later without touching the page,
// and edits made after this call don't change what it sends.
CSetupWorker::Setting CPPPoEPage::Setting() {
  return [account = WideToAnsi(m_strAccount), password = WideToAnsi(m_strPassword)](CBoxSetupClient& c) {
    return c.SetPPPoEAccount(account, password);
  };
}

CPPPoEDlg::CPPPoEDlg(int note, QWidget* parent) : QDialog(parent), m_nNote(note) {
  setObjectName(QStringLiteral("CPPPoEDlg"));
  setWindowTitle(QStringLiteral("Dozari"));
  auto* layout = new QVBoxLayout(this);
  auto* picture = new QLabel(this);
  const QImage img = LoadProgramBitmap(kDirectPicture);
  // If the bitmap can't be loaded, the label stays empty and the note still appears.
  if (!img.isNull()) picture->setPixmap(QPixmap::fromImage(img));
  layout->addWidget(picture);
  auto* text = new QLabel(this);
  SetControlId(text, 1093);
  text->setWordWrap(true);
  // Any note value other than STATICIP_NOTE gets the PPPoE text.
  text->setText(QString::fromStdWString(GetText(m_nNote == STATICIP_NOTE ? L"IDS_STC_STATICIP_NOTE" : L"IDS_STC_PPPOE_NOTE")));
  text->setMaximumWidth(360);
  layout->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (int id : {IDOK, IDCANCEL}) {
    auto* b = new QPushButton(QString::fromStdWString(GetText(id == IDOK ? L"IDS_OK" : L"IDS_CANCEL")), this);
    SetControlId(b, id);
    b->setDefault(id == IDOK);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  // Every command other than IDOK closes the dialog as IDCANCEL, so callers need to compare with
  // IDOK only.
  RouteCommands(this, [this](int id) { done(id == IDOK ? IDOK : IDCANCEL); });
}

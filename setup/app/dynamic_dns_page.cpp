/*
 * Collects a dynamic DNS account and hands it to the box through the set-up client. OnInitDialog
 * builds the controls and reads the provider list, DoDataExchange moves the three edits to and
 * from the string members, and OnSave checks and sends them. The Finish button starts disabled and
 * is offered once a save has been accepted.
 */
#include "dynamic_dns_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "setup/box_setup_client.h"
#include "setup/texts.h"

namespace {

// Both arrays share one order: 0 is the bold heading, 1 to 4 label the form rows from the provider
// down to the password.
constexpr int kLabelIds[5] = {1017, 1019, 1021, 1031, 1023};
constexpr const wchar_t* kLabelKeys[5] = {L"IDC_STC_SET_DDNS", L"IDC_STC_SERVER_PROVIDER", L"IDC_STC_DDNS_DOMAIN",
                                          L"IDC_STC_DDNS_USER", L"IDC_STC_DDNS_PWD"};

QLineEdit* Edit(QWidget* parent, int id, int maxChars) {
  auto* e = new QLineEdit(parent);
  SetControlId(e, id);
  // The limit counts characters, not the bytes they take after WideToAnsi.
  e->setMaxLength(maxChars);
  return e;
}

}  // namespace

CDynamicDNSPage::CDynamicDNSPage() : CDozariPage(105) {}

BOOL CDynamicDNSPage::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 10);
  for (int i = 0; i < 5; ++i) {
    m_labels[i] = new QLabel(this);
    SetControlId(m_labels[i], kLabelIds[i]);
  }
  QFont heading = m_labels[0]->font();
  heading.setBold(true);
  m_labels[0]->setFont(heading);
  layout->addWidget(m_labels[0]);

  auto* form = new QFormLayout;
  form->setContentsMargins(12, 8, 12, 8);
  form->setVerticalSpacing(10);
  m_providers = new QComboBox(this);
  SetControlId(m_providers, 1035);
  m_domain = Edit(this, 1025, 64);
  m_user = Edit(this, 1033, 32);
  m_password = Edit(this, 1027, 32);
  m_password->setEchoMode(QLineEdit::Password);
  form->addRow(m_labels[1], m_providers);
  form->addRow(m_labels[2], m_domain);
  form->addRow(m_labels[3], m_user);
  form->addRow(m_labels[4], m_password);
  layout->addLayout(form);

  m_save = new QPushButton(this);
  SetControlId(m_save, 1029);
  // Keeps Enter in one of the edits from pressing Save, as an auto-default button in a dialog
  // would.
  m_save->setAutoDefault(false);
  connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
  layout->addWidget(m_save, 0, Qt::AlignRight);
  layout->addStretch(1);

  // The providers: isp1 and isp2 of configure.ini, each when not empty.
  for (const wchar_t* key : {L"isp1", L"isp2"}) {
    wchar_t value[513] = {};
    // A missing key reads as the empty default and is skipped below. The buffer holds 512
    // characters and the terminator; a longer value is cut.
    GetPrivateProfileString(L"ISPs", key, L"", value, 513, L".\\configure.ini");
    if (value[0]) m_providers->addItem(QString::fromWCharArray(value));
  }
  // With an empty list the index is -1, which OnSave takes as no provider chosen.
  m_providers->setCurrentIndex(m_providers->count() > 0 ? 0 : -1);
  // Runs after the controls are made, since DoDataExchange needs the edits to exist.
  CPropertyPage::OnInitDialog();
  return TRUE;
}

// The provider is not exchanged here; OnSave asks the combo box for it directly.
void CDynamicDNSPage::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, m_domain, m_strDomain);
  DDX_Text(pDX, m_user, m_strUser);
  DDX_Text(pDX, m_password, m_strPassword);
}

void CDynamicDNSPage::SetTexts() {
  for (int i = 0; i < 5; ++i) m_labels[i]->setText(QString::fromStdWString(GetText(kLabelKeys[i])));
  m_save->setText(QString::fromStdWString(GetText(L"IDC_BTN_DDNS_SAVE")));
}

BOOL CDynamicDNSPage::OnSetActive() {
  // Finish is visible but disabled on each entry, even when an earlier visit saved an account.
  PostWizButtons(PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_DISABLEDFINISH);
  SetTexts();
  return CPropertyPage::OnSetActive();
}

void CDynamicDNSPage::OnSave() {
  CWaitCursor wait;
  UpdateData(TRUE);
  // All four are required, so without a provider in configure.ini each save stops here and nothing
  // is sent.
  if (m_providers->currentIndex() < 0 || m_strDomain.empty() || m_strUser.empty() || m_strPassword.empty()) {
    wait.Restore();
    Message("IDS_FILL_DDNS_INFO", kCaptionDozari, MB_ICONINFORMATION);
    return;
  }
  // The chosen provider is required but not passed on.
  CBoxSetupClient* client = Client();
  // A missing client counts as a refusal and ends in the same failure message.
  const bool accepted =
      client && client->SetDDNSAccount(WideToAnsi(m_strDomain), WideToAnsi(m_strUser), WideToAnsi(m_strPassword));
  // The wait cursor has to go before the message box opens, or it would stay over the box while
  // the user answers.
  wait.Restore();
  if (accepted) {
    Message("IDS_SET_DDNS_OK", kCaptionDozari, MB_ICONINFORMATION);
    // Replaces the mask set by OnSetActive: Finish becomes active and Next is no longer offered.
    PostWizButtons(PSWIZB_BACK | PSWIZB_FINISH);
  } else {
    Message("IDS_SET_DDNS_FASE", kCaptionDozari, MB_ICONINFORMATION);
  }
}

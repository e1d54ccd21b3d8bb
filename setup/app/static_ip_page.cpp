/*
 * Lays out four address rows above a progress bar and fills them with the first adapter's values
 * as a proposal. Finish checks the fields, copies their texts into the string members and starts
 * the search. Setting() packs those strings, not the edit fields, into a callable for a box
 * client, so Finish must store them before the search begins.
 */
#include "static_ip_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/ui/commands.h"
#include "setup/box_setup_client.h"
#include "setup/ip_address_ctrl.h"
#include "setup/texts.h"

namespace {

// Row i ties the three tables together: 0 address, 1 mask, 2 gateway, 3 DNS. ProposePcValues() and
// OnWizardFinish() count on the same order.
constexpr int kLabelIds[4] = {1102, 1103, 1104, 1105};
constexpr int kAddressIds[4] = {1098, 1099, 1100, 1101};
constexpr const wchar_t* kLabelKeys[4] = {L"IDC_STATIC_IPADDRESS", L"IDC_STATIC_SUBNET_MASK",
                                          L"IDC_STATIC_DEFAULT_GATEWAY", L"IDC_STATIC_DNS_SERVER"};

}  // namespace

CStaticIPpage::CStaticIPpage() : CBackgroundSetupPage(142) {}

BOOL CStaticIPpage::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 10);
  m_group = new QGroupBox(this);
  SetControlId(m_group, 1111);
  auto* grid = new QGridLayout(m_group);
  grid->setVerticalSpacing(10);
  for (int i = 0; i < 4; ++i) {
    m_labels[i] = new QLabel(m_group);
    SetControlId(m_labels[i], kLabelIds[i]);
    m_addresses[i] = new CIPAddressCtrl(m_group, kAddressIds[i]);
    grid->addWidget(m_labels[i], i, 0);
    grid->addWidget(m_addresses[i], i, 1);
  }
  layout->addWidget(m_group);
  layout->addStretch(1);
  layout->addWidget(Framed(MakeProgress(1116)));
  m_strAddress.clear();
  m_strMask.clear();
  m_strGateway.clear();
  m_strDns.clear();
  SetTexts();
  ProposePcValues();
  CPropertyPage::OnInitDialog();
  return TRUE;
}

void CStaticIPpage::ProposePcValues() {
  // An adapter list that cannot be read, or a value the adapter lacks,
  // leaves its field blank.
  const CBoxSetupClient* client = Client();
  if (!client) return;
  const std::vector<SetupAdapter> adapters = client->NetInfo().Adapters();
  if (adapters.empty()) return;
  const SetupAdapter& a = adapters.front();
  const std::string values[4] = {a.address, a.mask, a.gateway, a.dns};
  for (int i = 0; i < 4; ++i) m_addresses[i]->SetText(QString::fromStdString(values[i]));
}

void CStaticIPpage::SetTexts() {
  m_group->setTitle(QString::fromStdWString(GetText(L"IDC_STATIC_STATIC_SET")));
  for (int i = 0; i < 4; ++i) {
    m_labels[i]->setText(QString::fromStdWString(GetText(kLabelKeys[i])));
    m_addresses[i]->SetRangeNote(QString::fromStdWString(GetText(L"IDS_IP_PART_RANGE")));
  }
}

BOOL CStaticIPpage::OnWizardFinish() {
  // A partly filled field counts as incomplete: 192.168.1 with a blank last part stops Finish
  // here, and so does a blank DNS server; the strings then keep their old values.
  for (CIPAddressCtrl* a : m_addresses)
    if (!a->IsComplete()) {
      Message("IDS_FILL_IP_FULL", kCaptionGuide, MB_ICONINFORMATION);
      return FALSE;
    }
  m_strAddress = m_addresses[0]->GetText().toStdString();
  m_strMask = m_addresses[1]->GetText().toStdString();
  m_strGateway = m_addresses[2]->GetText().toStdString();
  m_strDns = m_addresses[3]->GetText().toStdString();
  StartSearch();
  // FALSE on success too, so the return value does not tell a started search from a refused form.
  return FALSE;
}

CSetupWorker::Setting CStaticIPpage::Setting() {
  // Captured by copy, so the callable holds its own four texts and needs neither the page nor its
  // members later.
  return [a = m_strAddress, m = m_strMask, g = m_strGateway, d = m_strDns](CBoxSetupClient& c) {
    return c.SetStaticAddress(a, m, g, d);
  };
}

// The static address page (142): the PC's own address, mask, gateway and
// DNS server as a proposal, changed by the user and handed to the first
// box found on the LAN.
#pragma once

#include <string>

#include "background_setup_page.h"

class CIPAddressCtrl;
class QGroupBox;
class QLabel;

class CStaticIPpage : public CBackgroundSetupPage {
  Q_OBJECT
 public:
  CStaticIPpage();

  BOOL OnInitDialog() override;
  BOOL OnWizardFinish() override;

  CIPAddressCtrl* m_addresses[4] = {};  // 1098 to 1101
  std::string m_strAddress, m_strMask, m_strGateway, m_strDns;

 protected:
  void SetTexts() override;
  CSetupWorker::Setting Setting() override;

 private:
  // The first adapter's values.
  void ProposePcValues();

  QGroupBox* m_group = nullptr;  // 1111
  QLabel* m_labels[4] = {};      // 1102 to 1105
};

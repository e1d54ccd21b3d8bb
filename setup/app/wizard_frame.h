// Dozari's wizard sheet: the nine pages as members, the caption and the
// button texts in the current language, and the target of every page's
// button and page-change request. Pages leave by their own rules and jump
// to a named member page; the others move by index or end with Finish.
//
//   index  page              template
//     0    CSwitchInitPage     145   start page
//     1    CLoginPage          103   device list and login
//     2    CNetworkPage        104   box network mode and ports
//     3    CHelpSetPage        153   remote assistance record
//     4    CDynamicDNSPage     105   dynamic DNS account
//     5    CPCTestPage         132   PC Internet and relay test
//     6    CPPPoEPage          141   PPPoE account
//     7    CStaticIPpage       142   static address
//     8    CChSelectPage       156   cable-TV region and operator
#pragma once

#include "ch_select_page.h"
#include "controls/property_sheet.h"
#include "dynamic_dns_page.h"
#include "help_set_page.h"
#include "login_page.h"
#include "network_page.h"
#include "pc_test_page.h"
#include "pppoe_page.h"
#include "static_ip_page.h"
#include "switch_init_page.h"

// The program's icon.
constexpr int IDR_DOZARI_ICON = 151;

class CWizardFrame : public CPropertySheet {
  Q_OBJECT
 public:
  // Caption "Dozari", no parent, start page 0; no page shows a Help button.
  CWizardFrame();
  ~CWizardFrame() override;

  // Base initialisation, the icon, Next alone, the texts.
  BOOL OnInitDialog() override;
  // The caption and the five buttons in the current language.
  void SetFrameTexts();

  // Constructed in this order, added in index order.
  CSwitchInitPage m_SwitchInitPage;
  CLoginPage m_LoginPage;
  CNetworkPage m_NetworkPage;
  CHelpSetPage m_HelpSetPage;
  CChSelectPage m_ChSelectPage;
  CDynamicDNSPage m_DynamicDNSPage;
  CPCTestPage m_PCTestPage;
  CPPPoEPage m_PPPoEPage;
  CStaticIPpage m_StaticIPpage;
};

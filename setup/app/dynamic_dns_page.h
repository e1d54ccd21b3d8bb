// The dynamic DNS page (105): a provider from configure.ini's [ISPs] list,
// a domain, a user name and a password, saved with a button. No page jumps
// here; the sheet's own order leads in and out.
#pragma once

#include <string>

#include "dozari_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDynamicDNSPage : public CDozariPage {
  Q_OBJECT
 public:
  CDynamicDNSPage();

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void DoDataExchange(CDataExchange* pDX) override;

  void SetTexts();
  // Save (1029).
  void OnSave();

  std::wstring m_strDomain, m_strUser, m_strPassword;
  QComboBox* m_providers = nullptr;  // 1035
  QLineEdit* m_domain = nullptr;     // 1025, 64 characters
  QLineEdit* m_user = nullptr;       // 1033, 32
  QLineEdit* m_password = nullptr;   // 1027, 32

 private:
  QLabel* m_labels[5] = {};          // 1017, 1019, 1021, 1031, 1023
  QPushButton* m_save = nullptr;
};

// The router help page (153): the box's remote assistance record as the
// box last sent it: the service on or off, the box ID, the router's account
// and password (or none known) and a telephone number, checked and sent on
// Finish, which then ends the wizard.
#pragma once

#include <string>

#include "dozari_page.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

// Stands for a missing account or password in the record.
inline constexpr const char* kNoAccount = "NuLL";

class CHelpSetPage : public CDozariPage {
  Q_OBJECT
 public:
  CHelpSetPage();

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnWizardFinish() override;
  void DoDataExchange(CDataExchange* pDX) override;

  void SetTexts();
  void OnServiceOn();   // 1156
  void OnServiceOff();  // 1157
  void OnNoAccount();   // 1035

  std::wstring m_strId, m_strAccount, m_strPassword, m_strPhone;
  int m_nService = 0;  // 0 on, 1 off

  QRadioButton* m_on = nullptr;         // 1156
  QRadioButton* m_off = nullptr;        // 1157
  QLineEdit* m_id = nullptr;            // 1129
  QLineEdit* m_account = nullptr;       // 1130
  QLineEdit* m_password = nullptr;      // 1131, password style
  QLineEdit* m_phone = nullptr;         // 1137, digits only
  QCheckBox* m_noAccount = nullptr;     // 1035

 private:
  void OnCommand(int id);
  // A check failed: its message, the edit emptied where said.
  BOOL Refuse(const char* key, QLineEdit* empty = nullptr);

  QGroupBox* m_group = nullptr;         // 1158
  QLabel* m_labels[4] = {};             // 1152, 1153, 1154, 1159
  QPlainTextEdit* m_hint = nullptr;     // 1095
};

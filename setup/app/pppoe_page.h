// The PPPoE page (141): the account and password (typed twice) the box is
// to dial with, handed to the first box found on the LAN; and the
// direct-connection note dialog (140) that leads to it or to the static
// address page.
#pragma once

#include <QDialog>

#include <string>

#include "background_setup_page.h"

class QGroupBox;
class QLabel;
class QLineEdit;

class CPPPoEPage : public CBackgroundSetupPage {
  Q_OBJECT
 public:
  CPPPoEPage();

  BOOL OnInitDialog() override;
  BOOL OnWizardFinish() override;
  void DoDataExchange(CDataExchange* pDX) override;

  std::wstring m_strAccount, m_strPassword, m_strRepeat;
  QLineEdit* m_account = nullptr;   // 1094
  QLineEdit* m_password = nullptr;  // 1095
  QLineEdit* m_repeat = nullptr;    // 1113

 protected:
  void SetTexts() override;
  CSetupWorker::Setting Setting() override;

 private:
  QGroupBox* m_group = nullptr;  // 1112
  QLabel* m_labels[3] = {};      // 1096, 1097, 1114
};

// The note shown before the PPPoE page (PPPOE_NOTE) or the static address
// page (STATICIP_NOTE), with the picture of a direct connection.
class CPPPoEDlg : public QDialog {
  Q_OBJECT
 public:
  enum Note { PPPOE_NOTE = 0, STATICIP_NOTE = 1 };
  explicit CPPPoEDlg(int note, QWidget* parent = nullptr);
  int m_nNote;
};

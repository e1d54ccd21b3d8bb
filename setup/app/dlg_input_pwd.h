// The Wi-Fi password dialog (168, "Input Password"): OK needs a password,
// which must fit the Wi-Fi entry's field in the ANSI code page.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class CDlgInputPwd : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgInputPwd(QWidget* parent = nullptr);

  void OnOK();
  // The password after OK.
  std::wstring m_strPassword;
  QLineEdit* m_edit = nullptr;  // 1129

 private:
  QLabel* m_label = nullptr;  // 1171
};

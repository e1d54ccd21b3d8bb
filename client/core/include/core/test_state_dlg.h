// Diagnostic dialog (162): a list of the UI states; choosing one sends
// TZ_UI_MSG_SET_UI_STATE to the main window. No command opens it.
#pragma once

#include <QDialog>

class QListWidget;

class TZ_UI_TestStateDlg : public QDialog {
 public:
  TZ_UI_TestStateDlg();
  QListWidget* list() const { return list_; }

 private:
  QListWidget* list_;
};

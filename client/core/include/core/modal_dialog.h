// The base of the dialogs that run modally through the Prompter.
#pragma once

#include <QDialog>

#include "platform/ui/window.h"

class TZ_UI_ModalDialog : public QDialog {
 public:
  TZ_UI_ModalDialog(const char* className, int dialogId, QWidget* parent);
  // Runs modally through the Prompter; returns IDOK, IDCANCEL or EndDialog's
  // code. Virtual: the core runs a dialog it knows only by this base.
  virtual int DoModal();
  void EndDialog(int result) { done(result); }
  int DialogId() const { return dialogId_; }

 private:
  int dialogId_;
};

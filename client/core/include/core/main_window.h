// The main window. This is the frame start-up runs; its panes, video area
// and menus come with the main window's own parts.
#pragma once

#include <QDialog>

#include "platform/ui/window.h"

class TZ_UI_RavavPlayDlg : public QDialog {
 public:
  explicit TZ_UI_RavavPlayDlg(QWidget* parent = nullptr);
  ~TZ_UI_RavavPlayDlg() override;

  HWND hwnd() const { return hwnd_; }
  // Runs modally through the Prompter.
  int DoModal();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
};

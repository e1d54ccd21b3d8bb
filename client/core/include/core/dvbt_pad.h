// The DVB-T pad beside the main window on a DVB-T box: each of its 28 keys
// sends one key code to the box, which does the rest.
#pragma once

#include <QDialog>
#include <QRegion>

#include "controls/image_button.h"
#include "platform/ui/window.h"

class CDvbtTVDlg : public QDialog {
 public:
  static constexpr int kFirstKey = 40010;
  static constexpr int kKeyCount = 28;  // 40010-40037
  static constexpr int kWidth = 138;
  static constexpr int kHeight = 445;

  CDvbtTVDlg();
  ~CDvbtTVDlg() override;

  HWND hwnd() const { return hwnd_; }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Places the keys from the skin and shapes the pad by its picture.
  void OnInitDialog();
  void SetTexts();
  // Sends the code of key id (40010-40037); false for another id or when
  // nothing went out.
  bool SendKey(int id);
  // The key code a key sends; -1 for another id.
  static int KeyCode(int id);

  TZ_UI_ImageButton* m_keys[kKeyCount] = {};
  QRegion m_hRegion;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  HWND hwnd_ = nullptr;
};

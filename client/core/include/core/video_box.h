// The video box: the control of the main window that the player draws the
// picture into. With no picture it shows black with the program's logo. It
// opens the popup menu on a right click and the colour menu on a middle
// click, switches the main window to full screen and back on a double
// click, and in full screen (or the maximised window) shows the
// full-screen bar and the side panes when the pointer reaches the bottom or
// the right edge of the screen.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

class TZ_UI_RavavPlayDlg;

class TZ_UI_VideoBox : public QWidget {
 public:
  static constexpr int ID_VIDEO_BOX = 1024;

  explicit TZ_UI_VideoBox(QWidget* parent = nullptr, int id = ID_VIDEO_BOX);

  // Where the main window goes in full screen on a screen of this size: its
  // title band and frame off the screen, the picture area covering it.
  static QRect FullScreenRect(QSize screen);

  // Into full screen and back (nothing while logging in).
  void ToggleFullScreen();
  // The idle picture (black, with the logo while the logo flag is set) over
  // whatever the renderer drew last, or away.
  void ShowLogo(bool on);
  bool LogoShown() const;
  // What the pointer at a screen point does in full screen or maximised.
  void OnMouseMove(QPoint global, QPoint local);

  QImage m_logo;
  int m_bFlag = 1;
  int m_bLogo = 1;  // 1: the logo on black; 0: plain black
  int m_bFullScreen = 0;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  friend class TZ_UI_IdlePicture;
  TZ_UI_RavavPlayDlg* Main() const;
  // Black with the logo centred (or black), for the idle picture and paint.
  void PaintIdle(QPainter& p, const QRect& area) const;
  void ShowSidePaneAt(QWidget* pane, const QRect& where, bool keepSize);

  QWidget* m_idle = nullptr;
  QRect m_rcSaved;
  int m_bSidePanesShown = 0;
};

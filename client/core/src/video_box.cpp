/*
 * Hosts the area where the picture plays: it draws a black idle picture with a centred logo,
 * switches the main window in and out of full screen, and turns pointer moves into showing or
 * hiding the control bar and side panes. The idle picture is a child widget that paints through
 * the box's own PaintIdle, so both draw the same thing. ToggleFullScreen saves the window's
 * geometry and whether a side pane was visible, and uses both on the way back. OnMouseMove works
 * from the same full-screen flag, and also runs its pane logic while the main window is maximised.
 */
#include "core/video_box.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "core/app.h"
#include "core/band_layout.h"
#include "core/full_screen_pane.h"
#include "core/main_states.h"
#include "core/main_window.h"
#include "core/panes.h"
#include "core/dialog_openers.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "platform/ui/host_files.h"

namespace {

QSize ScreenSize() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().size() : QSize(1024, 768);
}

// The side panes a full screen keeps track of.
bool AnySidePaneVisible() {
  for (QWidget* w : {static_cast<QWidget*>(theApp.m_pRightPanel), static_cast<QWidget*>(theApp.m_pPlayList),
                     static_cast<QWidget*>(theApp.m_pDvbtDlg), static_cast<QWidget*>(theApp.m_pRemotePane)})
    if (w && w->isVisible()) return true;
  return false;
}

bool Visible(const QWidget* w) { return w && w->isVisible(); }

}  // namespace

// The idle picture over the video box. It lies above whatever the renderer
// drew last, so a picture that stopped never poses as live TV; clicks go
// through to the box.
class TZ_UI_IdlePicture : public QWidget {
 public:
  explicit TZ_UI_IdlePicture(TZ_UI_VideoBox* box) : QWidget(box), box_(box) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Promises Qt that paintEvent covers every pixel, so Qt clears nothing first. The black fill
    // in PaintIdle keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(box->rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    box_->PaintIdle(p, rect());
  }

 private:
  TZ_UI_VideoBox* box_;
};

TZ_UI_VideoBox::TZ_UI_VideoBox(QWidget* parent, int id) : QWidget(parent) {
  SetControlId(this, id);
  setAutoFillBackground(true);
  setPalette(QPalette(Qt::black));
  // Without tracking, Qt reports moves only while a button is held, and the panes would not follow
  // a plain hover.
  setMouseTracking(true);
  m_logo = ReadImageFile(ResolvePath(L".\\res\\235.bmp"));
  m_idle = new TZ_UI_IdlePicture(this);
}

QRect TZ_UI_VideoBox::FullScreenRect(QSize screen) {
  // Overhangs the screen on each side: 1920x1080 gives (-3, -36) sized 1930x1169, which is 3
  // pixels past the left, 36 past the top, 7 past the right and 53 past the bottom.
  return QRect(-3, -36, screen.width() + 10, screen.height() + 89);
}

// Null when the box sits in a top-level window of another class, so callers test the result before
// using it.
TZ_UI_RavavPlayDlg* TZ_UI_VideoBox::Main() const { return dynamic_cast<TZ_UI_RavavPlayDlg*>(window()); }

void TZ_UI_VideoBox::PaintIdle(QPainter& p, const QRect& area) const {
  p.fillRect(area, Qt::black);
  // A logo larger than the area gets negative offsets and is cropped about its centre. An image
  // that failed to load leaves plain black.
  if (m_bLogo && !m_logo.isNull())
    p.drawImage(QPoint((area.width() - m_logo.width()) / 2, (area.height() - m_logo.height()) / 2), m_logo);
}

void TZ_UI_VideoBox::paintEvent(QPaintEvent*) {
  // Reached only while no renderer paints the box.
  QPainter p(this);
  PaintIdle(p, rect());
}

void TZ_UI_VideoBox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  m_idle->setGeometry(rect());
}

void TZ_UI_VideoBox::ShowLogo(bool on) {
  m_idle->setVisible(on);
  if (on) {
    m_idle->raise();
    m_idle->update();
  }
}

// Asks about the picture's own state relative to the box, so the answer stays true while the box
// or its window is itself hidden.
bool TZ_UI_VideoBox::LogoShown() const { return m_idle->isVisibleTo(this); }

void TZ_UI_VideoBox::ToggleFullScreen() {
  TZ_UI_RavavPlayDlg* main = Main();
  if (!main || theApp.m_nUIState == 1) return;
  if (!m_bFullScreen) {
    // Must come before setGeometry below, which overwrites the geometry to return to.
    m_rcSaved = main->geometry();
    m_bFullScreen = 1;
    // Read before the toggle below hides the panes; afterwards the answer would be lost.
    m_bSidePanesShown = AnySidePaneVisible() ? 1 : 0;
    // The panes beside the window have no place beside the screen: they go,
    // come back at the screen's right edge under the pointer, and return
    // beside the window when it does.
    if (m_bSidePanesShown) main->ToggleSidePanes();
    // The window system's full screen: the picture covers the screen and
    // the bands go, as with the window moved to FullScreenRect. Without a
    // window manager to honour the state the window has taken the screen
    // itself already.
    if (QScreen* screen = main->screen()) main->setGeometry(screen->geometry());
    main->showFullScreen();
  } else {
    m_bFullScreen = 0;
    main->showNormal();
    main->setGeometry(m_rcSaved);
    if (theApp.m_pFullScreenPane) theApp.m_pFullScreenPane->hide();
    // Toggles only when visibility differs from that at entry. A pane that the pointer brought up
    // goes away again if none was visible before, and one that was visible comes back.
    if ((AnySidePaneVisible() ? 1 : 0) != m_bSidePanesShown) main->ToggleSidePanes();
  }
  main->ApplyAspect(theApp.m_config.m_CurrAspect);
  main->FollowOsd();
}

void TZ_UI_VideoBox::ShowSidePaneAt(QWidget* pane, const QRect& where, bool keepSize) {
  if (!pane) return;
  if (keepSize) pane->move(where.topLeft());
  else pane->setGeometry(where);
  pane->show();
  pane->raise();
}

// Takes both positions because the bottom band is measured inside the box, while the right-hand
// strip is measured on the screen.
void TZ_UI_VideoBox::OnMouseMove(QPoint global, QPoint local) {
  TZ_UI_RavavPlayDlg* main = Main();
  if (!main || (!m_bFullScreen && !main->m_bMaximised)) return;
  const QSize screen = ScreenSize();
  const int W = screen.width(), H = screen.height();
  TZ_UI_FullScreenPane* bar = theApp.m_pFullScreenPane;
  if (m_bFullScreen && local.y() > height() - kControlBandHeight) {
    if (bar) {
      bar->setGeometry(0, H - kControlBandHeight, W, kControlBandHeight);
      bar->show();
      bar->raise();
      bar->UpdateControls(0x111);
    }
    return;
  }
  if (Visible(bar)) {
    bar->hide();
    update();
  }

  const int state = theApp.m_nUIState;
  const int kind = theApp.m_config.m_nBoxKind;
  // The strip's left edge follows the width of its pane. On a 1920x1080 screen it is 1781 for the
  // narrow panes and 1764 otherwise, with rows 316 to 764 counting as inside.
  const int x0 = (state == 5 || state == 6 || kind == 3) ? W - 139 : W - 156;
  const int top = (H - 448) / 2;
  const int x = global.x(), y = global.y();
  QWidget* playList = theApp.m_pPlayList;
  if (x > x0 && y >= top && y <= top + 448) {
    switch (state) {
      case 0: case 8: case 9: case 11: case 12: case 13:
      case 16: case 17: case 18: case 19:
        // The toggle also hides panes, so it runs only while the list is hidden; otherwise
        // successive moves would flip it on and off.
        if (!Visible(playList)) main->ToggleSidePanes();
        ShowSidePaneAt(playList, QRect(x0 - 3, top, 0, 0), true);
        break;
      case 2: case 3: case 5: case 6: {
        const bool tv = state == 2 || state == 3;
        QWidget* pane = !tv ? static_cast<QWidget*>(theApp.m_pRemotePane)
                        : kind == 3 ? static_cast<QWidget*>(theApp.m_pDvbtDlg)
                                    : static_cast<QWidget*>(theApp.m_pRightPanel);
        const bool narrow = !tv || kind == 3;
        if (playList) playList->move(x0 - (narrow ? 20 : 3), top);
        if (!Visible(pane)) main->ToggleSidePanes();
        // Both sizes end at the screen's last column: with a width of 1920, 1782 + 138 and 1765 +
        // 155 both come to 1920.
        ShowSidePaneAt(pane, narrow ? QRect(x0 + 1, top, 138, 445) : QRect(x0 + 1, top, 155, 448), false);
        break;
      }
      default:
        break;
    }
    // Also reached in states the switch does not list, where panes already showing stay as they
    // are.
    return;
  }
  if (Visible(theApp.m_pRightPanel) || Visible(theApp.m_pDvbtDlg) || Visible(theApp.m_pRemotePane) ||
      Visible(playList))
    main->ToggleSidePanes();
}

void TZ_UI_VideoBox::mouseMoveEvent(QMouseEvent* e) {
  OnMouseMove(e->globalPosition().toPoint(), e->position().toPoint());
  QWidget::mouseMoveEvent(e);
}

void TZ_UI_VideoBox::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  if (e->button() == Qt::MiddleButton)
    if (TZ_UI_RavavPlayDlg* main = Main()) main->OnCommand(1016);
}

void TZ_UI_VideoBox::contextMenuEvent(QContextMenuEvent* e) {
  if (TZ_UI_RavavPlayDlg* main = Main()) main->ShowPopupMenu(e->globalPos());
  e->accept();
}

void TZ_UI_VideoBox::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) ToggleFullScreen();
  e->accept();
}

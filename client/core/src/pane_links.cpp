/*
 * Free helpers that pass keys and wheel steps on to the main window, start a window move from a
 * mouse press, and place and paint a pad from the skin in theApp.m_config.m_skin. None keeps state
 * of its own: the main window is looked up on each call, and forwarding does nothing while there
 * is none.
 */
#include "core/pane_links.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QPainter>
#include <QWheelEvent>

#include "controls/image_button.h"
#include "controls/key_colour.h"

#include "core/app.h"
#include "core/main_window.h"

TZ_UI_RavavPlayDlg* MainWindow() { return dynamic_cast<TZ_UI_RavavPlayDlg*>(theApp.m_pMainWnd); }

void ForwardKeyToMainWindow(const QKeyEvent* e) {
  TZ_UI_RavavPlayDlg* main = MainWindow();
  if (!main) return;
  // sendEvent needs an event it may change, and e is const. It delivers before it returns, so the
  // copy can live on the stack.
  QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), e->count());
  QCoreApplication::sendEvent(main, &copy);
}

void WheelToMainWindow(const QWheelEvent* e) {
  TZ_UI_RavavPlayDlg* main = MainWindow();
  const int dy = e->angleDelta().y();
  // Only the sign counts: a delta of 15 and one of 120 both give 100.
  if (main && dy != 0) main->WheelVolume(dy > 0 ? 100 : -100);
}

void DragByPress(QWidget* w, const QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (QWindow* h = w->window()->windowHandle()) h->startSystemMove();
}

void PlacePadKeys(TZ_UI_ImageButton* const* keys, int count, const SkinRect* rects, SkinWindow pad) {
  const SkinLayout& skin = theApp.m_config.m_skin;
  const SkinRect& win = skin.m_windowRects[pad];
  const QImage* faces = &skin.m_windowImages[pad][SKIN_IMG_NORMAL];
  // Every key is cut at the corner rule of the pad's first key.
  const int origin = rects[0].origin;
  // rects[0] has been read by now, so rects needs an entry even when count is 0.
  for (int i = 0; i < count; ++i) {
    const SkinRect& r = rects[i];
    keys[i]->SetSkin(win.cy, faces, origin, win.cx, r.x, r.y, r.cx, r.cy);
    keys[i]->setGeometry(r.x, r.y, r.cx, r.cy);
  }
}

void PaintPadFace(QPainter& p, SkinWindow pad, bool keyGreen) {
  const SkinLayout& skin = theApp.m_config.m_skin;
  const QImage& face = skin.m_windowImages[pad][SKIN_IMG_BACKGROUND];
  if (face.isNull()) return;
  const SkinRect& win = skin.m_windowRects[pad];
  const QRect section(0, 0, win.cx > 0 ? win.cx : face.width(), win.cy > 0 ? win.cy : face.height());
  p.drawImage(QPoint(0, 0), keyGreen ? KeyOutColour(face, qRgb(0, 255, 0)) : face, section);
}

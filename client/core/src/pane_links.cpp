#include "core/pane_links.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>

#include "core/app.h"
#include "core/main_window.h"

TZ_UI_RavavPlayDlg* MainWindow() { return dynamic_cast<TZ_UI_RavavPlayDlg*>(theApp.m_pMainWnd); }

void ForwardKeyToMainWindow(const QKeyEvent* e) {
  TZ_UI_RavavPlayDlg* main = MainWindow();
  if (!main) return;
  QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), e->count());
  QCoreApplication::sendEvent(main, &copy);
}

void WheelToMainWindow(const QWheelEvent* e) {
  TZ_UI_RavavPlayDlg* main = MainWindow();
  const int dy = e->angleDelta().y();
  if (main && dy != 0) main->StepVolume(dy > 0 ? 100 : -100);
}

/*
 * Counts down the user's inactivity and opens the idle notice when it runs out. Filtered widgets
 * pass their input to OnInput, which, where the limit applies, stops every watch's timer and
 * restarts its own, so one watch at most is counting; OnTick takes that count down.
 */
#include "core/idle_watch.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "core/app.h"
#include "core/dialog_openers.h"

namespace {

std::vector<TZ_UI_IdleWatch*>& Watches() {
  static std::vector<TZ_UI_IdleWatch*> all;
  return all;
}

}  // namespace

bool IdleLimitApplies() {
  if (theApp.m_config.m_bRelayID != 1) return false;
  switch (theApp.m_nUIState) {
    case 2: case 3: case 17: case 18: case 19: return true;
    default: return false;
  }
}

void KillIdleTimers() {
  for (TZ_UI_IdleWatch* w : Watches()) w->Stop();
  if (theApp.m_pMainWnd) KillTimer(HandleFromObject(theApp.m_pMainWnd), TZ_UI_IdleWatch::IDT_IDLE);
}

TZ_UI_IdleWatch::TZ_UI_IdleWatch(HWND owner) : owner_(owner) { Watches().push_back(this); }

TZ_UI_IdleWatch::~TZ_UI_IdleWatch() {
  Stop();
  auto& all = Watches();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void TZ_UI_IdleWatch::Watch(QWidget* w) {
  if (!w) return;
  w->installEventFilter(this);
  // Only children that exist now get the filter; a widget added later needs another Watch call.
  for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
}

void TZ_UI_IdleWatch::Stop() {
  if (owner_) KillTimer(owner_, IDT_IDLE);
  m_idIdle = 0;
}

void TZ_UI_IdleWatch::OnInput() {
  if (!IdleLimitApplies()) return;
  KillIdleTimers();
  m_nIdleCount = kMinutes;
  m_idIdle = SetTimer(owner_, IDT_IDLE, kTickMs);
}

void TZ_UI_IdleWatch::OnTick() {
  // Were kMinutes 3, the third tick without input would bring the count to 0 and go on.
  if (--m_nIdleCount > 0) return;
  m_nIdleCount = kMinutes;
  // Stopped first, so this timer does not go on ticking while the notice is up.
  Stop();
  DialogOpeners().idleNotice();
}

bool TZ_UI_IdleWatch::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      const auto b = static_cast<QMouseEvent*>(e)->button();
      if (b == Qt::LeftButton || b == Qt::RightButton) OnInput();
      break;
    }
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
      OnInput();
      break;
    default:
      break;
  }
  // The base answers false, so the widget still gets its input.
  return QObject::eventFilter(watched, e);
}

/*
 * Provides Win32-style timers through two services: one runs on QTimer, the other on a clock that
 * moves only in advance(). SetTimer() and KillTimer() go to the service set with
 * SetTimerService(), or else to the Qt one. Both file timers by window and id, so setting a pair
 * again replaces its timer.
 */
#include "platform/ui/timers.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "platform/base/clock.h"

namespace {

void Fire(HWND hwnd, UINT_PTR id, const TIMERPROC& proc) {
  if (proc) {
    TIMERPROC copy = proc;  // the procedure may kill its own timer
    copy(hwnd, WM_TIMER, id, GetTickCount());
  } else {
    SendMessage(hwnd, WM_TIMER, id, 0);
  }
}

class QtTimerService : public TimerService {
 public:
  UINT_PTR Set(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) override {
    if (elapseMs == 0) return 0;
    QObject* owner = nullptr;
    if (hwnd) {
      owner = ObjectFromHandle(hwnd);
      if (!owner) return 0;
    } else {
      if (!proc) return 0;
      // Without a window the caller's id is ignored, so the timer can be killed only by the id
      // returned.
      id = nextOwnId_++;
    }
    // Replacing the map entry alone would leave the old QTimer running.
    Kill(hwnd, id);
    auto* t = new QTimer(owner);
    t->setTimerType(Qt::PreciseTimer);
    t->setInterval(static_cast<int>(elapseMs));
    QObject::connect(t, &QTimer::timeout, [this, hwnd, id, proc] {
      if (hwnd && !IsWindow(hwnd)) {
        Kill(hwnd, id);
        return;
      }
      Fire(hwnd, id, proc);
    });
    t->start();
    timers_[{hwnd, id}] = t;
    return id;
  }

  BOOL Kill(HWND hwnd, UINT_PTR id) override {
    auto it = timers_.find({hwnd, id});
    if (it == timers_.end()) return FALSE;
    QPointer<QTimer> t = it->second;
    timers_.erase(it);
    if (!t) return FALSE;  // died with its window
    t->stop();
    // Kill() may be called from this timer's own timeout, where deleting it at once would destroy
    // the running callback.
    t->deleteLater();
    return TRUE;
  }

  bool IsSet(HWND hwnd, UINT_PTR id) const override {
    auto it = timers_.find({hwnd, id});
    return it != timers_.end() && it->second && it->second->isActive();
  }

 private:
  // The pointers turn null when a window takes its timers with it; such an entry stays until the
  // next Set() or Kill() of its pair.
  std::map<std::pair<HWND, UINT_PTR>, QPointer<QTimer>> timers_;
  UINT_PTR nextOwnId_ = 0x7F000000;
};

TimerService* g_service = nullptr;

TimerService& Production() {
  static QtTimerService s;
  return s;
}

}  // namespace

TimerService& Timers() { return g_service ? *g_service : Production(); }
void SetTimerService(TimerService* service) { g_service = service; }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  return Timers().Set(hwnd, id, elapseMs, std::move(proc));
}
BOOL KillTimer(HWND hwnd, UINT_PTR id) { return Timers().Kill(hwnd, id); }

UINT_PTR VirtualTimerService::Set(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  if (elapseMs == 0) return 0;
  if (hwnd) {
    if (!IsWindow(hwnd)) return 0;
  } else {
    if (!proc) return 0;
    id = nextOwnId_++;
  }
  timers_[{hwnd, id}] = Entry{elapseMs, now_ + elapseMs, seq_++, std::move(proc)};
  return id;
}

BOOL VirtualTimerService::Kill(HWND hwnd, UINT_PTR id) {
  return timers_.erase({hwnd, id}) ? TRUE : FALSE;
}

bool VirtualTimerService::IsSet(HWND hwnd, UINT_PTR id) const {
  return timers_.count({hwnd, id}) != 0;
}

UINT VirtualTimerService::period(HWND hwnd, UINT_PTR id) const {
  auto it = timers_.find({hwnd, id});
  return it == timers_.end() ? 0 : it->second.period;
}

// Fires what falls due, in order of time and, at the same time, of setting. With periods of 30 and
// 50 set at 0, advance(100) fires at 30, 50, 60, 90 and 100.
void VirtualTimerService::advance(std::uint64_t ms) {
  const std::uint64_t target = now_ + ms;
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due > target) continue;
      if (next == timers_.end() || it->second.due < next->second.due ||
          (it->second.due == next->second.due && it->second.seq < next->second.seq)) {
        next = it;
      }
    }
    if (next == timers_.end()) break;
    // The procedure may set or kill timers, so nothing may rely on `next` after the call: the key
    // and procedure are copied, and the search starts afresh.
    Key key = next->first;
    // A timer set by the procedure counts from this moment, not from the target.
    now_ = next->second.due;
    // Moved on before the call, so that a procedure that kills or resets its own timer has the
    // last word.
    next->second.due += next->second.period;
    if (key.first && !IsWindow(key.first)) {
      timers_.erase(next);
      continue;
    }
    TIMERPROC proc = next->second.proc;
    Fire(key.first, key.second, proc);
  }
  now_ = target;
}

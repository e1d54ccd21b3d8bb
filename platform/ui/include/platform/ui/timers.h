// Window timers with fixed ids. SetTimer on a window makes it receive
// WM_TIMER (wParam = id) every period, or calls the timer procedure instead
// when one is given; setting an id again restarts it with the new period.
// Production runs on QTimer; tests install a VirtualTimerService and move
// time with advance(ms). Timers are a UI-thread service.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/ui/window.h"

using UINT_PTR = std::uintptr_t;
// (window, WM_TIMER, id, tick count)
using TIMERPROC = std::function<void(HWND, UINT, UINT_PTR, DWORD)>;

class TimerService {
 public:
  virtual ~TimerService() = default;
  // A null window makes a timer of its own (the procedure is then required)
  // and returns a fresh id. Returns 0 when the window is dead or the period 0.
  virtual UINT_PTR Set(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) = 0;
  virtual BOOL Kill(HWND hwnd, UINT_PTR id) = 0;
  virtual bool IsSet(HWND hwnd, UINT_PTR id) const = 0;
};

// The service in use (production QTimer unless a test installed another).
TimerService& Timers();
// Installs a service (nullptr restores production); the caller keeps ownership.
void SetTimerService(TimerService* service);

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Fires due timers only inside advance(); the order is by due time, then by
// the order they were set.
class VirtualTimerService : public TimerService {
 public:
  UINT_PTR Set(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) override;
  BOOL Kill(HWND hwnd, UINT_PTR id) override;
  bool IsSet(HWND hwnd, UINT_PTR id) const override;

  void advance(std::uint64_t ms);
  std::uint64_t now() const { return now_; }
  // The period of a running timer, 0 when none.
  UINT period(HWND hwnd, UINT_PTR id) const;

 private:
  struct Entry {
    UINT period;
    std::uint64_t due;
    std::uint64_t seq;
    TIMERPROC proc;
  };
  using Key = std::pair<HWND, UINT_PTR>;
  std::map<Key, Entry> timers_;
  std::uint64_t now_ = 0;
  std::uint64_t seq_ = 0;
  UINT_PTR nextOwnId_ = 0x7F000000;
};

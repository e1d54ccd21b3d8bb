// The idle limit of relay-ID links, as each pane keeps it: input to a pane in
// the states the limit covers stops every other pane's idle timer (the main
// window's too) and starts the pane's own again; 120 one-minute ticks with
// no input open the idle notice.
#pragma once

#include <QObject>

#include "platform/ui/timers.h"
#include "platform/ui/window.h"

class QWidget;

class TZ_UI_IdleWatch : public QObject {
 public:
  static constexpr UINT_PTR IDT_IDLE = 0x10051;
  static constexpr UINT kTickMs = 60000;
  static constexpr int kMinutes = 120;

  // owner: the pane's window, whose WM_TIMER IDT_IDLE the pane hands to OnTick.
  explicit TZ_UI_IdleWatch(HWND owner);
  ~TZ_UI_IdleWatch() override;

  // Watches the input of w and of every widget inside it now.
  void Watch(QWidget* w);
  // Input reached the pane.
  void OnInput();
  // One tick of IDT_IDLE.
  void OnTick();
  // Kills the pane's timer and clears its id.
  void Stop();

  UINT_PTR m_idIdle = 0;
  int m_nIdleCount = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  HWND owner_;
};

// The limit applies: a relay-ID link in live, recording or local-file state.
bool IdleLimitApplies();
// Stops every pane's idle timer and the main window's.
void KillIdleTimers();

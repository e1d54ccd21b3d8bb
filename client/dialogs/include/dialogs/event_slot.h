// A window's hold on one of the application's event-window slots: taken when
// the window opens (or becomes active), given back when it goes, only if
// the slot still names it, so no reply is posted to a window that is gone.
#pragma once

#include "platform/ui/window.h"

class TZ_UI_EventSlot {
 public:
  TZ_UI_EventSlot() = default;
  TZ_UI_EventSlot(const TZ_UI_EventSlot&) = delete;
  TZ_UI_EventSlot& operator=(const TZ_UI_EventSlot&) = delete;
  ~TZ_UI_EventSlot() { Release(); }
  void Take(int slot, HWND window);
  void Release();

 private:
  int slot_ = -1;
  HWND window_ = nullptr;
};

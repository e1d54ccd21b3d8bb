/*
 * Keeps one window in the program's event window table; releasing clears the entry only if it
 * still holds that window.
 */
#include "dialogs/event_slot.h"

#include "core/app.h"

void TZ_UI_EventSlot::Take(int slot, HWND window) {
  if (slot < 0 || slot >= kEventWndSlots) return;
  if (slot_ != slot) Release();
  slot_ = slot;
  window_ = window;
  theApp.m_hEventWnd[slot] = window;
}

void TZ_UI_EventSlot::Release() {
  if (slot_ < 0) return;
  HWND mine = window_;
  theApp.m_hEventWnd[slot_].compare_exchange_strong(mine, nullptr);
  slot_ = -1;
  window_ = nullptr;
}

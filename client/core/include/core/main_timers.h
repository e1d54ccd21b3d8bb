// The main window's timers: one id each, all from this table, so no two
// share an id (a shared id lets one timer's expiry end the other's work).
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"
#include "platform/ui/timers.h"

constexpr UINT_PTR IDT_PANE_FOLLOW = 0x1001;
constexpr UINT_PTR IDT_SCHEDULE_CHECK = 0x10FF;
constexpr UINT_PTR IDT_SCHEDULE_RECHECK = 0xFF;
constexpr UINT_PTR IDT_STATUS_TEXT = 0x1004;
constexpr UINT_PTR IDT_PLAY_POSITION = 0x1005;
constexpr UINT_PTR IDT_RECORD_TIME = 0x1006;
// TZ_UI_RavavPlayDlg has a member of the same name, which takes its value from here through the ::
// prefix.
constexpr UINT_PTR IDT_SOURCE_SWITCH = 0x1007;
constexpr UINT_PTR IDT_RECORD_LENGTH = 0x1009;
constexpr UINT_PTR IDT_KEEP_AWAKE = 0x2005;
// The same value as TZ_UI_IdleWatch::IDT_IDLE; the two don't clash, because that timer belongs to
// a pane's own window.
constexpr UINT_PTR IDT_IDLE = 0x10051;

struct TZ_UI_TimerEntry {
  UINT_PTR id;
  const char* name;
};

// A new id must be entered here by hand: the check below compares listed ids and can't notice a
// constant left out.
constexpr TZ_UI_TimerEntry kMainWindowTimers[] = {
    {IDT_PANE_FOLLOW, "IDT_PANE_FOLLOW"},
    {IDT_SCHEDULE_CHECK, "IDT_SCHEDULE_CHECK"},
    {IDT_SCHEDULE_RECHECK, "IDT_SCHEDULE_RECHECK"},
    {IDT_STATUS_TEXT, "IDT_STATUS_TEXT"},
    {IDT_PLAY_POSITION, "IDT_PLAY_POSITION"},
    {IDT_RECORD_TIME, "IDT_RECORD_TIME"},
    {IDT_SOURCE_SWITCH, "IDT_SOURCE_SWITCH"},
    {IDT_RECORD_LENGTH, "IDT_RECORD_LENGTH"},
    {IDT_KEEP_AWAKE, "IDT_KEEP_AWAKE"},
    {IDT_IDLE, "IDT_IDLE"},
};

constexpr bool MainWindowTimerIdsDistinct() {
  constexpr std::size_t n = sizeof kMainWindowTimers / sizeof kMainWindowTimers[0];
  // Starting j at i + 1 meets each pair once and never an entry with itself; ten entries make 45
  // comparisons.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (kMainWindowTimers[i].id == kMainWindowTimers[j].id) return false;
  return true;
}
static_assert(MainWindowTimerIdsDistinct(), "two main-window timers share an id");

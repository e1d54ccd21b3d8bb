// The PC-side schedule as the main window runs it: a check every 15 s, the
// start of a due recording (source, channel, recording), its end after the
// entry's length and what follows it.
#include <QCoreApplication>

#include <cerrno>

#include "core/app.h"
#include "core/channel_table.h"
#include "core/file_problems.h"
#include "core/lang_text.h"
#include "core/libraries.h"
#include "core/main_timers.h"
#include "core/main_window.h"
#include "core/panes.h"
#include "core/ui_state.h"
#include "core/dialog_openers.h"
#include "core/schedule_table.h"
#include "platform/ui/clock.h"
#include "platform/ui/power.h"

namespace {


}  // namespace

void TZ_UI_RavavPlayDlg::OnSchedule() {
  if (m_bPlayListShown || m_bTvPaneShown || m_bRemotePaneShown) ToggleSidePanes();
  const TZ_UI_Config& cfg = theApp.m_config;
  int page = 4;
  switch (cfg.m_nBoxKind) {
    case 0:
      if (cfg.m_bRelayID) return;
      break;
    case 1:
      if (cfg.m_nSelectedSource == 1) page = 3;
      else if (cfg.m_nSelectedSource != 0) return;
      break;
    case 2:
    case 3:
      page = 3;
      break;
    default:
      break;
  }
  RunSettingsSheet(page, L"Setting");
}

void TZ_UI_RavavPlayDlg::StartScheduleCheck(UINT_PTR id) {
  m_idScheduleCheck = SetTimer(hwnd_, id, 15000, [this](HWND h, UINT m, UINT_PTR t, DWORD tick) {
    CheckScheduleTimerProc(h, m, t, tick);
  });
}

void TZ_UI_RavavPlayDlg::CheckScheduleTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  // An entry that fell due while the user was recording waits for that
  // recording to end; the user's recording is never cut short.
  if (!m_bScheduleDeferred) {
    if (!theApp.m_config.m_schedule.FindDueEntry(CurrentClock().Now())) return;
    m_deferredEntry = g_dueScheduleEntry;
    m_bScheduleDeferred = 1;
  }
  // Without a link nothing can be recorded: the entry is not started, so it
  // is not used up either; once its start has passed it is missed, as any
  // entry whose time passes unchecked.
  if (!HasBoxLink(theApp.m_nUIState)) {
    m_bScheduleDeferred = 0;
    return;
  }
  if (IsRecordingState(theApp.m_nUIState)) return;
  m_bScheduleDeferred = 0;
  g_dueScheduleEntry = m_deferredEntry;
  if (HWND sheet = DialogOpeners().settingsSheetWindow()) PostMessage(sheet, TZ_UI_MSG_CLOSE_SETTINGS, 0, 0);
  KillTimer(hwnd_, id);
  m_idScheduleCheck = 0;
  StartScheduledRecording();
}

void TZ_UI_RavavPlayDlg::StartScheduledRecording() {
  TZ_UI_Config& cfg = theApp.m_config;
  const SCHEDULE_ENTRY e = g_dueScheduleEntry;
  if (m_idScheduleEnd) KillTimer(nullptr, m_idScheduleEnd);
  const UINT ms = e.lengthMinutes > 0 && e.lengthMinutes <= 71582 ? static_cast<UINT>(e.lengthMinutes) * 60000u : 0;
  m_idScheduleEnd = ms ? SetTimer(nullptr, 0, ms, [this](HWND h, UINT m, UINT_PTR t, DWORD tick) {
    EndScheduledRecordingTimerProc(h, m, t, tick);
  })
                       : 0;
  if (!m_idScheduleEnd) {
    // Without an end nothing starts: a recording would run unbounded. The
    // check goes on for the next entry.
    cfg.m_bScheduleRecording = 0;
    StartScheduleCheck(IDT_SCHEDULE_RECHECK);
    return;
  }
  cfg.m_bScheduleRecording = 1;
  const int s = theApp.m_nUIState;
  if (s >= 17 && s <= 21) OnSourceButton();
  m_bScheduledStart = 1;
  bool asked = false;
  if (e.source == 0) {
    m_nPendingState = 2;
    asked = Libraries().NetSndOtherSetSourceCmd('T', 0);
    if (asked) theApp.DoWaitCursor(1);
    const int i = FindChannelIndexById(cfg, e.channel);
    if (i >= 0) {
      if (TZ_UI_TVPaneDlg* pad = Keypad()) pad->m_nSelIndex = i;
      cfg.m_nPrevChannel = cfg.m_nCurChannel;
      cfg.m_nCurChannel = i;
      TuneChannelById(cfg.m_arrChannels[i].id);
    }
  } else {
    // 1 composite, 2 S-video; any other value keeps the old second input.
    const char letter = e.source == 1 ? 'C' : e.source == 2 ? 'S' : 'D';
    m_nPendingState = e.source == 1 ? 5 : e.source == 2 ? 23 : 8;
    asked = Libraries().NetSndOtherSetSourceCmd(letter, 0);
    if (asked) theApp.DoWaitCursor(1);
  }
  if (!asked) {
    // The box was never asked: nothing will start, the entry stays, and the
    // check goes on.
    KillTimer(nullptr, m_idScheduleEnd);
    m_idScheduleEnd = 0;
    m_bScheduledStart = 0;
    cfg.m_bScheduleRecording = 0;
    StartScheduleCheck(IDT_SCHEDULE_RECHECK);
    return;
  }
  if (e.mode != 1) {
    cfg.m_schedule.RemoveEntry(e.id);
    // Read back as written; a file that could not be written keeps the
    // entry, and the user hears why (the save tells).
    cfg.m_schedule.Save();
    cfg.m_schedule.Load();
  }
}

void TZ_UI_RavavPlayDlg::OnScheduledSourceSet() {
  // The box took the source: the recording starts at once (the record
  // button would only open its menu, and nobody may be there to choose).
  m_bScheduledStart = 0;
  if (!theApp.m_config.m_bScheduleRecording) return;
  ToggleRecording(TRUE);
  m_nRecordSeconds = 0;
  UpdateControls(0x1111);
}

void TZ_UI_RavavPlayDlg::EndScheduledRecordingTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  m_idScheduleEnd = 0;
  // A source the box never confirmed must not start a recording later.
  m_bScheduledStart = 0;
  TZ_UI_Config& cfg = theApp.m_config;
  if (!cfg.m_bScheduleRecording) return;
  cfg.m_bScheduleRecording = 0;
  // Live view, leaving and shutting down follow only a recording that ran:
  // one the box never started (the link went meanwhile) changes nothing.
  const bool ran = IsRecordingState(theApp.m_nUIState) && m_btnRecord->m_nPosition == 1;
  if (ran) ToggleRecording(FALSE);
  if (!m_idScheduleCheck) StartScheduleCheck(IDT_SCHEDULE_RECHECK);
  if (!ran) return;
  const int after = g_dueScheduleEntry.afterRecording;
  if (after == 1 || after == 2) {
    // The program ends its work in order (links down, player released), the
    // settings are saved, and only then is the PC asked for a normal
    // power-off.
    OnCommand(1001);
    if (after == 2) {
      cfg.Save();
      CurrentPower().Shutdown();
    }
    return;
  }
  theApp.m_nUIState = LiveStateOfSelected(cfg.m_nSelectedSource);
  if (theApp.m_nUIState == UI_STATE_TV_PLAY) {
    const std::wstring name = cfg.CurChannelName();
    if (TZ_UI_OSDMgr* osd = Osd()) osd->ShowChannelText(name, cfg.m_OSDEnable);
    Libraries().ShowChannelText(name, cfg.m_OSDEnable);
  }
  UpdateControls(0x111);
}

// The main window's local recording (instant and timed), snapshots, volume
// wheel, picture brightness key and the timers that tick for the whole life
// of the window.
#include "core/main_record.h"

#include <QCursor>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "core/app.h"
#include "core/box_files.h"
#include "core/channel_table.h"
#include "core/channel_tune.h"
#include "core/file_problems.h"
#include "core/libraries.h"
#include "core/idle_watch.h"
#include "core/lang_text.h"
#include "core/main_timers.h"
#include "core/main_window.h"
#include "core/panes.h"
#include "core/play_list.h"
#include "core/schedule_table.h"
#include "core/ui_state.h"
#include "core/user_data.h"
#include "core/dialog_openers.h"
#include "core/event_bridge.h"
#include "platform/base/file_replace.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "platform/ui/power.h"
#include "platform/ui/prompter.h"
#include "player/AV_Types.h"

namespace {

std::wstring Printf(const wchar_t* fmt, auto... args) {
  wchar_t buf[64];
  std::swprintf(buf, 64, fmt, args...);
  return buf;
}

// [Last Channel] channel of the box's history.ini; 0 when absent.
int LastChannelOfBox() {
  const std::wstring ini = GetHistoryIniPath(CurrentBoxId());
  int id = 0;
  if (!ini.empty()) theApp.m_config.GetInt(L"Last Channel", L"channel", &id, 0, ini);
  return id;
}

// The channel a TV recording is named after: the schedule's own entry while
// it records, when that channel was tuned (the box may not have reported it
// yet), else the box's last channel.
int RecordingChannel(int state) {
  const int entry = g_dueScheduleEntry.channel;
  if (state == UI_STATE_SCHEDULE_RECORD && entry != 0 && FindChannelIndexById(theApp.m_config, entry) >= 0)
    return entry;
  return LastChannelOfBox();
}

}  // namespace

std::wstring LocalRecordingName(int state, int lastChannel, const LocalTime& t) {
  const std::wstring stamp = Printf(L"%02d%02d%02d-%02d%02d%02d", t.year % 100, t.month, t.day, t.hour,
                                    t.minute, t.second);
  std::wstring prefix;
  switch (state) {
    case 5: prefix = L"AV-"; break;
    case 23: prefix = L"SV-"; break;
    case 8: prefix = L"CAM-"; break;
    // A scheduled TV recording is TV too.
    case 2: case 22: prefix = Printf(L"C%02d-", lastChannel); break;
    default: break;
  }
  return prefix + stamp + L"_000.mp4";
}

std::wstring SnapshotFileName(const LocalTime& t, int snapFormat) {
  return Printf(L"SNAP%d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second) +
         (snapFormat == 1 ? L".jpg" : L".bmp");
}

std::wstring RecordFolder() {
  const std::wstring& f = theApp.m_config.m_RecordPath;
  return f.empty() ? L".\\record\\" : AppendBackslash(f);
}

std::wstring SnapFolder() {
  const std::wstring& f = theApp.m_config.m_SnapPath;
  return f.empty() ? L".\\snap\\" : AppendBackslash(f);
}

std::filesystem::path UniqueFilePath(const std::wstring& folder, const std::wstring& name, std::size_t tailLength) {
  const std::filesystem::path dir = ResolvePath(folder);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  tailLength = std::min(tailLength, name.size());
  const std::wstring stem = name.substr(0, name.size() - tailLength), tail = name.substr(name.size() - tailLength);
  // A link (to nothing too) or a recording being written under the name
  // takes it as a file does.
  std::filesystem::path p = dir / PathFromWide(name);
  for (int k = 1; NameTaken(p) && k < 1000; ++k)
    p = dir / PathFromWide(stem + L"-" + std::to_wstring(k) + tail);
  return p;
}

// ---- recording ---------------------------------------------------------------

void TZ_UI_RavavPlayDlg::ShowRecordButtons(int row) {
  const char* tip = row ? "IDS_TIPS_RECORD_STOP" : "IDS_TIPS_RECORD";
  TZ_UI_FullScreenPane* bar = theApp.m_pFullScreenPane;
  for (TZ_UI_SwitchButton* b : {m_btnRecord, bar ? bar->m_btnRecord : nullptr})
    if (b) {
      b->m_nPosition = row;
      b->setToolTip(QString::fromStdWString(LangText(tip)));
      b->update();
    }
}

long TZ_UI_RavavPlayDlg::ToggleRecording(BOOL start) {
  TZ_UI_Config& cfg = theApp.m_config;
  const int s = theApp.m_nUIState;
  TZ_UI_OSDMgr* osd = Osd();
  if (start) {
    if (IsLiveState(s) || s == UI_STATE_SCHEDULE_RECORD) {
      const LocalTime now = CurrentClock().Local();
      const std::wstring name = LocalRecordingName(s, s == 2 || s == 22 ? RecordingChannel(s) : 0, now);
      const std::filesystem::path path = UniqueFilePath(RecordFolder(), name, 8);
      if (osd) osd->ShowRecordIndicator(1);
      const long hr = Libraries().AVRecord(1, WideFromPath(path), 1, 120);
      if (hr < 0) {
        if (osd) osd->ShowRecordIndicator(0);
        if (s == 22) {
          ToggleRecording(FALSE);
        } else {
          // A folder no file can be made in is the usual cause: named, with
          // the system's reason.
          const std::wstring why = FolderWriteProblem(path.parent_path());
          if (why.empty()) Msg("TZ_S_AV_ERR_AV_INIT_RECORD_FAILED");
          else
            ShowMessage(this,
                        LangTextWith("TZ_S_RECORD_FOLDER_NOT_WRITABLE",
                                     {WideFromPath(path.parent_path()), why}),
                        L"Message", MB_ICONINFORMATION, "TZ_S_RECORD_FOLDER_NOT_WRITABLE");
        }
        return hr;
      }
      m_strRecordingPath = path;
      if (s == 2 || s == 5) {
        if (m_bPlayListShown) ToggleLive();
      } else if (s == 8 && m_bPlayListShown) {
        ToggleSidePanes();
      }
      theApp.m_nUIState = RecordingStateOf(s);
    }
    ShowRecordButtons(1);
    return 0;
  }
  if (osd) osd->ShowRecordIndicator(0);
  const long hr = Libraries().AVRecord(0, {}, 1, 120);
  if (hr < 0) return hr;
  cfg.m_bScheduleRecording = 0;
  theApp.m_nUIState = LiveStateAfterRecording(s);
  // The check stopped for a scheduled recording (in any source) comes back
  // however that recording ends.
  if (!m_idScheduleCheck) StartScheduleCheck(IDT_SCHEDULE_RECHECK);
  ShowRecordButtons(0);
  return 0;
}

void TZ_UI_RavavPlayDlg::OnRecordButton() {
  if (m_btnRecord->m_nPosition == 1) {
    OnInstantRecord();
    return;
  }
  UpdateMenus();
  const int id = CurrentPrompter().PopupMenu(this, SubMenuAt(m_menuRecord, 0), QCursor::pos());
  if (id > 0) OnCommand(id);
}

void TZ_UI_RavavPlayDlg::OnInstantRecord() {
  TZ_UI_Config& cfg = theApp.m_config;
  if (m_btnRecord->m_nPosition == 1) {
    ToggleRecording(FALSE);
    if (theApp.m_pPlayList) theApp.m_pPlayList->ScanRecordFolder();
    UpdateControls(0x1111);
    if (cfg.m_nSelectedSource == 0) {
      if (cfg.m_nBoxKind == 3) {
        if (TZ_UI_OSDMgr* osd = Osd()) osd->ShowSourceText(L"DVB-T", cfg.m_OSDEnable);
        Libraries().ShowChangeSourceText(L"DVB-T");
      } else {
        const std::wstring name = cfg.CurChannelName();
        if (TZ_UI_OSDMgr* osd = Osd()) osd->ShowChannelText(name, cfg.m_OSDEnable);
        Libraries().ShowChannelText(name, cfg.m_OSDEnable);
      }
    }
    m_bShowRecordTime = -1;
    if (m_idRecordLength) {
      KillTimer(hwnd_, IDT_RECORD_LENGTH);
      m_idRecordLength = 0;
    }
  } else {
    // A recording that did not start leaves the pause button's tip alone.
    if (ToggleRecording(TRUE) >= 0) {
      m_nRecordSeconds = 0;
      const QString tip = QString::fromStdWString(LangText("IDS_TIP_PAUSE_RECORD"));
      m_btnPause->setToolTip(tip);
      if (TZ_UI_FullScreenPane* bar = theApp.m_pFullScreenPane) bar->m_btnPause->setToolTip(tip);
    }
    UpdateControls(0x1111);
  }
  setFocus();
}

void TZ_UI_RavavPlayDlg::OnTimedRecord() {
  if (DialogOpeners().recordLength(this, hwnd_, [this] { OnInstantRecord(); }) != IDOK) return;
  // Only a recording that started is ended by the length timer.
  if (m_btnRecord->m_nPosition == 1)
    m_idRecordLength = IDT_RECORD_LENGTH;
  else
    KillTimer(hwnd_, IDT_RECORD_LENGTH);
}

// ---- snapshots -----------------------------------------------------------------

void TZ_UI_RavavPlayDlg::OnSnapshot() {
  const std::wstring name = SnapshotFileName(CurrentClock().Local(), theApp.m_config.m_snapformat);
  std::filesystem::path path = UniqueFilePath(SnapFolder(), name, 4);
  long hr = Libraries().AVSnap(WideFromPath(path));
  // The snapshot is made new, never over a file or through a link: a name
  // taken since it was chosen gives the next free one.
  for (int tries = 0; hr == HResultFromErrno(EEXIST) && tries < 10; ++tries) {
    path = UniqueFilePath(SnapFolder(), name, 4);
    hr = Libraries().AVSnap(WideFromPath(path));
  }
  if (hr != 0) {
    // The writer's own reason first (a full disk leaves no file); else
    // what the folder says.
    const int error = ErrnoFromHResult(static_cast<HRESULT>(hr));
    const std::wstring why = error ? WriteErrorText(error) : FolderWriteProblem(path.parent_path());
    if (error)
      ShowMessage(this, LangTextWith("TZ_S_SNAP_NOT_SAVED", {WideFromPath(path), why}), L"Message",
                  MB_OK | MB_ICONINFORMATION, "TZ_S_SNAP_NOT_SAVED");
    else if (why.empty())
      ShowMessage(this, LangText("TZ_S_EXTRA_SNAP_FAILURE"), L"Message", MB_OK | MB_ICONINFORMATION,
                  "TZ_S_EXTRA_SNAP_FAILURE");
    else
      ShowMessage(
          this,
          LangTextWith("TZ_S_SNAP_FOLDER_NOT_WRITABLE", {WideFromPath(path.parent_path()), why}),
          L"Message", MB_OK | MB_ICONINFORMATION, "TZ_S_SNAP_FOLDER_NOT_WRITABLE");
  } else {
    m_strLastSnapshot = path;
    ShowSnapshot(path);
  }
  setFocus();
}

void TZ_UI_RavavPlayDlg::ShowSnapshot(const std::filesystem::path& path) {
  if (theApp.m_pSnapDlg) theApp.m_pSnapDlg->AddSnapshot(WideFromPath(path.filename()));
}

// ---- volume and picture keys -----------------------------------------------------

void TZ_UI_RavavPlayDlg::WheelVolume(int delta) {
  const int mode = m_sliderVolume->m_nState;
  if (mode == 3 || mode == 4) return;
  StepVolume(delta);
}

void TZ_UI_RavavPlayDlg::StepBrightnessDown() {
  TZ_UI_Config& cfg = theApp.m_config;
  // The box has to take it; nothing below the lowest value, nothing stored
  // that the box refused.
  if (!Connected() || cfg.m_brightness <= 0) return;
  const int value = std::max(0, cfg.m_brightness - 5);
  if (!Libraries().NetSndOtherSetVPParamCmd(value, cfg.m_hue, cfg.m_saturation, cfg.m_contrast)) return;
  cfg.m_brightness = value;
  cfg.WriteInt(L"Video_setting", L"brightness_n", value, L".\\Setup\\property.ini");
}

// ---- timers ----------------------------------------------------------------------

void TZ_UI_RavavPlayDlg::StartWindowTimers() {
  StartScheduleCheck(IDT_SCHEDULE_CHECK);
  SetTimer(hwnd_, IDT_STATUS_TEXT, 1000);
  SetTimer(hwnd_, IDT_RECORD_TIME, 1000);
  SetTimer(hwnd_, IDT_KEEP_AWAKE, 1000);
}

void TZ_UI_RavavPlayDlg::StopWindowTimers() {
  for (UINT_PTR id : {IDT_SCHEDULE_CHECK, IDT_SCHEDULE_RECHECK, IDT_STATUS_TEXT, IDT_RECORD_TIME, IDT_KEEP_AWAKE,
                      IDT_RECORD_LENGTH, IDT_IDLE})
    KillTimer(hwnd_, id);
  // Timers of their own call back into this window: they go with it.
  for (UINT_PTR* own : {&m_idScheduleEnd, &m_idSourceKeyPause})
    if (*own) {
      KillTimer(nullptr, *own);
      *own = 0;
    }
}

bool TZ_UI_RavavPlayDlg::OnWindowTimer(UINT_PTR id) {
  switch (id) {
    case IDT_STATUS_TEXT: OnStatusTextTimer(); return true;
    case IDT_RECORD_TIME: OnRecordTimeTimer(); return true;
    case IDT_KEEP_AWAKE: CurrentPower().KeepAwake(); return true;
    case IDT_RECORD_LENGTH:
      KillTimer(hwnd_, IDT_RECORD_LENGTH);
      m_idRecordLength = 0;
      OnInstantRecord();
      if (theApp.m_config.m_Logout) Logout();
      return true;
    case IDT_IDLE: OnIdleTimer(); return true;
    default: return false;
  }
}

QString TZ_UI_RavavPlayDlg::ResolutionText(int code, int kbps) {
  static const char* const kFormats[] = {"QCIF: %1Kbps", "CIF: %1Kbps", "H-D1: %1Kbps", "DCIF: %1Kbps",
                                         "D1: %1Kbps"};
  if (code < 0 || code > 4) return {};
  return QString::fromLatin1(kFormats[code]).arg(kbps);
}

void TZ_UI_RavavPlayDlg::OnStatusTextTimer() {
  TZ_UI_Config& cfg = theApp.m_config;
  if (cfg.m_nBitRate < 0 || cfg.m_nBitRate > 100000) cfg.m_nBitRate = 0;
  const int s = theApp.m_nUIState;
  QString text;
  switch (s) {
    case 0: case 1: case 11: case 12: case 13: case 17: case 18: case 19: return;
    case 16: {
      int run = 0;
      if (Libraries().GetAVState(run) < 0) run = -1;
      if (run == 3) {
        text = ResolutionText(m_nBoxFileResolution, cfg.m_nBitRate);
      } else if (run == 2) {
        text = QStringLiteral("Pause");
        ShowPauseRow(0);
      } else {
        text = QStringLiteral("Buffering...");
        ShowPauseRow(1);
      }
      break;
    }
    case 26: text = QStringLiteral("Processing..."); break;
    default: text = ResolutionText(cfg.m_resolution.index, cfg.m_nBitRate); break;
  }
  m_lblStatus->SetText(text);
  if (TZ_UI_FullScreenPane* bar = theApp.m_pFullScreenPane) bar->m_lblInfo->SetText(text);
}

void TZ_UI_RavavPlayDlg::OnRecordTimeTimer() {
  const int s = theApp.m_nUIState;
  if (!IsRecordingState(s) || !m_bShowRecordTime) return;
  ++m_nRecordSeconds;
  const int t = m_nRecordSeconds;
  if (TZ_UI_OSDMgr* osd = Osd()) osd->SetRecordTime(Printf(L"%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60));
}

void TZ_UI_RavavPlayDlg::RestartIdleTimer() {
  m_nIdleCount = TZ_UI_IdleWatch::kMinutes;
  KillTimer(hwnd_, IDT_IDLE);
  m_idIdle = SetTimer(hwnd_, IDT_IDLE, TZ_UI_IdleWatch::kTickMs);
}

void TZ_UI_RavavPlayDlg::OnIdleTimer() {
  if (--m_nIdleCount > 0) return;
  m_nIdleCount = TZ_UI_IdleWatch::kMinutes;
  KillTimer(hwnd_, IDT_IDLE);
  m_idIdle = 0;
  DialogOpeners().idleNotice();
}

bool TZ_UI_RavavPlayDlg::StopRecordingForDisk(WPARAM what) {
  // A recording stops through the record button's own path, so the state,
  // the buttons and the time over the picture follow; the file is closed
  // while the drive still has room for its index. Time-shift's own file
  // failing leaves live view going without it.
  if (what != AV_DISK_TIMESHIFT && m_btnRecord->m_nPosition == 1) OnRecordButton();
  if (what != AV_DISK_RECORD_FAILED) return false;
  Msg("TZ_S_RECORD_WRITE_FAILED", MB_OK | MB_ICONINFORMATION);
  return true;
}

void TZ_UI_RavavPlayDlg::OnRecordFileNamed(WPARAM error) {
  const auto named = MessageRecord<TZ_UI_MSG_RECORD_FILE_NAMED>();
  if (!named) return;
  if (error == 0)
    NoteFileProblem("TZ_S_RECORD_RENAMED", {WideFromPath(named->planned), WideFromPath(named->given)});
  else
    NoteFileProblem("TZ_S_RECORD_NOT_NAMED", {WideFromPath(named->planned), WriteErrorText(static_cast<int>(error)),
                                              WideFromPath(named->given)});
  TellNotedFileProblems(this);
}

void TZ_UI_RavavPlayDlg::LeaveTimeShiftForDisk() {
  // Box recordings play only through the store; their own path ends them.
  if (!theApp.m_config.m_bBuffState || m_bNetFileMode || !IsLiveState(theApp.m_nUIState)) return;
  OnTimeShiftSwitch();
}

void TZ_UI_RavavPlayDlg::StopRecordingOnLinkLoss() {
  if (IsRecordingState(theApp.m_nUIState) || m_btnRecord->m_nPosition == 1) ToggleRecording(FALSE);
  ShowRecordButtons(0);
}

// The main window with files: local MP4 playback and its transport
// buttons, time-shift of live view (switch, pause, seek), the box's
// recordings in the play list and their playback from the box.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <climits>
#include <initializer_list>

#include "core/app.h"
#include "core/box_files.h"
#include "core/event_bridge.h"
#include "core/mp4_check.h"
#include "core/libraries.h"
#include "core/full_screen_pane.h"
#include "core/lang_text.h"
#include "core/main_record.h"
#include "core/main_window.h"
#include "core/panes.h"
#include "core/play_list.h"
#include "core/ui_state.h"
#include "core/dialog_openers.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/host_files.h"
#include "platform/ui/prompter.h"

namespace {

// How long the worker leaves the box between stopping one recording and
// asking for the next.
constexpr std::chrono::milliseconds kBoxFileSwitchPause{500};

// The player's source type while a local file is its source (AV_SOURCE_FILE).
constexpr int kPlayerOnFile = 3;

bool In(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

bool EndsWith(const std::wstring& s, const std::wstring& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::wstring FileNameOf(const std::wstring& path) {
  const std::size_t at = path.find_last_of(L"/\\");
  return at == std::wstring::npos ? path : path.substr(at + 1);
}

// The text with its first "%s" replaced (the language file's placeholder).
std::wstring WithValue(std::wstring text, const std::wstring& value) {
  const std::size_t at = text.find(L"%s");
  if (at != std::wstring::npos) text.replace(at, 2, value);
  return text;
}

bool Visible(QWidget* w) { return w && w->isVisible(); }

}  // namespace

// ---- small helpers --------------------------------------------------------------

int TZ_UI_RavavPlayDlg::InfoMsg(const wchar_t* text) {
  return ShowMessage(this, text, L"Message", MB_ICONINFORMATION);
}

void TZ_UI_RavavPlayDlg::SetTip(int id, const char* key) {
  const QString text = QString::fromStdWString(LangText(key));
  bool known = false;
  for (auto& [tipId, tipKey] : m_toolTipKeys)
    if (tipId == id) {
      tipKey = key;
      known = true;
    }
  if (!known) m_toolTipKeys.emplace_back(id, key);
  if (QWidget* c = FindControl(this, id)) c->setToolTip(text);
  // The full-screen pane's switch says what the window's says.
  if (TZ_UI_FullScreenPane* pane = theApp.m_pFullScreenPane)
    if (id >= 1007 && id <= 1009)
      if (QWidget* c = FindControl(pane, id - 1007 + TZ_UI_FullScreenPane::ID_RECORD)) c->setToolTip(text);
}

namespace {
// The window's button and its full-screen copy always show one row.
void ShowRow(std::initializer_list<TZ_UI_SwitchButton*> buttons, int row) {
  for (TZ_UI_SwitchButton* b : buttons)
    if (b) {
      b->m_nPosition = row;
      b->update();
    }
}
}  // namespace

void TZ_UI_RavavPlayDlg::ShowPauseRow(int row) {
  TZ_UI_FullScreenPane* pane = theApp.m_pFullScreenPane;
  ShowRow({m_btnPause, pane ? pane->m_btnPause : nullptr}, row);
}

void TZ_UI_RavavPlayDlg::ShowMuteRow(int row) {
  TZ_UI_FullScreenPane* pane = theApp.m_pFullScreenPane;
  ShowRow({m_btnMute, pane ? pane->m_btnMute : nullptr}, row);
}

void TZ_UI_RavavPlayDlg::EnableBars(bool on) {
  TZ_UI_FullScreenPane* pane = theApp.m_pFullScreenPane;
  for (TZ_UI_BufferSlider* bar : {m_sliderBuffer, pane ? pane->m_sliderBuffer : nullptr})
    if (bar) bar->Enable(on ? TRUE : FALSE);
}

void TZ_UI_RavavPlayDlg::SetPlayListButtonsForBoxMode(bool boxMode) {
  if (theApp.m_pPlayList) theApp.m_pPlayList->SetBoxModeButtons(boxMode);
}

int TZ_UI_RavavPlayDlg::ResolutionFromFrameSize(int width, int height) {
  return FrameSizeClass(width, height, m_bBoxFileNtsc);
}

// ---- local files -------------------------------------------------------------------

int TZ_UI_RavavPlayDlg::PlayLocalFile(const std::wstring& path) { return StartLocalFile(path, false); }

bool TZ_UI_RavavPlayDlg::RefusedBeforePlay(const std::wstring& path, const AV_FileCheck& c, UINT icon) {
  if (c.verdict != AV_FILE_REFUSED) return false;
  const auto size = [](int w, int h) { return std::to_wstring(w) + L"\u00D7" + std::to_wstring(h); };
  std::wstring text;
  const char* key = nullptr;
  switch (c.stop) {
    case AV_FILE_STOP_SIZE:
      key = "TZ_S_FILE_PICTURES_TOO_LARGE";
      text = LangTextWith(key, {path, size(c.width, c.height), size(c.maxWidth, c.maxHeight)});
      break;
    case AV_FILE_STOP_PICTURE_FORMAT:
      key = "TZ_S_FILE_PICTURE_FORMAT";
      text = LangTextWith(key, {path, c.pictureFormat});
      break;
    default:
      key = c.hasPictures ? "TZ_S_FILE_PICTURE_CODEC" : "TZ_S_FILE_SOUND_CODEC";
      text = LangTextWith(key, {path, c.hasPictures ? c.pictureCodec : c.soundCodec});
      break;
  }
  ShowMessage(this, text, L"Message", icon, key);
  return true;
}

int TZ_UI_RavavPlayDlg::StartLocalFile(const std::wstring& path, bool fromOpenDialog) {
  TZ_UI_Config& cfg = theApp.m_config;
  if (path.empty()) return 0;
  const UINT refusal = fromOpenDialog ? MB_ICONERROR : MB_ICONINFORMATION;
  // What the file holds is read first: a file that would play black (or not
  // at all) is told and leaves live TV, or the file that plays, as it was.
  AV_FileCheck check;
  const bool checked = Libraries().FileCheck(path, check) >= 0;
  if (checked && RefusedBeforePlay(path, check, refusal)) return 0;
  Libraries().SetRenderMode(cfg.m_firstsetup, cfg.m_videomode);
  if (In(theApp.m_nUIState, {11, 17})) OnStopFile();
  if (Libraries().CreateFileSource(path) >= 0) {
    const bool again = path == m_strLocalFile;
    m_strLocalFile = path;
    m_bLocalFileFromDialog = fromOpenDialog;
    ApplyAspect(cfg.m_CurrAspect);
    if (!fromOpenDialog) {
      Libraries().SetSound(cfg.m_Volume, 0);
      if (cfg.m_firstsetup) Libraries().GetRenderMode(cfg.m_videomode, cfg.m_firstsetup);
    }
    ShowLogo(false);
    const int s = theApp.m_nUIState;
    if (IsLoggedOutState(s)) {
      theApp.m_nUIState = UI_STATE_FILE_PLAY;
    } else {
      theApp.m_nUIState = UI_STATE_FILE_PLAY_L;
      if (m_bTvPaneShown) {
        if (theApp.m_pRightPanel) theApp.m_pRightPanel->hide();
        if (theApp.m_pDvbtDlg) theApp.m_pDvbtDlg->hide();
        m_bTvPaneShown = 0;
      }
      m_bTvPaneToggle = 0;
      if (theApp.m_pRemotePane) theApp.m_pRemotePane->hide();
      m_bRemotePaneShown = 0;
    }
    if (Visible(theApp.m_pLoginDlg)) theApp.m_pLoginDlg->hide();
    m_bLoginPaneShown = 0;
    // Live view's texts do not belong over the file.
    if (TZ_UI_OSDMgr* osd = Osd()) osd->Reset();
    // The file starts with sound; the stored mute setting stays.
    ShowMuteRow(0);
    // The bars count the file's seconds, as the play position and every
    // seek do, however the file was opened.
    double d = 0;
    Libraries().FileGetDuration(d);
    const unsigned length = static_cast<unsigned>(std::max(0.0, d));
    SetBars(length, length, 0);
    SetBarLabels(QStringLiteral("%1min").arg(length / 60));
    UpdateControls(0x1111);
    // Its pictures play; its sound, in a codec the player does not play, is
    // not heard, and the user hears why rather than wondering.
    // Told once, not at each play of the same file again.
    if (checked && check.verdict == AV_FILE_PLAYS_SILENT && !again)
      ShowMessage(this, LangTextWith("TZ_S_FILE_NO_SOUND", {path, check.soundCodec}), L"Message",
                  MB_ICONINFORMATION, "TZ_S_FILE_NO_SOUND");
    return 1;
  }
  UpdateControls(0x1111);
  const UINT icon = refusal;
  // What the file is, from its boxes: a recording that was not ended, an
  // MP4 whose index does not hold, or a format this program does not play.
  const char* key = nullptr;
  switch (Mp4ShapeOf(ResolvePath(path))) {
    case Mp4Shape::CutShort: key = "TZ_S_FILE_CUT_SHORT"; break;
    case Mp4Shape::DamagedIndex:
    case Mp4Shape::Indexed: key = "TZ_S_FILE_INDEX_DAMAGED"; break;
    case Mp4Shape::NotMp4:
    case Mp4Shape::OtherFormats: break;
  }
  if (key)
    ShowMessage(this, LangTextWith(key, {path}), L"Message", icon, key);
  else
    Msg("TZ_S_UNSUPPORT_FILE_FORMAT", icon);
  // Live view comes back only where there is a link to show.
  const int s = theApp.m_nUIState;
  if (!IsLoggedOutState(s)) ReturnToLive();
  return 0;
}

void TZ_UI_RavavPlayDlg::OnOpenLocalFile() {
  const std::optional<std::wstring> chosen = CurrentPrompter().OpenFile(
      this, L"", HostFolder(RecordFolder()), L"mp4 (*.mp4);;asf (*.asf)");
  if (!chosen) return;
  if (!EndsWith(*chosen, L".mp4") && !EndsWith(*chosen, L".asf")) {
    Msg("TZ_S_UNSUPPORT_FILE_FORMAT", MB_ICONERROR);
    return;
  }
  StartLocalFile(*chosen, true);
}

void TZ_UI_RavavPlayDlg::OnDropFiles(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return;
  const std::wstring& path = paths.front();
  const std::wstring name = FileNameOf(path);
  if (!EndsWith(name, L"mp4")) {
    Msg("TZ_S_UNSUPPORT_FILE_FORMAT", MB_ICONERROR);
    return;
  }
  if (theApp.m_pPlayList) theApp.m_pPlayList->AddMp4File(name, path);
  PlayLocalFile(path);
}

void TZ_UI_RavavPlayDlg::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TZ_UI_RavavPlayDlg::dropEvent(QDropEvent* e) {
  const std::vector<std::wstring> paths = DroppedFiles(e->mimeData());
  e->acceptProposedAction();
  OnDropFiles(paths);
}

void TZ_UI_RavavPlayDlg::OnFilePlayOver() {
  if (Libraries().FileStop() < 0) return;
  int& s = theApp.m_nUIState;
  // A file paused in its last moment has ended too: it is stopped, and only
  // play (from its start) goes on.
  if (In(s, {11, 12, 14, 15})) s = UI_STATE_FILE_STOP;
  else if (In(s, {17, 18, 20, 21})) s = UI_STATE_FILE_STOP_L;
  SetBarsPos(0);
  SetTip(1008, "IDS_TIPS_PLAY");
  UpdateControls(0x111);
  ShowLogo(true);
}

// ---- transport buttons ------------------------------------------------------------

bool TZ_UI_RavavPlayDlg::RestartLocalFile() {
  // The player resumes only a paused file: a stopped one starts again as it
  // started the first time.
  return !m_strLocalFile.empty() && StartLocalFile(m_strLocalFile, m_bLocalFileFromDialog) != 0;
}

void TZ_UI_RavavPlayDlg::OnPlayFile() {
  int& s = theApp.m_nUIState;
  bool failed = false;
  if (s == UI_STATE_FILE_STOP || s == UI_STATE_FILE_STOP_L) {
    failed = !RestartLocalFile();
    if (!failed) ShowMuted(0);
  } else if (In(s, {12, 14, 15, 18, 20, 21})) {
    // A file played while linked stays in the linked states, so the back
    // button still leads to live view.
    const int next = s >= 18 ? UI_STATE_FILE_PLAY_L : UI_STATE_FILE_PLAY;
    if (Libraries().FilePlay() >= 0) {
      s = next;
      ShowMuted(0);
    } else {
      failed = true;
    }
  } else {
    ToggleTimeShiftPause();
  }
  if (!failed) {
    UpdateControls(0x1111);
    if (s != UI_STATE_INIT) ShowLogo(false);
  }
  setFocus();
}

void TZ_UI_RavavPlayDlg::OnPause() {
  int& s = theApp.m_nUIState;
  if (In(s, {3, 6, 9, 24})) {
    // The recording pauses and goes on; the button's tip says what it does next.
    if (m_bShowRecordTime != 0) {
      m_bShowRecordTime = 0;
      Libraries().SetRecordPause(1);
      SetTip(1008, "IDS_TIP_GOING_RECORD");
    } else {
      m_bShowRecordTime = 1;
      Libraries().SetRecordPause(0);
      SetTip(1008, "IDS_TIP_PAUSE_RECORD");
    }
  } else if (s == 11 || s == 17) {
    if (Libraries().FilePause() >= 0) {
      s = s == 11 ? UI_STATE_FILE_PAUSE : UI_STATE_FILE_PAUSE_L;
      ShowPauseRow(0);
      SetTip(1008, "IDS_TIPS_PLAY");
      // The bars (the full-screen pane's too) rest with the file: a seek
      // would not play it.
      UpdateControls(0x111);
    }
  } else if (s == 12 || s == 18) {
    if (Libraries().FilePlay() >= 0) {
      s = s == 12 ? UI_STATE_FILE_PLAY : UI_STATE_FILE_PLAY_L;
      ShowPauseRow(1);
      SetTip(1008, "IDS_TIPS_PAUSE");
      UpdateControls(0x111);
    }
  } else if (s == 13 || s == 19) {
    if (RestartLocalFile()) {
      ShowPauseRow(1);
      SetTip(1008, "IDS_TIPS_PAUSE");
      UpdateControls(0x1111);
    }
  } else {
    ToggleTimeShiftPause();
    UpdateControls(0x1111);
  }
  setFocus();
}

void TZ_UI_RavavPlayDlg::OnStopFile() {
  int& s = theApp.m_nUIState;
  const bool file = IsLocalFileState(s);
  if (s == 11 || s == 12) {
    if (Libraries().FileStop() >= 0) s = UI_STATE_FILE_STOP;
  } else if (s == 17 || s == 18) {
    if (Libraries().FileStop() >= 0) s = UI_STATE_FILE_STOP_L;
  }
  // The idle picture stands for a stopped file, never over live pictures.
  if (file) ShowLogo(true);
  UpdateControls(0x1111);
  setFocus();
}

void TZ_UI_RavavPlayDlg::OnForward() {
  int& s = theApp.m_nUIState;
  if (In(s, {11, 14, 15, 17, 20, 21})) {
    const bool unlinked = s == 11 || s == 14 || s == 15;
    s = unlinked ? UI_STATE_FILE_FOREWARD : UI_STATE_FILE_FOREWARD_L;
    if (unlinked) {
      m_sliderVolume->m_nState = 3;
      m_sliderVolume->update();
    }
    m_btnMute->setEnabled(false);
    ShowMuteRow(1);
    theApp.m_config.m_mute = 1;
    UpdateControls(0x111);
  } else if (In(s, {12, 13, 18, 19})) {
    UpdateControls(0x111);
  } else if (s == UI_STATE_BOX_FILE_PLAY) {
    // The next piece of the list (the button's tip says "next file").
    const int n = static_cast<int>(m_boxFiles.size());
    if (n > 1 && !m_bBoxFileBusy) {
      m_nCurBoxFile = (std::max(m_nCurBoxFile, -1) + 1) % n;
      SendMessage(hwnd_, TZ_UI_MSG_PLAY_BOX_FILES, 0, 0);
    }
  }
  setFocus();
}

void TZ_UI_RavavPlayDlg::OnPlayListButton() {
  CPlayList* list = theApp.m_pPlayList;
  if (!list) return;
  if (m_bPlayListShown) {
    list->hide();
    m_bPlayListShown = 0;
    return;
  }
  if (m_bPlayListMode == 1) {
    if (Visible(theApp.m_pLoginDlg)) {
      theApp.m_pLoginDlg->hide();
      m_bLoginPaneShown = 0;
    }
    if (m_bRemotePaneShown || m_bTvPaneShown) {
      const int s = theApp.m_nUIState;
      if (s == 2) {
        m_bRemotePaneShown = 0;
        m_bTvPaneToggle = !m_bTvPaneToggle;
        ShowStatePane();
      } else if (In(s, {5, 8, 23})) {
        m_bTvPaneToggle = 0;
        ShowStatePane();
        m_bRemotePaneShown = !m_bRemotePaneShown;
      }
    }
    setFocus();
  }
  list->move(frameGeometry().right() + 1, frameGeometry().top());
  list->show();
  list->raise();
  list->ScanRecordFolder();
  m_bPlayListShown = 1;
}

// ---- time-shift -----------------------------------------------------------------------

void TZ_UI_RavavPlayDlg::ToggleTimeShiftPause() {
  if (!m_bLivePaused) {
    if (Libraries().TimeShiftPasue() < 0) return;
    m_bLivePaused = 1;
    ShowPauseRow(0);
    EnableBars(false);
    SetTip(1008, "IDS_TIPS_PLAY");
  } else {
    if (Libraries().TimeShiftPlay() < 0) return;
    m_bLivePaused = 0;
    ShowPauseRow(1);
    EnableBars(true);
    SetTip(1008, "IDS_TIPS_PAUSE");
  }
}

void TZ_UI_RavavPlayDlg::OnTimeShiftSwitch() {
  const int s = theApp.m_nUIState;
  if (!In(s, {2, 4, 5, 7, 8, 10, 16, 23, 25})) return;
  TZ_UI_Config& cfg = theApp.m_config;
  if (cfg.m_bBuffState) {
    SetBarLabelColour(0xC0C0C0);
    if (!m_bNetFileMode) Libraries().OpenTimeShift(0, 0);
    m_btnPause->setEnabled(false);
    ShowPauseRow(1);
    m_btnRecord->setEnabled(true);
    m_bLivePaused = 0;  // no store, nothing paused: the record key works again
  } else {
    SetBarLabelColour(0xEFB263);
    if (!m_bNetFileMode) Libraries().OpenTimeShift(1, 0);
    m_btnPause->setEnabled(true);
    ShowPauseRow(1);
    m_btnRecord->setEnabled(false);
    m_bLivePaused = 0;
    SetTip(1008, "IDS_TIPS_PAUSE");
  }
  // The new graph starts with sound.
  if (m_btnMute->m_nPosition == 1) LiftMute();
  cfg.m_bBuffState = !cfg.m_bBuffState;
  cfg.m_BuffOn = cfg.m_bBuffState;
  if (s == UI_STATE_BOX_FILE_PLAY) {
    if (Visible(theApp.m_pRightPanel)) ToggleSidePanes();
    if (m_bPlayListShown) ToggleSidePanes();
  }
  UpdateControls(0x1111);
}

void TZ_UI_RavavPlayDlg::TimeShiftOff() {
  TZ_UI_Config& cfg = theApp.m_config;
  if (cfg.m_bBuffState && In(theApp.m_nUIState, {2, 4, 5, 7, 8, 10, 16, 23, 25})) {
    OnTimeShiftSwitch();
    return;
  }
  // Where the switch does not act (a file, a login) only the setting and
  // its colour go back.
  cfg.m_bBuffState = cfg.m_BuffOn = 0;
  m_bLivePaused = 0;
  SetBarLabelColour(0xC0C0C0);
}

void TZ_UI_RavavPlayDlg::OnBufferSeek() { SeekTo(m_sliderBuffer->m_nPos); }

void TZ_UI_RavavPlayDlg::SeekTo(unsigned p) {
  int& s = theApp.m_nUIState;
  SeekPlayback(p, m_bLinkDown, this);
  if (!In(s, {11, 12, 17, 18})) return;
  SetBarsPos(p);
  if (s == 11 || s == 17) return;
  // A paused file plays on from where the bar was clicked, as the pause
  // image then says.
  if (Libraries().FilePlay() < 0) return;
  s = s == 12 ? UI_STATE_FILE_PLAY : UI_STATE_FILE_PLAY_L;
  ShowPauseRow(1);
  SetTip(1008, "IDS_TIPS_PAUSE");
  UpdateControls(0x111);
}

void TZ_UI_RavavPlayDlg::OnPlayPositionTimer() {
  // A thumb being dragged on either bar is the user's.
  TZ_UI_FullScreenPane* pane = theApp.m_pFullScreenPane;
  if (m_sliderBuffer->m_bDragging || (pane && pane->m_sliderBuffer->m_bDragging)) return;
  const int s = theApp.m_nUIState;
  TZ_UI_Libraries& player = Libraries();
  if (In(s, {11, 12, 13, 17, 18, 19})) {
    double p = 0, d = 0;
    if (player.FileGetCurrentPosition(p) < 0) return;
    player.FileGetDuration(d);
    const unsigned pos = static_cast<unsigned>(std::max(0.0, p));
    SetBarsPos(pos);
    SetStatusTexts(QString::asprintf("%02u:%02u:%02u", pos / 3600, pos / 60 % 60, pos % 60));
    return;
  }
  if (s == UI_STATE_INIT) return;
  unsigned size = 0, pos = 0;
  player.GetTSBufSize(size);
  player.GetTSPlayPos(pos);
  if (s == UI_STATE_BOX_FILE_PLAY) {
    m_nBufferSeconds = std::max(0, player.GetNetFileDuration() / 1000);
    SetBarLabels(QString::asprintf("%02u:%02u", pos / 60, pos % 60));
  } else {
    m_nBufferSeconds = size <= 600 ? 600 : size <= 1800 ? 1800 : 3600;
    SetBarLabels(QStringLiteral("%1min").arg(m_nBufferSeconds / 60));
  }
  PlaceTextLabel(1274);
  SetBars(static_cast<unsigned>(m_nBufferSeconds), size, pos);
}

// ---- the box's recordings -------------------------------------------------------------

void TZ_UI_RavavPlayDlg::SelectBoxFile(const std::string& name) {
  for (std::size_t i = 0; i < m_boxFiles.size(); ++i)
    if (ReadField(m_boxFiles[i].name, sizeof m_boxFiles[i].name) == name) {
      m_nCurBoxFile = static_cast<int>(i);
      return;
    }
}

void TZ_UI_RavavPlayDlg::SelectBoxFileAt(int row) {
  if (row >= 0 && row < static_cast<int>(m_boxFiles.size())) m_nCurBoxFile = row;
}

void TZ_UI_RavavPlayDlg::EnterBoxFileMode() {
  if (m_bBoxFileMode) return;
  // Live view gives way to the play list.
  if (m_bPlayListMode == 0) ToggleLive();
  else ToggleSidePanes();
  // From a local file the way back to live hides the list: the box's pieces
  // go into it all the same.
  if (!m_bPlayListShown) ToggleSidePanes();
  m_bBoxFileMode = 1;
  SetPlayListButtonsForBoxMode(true);
}

void TZ_UI_RavavPlayDlg::LeaveBoxFiles() {
  m_bBoxFileMode = 0;
  m_bNetFileMode = 0;
  m_nCurBoxFile = -1;
  SetPlayListButtonsForBoxMode(false);
  // The box's pieces have no path on this PC: the local files come back.
  if (theApp.m_pPlayList) theApp.m_pPlayList->ScanRecordFolder();
}

void TZ_UI_RavavPlayDlg::OnBoxFileList(const BOX_FOLDER_LIST* folders) {
  if (!folders) return;
  const std::vector<std::size_t> order = BoxFolderOrder(*folders);
  m_boxFiles.clear();
  EnterBoxFileMode();
  CPlayList* list = theApp.m_pPlayList;
  if (!list) return;
  list->m_list->ResetContent();
  list->update();
  for (std::size_t f : order) {
    const auto& pieces = (*folders)[f].pieces;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      m_boxFiles.push_back(pieces[i]);
      list->m_list->AddItem(BoxPieceText(pieces[i], i == 0));
    }
  }
  if (m_strBoxFile.empty()) return;
  SelectBoxFile(m_strBoxFile);
  if (m_nCurBoxFile < 0 || m_nCurBoxFile >= list->m_list->GetCount()) return;
  list->m_list->SetCurSel(m_nCurBoxFile);
  list->m_nCurItemId = list->m_list->GetCurSelId(1);
  list->m_list->SelectItemById(list->m_nCurItemId);
}

void TZ_UI_RavavPlayDlg::OnBoxFileListEmpty(WPARAM wParam) {
  if (wParam == 1) {
    Msg("IDS_TIP_NO_USB");
  } else if (wParam == 2) {
    // No recordings: the play list shows the box's side, empty.
    m_boxFiles.clear();
    EnterBoxFileMode();
    if (CPlayList* list = theApp.m_pPlayList) {
      list->m_list->ResetContent();
      list->update();
    }
  } else {
    Msg("IDS_LOAD_RECORDED_FILE_FAIL");
  }
}

void TZ_UI_RavavPlayDlg::OnPlayBoxFileMenu() {
  TZ_UI_Config& cfg = theApp.m_config;
  const int kind = cfg.m_nBoxKind;
  if (cfg.m_nBoxVersionClass == 0 && kind >= 0 && kind <= 3) {
    static const wchar_t* const kVersions[] = {L"V1.5.6", L"V1.3.6", L"V1.3.0", L"V1.2.2"};
    std::wstring first = LangText("IDS_PLAYBACK_NOT_AVAILABLE1");
    std::wstring second = LangText("IDS_PLAYBACK_NOT_AVAILABLE2");
    if (cfg.m_strlanguage == L"English") second = WithValue(second, kVersions[kind]);
    else first = WithValue(first, kVersions[kind]);
    ShowMessage(this, first + second, L"Message", MB_OK, "IDS_PLAYBACK_NOT_AVAILABLE1");
    return;
  }
  theApp.m_nFileListTarget = TZ_UI_ReplyTarget::kFilesMainWindow;
  dl_cmd list;
  list.type = 0;
  Libraries().NetSndDLCmd(list);
  if (m_bPlayListShown || Visible(theApp.m_pRightPanel) || Visible(theApp.m_pDvbtDlg) ||
      Visible(theApp.m_pRemotePane))
    ToggleSidePanes();
}

void TZ_UI_RavavPlayDlg::JoinBoxFileWorker() {
  if (m_boxFileWorker.joinable()) m_boxFileWorker.join();
}

LRESULT TZ_UI_RavavPlayDlg::OnPlayBoxFiles() {
  if (theApp.m_nUIState == UI_STATE_BOX_FILE_SWITCH || m_bBoxFileBusy) return E_FAIL;
  if (m_nCurBoxFile < 0 || m_nCurBoxFile >= static_cast<int>(m_boxFiles.size())) return E_FAIL;
  if (m_bLinkDown) {
    Msg("TZ_S_LINK_SHUTDOWN");
    return E_FAIL;
  }
  JoinBoxFileWorker();
  m_bBoxFileBusy = true;
  // The worker only sends; what it starts is applied here when it reports.
  const bool playing = theApp.m_nUIState == UI_STATE_BOX_FILE_PLAY;
  const BOX_FILE_RECORD file = m_boxFiles[static_cast<std::size_t>(m_nCurBoxFile)];
  const std::uint32_t flag = static_cast<std::uint32_t>(m_nBoxFileRequestFlag);
  m_nBoxFileRequestFlag = 0;  // the flag goes with this one request
  const HWND me = hwnd_;
  m_boxFileWorker = std::thread([this, me, playing, file, flag] {
    TZ_UI_Libraries& net = Libraries();
    if (playing) {
      pb_cmd next;
      next.type = 2;
      next.stop = 0;  // on to another recording
      net.NetSndPBCmd(next);
    }
    PostMessage(me, TZ_UI_MSG_BOX_FILE_REQUESTING, 1, 0);
    std::this_thread::sleep_for(kBoxFileSwitchPause);
    pb_cmd request;
    request.type = 0;
    request.file = file;
    request.play_flag = flag;
    if (!net.NetSndPBCmd(request)) PostMessage(me, TZ_UI_MSG_BOX_FILE_REQUESTING, 0, 0);
    m_bBoxFileBusy = false;
  });
  return 1;
}

void TZ_UI_RavavPlayDlg::OnBoxFileRequesting(WPARAM wParam) {
  if (wParam == 1) {
    m_nStateBeforeBoxFile = theApp.m_nUIState;
    theApp.m_nUIState = UI_STATE_BOX_FILE_SWITCH;
    m_bLinkDown = 0;
  } else {
    theApp.m_nUIState = m_nStateBeforeBoxFile;
    Msg("IDS_PLAYBACK_REQUEST_FAIL");
  }
  UpdateControls(0x1111);
}

void TZ_UI_RavavPlayDlg::OnPbRequestReply(const BOX_PB_FILE_REPLY* record, LPARAM lParam) {
  // An answer nobody waits for any more (the window logged out meanwhile).
  if (theApp.m_nUIState != UI_STATE_BOX_FILE_SWITCH) return;
  const bool readable = record != nullptr;
  const BOX_PB_FILE_REPLY reply = readable ? *record : BOX_PB_FILE_REPLY{};
  auto back = [this] {
    theApp.m_nUIState = m_nStateBeforeBoxFile;
    UpdateControls(0x1111);
  };
  if (lParam == 2) {
    InfoMsg(L"Request File time out!");
    back();
    return;
  }
  if (lParam == 0) {
    back();
    if (readable && reply.reason == 1) {
      if (Msg("IDS_CANCEL_RECORD_TO_PLAY_BACK", MB_YESNO | MB_SESSION) == IDYES) {
        m_nBoxFileRequestFlag = 2;
        JoinBoxFileWorker();  // it has sent what was answered
        SendMessage(hwnd_, TZ_UI_MSG_PLAY_BOX_FILES, 0, 0);
      }
    } else {
      Msg("IDS_PLAYBACK_REQUEST_FAIL");
    }
    return;
  }
  if (!readable || m_nCurBoxFile < 0 || m_nCurBoxFile >= static_cast<int>(m_boxFiles.size())) {
    Msg("IDS_PLAYBACK_REQUEST_FAIL");
    back();
    return;
  }
  TZ_UI_Libraries& player = Libraries();
  // After a local file (ended or stopped) its graph still holds the player,
  // which drops the box's stream while a file is its source; the recording's
  // graph is built only in place of the link's. So the link's graph comes
  // back first, as the back button brings it.
  if (player.GetAVSourceType() == kPlayerOnFile) {
    const long hr = player.CreateNetSource();
    if (hr < 0) {
      DialogOpeners().errorInfo(this, static_cast<int>(hr));
      back();
      return;
    }
  }
  pb_cmd begin;
  begin.type = 1;
  begin.file = m_boxFiles[static_cast<std::size_t>(m_nCurBoxFile)];
  player.NetSndPBCmd(begin);
  m_nBoxFileResolution =
      ResolutionFromFrameSize(static_cast<int>(std::min<std::uint32_t>(reply.width, INT_MAX)),
                              static_cast<int>(std::min<std::uint32_t>(reply.height, INT_MAX)));
  player.SetNetFileDuration(static_cast<int>(std::min<std::uint32_t>(reply.durationMs, INT_MAX)));
  player.SetResolution(m_nBoxFileResolution, m_bBoxFileNtsc);
  m_bNetFileMode = 1;
  player.OpenTimeShift(1, 1);
  ResetPanes();
  OnTimeShiftSwitch();
}

void TZ_UI_RavavPlayDlg::EnterBoxFilePlayback() {
  theApp.m_nUIState = UI_STATE_BOX_FILE_PLAY;
  if (TZ_UI_OSDMgr* osd = Osd()) osd->Reset();
  SetTip(222, "TZ_S_NEXT_FILE");
  SetTip(221, "TZ_S_LAST_FILE");
  UpdateControls(0x1111);
}

void TZ_UI_RavavPlayDlg::OnPbPlayReply(LPARAM lParam) {
  if (theApp.m_nUIState != UI_STATE_BOX_FILE_SWITCH) return;
  if (lParam == 0 || lParam == 2) {
    InfoMsg(lParam == 0 ? L"The net file playback Failure!" : L"The net file playback time out!");
    // The player waits for a recording that will not come: the link
    // starts again, as at the end of the list.
    theApp.m_nUIState = UI_STATE_BOX_FILE_PLAY;
    ToggleLive();
    return;
  }
  EnterBoxFilePlayback();
  ShowLogo(false);
  CPlayList* list = theApp.m_pPlayList;
  if (!list || m_nCurBoxFile < 0 || m_nCurBoxFile >= list->m_list->GetCount()) return;
  list->m_list->SetCurSel(m_nCurBoxFile);
  list->m_nCurItemId = list->m_list->GetCurSelId(1);
  list->m_list->SelectItemById(list->m_nCurItemId);
}

void TZ_UI_RavavPlayDlg::OnPbCancelReply(LPARAM lParam) {
  if (lParam == 0) InfoMsg(L"Cancel net file playback failure!");
  else if (lParam == 2) InfoMsg(L"Cancel net file playback time out!");
}

void TZ_UI_RavavPlayDlg::OnPbSeekReply(LPARAM lParam) {
  if (lParam == 1) return;
  InfoMsg(lParam == 2 ? L"The net file seek time out!" : L"The net file seek Failure!");
}

void TZ_UI_RavavPlayDlg::OnFileLiveDecodeOver() {
  // Only the recording that plays can end.
  if (theApp.m_nUIState != UI_STATE_BOX_FILE_PLAY) return;
  if (m_bLinkDown == 1) {
    PostMessage(hwnd_, TZ_UI_MSG_LINK_CLOSED, 0, 0);
    theApp.m_nUIState = UI_STATE_INIT;
    return;
  }
  // The request of the piece that ended was answered long ago: its worker
  // is done, and the next one may start.
  JoinBoxFileWorker();
  if (m_nCurBoxFile + 1 < static_cast<int>(m_boxFiles.size())) {
    ++m_nCurBoxFile;
    SendMessage(hwnd_, TZ_UI_MSG_PLAY_BOX_FILES, 0, 0);
    return;
  }
  ToggleLive();
  m_sliderVolume->ResetRange();
}

// ---- panes that follow the window ---------------------------------------------------------

void TZ_UI_RavavPlayDlg::OnPanesFollow(bool on) {
  if (!on) {
    if (m_idPaneFollow) KillTimer(hwnd_, m_idPaneFollow);
    m_idPaneFollow = 0;
    return;
  }
  if (!m_idPaneFollow) m_idPaneFollow = SetTimer(hwnd_, IDT_PANE_FOLLOW, 1000);
  const QRect r = frameGeometry();
  if (m_bLoginPaneShown && theApp.m_pLoginDlg) theApp.m_pLoginDlg->move(r.right(), r.top());
  if (m_bRemotePaneShown && theApp.m_pRemotePane) theApp.m_pRemotePane->move(r.left(), r.top());
  if (m_bTvPaneToggle) {
    QWidget* pane = theApp.m_config.m_nBoxKind == 3 ? static_cast<QWidget*>(theApp.m_pDvbtDlg)
                                                    : static_cast<QWidget*>(theApp.m_pRightPanel);
    if (pane) pane->move(r.right() + 1, r.top());
  }
}

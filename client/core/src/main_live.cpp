// The main window in use: side panes, sources, channels, mute, live view and
// logout, and the reactions to what the box reports.
#include <QComboBox>
#include <QWidget>

#include <cstdio>
#include <string>

#include "core/app.h"
#include "core/idle_watch.h"
#include "core/channel_table.h"
#include "core/channel_tune.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/log.h"
#include "core/login_dialog.h"
#include "core/main_window.h"
#include "core/panes.h"
#include "core/play_list.h"
#include "core/receivers.h"
#include "core/ui_state.h"
#include "core/user_data.h"
#include "core/dialog_openers.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

namespace {

struct SourceRow {
  int videoSource, selected, live, record;
  char letter;
  const wchar_t* text;
};
// TV, AV, CAM, S-Video in the menu's order.
constexpr SourceRow kSources[4] = {
    {2, 0, 2, 3, 'T', L"TV"},
    {0, 1, 5, 6, 'C', L"AV"},
    {3, 2, 8, 9, 'D', L"CAM"},
    {1, 3, 23, 24, 'S', L"SV"},
};

const SourceRow* RowByLiveState(int state) {
  for (const SourceRow& r : kSources)
    if (r.live == state) return &r;
  return nullptr;
}
const SourceRow* RowBySelected(int selected) {
  for (const SourceRow& r : kSources)
    if (r.selected == selected) return &r;
  return nullptr;
}
const SourceRow* RowByVideoSource(int vs) {
  for (const SourceRow& r : kSources)
    if (r.videoSource == vs) return &r;
  return nullptr;
}
std::wstring BoxId() { return CurrentBoxId(); }
std::wstring HistoryIni() { return GetHistoryIniPath(BoxId()); }

// [Last Channel] channel of the box's history.ini; -1 when absent.
int LastChannelId() {
  const std::wstring ini = HistoryIni();
  if (ini.empty()) return -1;
  int id = -1;
  theApp.m_config.GetInt(L"Last Channel", L"channel", &id, -1, ini);
  return id;
}

void HidePane(QWidget* w) {
  if (w && w->isVisible()) w->hide();
}

}  // namespace

bool TZ_UI_RavavPlayDlg::Connected() const {
  if (theApp.m_pLoginDlg) return theApp.m_pLoginDlg->m_bLoggedIn == 1;
  return HasBoxLink(theApp.m_nUIState);
}

void TZ_UI_RavavPlayDlg::ShowMuted(int muted) {
  // The full-screen pane repeats the window's mute switch and volume slider.
  TZ_UI_FullScreenPane* bar = theApp.m_pFullScreenPane;
  for (TZ_UI_SwitchButton* b : {m_btnMute, bar ? bar->m_btnMute : nullptr})
    if (b) {
      b->m_nPosition = muted;
      b->update();
    }
  for (TZ_UI_New_Slider* v : {m_sliderVolume, bar ? bar->m_sliderVolume : nullptr})
    if (v) {
      v->m_nState = muted ? 3 : 0;
      v->update();
    }
  theApp.m_config.m_mute = muted;
}

TZ_UI_OSDMgr* TZ_UI_RavavPlayDlg::Osd() {
  TZ_UI_OSDMgr* osd = theApp.m_pOSDMgr;
  return osd && osd->m_bCreated ? osd : nullptr;
}

void TZ_UI_RavavPlayDlg::LiftMute() {
  // A player without a stream refuses; the next stream starts with sound.
  Libraries().SetSound(theApp.m_config.m_Volume, 0);
  ShowMuted(0);
}

int TZ_UI_RavavPlayDlg::LiveStateOf(int videoSource) {
  const SourceRow* r = RowByVideoSource(videoSource);
  return r ? r->live : UI_STATE_TV_PLAY;
}

int TZ_UI_RavavPlayDlg::LiveStateOfSelected(int selected) {
  const SourceRow* r = RowBySelected(selected);
  return r ? r->live : UI_STATE_SV_PLAY;
}

int TZ_UI_RavavPlayDlg::RecordingStateOf(int liveState) {
  const SourceRow* r = RowByLiveState(liveState);
  return r ? r->record : liveState;
}

int TZ_UI_RavavPlayDlg::LiveStateAfterRecording(int state) {
  if (state == UI_STATE_SCHEDULE_RECORD)
    return LiveStateOfSelected(theApp.m_config.m_nSelectedSource);
  for (const SourceRow& r : kSources)
    if (r.record == state) return r.live;
  return state;
}

void TZ_UI_RavavPlayDlg::ShowSourceText(int state) {
  const SourceRow* r = RowByLiveState(state);
  if (!r) return;
  std::wstring text = r->text;
  if (r->live == 2 && theApp.m_config.m_nBoxKind == 3) text = L"DVB-T";
  if (TZ_UI_OSDMgr* osd = Osd()) osd->ShowSourceText(text, theApp.m_config.m_OSDEnable);
  Libraries().ShowChangeSourceText(text);
  theApp.m_config.m_nSelectedSource = r->selected;
  theApp.m_config.m_nVideoSource = r->videoSource;
}

void TZ_UI_RavavPlayDlg::ShowChannelName(const std::wstring& name) {
  theApp.m_config.SetCurChannelName(name);
  if (TZ_UI_OSDMgr* osd = Osd()) osd->ShowChannelText(name, theApp.m_config.m_OSDEnable);
  Libraries().ShowChannelText(name, theApp.m_config.m_OSDEnable);
}

// ---- side panes --------------------------------------------------------------

void TZ_UI_RavavPlayDlg::ToggleSidePanes() {
  m_bPlayListMode2 = m_bPlayListMode == 1 ? !m_bPlayListMode2 : 0;
  const int s = theApp.m_nUIState;
  QWidget* playList = theApp.m_pPlayList;
  auto hidePlayList = [&] {
    if (m_bPlayListShown) HidePane(playList);
    m_bPlayListShown = 0;
  };
  if (s == 3 || (s == 2 && m_bPlayListMode == 0)) {
    hidePlayList();
    m_bTvPaneToggle = !m_bTvPaneToggle;
    m_bRemotePaneShown = 0;
    ShowStatePane();
  } else if ((s == 5 || s == 6 || s == 8 || s == 23) && m_bPlayListMode == 0) {
    hidePlayList();
    m_bTvPaneToggle = 0;
    ShowStatePane();
    m_bRemotePaneShown = !m_bRemotePaneShown;
  } else if (s == 9 || s == 24) {
    HidePane(theApp.m_pRightPanel);
    HidePane(theApp.m_pRemotePane);
    m_bTvPaneToggle = m_bTvPaneShown = m_bRemotePaneShown = 0;
  } else if (playList) {
    if (!m_bPlayListShown) {
      if (m_bLoginPaneShown && theApp.m_pLoginDlg) {
        theApp.m_pLoginDlg->hide();
        m_bLoginPaneShown = 0;
      }
      if (m_bTvPaneShown || m_bRemotePaneShown) {
        HidePane(theApp.m_pRightPanel);
        HidePane(theApp.m_pDvbtDlg);
        HidePane(theApp.m_pRemotePane);
        m_bTvPaneShown = m_bRemotePaneShown = 0;
      }
      playList->move(frameGeometry().right() + 1, frameGeometry().top());
      playList->show();
      // What the record folder holds now: the list is all a logged-out user
      // has to reach the recordings by.
      theApp.m_pPlayList->ScanRecordFolder();
      m_bPlayListShown = 1;
    } else {
      playList->hide();
      m_bPlayListShown = 0;
    }
  }
  setFocus();
}

void TZ_UI_RavavPlayDlg::ShowStatePane() {
  const int s = theApp.m_nUIState;
  const QPoint at(frameGeometry().right() + 1, frameGeometry().top());
  if (s == 2 || s == 3) {
    QWidget* pane = theApp.m_config.m_nBoxKind == 3 ? static_cast<QWidget*>(theApp.m_pDvbtDlg)
                                                    : static_cast<QWidget*>(theApp.m_pRightPanel);
    if (m_bTvPaneShown) {
      HidePane(theApp.m_pRightPanel);
      HidePane(theApp.m_pDvbtDlg);
    } else if (pane) {
      pane->move(at);
      pane->show();
    }
    m_bTvPaneShown = !m_bTvPaneShown;
  } else if (QWidget* remote = theApp.m_pRemotePane) {
    if (m_bRemotePaneShown) {
      remote->hide();
    } else {
      remote->move(at);
      remote->show();
    }
    remote->update();
  }
}

void TZ_UI_RavavPlayDlg::ShowLoginPane() {
  const int s = theApp.m_nUIState;
  const bool allowed = s == 0 || s == 2 || s == 5 || s == 8 || (s >= 11 && s <= 13) ||
                       (s >= 16 && s <= 19) || s == 23;
  QWidget* login = theApp.m_pLoginDlg;
  if (!allowed || !login) return;
  if (m_bLoginPaneShown) ShowLoginPaneNow();
  else login->hide();
}

void TZ_UI_RavavPlayDlg::ShowLoginPaneNow() {
  QWidget* login = theApp.m_pLoginDlg;
  if (!login || !isVisible()) return;  // the window's first show brings it
  login->move(geometry().center() - QPoint(login->width() / 2, login->height() / 2));
  login->show();
  login->raise();
  login->activateWindow();
  // The keyboard goes to what is still to type: the ID, else the password.
  QWidget* id = FindControl(login, 1024);
  auto* combo = qobject_cast<QComboBox*>(id);
  QWidget* field = combo && combo->currentText().isEmpty() ? id : FindControl(login, 1023);
  if (field) field->setFocus();
  if (m_bAutoLoginPending) {
    m_bAutoLoginPending = 0;
    // No ID to log in to (none remembered, or the logins file was damaged
    // and kept aside): the pane waits for the user, with nothing to explain.
    if (combo && !combo->currentText().isEmpty())
      PostMessage(HandleFromObject(login), WM_COMMAND, MAKEWPARAM(1018, BN_CLICKED), 0);
  }
}

void TZ_UI_RavavPlayDlg::TakeHandedBox(const std::wstring& id) {
  WriteLogLine(("A later start from this folder handed over the box \"" + WideToUtf8(id) + "\"\n").c_str());
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  // The box is taken only while no other is logged in or being logged in to;
  // it is logged in to as at a start for it.
  TZ_UI_CLoginDialog* login = theApp.m_pLoginDlg;
  if (id.empty() || !login || theApp.m_nUIState != UI_STATE_INIT || login->Connecting()) return;
  login->m_combo->setEditText(QString::fromStdWString(id));
  login->FillFromRemembered(id);
  m_bLoginPaneShown = 1;
  const bool pending = m_bAutoLoginPending;
  ShowLoginPaneNow();
  if (theApp.m_config.m_AutoLogin && !pending)
    PostMessage(HandleFromObject(login), WM_COMMAND, MAKEWPARAM(1018, BN_CLICKED), 0);
}

void TZ_UI_RavavPlayDlg::HideSidePanesOnSourceChange() {
  HidePane(theApp.m_pRemotePane);
  HidePane(theApp.m_pRightPanel);
  HidePane(theApp.m_pDvbtDlg);
  HidePane(theApp.m_pPlayList);
  m_bRemotePaneShown = m_bTvPaneShown = m_bTvPaneToggle = m_bPlayListShown = 0;
}

// ---- sources -----------------------------------------------------------------------

void TZ_UI_RavavPlayDlg::OnSourceButton() {
  ApplyAspect(theApp.m_config.m_CurrAspect);
  UpdateControls(0x111);
  const int s = theApp.m_nUIState;
  switch (theApp.m_config.m_nBoxKind) {
    case 1:
    case 3:
      if (s == 2) SendSourceCommand(1);
      else if (s == 5 || s == 8 || s == 23) SendSourceCommand(0);
      break;
    case 2:
      if (s == 5) SendSourceCommand(3);
      else if (s == 8) SendSourceCommand(1);
      break;
    default:
      break;
  }
}

void TZ_UI_RavavPlayDlg::SendSourceCommand(int n) {
  char letter = 'T';
  switch (n) {
    case 1: m_nPendingState = 5; letter = 'C'; break;
    case 2: m_nPendingState = 23; letter = 'S'; break;
    case 3: m_nPendingState = 8; letter = 'D'; break;
    default: m_nPendingState = 2; letter = 'T'; break;
  }
  // The wait cursor runs until the box answers; a request that was never
  // sent gets no answer, so it does not start one.
  if (Libraries().NetSndOtherSetSourceCmd(letter, 0)) theApp.DoWaitCursor(1);
}

void TZ_UI_RavavPlayDlg::OnSourceMenu(UINT cmd) {
  char letter;
  switch (cmd) {
    case 32785: m_nPendingState = 2; letter = 'T'; break;
    case 32786: m_nPendingState = 5; letter = 'C'; break;
    case 32787: m_nPendingState = 8; letter = 'D'; break;
    case 32887: m_nPendingState = 23; letter = 'S'; break;
    default: return;
  }
  if (Libraries().NetSndOtherSetSourceCmd(letter, 0)) theApp.DoWaitCursor(1);
}

void TZ_UI_RavavPlayDlg::AskForChannelScan() {
  // A link lost meanwhile ends the question: there is nothing left to scan.
  if (Msg("TZ_S_CHNL_IS_EMPTY", MB_YESNO | MB_SESSION) != IDYES) return;
  if (theApp.m_nUIState == 0 && theApp.m_pLoginDlg) theApp.m_pLoginDlg->hide();
  RunSettingsSheet(1);
}

void TZ_UI_RavavPlayDlg::RunSettingsSheet(int firstPage, const std::wstring& caption) {
  m_bSettingsOpen = 1;
  DialogOpeners().settingsSheet(this, caption.empty() ? LangText("TZ_S_SET_TITLE") : caption, firstPage,
                                false);
  m_bSettingsOpen = 0;
  // Whatever page was shown, the picture is the main window's again.
  theApp.m_config.m_bVideoPageShown = 0;
}

void TZ_UI_RavavPlayDlg::OnSourceSet(WPARAM wParam) {
  TZ_UI_Config& cfg = theApp.m_config;
  int state = m_nPendingState;
  if (!IsLiveState(state)) {
    const SourceRow* r = RowBySelected(cfg.m_nSelectedSource);
    state = r ? r->live : 2;
  }
  theApp.m_nUIState = state;
  Libraries().ChangeSource();
  ShowSourceText(state);
  if (state == 2) {
    if (m_bScheduledStart) {
      theApp.m_nUIState = UI_STATE_SCHEDULE_RECORD;
      UpdateControls(0x111);
    } else if (!cfg.m_arrChannels.empty() || cfg.m_nUserType != 0) {
      const int i = FindChannelIndexById(cfg, LastChannelId());
      if (i >= 0) {
        cfg.m_nPrevChannel = cfg.m_nCurChannel;
        cfg.m_nCurChannel = i;
        TuneChannelById(cfg.m_arrChannels[i].id);
        ShowChannelName(cfg.m_arrChannels[i].name);
      }
    } else if (cfg.m_nBoxKind != 3 && !cfg.m_bRelayID) {
      AskForChannelScan();
    }
  }
  HideSidePanesOnSourceChange();
  if (m_bScheduledStart) OnScheduledSourceSet();
  LiftMute();
  UpdateControls(0x1111);
  const int now = theApp.m_nUIState;
  if ((now == 5 || now == 8 || now == 23) && wParam == 0) SetTimer(hwnd_, IDT_SOURCE_SWITCH, 3000);
  theApp.DoWaitCursor(-1);
  setFocus();
}

void TZ_UI_RavavPlayDlg::OnSourceBusy(WPARAM wParam) {
  theApp.DoWaitCursor(-1);
  const int kind = theApp.m_config.m_nBoxKind;
  if (kind == 0) return;
  const int s = theApp.m_nUIState;
  if (wParam == 1) {
    if (Msg("IDS_SELECT_SWITCH_SRC_OR_CANCEL", MB_YESNO | MB_SESSION) != IDYES) return;
    auto force = [&](int pending, char letter) {
      m_nPendingState = pending;
      if (Libraries().NetSndOtherSetSourceCmd(letter, 1)) theApp.DoWaitCursor(1);
    };
    if (kind == 1 || kind == 3) {
      if (s == 5) force(2, 'T');
      else if (s == 2) force(5, 'C');
    } else if (kind == 2) {
      if (s == 5) force(8, 'D');
      else if (s == 8) force(5, 'C');
    }
  } else if (wParam == 2) {
    Msg("TZ_S_SOURCE_TAKE_UP");
  }
}

void TZ_UI_RavavPlayDlg::OnVideoSource(WPARAM wParam) {
  TZ_UI_Config& cfg = theApp.m_config;
  const SourceRow* r = RowByVideoSource(static_cast<int>(wParam));
  if (theApp.m_nUIState == UI_STATE_LOGIN) {
    // The first frames of a login name the box's input: the login's own
    // steps take it to that input's live state when they end.
    if (r) cfg.m_nVideoSource = r->videoSource;
    return;
  }
  if (!r) r = RowBySelected(cfg.m_nSelectedSource);
  // The stream names the input a recording records (its report may come
  // after a scheduled recording has started): the recording goes on in its
  // own state, and its end finds it there.
  const int s = theApp.m_nUIState;
  if (r && IsRecordingState(s) && (s == r->record || (s == UI_STATE_SCHEDULE_RECORD && r->live == 2))) {
    cfg.m_nSelectedSource = r->selected;
    cfg.m_nVideoSource = r->videoSource;
    return;
  }
  theApp.m_nUIState = r ? r->live : 2;
  Libraries().ChangeSource();
  ShowSourceText(theApp.m_nUIState);
  HideSidePanesOnSourceChange();
  LiftMute();
  UpdateControls(0x1111);
  setFocus();
}

// ---- channels ----------------------------------------------------------------------

bool TZ_UI_RavavPlayDlg::TuneChannelById(int id) { return SendChannelCommand(id); }

void TZ_UI_RavavPlayDlg::OnTvTableReceived(const NET_CHANNEL_TABLE* record, LPARAM lParam) {
  TZ_UI_Config& cfg = theApp.m_config;
  WriteLogLine("TZ_UI_RavavPlayDlg::OnGetTVTableFromBoxOK\n");
  const std::uint32_t count = NetChannelCount(static_cast<std::uint32_t>(lParam));
  // A table that does not hold what it announces replaces nothing.
  if (count > 0 && !record) return;
  const NET_CHANNEL_TABLE table = record ? *record : NET_CHANNEL_TABLE{};
  cfg.m_arrChannels.clear();
  cfg.m_arrScanTable.clear();
  if (count == 0) {
    if (cfg.m_nVideoSource == 2 && !cfg.m_bRelayID) AskForChannelScan();
    return;
  }
  LoadBoxChannelRecords(cfg, table);
  cfg.m_strTableName = PeerTextShown(table.name);  // the box's own table
  cfg.m_boxTableName = table.name;
  if (cfg.m_bRelayID) {
    // Only the channels the relay maps are offered.
    std::vector<TZ_UI_FRQ_TABLE_ITEM> keep;
    std::vector<TZ_UI_FRQ_TABLE_ITEM2> keepScan;
    for (size_t k = 0; k < cfg.m_arrChannels.size(); ++k) {
      bool mapped = false;
      for (int i = 0; i < 256 && !mapped; ++i)
        mapped = Libraries().GetChgTvChid(i) == cfg.m_arrChannels[k].id;
      if (mapped) {
        keep.push_back(cfg.m_arrChannels[k]);
        keepScan.push_back(cfg.m_arrScanTable[k]);
      }
    }
    cfg.m_arrChannels = std::move(keep);
    cfg.m_arrScanTable = std::move(keepScan);
  }
  if (theApp.m_pRightPanel) theApp.m_pRightPanel->FillChannelLists();

  const std::wstring ini = HistoryIni();
  std::wstring file;
  if (!ini.empty()) cfg.GetString(L"Channel Table", L"Table", &file, L"", ini);
  if (file.empty() && !BoxId().empty()) file = g_strUserDataDir + BoxId() + L"/default.tlb";
  if (!file.empty()) {
    cfg.m_strTableFile = file;
    cfg.SaveChannelTable(file);
    if (!ini.empty()) cfg.WriteString(L"Channel Table", L"Table", file, ini);
  }
  if (cfg.m_arrChannels.empty()) return;
  int i = FindChannelIndexById(cfg, LastChannelId());
  if (i < 0) i = 0;
  cfg.m_nPrevChannel = cfg.m_nCurChannel;
  cfg.m_nCurChannel = i;
  if (TZ_UI_TVPaneDlg* pad = Keypad()) pad->m_nSelIndex = i;
  TuneChannelById(cfg.m_arrChannels[i].id);
  ShowChannelName(cfg.m_arrChannels[i].name);
}

void TZ_UI_RavavPlayDlg::OnTvChannelId(WPARAM wParam) {
  TZ_UI_Config& cfg = theApp.m_config;
  Libraries().ChangeChannel();
  const int id = static_cast<int>(wParam);
  const std::wstring text = std::to_wstring(id);
  // The keypad shows the number on air; what was half typed is gone.
  TZ_UI_TVPaneDlg* pad = Keypad();
  if (pad) {
    pad->ClearEntry();
    pad->ShowNumber(QString::fromStdWString(text), TZ_UI_TVPaneDlg::kSettled);
    pad->m_strLastNumber = QString::fromStdWString(text);
  }
  const int i = FindChannelIndexById(cfg, id);
  if (i < 0) {
    if (cfg.m_nBoxKind != 3) {
      if (TZ_UI_OSDMgr* osd = Osd()) osd->ShowChannelText(text, cfg.m_OSDEnable);
      Libraries().ShowChannelText(text, cfg.m_OSDEnable);
    }
    return;
  }
  cfg.m_nCurChannel = i;
  cfg.SetCurChannelName(cfg.m_arrChannels[i].name);
  if (theApp.m_pRightPanel) theApp.m_pRightPanel->SelectChannel(id);
  if (m_bSettingsOpen) {
    if (TZ_UI_OSDMgr* osd = Osd()) osd->SetChannelName(cfg.m_arrChannels[i].name);
  } else if (theApp.m_nUIState != 3) {
    if (TZ_UI_OSDMgr* osd = Osd()) osd->ShowChannelText(cfg.m_arrChannels[i].name, cfg.m_OSDEnable);
    Libraries().ShowChannelText(cfg.m_arrChannels[i].name, cfg.m_OSDEnable);
  }
  WriteLastChannel(id);
}

void TZ_UI_RavavPlayDlg::OnTvSetChannelOk() {
  Libraries().ChangeChannel();
  // The keypad knows which channel was asked for: it records it, shows its
  // name and marks it in the lists.
  if (TZ_UI_TVPaneDlg* pad = Keypad()) pad->OnSetChannelOk();
}

void TZ_UI_RavavPlayDlg::OnTvCmdFailed() {
  // The Channel page, while open, gets the refusal too and tells it itself
  // (and empties the keypad's number): the user hears of it once.
  if (ReceiverWindow(TZ_UI_Receiver::ChannelPage)) return;
  if (TZ_UI_TVPaneDlg* pad = Keypad()) pad->OnRefused();
  else Msg("TZ_S_TV_SET_CHN_FAIL");
}

TZ_UI_TVPaneDlg* TZ_UI_RavavPlayDlg::Keypad() {
  return theApp.m_pRightPanel ? theApp.m_pRightPanel->m_tvPane : nullptr;
}

void TZ_UI_RavavPlayDlg::SelectChannelAt(int index) {
  if (TZ_UI_TVPaneDlg* pad = Keypad()) pad->m_nSelIndex = index;
  const auto& table = theApp.m_config.m_arrChannels;
  if (theApp.m_pRightPanel && index >= 0 && index < static_cast<int>(table.size()))
    theApp.m_pRightPanel->SelectChannel(table[index].id);
}

void TZ_UI_RavavPlayDlg::ToggleOsdChannelText() {
  if (theApp.m_nUIState != 2) return;
  TZ_UI_Config& cfg = theApp.m_config;
  cfg.m_OSDEnable = !cfg.m_OSDEnable;
  const std::wstring text = cfg.m_nBoxKind == 3 ? L"DVB-T" : cfg.CurChannelName();
  if (TZ_UI_OSDMgr* osd = Osd()) osd->ShowChannelText(text, cfg.m_OSDEnable);
  Libraries().ShowChannelText(text, cfg.m_OSDEnable);
}

// ---- mute, settings, logout, live -------------------------------------------------

void TZ_UI_RavavPlayDlg::ToggleMute() {
  // The stored setting is the one mute state: the button shows it and the
  // player is told it, so no report or reset can leave them apart.
  TZ_UI_Config& cfg = theApp.m_config;
  const int muted = cfg.m_mute == 1 ? 0 : 1;
  if (Libraries().SetSound(cfg.m_Volume, muted) < 0) {
    setFocus();
    return;
  }
  ShowMuted(muted);
  if (TZ_UI_OSDMgr* osd = Osd(); osd && !IsRecordingState(theApp.m_nUIState))
    osd->ShowVolume(cfg.m_Volume, muted);
  setFocus();
}

void TZ_UI_RavavPlayDlg::ClearStatusTexts() {
  m_lblStatus->SetText({});
  if (theApp.m_pFullScreenPane) theApp.m_pFullScreenPane->m_lblInfo->SetText({});
}

void TZ_UI_RavavPlayDlg::ResetTimeShiftBars() {
  SetBars(static_cast<unsigned>(m_nBufferSeconds), 0, 0);
  SetBarLabels(QStringLiteral("%1min").arg(m_nBufferSeconds / 60));
}

void TZ_UI_RavavPlayDlg::SetBars(unsigned max, unsigned buffered, unsigned pos) {
  TZ_UI_FullScreenPane* pane = theApp.m_pFullScreenPane;
  for (TZ_UI_BufferSlider* bar : {m_sliderBuffer, pane ? pane->m_sliderBuffer : nullptr})
    if (bar) {
      bar->m_nMin = 0;
      bar->m_nMax = max;
      bar->SetBufferedPos(buffered);
      bar->SetPos(pos);
    }
}

void TZ_UI_RavavPlayDlg::SetBarsPos(unsigned pos) {
  TZ_UI_FullScreenPane* pane = theApp.m_pFullScreenPane;
  for (TZ_UI_BufferSlider* bar : {m_sliderBuffer, pane ? pane->m_sliderBuffer : nullptr})
    if (bar && bar->m_nPos != pos) bar->SetPos(pos);
}

void TZ_UI_RavavPlayDlg::SetBarLabels(const QString& text) {
  m_lblBuffer->SetText(text);
  PlaceTextLabel(1274);  // the label's width, and the bar's, follow its text
  TZ_UI_FullScreenPane* pane = theApp.m_pFullScreenPane;
  if (pane && pane->m_lblBuffer->m_strText != text) {
    pane->m_lblBuffer->SetText(text);
    pane->UpdateControls(0);  // the label's width follows its text
  }
}

void TZ_UI_RavavPlayDlg::SetBarLabelColour(COLORREF colour) {
  TZ_UI_FullScreenPane* pane = theApp.m_pFullScreenPane;
  for (TZ_UI_TextBufferInfo_Static* label : {m_lblBuffer, pane ? pane->m_lblBuffer : nullptr})
    if (label) {
      label->m_crText = colour;
      label->update();
    }
}

void TZ_UI_RavavPlayDlg::SetStatusTexts(const QString& text) {
  m_lblStatus->SetText(text);
  if (theApp.m_pFullScreenPane) theApp.m_pFullScreenPane->m_lblInfo->SetText(text);
}

void TZ_UI_RavavPlayDlg::LeaveFullScreen() {
  if (FullScreen()) ToggleFullScreen();
}

void TZ_UI_RavavPlayDlg::OnSettings() {
  setFocus();
  if (theApp.m_nUIState == 0 && theApp.m_pLoginDlg && theApp.m_pLoginDlg->isVisible()) {
    theApp.m_pLoginDlg->hide();
    m_bLoginPaneShown = 0;
  }
  if (m_bPlayListShown || m_bTvPaneShown || m_bRemotePaneShown) ToggleSidePanes();
  RunSettingsSheet(0);
  theApp.m_config.m_bVideoPageShown = 0;
  ApplyAspect(theApp.m_config.m_CurrAspect);
  FollowOsd();
}

void TZ_UI_RavavPlayDlg::Logout() {
  TZ_UI_Config& cfg = theApp.m_config;
  // Questions about the box end with the session they belong to.
  EndSessionPrompts();
  ClearStatusTexts();
  // Time-shift is the session's: the next login starts live without it.
  if (cfg.m_bBuffState || cfg.m_BuffOn) TimeShiftOff();
  // A login still running is cancelled as a session is ended, and its pane
  // put back: no spinner turning for a login that is gone.
  TZ_UI_CLoginDialog* pane = theApp.m_pLoginDlg;
  const bool loginRunning = pane && pane->LoginRunning();
  if (Connected() || loginRunning) {
    if (m_bPlayListShown || m_bTvPaneShown || m_bRemotePaneShown) ToggleSidePanes();
    LiftMute();
    Libraries().NetTearDown();
    // A player that fails to release is logged; the program goes on logged out.
    if (Libraries().Release() < 0) WriteLogLine("Logout: player release failed\n");
    if (pane) pane->m_bLoggedIn = 0;
    if (loginRunning) pane->LoginCancelled();
    // The relay link's idle limit ends with it.
    KillIdleTimers();
    // The box's recordings go with the link.
    if (m_bBoxFileMode || m_bNetFileMode) LeaveBoxFiles();
    theApp.m_nUIState = UI_STATE_INIT;
    if (TZ_UI_OSDMgr* osd = Osd()) osd->Reset();
    UpdateControls(0x1111);
    cfg.m_arrChannels.clear();
    cfg.m_arrScanTable.clear();
    if (theApp.m_pRightPanel) theApp.m_pRightPanel->ClearChannelLists();
    ShowLogo(true);
    update();
  } else {
    m_bLoginPaneShown = !m_bLoginPaneShown;
    theApp.m_nUIState = UI_STATE_FILE_PLAY;
    Libraries().Release();
    theApp.m_nUIState = UI_STATE_INIT;
    if (TZ_UI_OSDMgr* osd = Osd()) osd->Reset();
    UpdateControls(0x111);
    ShowLoginPane();
  }
}

void TZ_UI_RavavPlayDlg::ToggleLive() {
  const int s = theApp.m_nUIState;
  if (s == UI_STATE_BOX_FILE_PLAY) {
    LeaveBoxFiles();
    Libraries().NetTearDown();
    Libraries().Release();
    Logout();
    if (theApp.m_pLoginDlg)
      PostMessage(HandleFromObject(theApp.m_pLoginDlg), WM_COMMAND, MAKEWPARAM(1018, BN_CLICKED), 0);
    return;
  }
  if (m_bBoxFileMode) LeaveBoxFiles();
  m_bPlayListMode = !m_bPlayListMode;
  if (IsLiveState(s)) {
    if (m_bPlayListMode == 0) ToggleSidePanes();
    else OnCommand(40001);
    return;
  }
  if (s < 17 || s > 19) return;
  Libraries().FileStop();
  ReturnToLive();
}

void TZ_UI_RavavPlayDlg::ReturnToLive() {
  TZ_UI_Config& cfg = theApp.m_config;
  LiftMute();
  ShowPauseRow(1);
  m_bLivePaused = 0;
  Libraries().SetResolution(cfg.m_resolution.index, cfg.m_resolution.ntsc);
  const long hr = Libraries().CreateNetSource();
  if (hr < 0) {
    DialogOpeners().errorInfo(this, static_cast<int>(hr));
    Libraries().NetTearDown();
    Libraries().Release();
    ShowLogo(true);
    theApp.m_nUIState = UI_STATE_INIT;
    UpdateControls(0x1111);
    if (m_bRemotePaneShown || m_bTvPaneShown) ToggleSidePanes();
    return;
  }
  ApplyAspect(cfg.m_CurrAspect);
  ShowLogo(false);
  ClearStatusTexts();  // the file's play time is no longer true
  for (TZ_UI_BufferSlider* bar : {m_sliderBuffer, theApp.m_pFullScreenPane ? theApp.m_pFullScreenPane->m_sliderBuffer : nullptr})
    if (bar) {
      bar->m_nMin = 0;
      bar->m_nMax = static_cast<unsigned>(m_nBufferSeconds);
    }
  SetBarLabels(QStringLiteral("%1min").arg(m_nBufferSeconds / 60));
  theApp.m_nUIState = LiveStateOf(cfg.m_nVideoSource);
  if (theApp.m_nUIState == 5 || theApp.m_nUIState == 2) {
    HidePane(theApp.m_pPlayList);
    m_bPlayListShown = 0;
  }
  ShowSourceText(theApp.m_nUIState);
  if (theApp.m_nUIState == 2 && cfg.m_nCurChannel >= 0 &&
      cfg.m_nCurChannel < static_cast<int>(cfg.m_arrChannels.size()))
    ShowChannelName(cfg.m_arrChannels[cfg.m_nCurChannel].name);
  if (!cfg.m_BuffOn) {
    for (TZ_UI_BufferSlider* bar : {m_sliderBuffer, theApp.m_pFullScreenPane ? theApp.m_pFullScreenPane->m_sliderBuffer : nullptr})
      if (bar) {
        bar->SetBufferedPos(0);
        bar->SetPos(0);
        bar->Enable(FALSE);
      }
  }
  UpdateControls(0x111);
}

void TZ_UI_RavavPlayDlg::OnLinkClosed() {
  EndSessionPrompts();
  StopRecordingOnLinkLoss();
  Logout();
  Libraries().NetTearDown();
  Libraries().Release();
  theApp.m_nBoxTaskRows = 0;
  KillTimer(hwnd_, IDT_SOURCE_SWITCH);
  KillTimer(hwnd_, IDT_IDLE);
  if (m_bTvPaneShown || m_bRemotePaneShown || m_bPlayListShown) {
    HidePane(theApp.m_pRightPanel);
    HidePane(theApp.m_pDvbtDlg);
    HidePane(theApp.m_pRemotePane);
    HidePane(theApp.m_pPlayList);
    m_bTvPaneShown = m_bRemotePaneShown = m_bPlayListShown = 0;
  }
  if (theApp.m_config.m_mute == 1) LiftMute();
  ShowLogo(true);
  // A logged-out window in full screen would have no controls to log in again.
  LeaveFullScreen();
  if (TZ_UI_OSDMgr* osd = Osd()) osd->Reset();
  ClearStatusTexts();
  // During a software update the box restarts: the update's dialogs say
  // what goes on, and a lost-link notice would cover them.
  if (!ReceiverWindow(TZ_UI_Receiver::UpdateDialog)) Msg("TZ_S_LINK_SHUTDOWN");
  if (theApp.m_pLoginDlg) theApp.m_pLoginDlg->ShowConnecting(false);
  theApp.m_nUIState = UI_STATE_INIT;
  UpdateControls(0x1111);
  m_bLoginPaneShown = 1;
  ShowLoginPane();
}

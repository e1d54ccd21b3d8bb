#include "core/login_session.h"

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/login_dialog.h"
#include "core/main_window.h"
#include "core/osd.h"
#include "core/pane_links.h"
#include "core/panes.h"
#include "core/receivers.h"
#include "core/ui_state.h"
#include "core/user_data.h"
#include "core/dialog_openers.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"

namespace {

constexpr int kNetStatRelayLinked = 0x1020;

// The session waiting for a reply; UI thread only.
TZ_UI_LoginSession* g_waiting = nullptr;
HWND g_waitingWnd = nullptr;
unsigned g_completed = 0;

bool DvbtPadShown() { return theApp.m_pDvbtDlg && theApp.m_pDvbtDlg->isVisible(); }

}  // namespace

void LoginSessionReply(TZ_UI_LoginSession::Reply reply) {
  if (g_waiting && g_waitingWnd)
    PostMessage(g_waitingWnd, TZ_UI_LoginSession::kMsgReply, static_cast<WPARAM>(reply), 0);
}

unsigned LoginSessionsCompleted() { return g_completed; }

TZ_UI_LoginSession::~TZ_UI_LoginSession() { Cancel(); }

void TZ_UI_LoginSession::Arm(Stage stage, UINT_PTR timer, UINT ms) {
  stage_ = stage;
  g_waiting = this;
  g_waitingWnd = pane_.PaneWnd();
  SetTimer(pane_.PaneWnd(), timer, ms);
}

void TZ_UI_LoginSession::Disarm() {
  Timers().Kill(pane_.PaneWnd(), kTimerBoxInfo);
  Timers().Kill(pane_.PaneWnd(), kTimerChannelTable);
  stage_ = Stage::Idle;
  if (g_waiting == this) {
    g_waiting = nullptr;
    g_waitingWnd = nullptr;
  }
}

void TZ_UI_LoginSession::Cancel() { Disarm(); }

bool TZ_UI_LoginSession::OnReply(Reply reply) {
  // A login left meanwhile (logout, link lost) ends the steps here.
  if (stage_ != Stage::Idle && theApp.m_nUIState != UI_STATE_LOGIN) {
    Disarm();
    return true;
  }
  if (reply == Reply::BoxInfo && stage_ == Stage::AwaitBoxInfo) {
    Disarm();
    AfterBoxInfo();
    return true;
  }
  if (reply == Reply::ChannelTable && stage_ == Stage::AwaitChannelTable) {
    Disarm();
    Finish();
    return true;
  }
  return false;  // an answer to someone else's request
}

bool TZ_UI_LoginSession::OnTimer(UINT_PTR id) {
  if (id != kTimerBoxInfo && id != kTimerChannelTable) return false;
  Timers().Kill(pane_.PaneWnd(), id);
  // The box did not answer in time: the steps go on without its answer.
  OnReply(id == kTimerBoxInfo ? Reply::BoxInfo : Reply::ChannelTable);
  return true;
}

void TZ_UI_LoginSession::Start(int country) {
  Disarm();
  TZ_UI_Config& cfg = theApp.m_config;
  TZ_UI_RavavPlayDlg* main = MainWindow();
  TZ_UI_Libraries& player = Libraries();
  TZ_UI_Libraries& net = Libraries();
  pane_.ShowConnecting(false);
  if (main) {
    main->ShowLogo(false);
    main->LiftMute();
  }
  cfg.m_nBoxCountry = country;
  player.SetResolution(cfg.m_resolution.index, cfg.m_resolution.ntsc);
  player.SetRenderMode(cfg.m_firstsetup, cfg.m_videomode);
  player.SetTimeShiftState(cfg.m_BuffOn);
  // The player draws into the main window's video box and tells the window.
  player.SetPlayWnd(main ? HandleFromObject(main->m_videoBox) : nullptr, main ? main->hwnd() : nullptr);
  const long hr = player.CreateNetSource();
  if (hr < 0) {
    DialogOpeners().errorInfo(theApp.m_pMainWnd, static_cast<int>(hr));
    net.NetTearDown();
    player.Release();
    theApp.m_nUIState = UI_STATE_INIT;
    pane_.SetLoggedIn(0);
    if (main) {
      main->ShowLogo(true);
      main->UpdateControls(0x1111);
      if (main->m_bRemotePaneShown || main->m_bTvPaneShown || DvbtPadShown()) main->ToggleSidePanes();
    }
    // The button was disabled for the login; a new try must stay possible.
    pane_.EnableLoginButton(true);
    return;
  }
  // The stream is asked for once the graph can take it, and before the
  // settings are written to disk: the box's first key frame is then shown,
  // not dropped while the rings do not exist yet.
  net.NetPlayLive();
  cfg.WriteString(L"Country", L"value", std::to_wstring(country));
  cfg.RememberResolution();
  // The box's folder is there before anything is asked of the box: its
  // answers (the IR table first) are filed in it.
  if (!theApp.m_strLoginID.empty() && GetUserDataFolder(theApp.m_strLoginID).empty())
    CreateUserDataFolder(theApp.m_strLoginID);
  if (cfg.m_nBoxKind >= 1 && cfg.m_nBoxKind <= 3) {
    theApp.m_nIRReplyTarget = TZ_UI_ReplyTarget::kIRMainWindow;
    rm_cmd cmd;
    cmd.type = 4;
    net.NetSndRMCmd(cmd);
  }
  if (main) {
    main->SetToolTips();
    main->ApplyAspect(cfg.m_CurrAspect);
  }
  player.SetSound(cfg.m_Volume, 0);
  net.NetSndOtherGetBoxInfoCmd();
  Arm(Stage::AwaitBoxInfo, kTimerBoxInfo, kBoxInfoWaitMs);
}

void TZ_UI_LoginSession::AfterBoxInfo() {
  TZ_UI_Config& cfg = theApp.m_config;
  TZ_UI_RavavPlayDlg* main = MainWindow();
  if (cfg.m_firstsetup) Libraries().GetRenderMode(cfg.m_videomode, cfg.m_firstsetup);
  if (main) main->ResetPanes();
  pane_.HidePane();
  if (main) main->m_bLoginPaneShown = 0;

  TZ_UI_UserRecord& rec = cfg.m_userRecord;
  const std::wstring text = pane_.PaneFields().comboText;
  if (rec.m_bShowAlias) {
    rec.m_current.m_strAlias = text;
    rec.m_current.m_strID = LookupIdByAlias(text, rec.m_users);
  } else {
    rec.m_current.m_strID = text;
    rec.m_current.m_strAlias = text;
    for (const TZ_UI_UserInfo& u : rec.m_users)
      if (u.m_strID == text && !u.m_strAlias.empty()) rec.m_current.m_strAlias = u.m_strAlias;
  }
  if (GetUserDataFolder(rec.m_current.m_strID).empty()) CreateUserDataFolder(rec.m_current.m_strID);

  if (cfg.m_bRelayID || (cfg.m_arrChannels.empty() && (cfg.m_nBoxKind == 0 || cfg.m_nBoxKind == 1))) {
    tv_cmd cmd;
    cmd.type = 3;
    Libraries().NetSndTVCmd(cmd);
    Arm(Stage::AwaitChannelTable, kTimerChannelTable, kChannelTableWaitMs);
    return;
  }
  Finish();
}

void TZ_UI_LoginSession::Finish() {
  TZ_UI_Config& cfg = theApp.m_config;
  TZ_UI_RavavPlayDlg* main = MainWindow();
  TZ_UI_Libraries& net = Libraries();
  TZ_UI_UserRecord& rec = cfg.m_userRecord;
  const std::wstring history = GetHistoryIniPath(rec.m_current.m_strID);

  if (!history.empty()) {
    cfg.WriteString(L"Last Config", L"IP", net.GetRtspIp(), history);
    cfg.WriteString(L"Last Config", L"Port", std::to_wstring(net.GetRtspPort()), history);
    cfg.WriteString(L"Last Config", L"Flag", std::to_wstring(net.GetDirectConnet()), history);
    if (cfg.m_DLink == 2) {
      cfg.WriteString(L"Last Config", L"LinkTypeFlag", L"2", history);
      cfg.WriteString(L"Last Config", L"SpecifyIP", cfg.m_CustomIP, history);
      cfg.WriteString(L"Last Config", L"SpecifyRtspPort", std::to_wstring(cfg.m_CustomRTSPPORT),
                      history);
    } else {
      cfg.WriteString(L"Last Config", L"LinkTypeFlag", L"1", history);
    }
    RememberLinkPeer(history);
  }

  const TZ_UI_LoginPaneFace::Fields f = pane_.PaneFields();
  rec.m_current.m_strUser = f.user;
  rec.m_current.m_strPassword = f.password;
  rec.m_current.m_dwIP = f.ip;
  rec.m_current.m_strDDNS = f.host;
  if (f.remember) {
    rec.m_current.m_bRemember = 1;
    rec.AddUser(rec.m_current);
  } else {
    rec.m_current.m_bRemember = 0;
  }
  // The ID the setup wizard handed over is the current login now; the next
  // settings save lets go of it.
  cfg.m_ID.clear();
  rec.Save();
  pane_.ReloadRemembered();
  if (main) main->ResetTimeShiftBars();

  // UI state and source from the box's source.
  std::wstring text;
  switch (cfg.m_nVideoSource) {
    case 0:
      theApp.m_nUIState = UI_STATE_CV_PLAY;
      cfg.m_nSelectedSource = 1;
      text = L"AV";
      if (main && !main->m_bRemotePaneShown) main->ToggleSidePanes();
      break;
    case 1:
      theApp.m_nUIState = UI_STATE_Real_SV_PLAY;
      cfg.m_nSelectedSource = 3;
      text = L"SV";
      if (main && !main->m_bRemotePaneShown) main->ToggleSidePanes();
      break;
    case 2:
      theApp.m_nUIState = UI_STATE_TV_PLAY;
      cfg.m_nSelectedSource = 0;
      text = cfg.m_nBoxKind == 3 ? L"DVB-T" : L"TV";
      if (main && !(main->m_bTvPaneShown && DvbtPadShown())) main->ToggleSidePanes();
      break;
    case 3:
      theApp.m_nUIState = UI_STATE_SV_PLAY;
      cfg.m_nSelectedSource = 2;
      text = L"CAM";
      break;
    default:
      theApp.m_nUIState = UI_STATE_CV_PLAY;
      cfg.m_nVideoSource = 0;
      cfg.m_nSelectedSource = 1;
      break;
  }
  pane_.SetLoggedIn(1);
  ++g_completed;
  if (!text.empty()) {
    if (TZ_UI_OSDMgr* osd = TZ_UI_RavavPlayDlg::Osd()) osd->ShowSourceText(text, cfg.m_OSDEnable);
    Libraries().ShowChangeSourceText(text);
  }
  if (cfg.m_nVideoSource == 2 && !cfg.m_arrChannels.empty()) {
    int last = 0;
    cfg.GetInt(L"Last Channel", L"channel", &last, 0, history);
    for (std::size_t i = 0; i < cfg.m_arrChannels.size(); ++i) {
      if (cfg.m_arrChannels[i].id != last) continue;
      TZ_UI_RavavPlayDlg::SelectChannelAt(static_cast<int>(i));
      cfg.m_nCurChannel = static_cast<int>(i);
      // The channel's name, as the first login of a box shows it.
      if (main) main->ShowChannelName(cfg.m_arrChannels[i].name);
      break;
    }
  }
  if (main) main->UpdateControls(0x111);
  pane_.EnableLoginButton(true);

  // Picture values of the box's standard.
  const bool ntsc = cfg.m_resolution.ntsc != 0;
  cfg.GetInt(L"Video_setting", ntsc ? L"brightness_n" : L"brightness_p", &cfg.m_brightness, 29);
  cfg.GetInt(L"Video_setting", ntsc ? L"contrast_n" : L"contrast_p", &cfg.m_contrast, 35);
  cfg.GetInt(L"Video_setting", ntsc ? L"hue_n" : L"hue_p", &cfg.m_hue, 32);
  cfg.GetInt(L"Video_setting", ntsc ? L"saturation_n" : L"saturation_p", &cfg.m_saturation, 39);
  cfg.m_bPictureNTSC = ntsc ? 1 : 0;
  net.NetSndOtherSetVPParamCmd(cfg.m_brightness, cfg.m_hue, cfg.m_saturation, cfg.m_contrast);

  if (main) {
    main->ClearStatusTexts();
    main->update();
  }
  net.NetSndOtherSetAVFormatCmd(cfg.m_FrameRate, cfg.m_Lock ? 0 : cfg.m_BitsRate, 4,
                                cfg.m_resolution.index, false, false);
  // The switch turns it over: only a time-shift that is off is switched.
  if (cfg.m_IsStartBuffOn && main && !cfg.m_bBuffState) main->OnTimeShiftSwitch();
  if ((cfg.m_nVideoSource == 0 || cfg.m_nVideoSource == 1 || cfg.m_nVideoSource == 3) &&
      cfg.m_nSignalState == 0)
    pane_.Notice("IDS_TIP_NO_SIGNAL");
  if (cfg.m_FullscreenWhenStart == 1 && main && !main->FullScreen()) main->ToggleFullScreen();
  if (cfg.m_bRelayID) {
    // The relay link's idle limit counts from here.
    if (main) main->RestartIdleTimer();
    net.NetSetNetStat(kNetStatRelayLinked);
  }
}

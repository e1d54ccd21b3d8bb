#include "core/event_bridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/app.h"
#include "core/box_files.h"
#include "core/dialog_openers.h"
#include "core/event_bridge_links.h"
#include "core/login_session.h"
#include "core/osd.h"
#include "core/panes.h"
#include "core/receivers.h"
#include "core/testing.h"
#include "core/user_data.h"
#include "net/event_records.h"
#include "net/events.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace {

// Private message of the bridge window: lParam = an owned BridgeEvent.
constexpr UINT kBridgeEventMsg = WM_APP + 0x104;

struct BridgeEvent {
  bool fromPlayer = false;  // a player message: code is the message, len its value
  std::uint32_t code = 0;
  std::uint32_t subcode = 0;
  int len = 0;
  bool hasData = false;
  // The event's body, decoded during the event call (the library reuses its
  // buffer for its next event); each receiver gets a copy.
  TZ_UI_MsgData body;
  std::string text;  // NET_EVT_STATE_CONNECTED: the box's address
  // NET_EVT_DL_LIST: a copy of the library's folder list, which lives only
  // during the event call.
  std::unique_ptr<BOX_FOLDER_LIST> folders;
};

// ---- decoding ---------------------------------------------------------------------------

template <class Rec, class... Extra>
void Decode(TZ_UI_MsgData& body, const char* data, std::size_t n, Extra... extra) {
  Rec rec;
  if (NetRead(data, n, rec, extra...)) body.record = std::move(rec);
  else body.failed = true;
}

// Decodes the body of one event into its record, reading no more than the
// event's body holds: len where len is the body's length, the fixed body
// size where len carries a code, and for the channel table what its count
// announces (the library raises the table only when all of it arrived).
void DecodeBody(BridgeEvent& e, const char* data, int len) {
  if (!data) return;
  const std::size_t n = len > 0 ? static_cast<std::size_t>(len) : 0;
  TZ_UI_MsgData& body = e.body;
  switch (e.subcode) {
    case NET_EVT_LOGIN_OK: Decode<NET_LOGIN_REPLY>(body, data, n); return;
    case NET_EVT_LOGIN_FAIL: Decode<NET_LOGIN_REFUSAL>(body, data, DUD_BODY_SIZE); return;
    case NET_EVT_TV_SCAN_FOUND: Decode<NET_SCAN_FOUND>(body, data, n); return;
    case NET_EVT_TV_TABLE: {
      const std::uint32_t count = NetChannelCount(static_cast<std::uint32_t>(len));
      if (count > NET_CHANNEL_TABLE_MAX) {
        body.failed = true;
        return;
      }
      const std::size_t size = NET_CHANNEL_TABLE_NAME_BYTES + count * NET_CHANNEL_RECORD_BYTES;
      Decode<NET_CHANNEL_TABLE>(body, data, size, count);
      return;
    }
    case NET_EVT_RC_CLOCK_OK: Decode<NET_CLOCK_REPLY>(body, data, n); return;
    case NET_EVT_PB_FILE_OK:
    case NET_EVT_PB_FILE_FAIL: Decode<BOX_PB_FILE_REPLY>(body, data, DUD_BODY_SIZE); return;
    case NET_EVT_OTHER_AV_FORMAT_OK: Decode<NET_AV_FORMAT_REPLY>(body, data, n); return;
    case NET_EVT_OTHER_BOX_INFO: Decode<NET_BOX_INFO>(body, data, n); return;
    // Kept whole as the box sent them (see TZ_UI_MsgData).
    case NET_EVT_RM_TABLE:
    case NET_EVT_RC_TASKS:
    case NET_EVT_RC_WARNING:
      body.bytes.assign(reinterpret_cast<const std::uint8_t*>(data),
                        reinterpret_cast<const std::uint8_t*>(data) + n);
      return;
    case NET_EVT_STATE_CONNECTED: e.text.assign(data, ::strnlen(data, 64)); return;
    default: return;
  }
}

// ---- bridge window ---------------------------------------------------------------------

std::mutex g_bridgeLock;
QObject* g_bridgeObject = nullptr;
std::atomic<HWND> g_bridgeWnd{nullptr};
std::atomic<bool> g_discard{false};  // stopping: queued events are freed unseen

std::mutex g_resolverLock;
BridgeReceiverResolver g_resolver;

TZ_UI_BridgeReceivers DefaultReceivers() {
  TZ_UI_BridgeReceivers r;
  r.mainWnd = theApp.m_pMainWnd ? HandleFromObject(theApp.m_pMainWnd) : nullptr;
  r.loginDlg = theApp.m_pLoginDlg ? HandleFromObject(theApp.m_pLoginDlg) : nullptr;
  if (theApp.m_pRemotePane) {
    r.remotePane = HandleFromObject(theApp.m_pRemotePane);
    r.learnPage = theApp.m_pRemotePane->LearnPageWindow();
  }
  return r;
}

TZ_UI_BridgeReceivers Receivers() {
  std::lock_guard<std::mutex> lk(g_resolverLock);
  return g_resolver ? g_resolver() : DefaultReceivers();
}

using R = TZ_UI_Receiver;
namespace T = TZ_UI_ReplyTarget;
HWND Slot(R r) { return ReceiverWindow(r); }

// Posts to one window; the data (an owned copy) goes with the message or is
// freed when the window is missing.
void PostTo(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (h) PostMessage(h, msg, w, l);
}

// Where a refusal of a family goes: the window waiting on that family.
HWND PermissionReceiver(std::uint32_t family, const TZ_UI_BridgeReceivers& r) {
  auto first = [](std::initializer_list<HWND> hs) -> HWND {
    for (HWND h : hs)
      if (h && IsWindow(h)) return h;
    return nullptr;
  };
  HWND h = nullptr;
  switch (family) {
    case NET_EVT_LOGIN: h = first({r.loginDlg}); break;
    case NET_EVT_TV: h = first({Slot(R::ChannelPage), r.tvPane}); break;
    case NET_EVT_RM: {
      const int t = theApp.m_nIRReplyTarget.load();
      HWND target = t == T::kIRMainWindow ? r.mainWnd
                    : t == T::kIRLearnPage ? r.learnPage
                    : t == T::kIRTypePage  ? Slot(R::IRTypePage)
                                           : nullptr;
      // The pad waiting on a key's answer would otherwise wait until learning stops.
      if (theApp.m_config.m_nIRPendingKey == 0) target = r.remotePane;
      h = first({target, Slot(R::IRTypePage), r.remotePane});
      break;
    }
    case NET_EVT_ACCOUNT: h = first({Slot(R::PasswordDialog)}); break;
    case NET_EVT_RC: {
      const int t = theApp.m_nTaskInfoTarget.load();
      HWND target = t == T::kTaskSchedulePage ? Slot(R::SchedulePage)
                    : t == T::kTaskEditor      ? Slot(R::TaskEditor)
                                               : nullptr;
      h = first({target, Slot(R::SchedulePage), Slot(R::TaskEditor)});
      break;
    }
    case NET_EVT_DL: {
      const int t = theApp.m_nFileListTarget.load();
      HWND target = t == T::kFilesBrowser ? Slot(R::FileBrowser) : nullptr;
      h = first({Slot(R::DownloadDialog), target});
      break;
    }
    case NET_EVT_OTHER:
      h = first({Slot(R::ConnectionPage), Slot(R::UpdateDialog), Slot(R::VideoPage),
                 Slot(R::AboutBox)});
      break;
    default: break;
  }
  return h ? h : r.mainWnd;
}

void ApplyLoginReply(const NET_LOGIN_REPLY& reply) {
  TZ_UI_Config& c = theApp.m_config;
  const int res = reply.resolution;
  if (res >= 5 && res <= 9) {
    c.m_bNTSC = 1;
    c.m_nResolutionIndex = res - 5;
  } else if (res >= 0 && res <= 4) {
    c.m_bNTSC = 0;
    c.m_nResolutionIndex = res;
  } else {
    c.m_bNTSC = 1;
    c.m_nResolutionIndex = 1;
  }
  c.m_nVideoOption = reply.videoOption;
  c.m_nVideoSource = reply.videoSource;
  c.m_nPortMapMode = reply.portMapMode;
  c.m_nUPnPState = reply.upnpState;
  const int src = reply.videoSource;
  if (src == 0 || src == 1 || src == 3) c.m_nSignalState = reply.signal;
}

std::wstring SourceText(unsigned source) {
  switch (source) {
    case 0: return L"AV";
    case 1: return L"SV";
    case 3: return L"CAM";
    case 2: return theApp.m_config.m_nBoxKind == 3 ? L"DVB-T" : L"TV";
    default: return L"";
  }
}

std::wstring CurrentBoxId() {
  const std::wstring& id = theApp.m_config.m_userRecord.m_current.m_strID;
  return id.empty() ? theApp.m_strLoginID : id;
}

void HandleResolution(unsigned c) {
  TZ_UI_NetLink& net = NetLink();
  if (c > 9 || net.NetGetCurResolution() == c) return;
  const int index = c <= 4 ? static_cast<int>(c) : static_cast<int>(c) - 5;
  const int standard = c <= 4 ? 0 : 1;
  TZ_UI_PlayerLink& player = PlayerLink();
  player.SetResolution(index, standard);
  player.ReBuildNetGraph();
  TZ_UI_Config& cfg = theApp.m_config;
  // A new graph starts with sound: a muted window tells it again.
  if (cfg.m_mute == 1) player.SetSound(cfg.m_Volume, 1);
  cfg.m_nResolution = index;
  cfg.m_bNTSC = standard;
  cfg.WriteString(L"Video Quality", L"Resolv", std::to_wstring(index));
  net.NetSetCurResolution(c);

  const unsigned source = net.NetGetCurVideoSourceState();
  const std::wstring text = SourceText(source);
  TZ_UI_OSDMgr* osd = theApp.m_pOSDMgr && theApp.m_pOSDMgr->m_bCreated ? theApp.m_pOSDMgr : nullptr;
  if (osd) osd->ShowSourceText(text, cfg.m_OSDEnable);
  player.ShowChangeSourceText(text);
  if (source != 2) return;
  const std::wstring id = CurrentBoxId();
  if (!IsBoxIdForm(id)) return;
  int last = 0;
  cfg.GetInt(L"Last Channel", L"channel", &last, 0, GetHistoryIniPath(id));
  for (const TZ_UI_FRQ_TABLE_ITEM& item : cfg.m_arrChannels) {
    if (item.id != last) continue;
    const std::wstring name = std::to_wstring(item.id);
    cfg.SetCurChannelName(name);
    if (osd) osd->ShowChannelText(name, cfg.m_OSDEnable);
    player.ShowChannelText(name, cfg.m_OSDEnable);
    break;
  }
}

// Runs on the UI thread: stores and posts for one event.
void Dispatch(const BridgeEvent& e) {
  const TZ_UI_BridgeReceivers r = Receivers();
  TZ_UI_Config& cfg = theApp.m_config;
  const WPARAM wlen = static_cast<WPARAM>(static_cast<std::uint32_t>(e.len));
  const LPARAM llen = static_cast<LPARAM>(e.len);
  // An owned copy of the decoded body; none for an event without data.
  auto data = [&]() -> std::uintptr_t { return e.hasData ? MakeMsgData(e.body) : 0; };
  // Posts an owned copy in wParam (or lParam) to each receiver in turn.
  auto postDataW = [&](std::initializer_list<HWND> hs, UINT msg, LPARAM l) {
    for (HWND h : hs) {
      if (!h) continue;
      const std::uintptr_t d = data();
      if (!PostMessage(h, msg, d, l)) TakeMsgData(d);
    }
  };
  auto post = [&](std::initializer_list<HWND> hs, UINT msg, WPARAM w, LPARAM l) {
    for (HWND h : hs) PostTo(h, msg, w, l);
  };
  auto irTarget = [&]() -> HWND {
    switch (theApp.m_nIRReplyTarget.load()) {
      case T::kIRMainWindow: return r.mainWnd;
      case T::kIRLearnPage: return r.learnPage;
      case T::kIRTypePage: return Slot(R::IRTypePage);
      default: return nullptr;
    }
  };
  auto taskTarget = [&]() -> HWND {
    switch (theApp.m_nTaskInfoTarget.load()) {
      case T::kTaskSchedulePage: return Slot(R::SchedulePage);
      case T::kTaskEditor: return Slot(R::TaskEditor);
      default: return nullptr;
    }
  };
  auto fileListTarget = [&]() -> HWND {
    switch (theApp.m_nFileListTarget.load()) {
      case T::kFilesMainWindow: return r.mainWnd;
      case T::kFilesBrowser: return Slot(R::FileBrowser);
      default: return nullptr;
    }
  };

  if (e.fromPlayer) {
    // A stream that gives no picture is met like one that gives no data.
    if (e.code == TZ_UI_MSG_NO_PICTURE) {
      PostTo(r.mainWnd, TZ_UI_MSG_LINK_CLOSED, 0, 1);
      return;
    }
    PostTo(r.mainWnd, e.code, static_cast<WPARAM>(static_cast<std::uint32_t>(e.len)), 0);
    return;
  }
  if (e.subcode == NET_EVT_PERMISSION_DENIED) {
    PostTo(PermissionReceiver(e.code, r), TZ_UI_MSG_PERMISSION_DENIED, 0, 0);
    return;
  }

  switch (e.subcode) {
    // Login
    case NET_EVT_LOGIN_OK: {
      NET_LOGIN_REPLY reply;
      if (!e.body.Read(reply)) return;  // a short reply cannot be read
      ApplyLoginReply(reply);
      post({r.loginDlg}, TZ_UI_MSG_LOGIN_OK, 0, static_cast<LPARAM>(reply.country));
      return;
    }
    case NET_EVT_LOGIN_FAIL: {
      // The record the login pane reads on a refusal: the first bytes of the
      // box's refusal record (network users, -, recording users, -), or
      // 0, 0, 0, 0x30 when none came.
      NET_LOGIN_REFUSAL rec;
      rec.bytes[3] = 0x30;
      e.body.Read(rec);
      if (!r.loginDlg) return;
      const std::uintptr_t d = MakeMsgRecord(rec);
      if (!PostMessage(r.loginDlg, TZ_UI_MSG_LOGIN_FAILED, wlen, static_cast<LPARAM>(d)))
        TakeMsgData(d);
      return;
    }
    case NET_EVT_LOGIN_CMS_FAIL: post({r.loginDlg}, TZ_UI_MSG_LOGIN_RELAY_FAILED, wlen, 0); return;
    // TV; a good tune goes where a failed one goes, whose windows handle it
    case NET_EVT_TV_SET_CHANNEL_OK:
      post({r.mainWnd, r.tvPane, Slot(R::ChannelPage)}, TZ_UI_MSG_TV_SET_CHANNEL_OK, 0, 0);
      return;
    case NET_EVT_TV_SET_CHANNEL_FAIL:
      post({r.mainWnd, r.tvPane, Slot(R::ChannelPage)}, TZ_UI_MSG_TV_CMD_FAILED, 0, 0);
      return;
    case NET_EVT_TV_SCAN_PROGRESS: post({Slot(R::ChannelPage)}, TZ_UI_MSG_TV_SCAN_PROGRESS, 0, 0); return;
    case NET_EVT_TV_SCAN_FOUND: {
      NET_SCAN_FOUND found;
      if (!e.body.Read(found)) return;
      post({Slot(R::ChannelPage)}, TZ_UI_MSG_TV_SCAN_FOUND, found.freq, static_cast<LPARAM>(found.number));
      return;
    }
    case NET_EVT_TV_SCAN_END: post({Slot(R::ChannelPage)}, TZ_UI_MSG_TV_SCAN_DONE, 0, 0); return;
    case NET_EVT_TV_TABLE:
      postDataW({r.mainWnd, Slot(R::ChannelPage)}, TZ_UI_MSG_TV_TABLE_RECEIVED, llen);
      LoginSessionReply(TZ_UI_LoginSession::Reply::ChannelTable);
      return;
    case NET_EVT_TV_TABLE_END:
      post({r.mainWnd, Slot(R::ChannelPage)}, TZ_UI_MSG_TV_TABLE_EMPTY, 0, 0);
      LoginSessionReply(TZ_UI_LoginSession::Reply::ChannelTable);
      return;
    case NET_EVT_TV_CMD05_OK: post({Slot(R::ChannelPage)}, TZ_UI_MSG_TV_SETTING_OK, 0, 0); return;
    case NET_EVT_TV_CMD05_FAIL: post({Slot(R::ChannelPage)}, TZ_UI_MSG_TV_SETTING_FAILED, 0, 0); return;
    case NET_EVT_TV_PUT_TABLE_OK: post({Slot(R::ChannelPage)}, TZ_UI_MSG_TV_UPLOAD_OK, 0, 0); return;
    case NET_EVT_TV_PUT_TABLE_FAIL: post({Slot(R::ChannelPage)}, TZ_UI_MSG_TV_UPLOAD_FAILED, 0, 0); return;
    // IR
    case NET_EVT_RM_LEARN_KEY: post({r.remotePane}, TZ_UI_MSG_RM_LEARN_RESULT, wlen, 0); return;
    case NET_EVT_RM_CMD04_DONE: post({r.remotePane}, TZ_UI_MSG_RM_CMD_DONE, 0, llen); return;
    case NET_EVT_RM_TABLE: postDataW({irTarget()}, TZ_UI_MSG_RM_IR_TABLE, llen); return;
    case NET_EVT_RM_TABLE_FAIL: post({irTarget()}, TZ_UI_MSG_RM_IR_FAILED, 0, llen); return;
    case NET_EVT_RM_PUT_TABLE_OK: post({Slot(R::IRTypePage)}, TZ_UI_MSG_RM_UPLOAD_OK, 0, 0); return;
    case NET_EVT_RM_PUT_TABLE_FAIL: post({Slot(R::IRTypePage)}, TZ_UI_MSG_RM_UPLOAD_FAILED, 0, llen); return;
    // Account
    case NET_EVT_ACCOUNT_SET_PASSWORD_OK: post({Slot(R::PasswordDialog)}, TZ_UI_MSG_ACCOUNT_OK, 0, 0); return;
    case NET_EVT_ACCOUNT_SET_PASSWORD_FAIL: post({Slot(R::PasswordDialog)}, TZ_UI_MSG_ACCOUNT_FAILED, 0, 0); return;
    // Recording tasks
    case NET_EVT_RC_CLOCK_OK: {
      HWND h = Slot(R::SchedulePage);
      if (!h) return;
      const std::uintptr_t d = data();
      if (!PostMessage(h, TZ_UI_MSG_RC_SET_CLOCK_OK, 0, static_cast<LPARAM>(d))) TakeMsgData(d);
      return;
    }
    case NET_EVT_RC_CLOCK_FAIL: post({Slot(R::SchedulePage)}, TZ_UI_MSG_RC_SET_CLOCK_FAILED, 0, 0); return;
    case NET_EVT_RC_TASKS: postDataW({taskTarget()}, TZ_UI_MSG_RC_TASK_INFO, llen); return;
    case NET_EVT_RC_TASKS_FAIL: post({taskTarget()}, TZ_UI_MSG_RC_TASK_INFO_FAILED, 0, 0); return;
    case NET_EVT_RC_ADD_OK: post({Slot(R::SchedulePage)}, TZ_UI_MSG_RC_ADD_OK, 0, llen); return;
    case NET_EVT_RC_ADD_FAIL: post({Slot(R::SchedulePage)}, TZ_UI_MSG_RC_ADD_FAILED, 0, 0); return;
    case NET_EVT_RC_DEL_ALL_OK: post({Slot(R::SchedulePage)}, TZ_UI_MSG_RC_DELETE_ALL_OK, 0, 0); return;
    case NET_EVT_RC_DEL_OK: post({Slot(R::SchedulePage)}, TZ_UI_MSG_RC_DELETE_OK, 0, llen); return;
    case NET_EVT_RC_DEL_FAIL: post({Slot(R::SchedulePage)}, TZ_UI_MSG_RC_DELETE_FAILED, 0, 0); return;
    case NET_EVT_RC_MOD_OK: post({Slot(R::SchedulePage)}, TZ_UI_MSG_RC_UPDATE_OK, 0, 0); return;
    case NET_EVT_RC_MOD_FAIL: post({Slot(R::SchedulePage)}, TZ_UI_MSG_RC_UPDATE_FAILED, 0, 0); return;
    case NET_EVT_RC_WARNING: postDataW({r.mainWnd}, TZ_UI_MSG_BOX_RECORDING_WARN, llen); return;
    // Box files
    case NET_EVT_DL_LIST: {
      HWND h = fileListTarget();
      if (!h || !e.folders) return;
      const std::uintptr_t d = MakeBoxFolderListData(*e.folders);
      if (!PostMessage(h, TZ_UI_MSG_DL_FILE_LIST, d, llen)) TakeBoxFolderList(d);
      return;
    }
    case NET_EVT_DL_LIST_EMPTY: post({fileListTarget()}, TZ_UI_MSG_DL_LIST_EMPTY, wlen, 0); return;
    case NET_EVT_DL_FILE_SIZE: post({Slot(R::DownloadDialog)}, TZ_UI_MSG_DL_FILE_SIZE, wlen, 0); return;
    case NET_EVT_DL_REFUSED: post({Slot(R::DownloadDialog)}, TZ_UI_MSG_DL_REQUEST_REFUSED, wlen, 0); return;
    case NET_EVT_DL_END_OK: post({Slot(R::DownloadDialog)}, TZ_UI_MSG_DL_END_OK, 0, 0); return;
    case NET_EVT_DL_END_FAIL: post({Slot(R::DownloadDialog)}, TZ_UI_MSG_DL_END_FAILED, 0, 0); return;
    case NET_EVT_DL_DELETE_OK:
    case NET_EVT_DL_DELETE_FAIL: {
      const UINT msg =
          e.subcode == NET_EVT_DL_DELETE_OK ? TZ_UI_MSG_DL_DELETE_OK : TZ_UI_MSG_DL_DELETE_FAILED;
      post({r.mainWnd, cfg.m_bDeleteAfterDownload ? Slot(R::DownloadDialog) : Slot(R::FileBrowser)}, msg, 0, 0);
      return;
    }
    // Playback
    case NET_EVT_PB_FILE_OK:
    case NET_EVT_PB_FILE_FAIL:
      postDataW({r.mainWnd}, TZ_UI_MSG_PB_REQUEST_REPLY, llen);
      return;
    case NET_EVT_PB_LIVE_OK:
    case NET_EVT_PB_LIVE_FAIL: post({r.mainWnd}, TZ_UI_MSG_PB_PLAY_REPLY, 0, llen); return;
    case NET_EVT_PB_STOP_OK:
    case NET_EVT_PB_STOP_FAIL: post({r.mainWnd}, TZ_UI_MSG_PB_CANCEL_REPLY, 0, llen); return;
    case NET_EVT_PB_CMD04_OK:
    case NET_EVT_PB_CMD04_FAIL: post({r.mainWnd}, TZ_UI_MSG_PB_SEEK_REPLY, 0, llen); return;
    // Box settings
    case NET_EVT_OTHER_SET_PORT_OK: post({Slot(R::ConnectionPage)}, TZ_UI_MSG_SET_PORT_OK, 0, 0); return;
    case NET_EVT_OTHER_SET_PORT_FAIL: post({Slot(R::ConnectionPage)}, TZ_UI_MSG_SET_PORT_FAILED, 0, 0); return;
    case NET_EVT_OTHER_NET_SETTING_OK: post({Slot(R::ConnectionPage)}, TZ_UI_MSG_BOX_NET_SET_OK, 0, 0); return;
    case NET_EVT_OTHER_NET_SETTING_FAIL:
      post({Slot(R::ConnectionPage)}, TZ_UI_MSG_BOX_NET_SET_FAILED, 0, 0);
      return;
    case NET_EVT_OTHER_UPDATE_OK: post({Slot(R::UpdateDialog)}, TZ_UI_MSG_UPDATE_DONE, 0, 0); return;
    case NET_EVT_OTHER_UPDATE_FAIL: post({Slot(R::UpdateDialog)}, TZ_UI_MSG_UPDATE_FAILED, 0, 0); return;
    case NET_EVT_OTHER_SOURCE_OK: post({r.mainWnd}, TZ_UI_MSG_SOURCE_SET, wlen, 0); return;
    case NET_EVT_OTHER_SOURCE_FAIL: post({r.mainWnd}, TZ_UI_MSG_SOURCE_BUSY, wlen, 0); return;
    case NET_EVT_OTHER_AV_FORMAT_OK: {
      NET_AV_FORMAT_REPLY reply;
      const WPARAM w = e.body.Read(reply) ? reply.result : 0;
      post({Slot(R::VideoPage), r.mainWnd}, TZ_UI_MSG_VIDEO_QUALITY_OK, w, 0);
      return;
    }
    case NET_EVT_OTHER_AV_FORMAT_FAIL:
      post({Slot(R::VideoPage), r.mainWnd}, TZ_UI_MSG_VIDEO_QUALITY_FAILED, 0, 0);
      return;
    case NET_EVT_OTHER_BOX_INFO:
      postDataW({Slot(R::AboutBox), r.mainWnd}, TZ_UI_MSG_BOX_INFO, llen);
      LoginSessionReply(TZ_UI_LoginSession::Reply::BoxInfo);
      return;
    case NET_EVT_OTHER_BOX_INFO_FAIL:
      post({Slot(R::AboutBox), r.mainWnd}, TZ_UI_MSG_BOX_INFO_FAILED, 0, 0);
      LoginSessionReply(TZ_UI_LoginSession::Reply::BoxInfo);
      return;
    case NET_EVT_OTHER_CMD0F: post({r.mainWnd}, TZ_UI_MSG_FORCE_LOGOUT, 0, 0); return;
    // Link and stream state
    case NET_EVT_STATE_VIDEO_SOURCE: post({r.mainWnd}, TZ_UI_MSG_VIDEO_SOURCE, wlen, 0); return;
    case NET_EVT_STATE_TV_CHANNEL: post({r.mainWnd}, TZ_UI_MSG_TV_CHANNEL_ID, wlen, llen); return;
    case NET_EVT_STATE_NO_AV_DATA: post({r.mainWnd}, TZ_UI_MSG_LINK_CLOSED, 0, 1); return;
    case NET_EVT_STATE_BITRATE: cfg.m_nBitRate = e.len; return;
    case NET_EVT_STATE_CMD_PORT: cfg.m_nBoxCmdPort = e.len; return;
    case NET_EVT_STATE_AV_PORT: cfg.m_nBoxAVPort = e.len; return;
    case NET_EVT_STATE_RTSP_PORT: cfg.m_nBoxRtspPort = e.len; return;
    case NET_EVT_STATE_USER_MASK: cfg.m_nUserMask = e.len; return;
    case NET_EVT_STATE_USER_TYPE: cfg.m_nUserType = e.len != 0 ? 1 : 0; return;
    case NET_EVT_STATE_CONNECTED:
      cfg.SetBoxAddress(AnsiToWide(e.text));
      return;
    case NET_EVT_STATE_UPLOAD_PROGRESS: cfg.m_nUploadBytes = e.len; return;
    case NET_EVT_STATE_RESOLUTION: HandleResolution(static_cast<unsigned>(e.len)); return;
    default: return;
  }
}

class BridgeWindow : public QObject {
 public:
  BridgeWindow() {
    setObjectName(QStringLiteral("TZ_UI_EventBridge"));
    hwnd_ = RegisterWindow(this, [](UINT msg, WPARAM, LPARAM l) -> LRESULT {
      if (msg != kBridgeEventMsg) return 0;
      std::unique_ptr<BridgeEvent> e(reinterpret_cast<BridgeEvent*>(l));
      if (e && !g_discard) Dispatch(*e);
      return 0;
    });
  }
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

// ---- downloads --------------------------------------------------------------------------

TZ_UI_DownloadWriter g_download;

// The download the user started; guarded by g_downloadLock, which the A/V
// thread takes for each file frame.
struct DownloadSession {
  bool running = false;
  std::filesystem::path folder;
  std::string expected;                        // the requested piece; empty: none
  std::vector<std::filesystem::path> created;  // files this download wrote
};
std::mutex g_downloadLock;
DownloadSession g_session;
std::atomic<std::uint64_t> g_droppedFileFrames{0};

void FailDownload() { PostTo(Slot(R::DownloadDialog), TZ_UI_MSG_DL_END_FAILED, 0, 0); }

void DropFileFrame() { g_droppedFileFrames.fetch_add(1, std::memory_order_relaxed); }

void HandleFileEvent(std::uint32_t subcode, const char* data, int len) {
  std::lock_guard<std::mutex> lk(g_downloadLock);
  switch (subcode) {
    case NET_EVT_STATE_FILE_BEGIN: {
      g_download.Abort();  // a piece left open is not complete
      const std::string name =
          data && len > 0 ? ReadField(data, static_cast<std::size_t>(std::min(len, 32))) : std::string();
      if (!g_session.running || g_session.expected.empty() || name != g_session.expected) {
        DropFileFrame();
        return;
      }
      g_session.expected.clear();  // one begin per request
      if (!g_download.Begin(g_session.folder, data, len, g_session.created)) {
        FailDownload();
        return;
      }
      g_session.created.push_back(g_download.Path());
      return;
    }
    case NET_EVT_STATE_FILE_BLOCK:
      if (!data || !g_download.IsOpen()) {  // unasked, refused or failed: drop
        DropFileFrame();
        return;
      }
      if (!g_download.Write(data, kDownloadBlockSize)) {
        FailDownload();
        return;
      }
      g_nDownloadReceived = static_cast<std::uint32_t>(len);
      return;
    case NET_EVT_STATE_FILE_END:
      if (!data && len < 0) {
        // The library gave up on the transfer: what arrived is not the file.
        if (!g_download.IsOpen()) {
          DropFileFrame();
          return;
        }
        g_download.Abort();
        FailDownload();
        return;
      }
      if (!g_download.IsOpen()) {
        DropFileFrame();
        return;
      }
      if (data) {
        if (len > 0 && !g_download.Write(data, static_cast<std::size_t>(len))) FailDownload();
        return;
      }
      if (g_download.Close()) PostTo(Slot(R::DownloadDialog), TZ_UI_MSG_DL_FILE_DONE, 0, 0);
      return;
    default: return;
  }
}

// Same folder, compared by what it is on disk.
bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

// ---- owned data ----------------------------------------------------------------------

std::uintptr_t MakeMsgData(const void* src, std::size_t len) {
  auto* d = new TZ_UI_MsgData;
  if (src && len) {
    const auto* p = static_cast<const std::uint8_t*>(src);
    d->bytes.assign(p, p + len);
  }
  return reinterpret_cast<std::uintptr_t>(d);
}

std::uintptr_t MakeMsgData(const TZ_UI_MsgData& data) {
  return reinterpret_cast<std::uintptr_t>(new TZ_UI_MsgData(data));
}

std::unique_ptr<TZ_UI_MsgData> TakeMsgData(std::uintptr_t param) {
  return std::unique_ptr<TZ_UI_MsgData>(reinterpret_cast<TZ_UI_MsgData*>(param));
}

void SetBridgeReceiverResolver(BridgeReceiverResolver r) {
  std::lock_guard<std::mutex> lk(g_resolverLock);
  g_resolver = std::move(r);
}

// ---- callbacks -------------------------------------------------------------------------

int OnNetUICallBack(int code, int subcode, char* data, int len) {
  const auto sub = static_cast<std::uint32_t>(subcode);
  const auto family = static_cast<std::uint32_t>(code);
  if (family < NET_EVT_LOGIN || family > NET_EVT_STATE || (family & 0x00FFFFFFu)) return 0;
  if (sub != NET_EVT_PERMISSION_DENIED && (sub & 0xFF000000u) != family) return 0;
  // Box-file blocks are written here, on the library's A/V thread.
  if (sub == NET_EVT_STATE_FILE_BEGIN || sub == NET_EVT_STATE_FILE_BLOCK ||
      sub == NET_EVT_STATE_FILE_END) {
    HandleFileEvent(sub, data, len);
    return 0;
  }
  HWND bridge = g_bridgeWnd.load();
  if (!bridge) return 0;
  auto e = std::make_unique<BridgeEvent>();
  e->code = family;
  e->subcode = sub;
  e->len = len;
  e->hasData = data != nullptr;
  if (sub == NET_EVT_DL_LIST && data)
    e->folders = std::make_unique<BOX_FOLDER_LIST>(*reinterpret_cast<const BOX_FOLDER_LIST*>(data));
  DecodeBody(*e, data, len);
  if (PostMessage(bridge, kBridgeEventMsg, 0, reinterpret_cast<LPARAM>(e.get()))) e.release();
  return 0;
}

int OnNetAVCallBack(int code, int subcode, char* data, int len) {
  if (static_cast<std::uint32_t>(code) != NET_EVT_AV || !data || len <= 0) return 0;
  auto* rec = reinterpret_cast<unsigned char*>(data);
  if (static_cast<std::uint32_t>(subcode) == NET_EVT_AV_VIDEO)
    PlayerLink().Video_Write_RingBuffer(rec, static_cast<unsigned>(len));
  else if (static_cast<std::uint32_t>(subcode) == NET_EVT_AV_AUDIO)
    PlayerLink().Audio_Write_RingBuffer(rec, static_cast<unsigned>(len));
  return 0;
}

int OnPlayerCallBack(int code, int value, char*, int) {
  const auto c = static_cast<UINT>(code);
  if (c != TZ_UI_MSG_FILE_PLAY_OVER && c != TZ_UI_MSG_REBUILD_NET_GRAPH &&
      c != TZ_UI_MSG_DISK_SPACE_LOW && c != TZ_UI_MSG_FILE_LIVE_DECODE_OVER && c != TZ_UI_MSG_NO_PICTURE)
    return 0;
  // The receiver is looked up on the UI thread, in order with the rest.
  HWND bridge = g_bridgeWnd.load();
  if (!bridge) return 0;
  auto e = std::make_unique<BridgeEvent>();
  e->fromPlayer = true;
  e->code = c;
  e->len = value;
  if (PostMessage(bridge, kBridgeEventMsg, 0, reinterpret_cast<LPARAM>(e.get()))) e.release();
  return 0;
}

void EventBridgeStart() {
  std::lock_guard<std::mutex> lk(g_bridgeLock);
  if (g_bridgeObject) return;
  auto* w = new BridgeWindow;
  g_bridgeObject = w;
  g_bridgeWnd = w->hwnd();
}

void EventBridgeStop() {
  std::lock_guard<std::mutex> lk(g_bridgeLock);
  if (!g_bridgeObject) return;
  g_bridgeWnd = nullptr;
  g_discard = true;
  // Messages may be queued for the object or for the handle's helper below it.
  QCoreApplication::sendPostedEvents(g_bridgeObject, 0);
  for (QObject* child : g_bridgeObject->children()) QCoreApplication::sendPostedEvents(child, 0);
  g_discard = false;
  UnregisterWindow(HandleFromObject(g_bridgeObject));
  delete g_bridgeObject;
  g_bridgeObject = nullptr;
}

// ---- downloads -------------------------------------------------------------------------

bool IsSafeDownloadName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  for (wchar_t ch : name) {
    if (ch < 0x20 || ch == 0x7F || ch == L'/' || ch == L'\\' || ch == L':') return false;
  }
  return name.find(L"..") == std::wstring::npos;
}

TZ_UI_DownloadWriter::~TZ_UI_DownloadWriter() { Close(); }

bool TZ_UI_DownloadWriter::Begin(const std::filesystem::path& folder, const char* data, int len,
                                 const std::vector<std::filesystem::path>& replaceable) {
  Close();
  if (!data || len <= 0 || folder.empty()) return false;
  const std::string raw = ReadField(data, static_cast<std::size_t>(len < 32 ? len : 32));
  std::wstring name;
  if (!TryAnsiToWide(raw, name) || !IsBoxRecordingPieceName(name)) return false;
  std::filesystem::path p = folder / std::filesystem::path(WideToUtf8(name));
  // A piece asked for again replaces what this download wrote of it; any
  // other file of the name is left alone.
  for (const auto& mine : replaceable)
    if (mine == p) ::unlink(p.c_str());
  // O_EXCL: nothing that exists is truncated or written through (a link
  // planted under the name included).
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  fd_ = fd;
  path_ = std::move(p);
  return true;
}

bool TZ_UI_DownloadWriter::Write(const char* data, std::size_t len) {
  if (fd_ < 0) return false;
  while (len > 0) {
    const ssize_t n = ::write(fd_, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail();
      return false;
    }
    data += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool TZ_UI_DownloadWriter::Close() {
  if (fd_ < 0) return false;
  const bool ok = ::close(fd_) == 0;
  fd_ = -1;
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  path_.clear();
  return ok;
}

void TZ_UI_DownloadWriter::Abort() {
  if (fd_ >= 0) Fail();
}

void TZ_UI_DownloadWriter::Fail() {
  ::close(fd_);
  fd_ = -1;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  path_.clear();
}

TZ_UI_DownloadWriter& BridgeDownloadWriter() { return g_download; }

bool StartBoxFileDownload(const std::wstring& folder) {
  EndBoxFileDownload();
  if (folder.empty()) return false;
  const std::filesystem::path host = ResolvePath(folder);
  std::error_code ec;
  if (!std::filesystem::is_directory(host, ec)) return false;
  // The program loads its plug-ins from its own folder: a box never writes there.
  if (SameFolder(host, ProgramFolder())) return false;
  std::lock_guard<std::mutex> lk(g_downloadLock);
  g_session = DownloadSession{};
  g_session.running = true;
  g_session.folder = std::filesystem::canonical(host, ec);
  if (ec) g_session.folder = host;
  return true;
}

bool ExpectBoxFilePiece(const std::string& pieceName) {
  std::wstring name;
  const bool recording = TryAnsiToWide(pieceName, name) && IsBoxRecordingPieceName(name);
  std::lock_guard<std::mutex> lk(g_downloadLock);
  if (g_session.running) g_session.expected = recording ? pieceName : std::string();
  return recording;
}

void EndBoxFileDownload() {
  std::lock_guard<std::mutex> lk(g_downloadLock);
  g_download.Abort();
  g_session = DownloadSession{};
}

bool BoxFileDownloadRunning() {
  std::lock_guard<std::mutex> lk(g_downloadLock);
  return g_session.running;
}

std::uint64_t DroppedFileFrames() { return g_droppedFileFrames.load(std::memory_order_relaxed); }

std::filesystem::path DownloadFolder() {
  std::lock_guard<std::mutex> lk(g_downloadLock);
  return g_session.folder;
}

/*
 * Carries events from the network library and the player to windows on the UI thread. A callback
 * finds the event's row in one static table, decodes the body while the caller's buffer is still
 * valid, and posts the result to a bridge window. There Dispatch stores values, works out which
 * windows are waiting and posts each of them the row's message. Stream data and rows with a now
 * hook are handled inside the callback instead. Nothing is queued before EventBridgeStart or after
 * EventBridgeStop.
 */
#include "core/event_bridge.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/app.h"
#include "core/box_files.h"
#include "core/channel_tune.h"
#include "core/dialog_openers.h"
#include "core/libraries.h"
#include "core/login_session.h"
#include "core/osd.h"
#include "core/panes.h"
#include "core/receivers.h"
#include "core/testing.h"
#include "core/user_data.h"
#include "net/event_records.h"
#include "net/events.h"
#include "platform/base/text.h"

// The event as the bridge window gets it: decoded during the event call (the
// library reuses its buffer for its next event).
struct TZ_UI_BridgeEvent {
  // Points into the static table of Routes(), which is not changed once built, so it stays valid
  // while the event is queued.
  const TZ_UI_Route* route = nullptr;
  // The callback's code, used to find the window a refusal belongs to; 0 for player messages.
  std::uint32_t family = 0;
  int len = 0;        // the callback's len (a player message: its value)
  std::any record;    // std::shared_ptr<const Rec> of the route's record; empty: none
};

namespace {

// Private message of the bridge window; the event rides in the message.
constexpr UINT kBridgeEventMsg = WM_APP + 0x104;

using Event = TZ_UI_BridgeEvent;
using To = TZ_UI_To;
using Arg = TZ_UI_Arg;

// ---- decoding (library thread) --------------------------------------------------------

template <class Rec>
void Keep(Event& e, Rec rec) {
  // The record is held by shared pointer, so messages to several windows share one read-only copy.
  // Readers must ask for exactly this type, const included.
  e.record = std::make_shared<const Rec>(std::move(rec));
}

// Null when nothing was decoded or when the record is of another type; the pointer form of
// any_cast does not throw.
template <class Rec>
const Rec* RecordOf(const Event& e) {
  const auto* p = std::any_cast<std::shared_ptr<const Rec>>(&e.record);
  return p ? p->get() : nullptr;
}

// Reads no more than the body holds: len where len is the body's length, the
// fixed body size where len carries a code.
template <class Rec, std::size_t Fixed = 0>
void Decode(Event& e, const char* data, int len) {
  if (!data) return;
  // With Fixed set, len is ignored as a size, since it carries a code. Otherwise a negative len
  // counts as 0 bytes.
  const std::size_t n = Fixed ? Fixed : len > 0 ? static_cast<std::size_t>(len) : 0;
  Rec rec;
  // A failed read leaves the record empty, and Dispatch then drops the event if its row needs one.
  if (NetRead(data, n, rec)) Keep(e, std::move(rec));
}

// Copies the raw bytes. Data with a len of 0 or less still gives a record, with an empty body;
// null data gives none.
void DecodeBytes(Event& e, const char* data, int len) {
  if (!data) return;
  const auto* p = reinterpret_cast<const std::uint8_t*>(data);
  Keep(e, TZ_UI_BoxBody{{p, p + (len > 0 ? len : 0)}});
}

// The channel table: what its count announces (the library raises the table
// only when all of it arrived); a count above what a table holds is refused.
void DecodeChannelTable(Event& e, const char* data, int len) {
  // Here len carries the announced count rather than a byte length. The bound is checked before
  // the size is worked out, so the product stays small: a count of 2 reads the name bytes plus two
  // channel records.
  const std::uint32_t count = NetChannelCount(static_cast<std::uint32_t>(len));
  if (!data || count > NET_CHANNEL_TABLE_MAX) return;
  NET_CHANNEL_TABLE t;
  if (NetRead(data, NET_CHANNEL_TABLE_NAME_BYTES + count * NET_CHANNEL_RECORD_BYTES, t, count))
    Keep(e, std::move(t));
}

// The record the login pane reads on a refusal: the first bytes of the box's
// refusal record (network users, -, recording users, -), or 0, 0, 0, 0x30
// when none came.
void DecodeRefusal(Event& e, const char* data, int) {
  NET_LOGIN_REFUSAL rec;
  // Set before the read, so it stands when no body came. A record is kept either way, so the login
  // dialog gets one with each refusal.
  rec.bytes[3] = 0x30;
  if (data) NetRead(data, DUD_BODY_SIZE, rec);
  Keep(e, rec);
}

// The library's folder list lives only during the event call.
void DecodeFolderList(Event& e, const char* data, int) {
  // The data is the list object itself, not a packed body, so it is cast and copied instead of
  // going through NetRead.
  if (data) Keep(e, *reinterpret_cast<const BOX_FOLDER_LIST*>(data));
}

// Stops at the first 0 byte or after 64 bytes, so the text need not be terminated.
void DecodeAddress(Event& e, const char* data, int) {
  if (data) Keep(e, std::string(data, ::strnlen(data, 64)));
}

// Two host paths, each ended by a 0 byte, within len.
void DecodeRecordFileNamed(Event& e, const char* data, int len) {
  // For the five bytes "a", 0, "b", "c", 0, first is 1 and second is 4, so the second path starts
  // at 2 and is 4 - 1 - 1 = 2 characters long. If either 0 byte is missing, no record is kept.
  if (!data || len <= 0) return;
  const std::string_view all(data, static_cast<std::size_t>(len));
  const std::size_t first = all.find('\0');
  if (first == std::string_view::npos) return;
  const std::size_t second = all.find('\0', first + 1);
  if (second == std::string_view::npos) return;
  Keep(e, TZ_UI_RecordFileNamed{std::filesystem::path(std::string(all.substr(0, first))),
                                std::filesystem::path(std::string(all.substr(first + 1, second - first - 1)))});
}

// ---- receivers ---------------------------------------------------------------------------

// The windows the application object keeps that the bridge posts to besides
// the named receivers; read on the UI thread for every event.
struct TZ_UI_BridgeReceivers {
  HWND mainWnd = nullptr;
  HWND loginDlg = nullptr;
  HWND remotePane = nullptr;
  HWND learnPage = nullptr;  // the remote pane's IR learning page
};

// Built anew for each dispatched event, so it reflects the windows as they are when the event is
// handled, not when it was raised. The learning page can be reached only through an existing
// remote pane.
TZ_UI_BridgeReceivers Receivers() {
  TZ_UI_BridgeReceivers r;
  r.mainWnd = theApp.m_pMainWnd ? HandleFromObject(theApp.m_pMainWnd) : nullptr;
  r.loginDlg = theApp.m_pLoginDlg ? HandleFromObject(theApp.m_pLoginDlg) : nullptr;
  if (theApp.m_pRemotePane) {
    r.remotePane = HandleFromObject(theApp.m_pRemotePane);
    r.learnPage = theApp.m_pRemotePane->LearnPageWindow();
  }
  return r;
}

using R = TZ_UI_Receiver;
namespace T = TZ_UI_ReplyTarget;
HWND Slot(R r) { return ReceiverWindow(r); }

// Several windows can ask for IR data, and m_nIRReplyTarget records which one did. Any other value
// gives null, and an ordinary answer is then posted to nobody.
HWND IRAskerWindow(const TZ_UI_BridgeReceivers& r) {
  switch (theApp.m_nIRReplyTarget.load()) {
    case T::kIRMainWindow: return r.mainWnd;
    case T::kIRLearnPage: return r.learnPage;
    case T::kIRTypePage: return Slot(R::IRTypePage);
    default: return nullptr;
  }
}

// The same scheme for task lists: the schedule page and the task editor both ask, and the stored
// target tells whose answer this is.
HWND TaskAskerWindow() {
  switch (theApp.m_nTaskInfoTarget.load()) {
    case T::kTaskSchedulePage: return Slot(R::SchedulePage);
    case T::kTaskEditor: return Slot(R::TaskEditor);
    default: return nullptr;
  }
}

// File lists are asked for by the main window or the file browser. A target that names neither
// gives null, so the list is dropped.
HWND FileAskerWindow(const TZ_UI_BridgeReceivers& r) {
  switch (theApp.m_nFileListTarget.load()) {
    case T::kFilesMainWindow: return r.mainWnd;
    case T::kFilesBrowser: return Slot(R::FileBrowser);
    default: return nullptr;
  }
}

// Where a refusal of a family goes: the window waiting on that family.
HWND PermissionReceiver(std::uint32_t family, const TZ_UI_BridgeReceivers& r) {
  // The order of the list is the order of preference. A handle counts only while its window still
  // exists, so a closed dialog does not swallow the refusal.
  auto first = [](std::initializer_list<HWND> hs) -> HWND {
    for (HWND h : hs)
      if (h && IsWindow(h)) return h;
    return nullptr;
  };
  HWND h = nullptr;
  switch (family) {
    case NET_EVT_LOGIN: h = first({r.loginDlg}); break;
    case NET_EVT_TV: h = first({Slot(R::ChannelPage)}); break;
    case NET_EVT_RM: {
      // The pad waiting on a key's answer would otherwise wait until learning stops.
      HWND target = theApp.m_config.m_nIRPendingKey == 0 ? r.remotePane : IRAskerWindow(r);
      // With no key pending the remote pane comes first, otherwise the window that asked for IR
      // data. If that window has gone, an open type page is tried, then the remote pane.
      h = first({target, Slot(R::IRTypePage), r.remotePane});
      break;
    }
    case NET_EVT_ACCOUNT: h = first({Slot(R::PasswordDialog)}); break;
    // The window that asked comes first; the other two are fallbacks for when the stored target
    // names no live window.
    case NET_EVT_RC: h = first({TaskAskerWindow(), Slot(R::SchedulePage), Slot(R::TaskEditor)}); break;
    case NET_EVT_DL: {
      // The browser is a candidate only when it asked for the list. An open download dialog is
      // preferred in either case.
      HWND target = theApp.m_nFileListTarget.load() == T::kFilesBrowser ? Slot(R::FileBrowser) : nullptr;
      h = first({Slot(R::DownloadDialog), target});
      break;
    }
    case NET_EVT_OTHER:
      // These requests leave no stored target, so the first open window in this order is taken as
      // the one waiting.
      h = first({Slot(R::ConnectionPage), Slot(R::UpdateDialog), Slot(R::VideoPage),
                 Slot(R::AboutBox)});
      break;
    default: break;
  }
  // With no live window waiting, the main window gets the refusal, so the user can still be told.
  return h ? h : r.mainWnd;
}

// Turns a symbolic receiver into a handle at dispatch time. The asker kinds depend on who asked
// last, the others on which window is registered now. Null means there is nobody to post to.
HWND Resolve(To to, const Event& e, const TZ_UI_BridgeReceivers& r) {
  switch (to) {
    case To::None: return nullptr;
    case To::MainWindow: return r.mainWnd;
    case To::LoginDialog: return r.loginDlg;
    case To::RemotePane: return r.remotePane;
    case To::LearnPage: return r.learnPage;
    case To::IRAsker: return IRAskerWindow(r);
    case To::TaskAsker: return TaskAskerWindow();
    case To::FileAsker: return FileAskerWindow(r);
    case To::DeleteAsker:
      // A delete can follow a download or be asked for in the browser, and this flag tells the two
      // apart.
      return Slot(theApp.m_config.m_bDeleteAfterDownload ? R::DownloadDialog : R::FileBrowser);
    case To::FamilyAsker: return PermissionReceiver(e.family, r);
    // Each named receiver by its own name; a receiver added to TZ_UI_To
    // without a line here reaches nobody (and the compiler says so).
    case To::ChannelPage: return Slot(R::ChannelPage);
    case To::IRTypePage: return Slot(R::IRTypePage);
    case To::PasswordDialog: return Slot(R::PasswordDialog);
    case To::SchedulePage: return Slot(R::SchedulePage);
    case To::TaskEditor: return Slot(R::TaskEditor);
    case To::FileBrowser: return Slot(R::FileBrowser);
    case To::DownloadDialog: return Slot(R::DownloadDialog);
    case To::ConnectionPage: return Slot(R::ConnectionPage);
    case To::UpdateDialog: return Slot(R::UpdateDialog);
    case To::VideoPage: return Slot(R::VideoPage);
    case To::AboutBox: return Slot(R::AboutBox);
  }
  return nullptr;
}

// ---- what the UI thread does besides posting ------------------------------------------------

void ApplyLoginReply(const NET_LOGIN_REPLY& reply) {
  TZ_UI_Config& c = theApp.m_config;
  c.m_resolution = TZ_UI_Resolution::FromBoxCode(reply.resolution);
  c.m_nVideoOption = reply.videoOption;
  c.m_nVideoSource = reply.videoSource;
  c.m_nPortMapMode = reply.portMapMode;
  c.m_nUPnPState = reply.upnpState;
  // The signal is stored only for AV, SV and CAM, the names SourceText gives to 0, 1 and 3. For
  // source 2 the earlier signal state is left as it was.
  const int src = reply.videoSource;
  if (src == 0 || src == 1 || src == 3) c.m_nSignalState = reply.signal;
}

// Source 2 has two names: DVB-T on box kind 3 and TV on other kinds. An unknown number gives an
// empty text.
std::wstring SourceText(unsigned source) {
  switch (source) {
    case 0: return L"AV";
    case 1: return L"SV";
    case 3: return L"CAM";
    case 2: return theApp.m_config.m_nBoxKind == 3 ? L"DVB-T" : L"TV";
    default: return L"";
  }
}

// Moves the running picture to the resolution the box reports, then puts the source and channel
// texts up again. An invalid code or the resolution already in use ends it early, so a repeated
// report does not rebuild the graph.
void HandleResolution(unsigned c) {
  TZ_UI_Libraries& libs = Libraries();
  TZ_UI_Config& cfg = theApp.m_config;
  if (!TZ_UI_Resolution::IsBoxCode(static_cast<int>(c))) return;
  // The library holds the new code before the event reaches this thread:
  // what counts is whether the program runs this resolution already.
  const TZ_UI_Resolution now = TZ_UI_Resolution::FromBoxCode(static_cast<int>(c));
  if (cfg.m_resolution == now) return;
  // The library gets the new resolution before it rebuilds the graph. The stored m_resolution
  // changes only afterwards, because the test above compares against it.
  libs.SetResolution(now.index, now.ntsc);
  libs.ReBuildNetGraph();
  // A new graph starts with sound: a muted window tells it again.
  if (cfg.m_mute == 1) libs.SetSound(cfg.m_Volume, 1);
  cfg.m_resolution = now;
  cfg.RememberResolution();
  libs.NetSetCurResolution(c);

  const unsigned source = libs.NetGetCurVideoSourceState();
  const std::wstring text = SourceText(source);
  // Null unless the manager exists and has been created. The library is given the texts in either
  // case.
  TZ_UI_OSDMgr* osd = theApp.m_pOSDMgr && theApp.m_pOSDMgr->m_bCreated ? theApp.m_pOSDMgr : nullptr;
  if (osd) osd->ShowSourceText(text, cfg.m_OSDEnable);
  libs.ShowChangeSourceText(text);
  // Source 2 is the TV tuner, the only source with a channel to show again.
  if (source != 2) return;
  const std::wstring id = CurrentBoxId();
  // The id selects the history settings read below, so without a well-formed one there is no last
  // channel to look up.
  if (!IsBoxIdForm(id)) return;
  int last = 0;
  cfg.GetInt(L"Last Channel", L"channel", &last, 0, GetHistoryIniPath(id));
  // Looks for the remembered channel in the current table. If it is not there, the channel name
  // and the text on screen are left alone.
  for (const TZ_UI_FRQ_TABLE_ITEM& item : cfg.m_arrChannels) {
    if (item.id != last) continue;
    // The name is the channel's id in decimal, so id 7 becomes "7".
    const std::wstring name = std::to_wstring(item.id);
    cfg.SetCurChannelName(name);
    if (osd) osd->ShowChannelText(name, cfg.m_OSDEnable);
    libs.ShowChannelText(name, cfg.m_OSDEnable);
    break;
  }
}


// The reply is used without a null check because the row sets needsRecord, and Dispatch drops the
// event when there is no record. The settings are stored before the login dialog is told, and
// lParam becomes the country.
void LoginOk(const Event& e, WPARAM&, LPARAM& l) {
  const auto* reply = RecordOf<NET_LOGIN_REPLY>(e);
  ApplyLoginReply(*reply);
  l = static_cast<LPARAM>(reply->country);
}
// Relies on needsRecord in the same way. The message itself carries no record, so the frequency
// and number travel in wParam and lParam.
void ScanFound(const Event& e, WPARAM& w, LPARAM& l) {
  const auto* found = RecordOf<NET_SCAN_FOUND>(e);
  w = found->freq;
  l = static_cast<LPARAM>(found->number);
}
// This row does not demand a record, so a missing or short body is still announced, with result 0.
void FormatResult(const Event& e, WPARAM& w, LPARAM&) {
  const auto* reply = RecordOf<NET_AV_FORMAT_REPLY>(e);
  w = reply ? reply->result : 0;
}
void Connected(const Event& e, WPARAM&, LPARAM&) {
  // Without an address in the event, the stored one is kept.
  if (const auto* text = RecordOf<std::string>(e)) theApp.m_config.SetBoxAddress(AnsiToWide(*text));
}
// The event has no body to decode; its len is the resolution code.
void Resolution(const Event& e, WPARAM&, LPARAM&) { HandleResolution(static_cast<unsigned>(e.len)); }
// Used for a received table and for an empty one alike, so the login session moves on in both
// cases.
void ChannelTableCame() { LoginSessionReply(TZ_UI_LoginSession::Reply::ChannelTable); }
// Likewise shared by the box information and its failure, so a box that cannot give it does not
// hold up the session.
void BoxInfoCame() { LoginSessionReply(TZ_UI_LoginSession::Reply::BoxInfo); }

// A settings-store field the event's value is written to.
template <int TZ_UI_Config::*Field>
void Store(const Event& e, WPARAM&, LPARAM&) {
  // The field is fixed at compile time, which makes each instantiation a plain function that fits
  // Hooks::apply. Store<&TZ_UI_Config::m_nBitRate>, for instance, writes len to the bit rate.
  theApp.m_config.*Field = e.len;
}
// Any value other than 0 becomes 1, so a len of 4 is stored as 1.
void StoreUserType(const Event& e, WPARAM&, LPARAM&) { theApp.m_config.m_nUserType = e.len != 0 ? 1 : 0; }

// ---- the table -----------------------------------------------------------------------------

struct Hooks {
  // Runs in the callback's thread, while the data is valid. It should only fill the event and
  // leave windows and settings alone.
  void (*decode)(Event&, const char*, int) = nullptr;
  // Runs on the UI thread before anything is posted, and may replace wParam and lParam.
  void (*apply)(const Event&, WPARAM&, LPARAM&) = nullptr;
  // Runs on the UI thread after the messages are posted, whether or not a window was there to get
  // them.
  void (*then)() = nullptr;
  // Set this when apply or the receiver cannot do without the record; an event without one is then
  // dropped whole.
  bool needsRecord = false;
  // Runs inside the callback and takes the place of the queue, so the row's other hooks and its
  // receivers are not used.
  void (*now)(std::uint32_t, const char*, int) = nullptr;
};

// True for types NetRead can fill from a pointer and a size. The expression is only checked by the
// compiler, never run, so the null pointer is harmless.
template <class Rec>
concept LibraryRecord = requires(Rec r) { NetRead(nullptr, std::size_t{}, r); };

// One row: the message's record, when it carries one, is the event's record.
template <UINT Msg, class Rec = void>
TZ_UI_Route Row(std::uint32_t event, std::array<To, 3> to, Arg w = Arg::Zero, Arg l = Arg::Zero,
                Hooks h = {}, bool player = false) {
  // A row whose record differs from the one its message declares fails to compile. Otherwise the
  // receiver would ask for the wrong type and find nothing at run time.
  if constexpr (CarriesRecord<Msg>)
    static_assert(std::is_same_v<MsgRecord<Msg>, Rec>, "the message carries its event's record");
  // Filled by position, so this list must follow the order of the fields in TZ_UI_Route.
  TZ_UI_Route r{event, player, Msg, to, w, l, nullptr, CarriesRecord<Msg>, h.needsRecord,
                h.decode, h.apply, h.then, h.now};
  if constexpr (!std::is_void_v<Rec>) {
    r.record = &typeid(Rec);
    // A decoder named in the row wins; these are defaults for raw bodies and for records NetRead
    // can fill. Other types must name their own, as the std::string row does with DecodeAddress.
    if constexpr (std::is_same_v<Rec, TZ_UI_BoxBody>) {
      if (!r.decode) r.decode = &DecodeBytes;
    } else if constexpr (LibraryRecord<Rec>) {
      if (!r.decode) r.decode = &Decode<Rec>;
    }
  }
  return r;
}
// Events that store a value and post nothing, or that nothing waits for.
TZ_UI_Route Stored(std::uint32_t event, void (*apply)(const Event&, WPARAM&, LPARAM&) = nullptr) {
  // Message 0 makes Dispatch skip posting, so only apply has an effect. Without an apply the event
  // is recognised and nothing more happens.
  return Row<0>(event, {}, Arg::Zero, Arg::Zero, {.apply = apply});
}
// Player codes are marked as such because they are looked up apart from network events, so equal
// numbers in the two sets do not clash.
template <UINT Msg, class Rec = void>
TZ_UI_Route PlayerRow(UINT code, Arg w, Arg l, Hooks h = {}) {
  return Row<Msg, Rec>(code, {To::MainWindow}, w, l, h, true);
}

using enum TZ_UI_To;
// Short names for the table's argument columns. Hook stands for a value that starts as 0 and is
// filled in by the row's apply.
constexpr Arg Z = Arg::Zero, Len = Arg::Len, Hook = Arg::Hook;

// Each row gives the event, its receivers in posting order, the sources of wParam and lParam, and
// the hooks. NET_EVT_TV_TABLE, for example, is decoded by DecodeChannelTable, posted to the main
// window and the Channel page with wParam 0 and lParam len, and then reported to the login
// session. The table is built on first use and must stay unchanged, because queued events point
// into it.
const std::vector<TZ_UI_Route>& Routes() {
  static const std::vector<TZ_UI_Route> routes = {
      // Login
      Row<TZ_UI_MSG_LOGIN_OK, NET_LOGIN_REPLY>(NET_EVT_LOGIN_OK, {LoginDialog}, Z, Hook,
                                               {.apply = LoginOk, .needsRecord = true}),
      Row<TZ_UI_MSG_LOGIN_FAILED, NET_LOGIN_REFUSAL>(NET_EVT_LOGIN_FAIL, {LoginDialog}, Len, Z,
                                                     {.decode = DecodeRefusal}),
      Row<TZ_UI_MSG_LOGIN_RELAY_FAILED>(NET_EVT_LOGIN_CMS_FAIL, {LoginDialog}, Len),
      // TV: the main window hands a tune's answer to the keypad, which asked;
      // a refusal of the Channel page's own tune is that page's to tell
      Row<TZ_UI_MSG_TV_SET_CHANNEL_OK>(NET_EVT_TV_SET_CHANNEL_OK, {MainWindow}),
      Row<TZ_UI_MSG_TV_CMD_FAILED>(NET_EVT_TV_SET_CHANNEL_FAIL, {MainWindow, ChannelPage}),
      Stored(NET_EVT_TV_CMD30_DONE),
      Row<TZ_UI_MSG_TV_SCAN_PROGRESS>(NET_EVT_TV_SCAN_PROGRESS, {ChannelPage}),
      Row<TZ_UI_MSG_TV_SCAN_FOUND, NET_SCAN_FOUND>(NET_EVT_TV_SCAN_FOUND, {ChannelPage}, Hook, Hook,
                                                   {.apply = ScanFound, .needsRecord = true}),
      Row<TZ_UI_MSG_TV_SCAN_DONE>(NET_EVT_TV_SCAN_END, {ChannelPage}),
      Row<TZ_UI_MSG_TV_TABLE_RECEIVED, NET_CHANNEL_TABLE>(
          NET_EVT_TV_TABLE, {MainWindow, ChannelPage}, Z, Len,
          {.decode = DecodeChannelTable, .then = ChannelTableCame}),
      Row<TZ_UI_MSG_TV_TABLE_EMPTY>(NET_EVT_TV_TABLE_END, {MainWindow, ChannelPage}, Z, Z,
                                    {.then = ChannelTableCame}),
      Row<TZ_UI_MSG_TV_SETTING_OK>(NET_EVT_TV_CMD05_OK, {ChannelPage}),
      Row<TZ_UI_MSG_TV_SETTING_FAILED>(NET_EVT_TV_CMD05_FAIL, {ChannelPage}),
      Row<TZ_UI_MSG_TV_UPLOAD_OK>(NET_EVT_TV_PUT_TABLE_OK, {ChannelPage}),
      Row<TZ_UI_MSG_TV_UPLOAD_FAILED>(NET_EVT_TV_PUT_TABLE_FAIL, {ChannelPage}),
      // IR
      Row<TZ_UI_MSG_RM_LEARN_RESULT>(NET_EVT_RM_LEARN_KEY, {RemotePane}, Len),
      Row<TZ_UI_MSG_RM_CMD_DONE>(NET_EVT_RM_CMD04_DONE, {RemotePane}, Z, Len),
      Row<TZ_UI_MSG_RM_IR_TABLE, TZ_UI_BoxBody>(NET_EVT_RM_TABLE, {IRAsker}, Z, Len),
      Row<TZ_UI_MSG_RM_IR_FAILED>(NET_EVT_RM_TABLE_FAIL, {IRAsker}, Z, Len),
      Row<TZ_UI_MSG_RM_UPLOAD_OK>(NET_EVT_RM_PUT_TABLE_OK, {IRTypePage}),
      Row<TZ_UI_MSG_RM_UPLOAD_FAILED>(NET_EVT_RM_PUT_TABLE_FAIL, {IRTypePage}, Z, Len),
      // Account
      Row<TZ_UI_MSG_ACCOUNT_OK>(NET_EVT_ACCOUNT_SET_PASSWORD_OK, {PasswordDialog}),
      Row<TZ_UI_MSG_ACCOUNT_FAILED>(NET_EVT_ACCOUNT_SET_PASSWORD_FAIL, {PasswordDialog}),
      Stored(NET_EVT_ACCOUNT_CMD02_OK),
      Stored(NET_EVT_ACCOUNT_CMD02_FAIL),
      // Recording tasks
      Row<TZ_UI_MSG_RC_SET_CLOCK_OK, NET_CLOCK_REPLY>(NET_EVT_RC_CLOCK_OK, {SchedulePage}),
      Row<TZ_UI_MSG_RC_SET_CLOCK_FAILED>(NET_EVT_RC_CLOCK_FAIL, {SchedulePage}),
      Row<TZ_UI_MSG_RC_TASK_INFO, TZ_UI_BoxBody>(NET_EVT_RC_TASKS, {TaskAsker}, Z, Len),
      Row<TZ_UI_MSG_RC_TASK_INFO_FAILED>(NET_EVT_RC_TASKS_FAIL, {TaskAsker}),
      Row<TZ_UI_MSG_RC_ADD_OK>(NET_EVT_RC_ADD_OK, {SchedulePage}, Z, Len),
      Row<TZ_UI_MSG_RC_ADD_FAILED>(NET_EVT_RC_ADD_FAIL, {SchedulePage}),
      Row<TZ_UI_MSG_RC_DELETE_ALL_OK>(NET_EVT_RC_DEL_ALL_OK, {SchedulePage}),
      Row<TZ_UI_MSG_RC_DELETE_OK>(NET_EVT_RC_DEL_OK, {SchedulePage}, Z, Len),
      Row<TZ_UI_MSG_RC_DELETE_FAILED>(NET_EVT_RC_DEL_FAIL, {SchedulePage}),
      Row<TZ_UI_MSG_RC_UPDATE_OK>(NET_EVT_RC_MOD_OK, {SchedulePage}),
      Row<TZ_UI_MSG_RC_UPDATE_FAILED>(NET_EVT_RC_MOD_FAIL, {SchedulePage}),
      Row<TZ_UI_MSG_BOX_RECORDING_WARN, TZ_UI_BoxBody>(NET_EVT_RC_WARNING, {MainWindow}, Z, Len),
      // Box files
      Row<TZ_UI_MSG_DL_FILE_LIST, BOX_FOLDER_LIST>(NET_EVT_DL_LIST, {FileAsker}, Z, Len,
                                                   {.decode = DecodeFolderList, .needsRecord = true}),
      Row<TZ_UI_MSG_DL_LIST_EMPTY>(NET_EVT_DL_LIST_EMPTY, {FileAsker}, Len),
      Row<TZ_UI_MSG_DL_FILE_SIZE>(NET_EVT_DL_FILE_SIZE, {DownloadDialog}, Len),
      Row<TZ_UI_MSG_DL_REQUEST_REFUSED>(NET_EVT_DL_REFUSED, {DownloadDialog}, Len),
      Row<TZ_UI_MSG_DL_END_OK>(NET_EVT_DL_END_OK, {DownloadDialog}),
      Row<TZ_UI_MSG_DL_END_FAILED>(NET_EVT_DL_END_FAIL, {DownloadDialog}),
      Row<TZ_UI_MSG_DL_DELETE_OK>(NET_EVT_DL_DELETE_OK, {MainWindow, DeleteAsker}),
      Row<TZ_UI_MSG_DL_DELETE_FAILED>(NET_EVT_DL_DELETE_FAIL, {MainWindow, DeleteAsker}),
      // Playback
      Row<TZ_UI_MSG_PB_REQUEST_REPLY, BOX_PB_FILE_REPLY>(NET_EVT_PB_FILE_OK, {MainWindow}, Z, Len,
                                                         {.decode = Decode<BOX_PB_FILE_REPLY, DUD_BODY_SIZE>}),
      Row<TZ_UI_MSG_PB_REQUEST_REPLY, BOX_PB_FILE_REPLY>(NET_EVT_PB_FILE_FAIL, {MainWindow}, Z, Len,
                                                         {.decode = Decode<BOX_PB_FILE_REPLY, DUD_BODY_SIZE>}),
      Row<TZ_UI_MSG_PB_PLAY_REPLY>(NET_EVT_PB_LIVE_OK, {MainWindow}, Z, Len),
      Row<TZ_UI_MSG_PB_PLAY_REPLY>(NET_EVT_PB_LIVE_FAIL, {MainWindow}, Z, Len),
      Row<TZ_UI_MSG_PB_CANCEL_REPLY>(NET_EVT_PB_STOP_OK, {MainWindow}, Z, Len),
      Row<TZ_UI_MSG_PB_CANCEL_REPLY>(NET_EVT_PB_STOP_FAIL, {MainWindow}, Z, Len),
      Row<TZ_UI_MSG_PB_SEEK_REPLY>(NET_EVT_PB_CMD04_OK, {MainWindow}, Z, Len),
      Row<TZ_UI_MSG_PB_SEEK_REPLY>(NET_EVT_PB_CMD04_FAIL, {MainWindow}, Z, Len),
      // Box settings
      Row<TZ_UI_MSG_SET_PORT_OK>(NET_EVT_OTHER_SET_PORT_OK, {ConnectionPage}),
      Row<TZ_UI_MSG_SET_PORT_FAILED>(NET_EVT_OTHER_SET_PORT_FAIL, {ConnectionPage}),
      Row<TZ_UI_MSG_BOX_NET_SET_OK>(NET_EVT_OTHER_NET_SETTING_OK, {ConnectionPage}),
      Row<TZ_UI_MSG_BOX_NET_SET_FAILED>(NET_EVT_OTHER_NET_SETTING_FAIL, {ConnectionPage}),
      Row<TZ_UI_MSG_UPDATE_DONE>(NET_EVT_OTHER_UPDATE_OK, {UpdateDialog}),
      Row<TZ_UI_MSG_UPDATE_FAILED>(NET_EVT_OTHER_UPDATE_FAIL, {UpdateDialog}, Len),
      Row<TZ_UI_MSG_SOURCE_SET>(NET_EVT_OTHER_SOURCE_OK, {MainWindow}, Len),
      Row<TZ_UI_MSG_SOURCE_BUSY>(NET_EVT_OTHER_SOURCE_FAIL, {MainWindow}, Len),
      Row<TZ_UI_MSG_VIDEO_QUALITY_OK, NET_AV_FORMAT_REPLY>(NET_EVT_OTHER_AV_FORMAT_OK, {VideoPage, MainWindow},
                                                           Hook, Z, {.apply = FormatResult}),
      Row<TZ_UI_MSG_VIDEO_QUALITY_FAILED>(NET_EVT_OTHER_AV_FORMAT_FAIL, {VideoPage, MainWindow}),
      Row<TZ_UI_MSG_BOX_INFO, NET_BOX_INFO>(NET_EVT_OTHER_BOX_INFO, {AboutBox, MainWindow}, Z, Len,
                                            {.then = BoxInfoCame}),
      Row<TZ_UI_MSG_BOX_INFO_FAILED>(NET_EVT_OTHER_BOX_INFO_FAIL, {AboutBox, MainWindow}, Z, Z,
                                     {.then = BoxInfoCame}),
      Row<TZ_UI_MSG_FORCE_LOGOUT>(NET_EVT_OTHER_CMD0F, {MainWindow}),
      // Link and stream state
      Row<TZ_UI_MSG_VIDEO_SOURCE>(NET_EVT_STATE_VIDEO_SOURCE, {MainWindow}, Len),
      Row<TZ_UI_MSG_TV_CHANNEL_ID>(NET_EVT_STATE_TV_CHANNEL, {MainWindow}, Len, Len),
      Row<TZ_UI_MSG_LINK_CLOSED>(NET_EVT_STATE_NO_AV_DATA, {MainWindow}, Z, Arg::One),
      Stored(NET_EVT_STATE_BITRATE, Store<&TZ_UI_Config::m_nBitRate>),
      Stored(NET_EVT_STATE_CMD_PORT, Store<&TZ_UI_Config::m_nBoxCmdPort>),
      Stored(NET_EVT_STATE_AV_PORT, Store<&TZ_UI_Config::m_nBoxAVPort>),
      Stored(NET_EVT_STATE_RTSP_PORT, Store<&TZ_UI_Config::m_nBoxRtspPort>),
      Stored(NET_EVT_STATE_USER_MASK, Store<&TZ_UI_Config::m_nUserMask>),
      Stored(NET_EVT_STATE_USER_TYPE, StoreUserType),
      Stored(NET_EVT_STATE_UPLOAD_PROGRESS, Store<&TZ_UI_Config::m_nUploadBytes>),
      Stored(NET_EVT_STATE_RESOLUTION, Resolution),
      Row<0, std::string>(NET_EVT_STATE_CONNECTED, {}, Z, Z, {.decode = DecodeAddress, .apply = Connected}),
      Row<0>(NET_EVT_STATE_FILE_BEGIN, {}, Z, Z, {.now = HandleBoxFileFrame}),
      Row<0>(NET_EVT_STATE_FILE_BLOCK, {}, Z, Z, {.now = HandleBoxFileFrame}),
      Row<0>(NET_EVT_STATE_FILE_END, {}, Z, Z, {.now = HandleBoxFileFrame}),
      // A refused request, raised with its family
      Row<TZ_UI_MSG_PERMISSION_DENIED>(NET_EVT_PERMISSION_DENIED, {FamilyAsker}),
      // The player's messages go to the main window with their value; a
      // stream that gives no picture is met like one that gives no data.
      PlayerRow<TZ_UI_MSG_FILE_PLAY_OVER>(TZ_UI_MSG_FILE_PLAY_OVER, Len, Z),
      PlayerRow<TZ_UI_MSG_REBUILD_NET_GRAPH>(TZ_UI_MSG_REBUILD_NET_GRAPH, Len, Z),
      PlayerRow<TZ_UI_MSG_DISK_SPACE_LOW>(TZ_UI_MSG_DISK_SPACE_LOW, Len, Z),
      PlayerRow<TZ_UI_MSG_FILE_LIVE_DECODE_OVER>(TZ_UI_MSG_FILE_LIVE_DECODE_OVER, Len, Z),
      PlayerRow<TZ_UI_MSG_LINK_CLOSED>(TZ_UI_MSG_NO_PICTURE, Z, Arg::One),
      PlayerRow<TZ_UI_MSG_RECORD_FILE_NAMED, TZ_UI_RecordFileNamed>(TZ_UI_MSG_RECORD_FILE_NAMED, Len, Z,
                                                                    {.decode = DecodeRecordFileNamed}),
  };
  return routes;
}

// The first match wins, so a second row for the same event and kind would never be reached. Null
// means the event is unknown, and the callbacks ignore it.
const TZ_UI_Route* FindRoute(std::uint32_t event, bool player) {
  for (const TZ_UI_Route& r : Routes())
    if (r.event == event && r.player == player) return &r;
  return nullptr;
}

// Goes through 32 bits unsigned, so a negative len is not sign-extended in a 64-bit WPARAM: -1
// becomes 0xFFFFFFFF. Hook falls to the default and starts as 0.
WPARAM WValue(Arg a, const Event& e) {
  switch (a) {
    case Arg::One: return 1;
    case Arg::Len: return static_cast<WPARAM>(static_cast<std::uint32_t>(e.len));
    default: return 0;
  }
}

// Unlike WValue this keeps the sign, so a len of -1 arrives as -1.
LPARAM LValue(Arg a, const Event& e) {
  switch (a) {
    case Arg::One: return 1;
    case Arg::Len: return static_cast<LPARAM>(e.len);
    default: return 0;
  }
}

// Runs on the UI thread: stores and posts for one event.
void Dispatch(const Event& e) {
  const TZ_UI_Route& route = *e.route;
  if (route.needsRecord && !e.record.has_value()) return;  // a short body cannot be read
  WPARAM w = WValue(route.w, e);
  LPARAM l = LValue(route.l, e);
  // Comes before posting, so the settings are up to date when a receiver handles the message and
  // both parameters have their final values.
  if (route.apply) route.apply(e, w, l);
  if (route.msg) {
    const TZ_UI_BridgeReceivers r = Receivers();
    for (To to : route.to) {
      const HWND h = Resolve(to, e, r);
      if (!h) continue;
      // Each receiver's message shares the same record. If decoding failed and the row does not
      // need a record, the message goes out without one, so receivers must cope with its absence.
      if (route.carries && e.record.has_value()) PostMessage(h, route.msg, w, l, e.record);
      else PostMessage(h, route.msg, w, l);
    }
  }
  // Outside the posting block, so the login session is told even when no window was open to
  // receive the message.
  if (route.then) route.then();
}

// ---- bridge window ---------------------------------------------------------------------

std::mutex g_bridgeLock;
// Guarded by g_bridgeLock; not null while the bridge is running.
QObject* g_bridgeObject = nullptr;
// Atomic because the callbacks read it from other threads without taking the lock. Null means
// events are dropped.
std::atomic<HWND> g_bridgeWnd{nullptr};

// A plain QObject with a registered handle, as it needs only to receive posted messages and has
// nothing to show.
class BridgeWindow : public QObject {
 public:
  BridgeWindow() {
    setObjectName(QStringLiteral("TZ_UI_EventBridge"));
    hwnd_ = RegisterWindow(this, [](UINT msg, WPARAM, LPARAM) -> LRESULT {
      const std::any* d = CurrentMessageData(kBridgeEventMsg);
      // Other messages, and a bridge message that arrives without its event, are ignored.
      if (msg != kBridgeEventMsg || !d) return 0;
      if (const auto* e = std::any_cast<std::shared_ptr<const Event>>(d)) Dispatch(**e);
      return 0;
    });
  }
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

// Decodes and posts to the bridge window; the event is freed with its message.
// `len`: the callback's len (a player message's value); `dataLen`: the bytes
// at data.
void Post(const TZ_UI_Route& route, std::uint32_t family, const char* data, int len, int dataLen) {
  // Loaded once, so the handle tested is the handle posted to. With no bridge the event is dropped
  // before any decoding work.
  HWND bridge = g_bridgeWnd.load();
  if (!bridge) return;
  auto e = std::make_shared<Event>();
  e->route = &route;
  e->family = family;
  e->len = len;
  // Has to happen before the callback returns, as the data pointer is not kept in the event.
  if (route.decode) route.decode(*e, data, dataLen);
  // Converted to a pointer to const on purpose: the bridge window casts to exactly this type and
  // would silently drop an event posted under another.
  PostMessage(bridge, kBridgeEventMsg, 0, 0, std::shared_ptr<const Event>(std::move(e)));
}

}  // namespace

// A read-only view of the static table, so it stays valid after the call.
std::span<const TZ_UI_Route> BridgeRoutes() { return Routes(); }

// ---- callbacks -------------------------------------------------------------------------

int OnNetUICallBack(int code, int subcode, char* data, int len) {
  const auto sub = static_cast<std::uint32_t>(subcode);
  const auto family = static_cast<std::uint32_t>(code);
  // A family has only its top byte set, so any bit in the lower 24 makes the code invalid, as does
  // a value outside the range from login to state.
  if (family < NET_EVT_LOGIN || family > NET_EVT_STATE || (family & 0x00FFFFFFu)) return 0;
  // The event's top byte must match its family: family 0x03000000 would accept 0x03000012 but not
  // 0x04000012. A refusal is exempt because it is raised under the family of the refused request,
  // which PermissionReceiver relies on.
  if (sub != NET_EVT_PERMISSION_DENIED && (sub & 0xFF000000u) != family) return 0;
  const TZ_UI_Route* route = FindRoute(sub, false);
  if (!route) return 0;
  // These rows get the library's buffer directly and must finish with it before returning. For the
  // queued ones, len serves both as the event's value and as the size of its data.
  if (route->now) route->now(sub, data, len);
  else Post(*route, family, data, len, len);
  return 0;
}

int OnNetAVCallBack(int code, int subcode, char* data, int len) {
  // Empty buffers and other codes are ignored. Sound and picture go straight into their ring
  // buffers from this thread, so the stream does not wait for the UI.
  if (static_cast<std::uint32_t>(code) != NET_EVT_AV || !data || len <= 0) return 0;
  auto* rec = reinterpret_cast<unsigned char*>(data);
  if (static_cast<std::uint32_t>(subcode) == NET_EVT_AV_VIDEO)
    Libraries().Video_Write_RingBuffer(rec, static_cast<unsigned>(len));
  else if (static_cast<std::uint32_t>(subcode) == NET_EVT_AV_AUDIO)
    Libraries().Audio_Write_RingBuffer(rec, static_cast<unsigned>(len));
  return 0;
}

int OnPlayerCallBack(int code, int value, char* data, int len) {
  // The receiver is looked up on the UI thread, in order with the rest.
  if (const TZ_UI_Route* route = FindRoute(static_cast<std::uint32_t>(code), true))
    Post(*route, 0, data, value, len);
  // A code without a player row is ignored. For the others the value travels as the event's len,
  // while the real data length is used only for decoding.
  return 0;
}

void EventBridgeStart() {
  std::lock_guard<std::mutex> lk(g_bridgeLock);
  // A second start is harmless and keeps the running bridge.
  if (g_bridgeObject) return;
  // The object belongs to the thread that creates it, so this must be the UI thread, where
  // Dispatch is meant to run.
  auto* w = new BridgeWindow;
  g_bridgeObject = w;
  // Published last, so a callback cannot post before the window is ready.
  g_bridgeWnd = w->hwnd();
}

void EventBridgeStop() {
  std::lock_guard<std::mutex> lk(g_bridgeLock);
  if (!g_bridgeObject) return;
  // Cleared before the window is taken down, so callbacks that come in from now on drop their
  // events.
  g_bridgeWnd = nullptr;
  // Events still queued die with the window, unseen, and free what they hold.
  UnregisterWindow(HandleFromObject(g_bridgeObject));
  delete g_bridgeObject;
  // Lets a later EventBridgeStart create a new bridge.
  g_bridgeObject = nullptr;
}

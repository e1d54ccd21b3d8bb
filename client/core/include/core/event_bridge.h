// The library event bridge: the three callbacks the program registers with
// the network and player libraries, and the window messages they become.
//
// Library threads only decode and post. Every network event is decoded, into
// the library's record of it, and posted to the bridge's own window on the UI
// thread; there the settings-store fields are written and the event's
// message is posted to its receivers. One table (BridgeRoutes) says, for every
// event, its message, its receivers and its record.
// Two things happen on the library thread itself: live frames go into the
// player's rings, and box-file frames go to the download writer
// (core/box_download.h).
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/box_download.h"
#include "platform/base/wintypes.h"
#include "platform/ui/window.h"
#include "net/box_records.h"
#include "net/event_records.h"
#include "player/AV_Types.h"

// ---- messages ----------------------------------------------------------------
constexpr UINT TZ_UI_MSG_LOGIN_OK = 0x800;
constexpr UINT TZ_UI_MSG_LOGIN_FAILED = 0x801;
constexpr UINT TZ_UI_MSG_VIDEO_QUALITY_OK = 0x802;
constexpr UINT TZ_UI_MSG_VIDEO_QUALITY_FAILED = 0x803;
constexpr UINT TZ_UI_MSG_TV_SCAN_PROGRESS = 0x2B11;
constexpr UINT TZ_UI_MSG_TV_SCAN_FOUND = 0x2B12;
constexpr UINT TZ_UI_MSG_TV_SCAN_DONE = 0x2B13;
constexpr UINT TZ_UI_MSG_RM_LEARN_RESULT = 0x2B18;
constexpr UINT TZ_UI_MSG_SOURCE_SET = 0x2B1A;
constexpr UINT TZ_UI_MSG_SOURCE_BUSY = 0x2B1B;
constexpr UINT TZ_UI_MSG_RM_CMD_DONE = 0x2B1C;
constexpr UINT TZ_UI_MSG_ACCOUNT_OK = 0x2B23;
constexpr UINT TZ_UI_MSG_ACCOUNT_FAILED = 0x2B24;
constexpr UINT TZ_UI_MSG_TV_SET_CHANNEL_OK = 0x2B25;
constexpr UINT TZ_UI_MSG_TV_CMD_FAILED = 0x2B26;
constexpr UINT TZ_UI_MSG_LINK_CLOSED = 0x2B27;
constexpr UINT TZ_UI_MSG_RM_IR_TABLE = 0x2B28;
constexpr UINT TZ_UI_MSG_RM_IR_FAILED = 0x2B29;
constexpr UINT TZ_UI_MSG_TV_TABLE_RECEIVED = 0x2B2A;
constexpr UINT TZ_UI_MSG_TV_TABLE_EMPTY = 0x2B2B;
constexpr UINT TZ_UI_MSG_UPDATE_DONE = 0x2B2C;
constexpr UINT TZ_UI_MSG_UPDATE_FAILED = 0x2B2D;
constexpr UINT TZ_UI_MSG_TV_SETTING_OK = 0x2B2E;
constexpr UINT TZ_UI_MSG_TV_SETTING_FAILED = 0x2B2F;
constexpr UINT TZ_UI_MSG_RM_UPLOAD_OK = 0x2B30;
constexpr UINT TZ_UI_MSG_RM_UPLOAD_FAILED = 0x2B31;
constexpr UINT TZ_UI_MSG_RC_SET_CLOCK_OK = 0x2B32;
constexpr UINT TZ_UI_MSG_RC_SET_CLOCK_FAILED = 0x2B33;
constexpr UINT TZ_UI_MSG_RC_TASK_INFO = 0x2B34;
constexpr UINT TZ_UI_MSG_RC_TASK_INFO_FAILED = 0x2B35;
constexpr UINT TZ_UI_MSG_RC_ADD_OK = 0x2B36;
constexpr UINT TZ_UI_MSG_RC_ADD_FAILED = 0x2B37;
constexpr UINT TZ_UI_MSG_RC_DELETE_OK = 0x2B38;
constexpr UINT TZ_UI_MSG_RC_DELETE_FAILED = 0x2B39;
constexpr UINT TZ_UI_MSG_RC_UPDATE_OK = 0x2B3A;
constexpr UINT TZ_UI_MSG_RC_UPDATE_FAILED = 0x2B3B;
constexpr UINT TZ_UI_MSG_RC_DELETE_ALL_OK = 0x2B3C;
constexpr UINT TZ_UI_MSG_LOGIN_STARTED = 0x2B3E;
constexpr UINT TZ_UI_MSG_DL_FILE_LIST = 0x2B3F;
constexpr UINT TZ_UI_MSG_DL_LIST_EMPTY = 0x2B40;
constexpr UINT TZ_UI_MSG_DL_FILE_SIZE = 0x2B41;
constexpr UINT TZ_UI_MSG_DL_REQUEST_REFUSED = 0x2B42;
constexpr UINT TZ_UI_MSG_DL_END_OK = 0x2B45;
constexpr UINT TZ_UI_MSG_DL_END_FAILED = 0x2B46;
constexpr UINT TZ_UI_MSG_DL_DELETE_OK = 0x2B47;
constexpr UINT TZ_UI_MSG_DL_DELETE_FAILED = 0x2B48;
constexpr UINT TZ_UI_MSG_DL_FILE_DONE = 0x2B49;
constexpr UINT TZ_UI_MSG_BOX_RECORDING_WARN = 0x2B4B;
constexpr UINT TZ_UI_MSG_PB_REQUEST_REPLY = 0x2B4E;
constexpr UINT TZ_UI_MSG_PB_PLAY_REPLY = 0x2B50;
constexpr UINT TZ_UI_MSG_PB_CANCEL_REPLY = 0x2B52;
constexpr UINT TZ_UI_MSG_PB_SEEK_REPLY = 0x2B54;
constexpr UINT TZ_UI_MSG_BOX_INFO = 0x2B6B;
constexpr UINT TZ_UI_MSG_BOX_INFO_FAILED = 0x2B6C;
constexpr UINT TZ_UI_MSG_SET_PORT_OK = 0x2B6D;
constexpr UINT TZ_UI_MSG_SET_PORT_FAILED = 0x2B6E;
constexpr UINT TZ_UI_MSG_VIDEO_SOURCE = 0x2B6F;
constexpr UINT TZ_UI_MSG_TV_CHANNEL_ID = 0x2B70;
constexpr UINT TZ_UI_MSG_BOX_NET_SET_OK = 0x2B73;
constexpr UINT TZ_UI_MSG_BOX_NET_SET_FAILED = 0x2B74;
constexpr UINT TZ_UI_MSG_PERMISSION_DENIED = 0x2B75;  // 11125
constexpr UINT TZ_UI_MSG_TV_UPLOAD_OK = 0x2B76;
constexpr UINT TZ_UI_MSG_TV_UPLOAD_FAILED = 0x2B77;
constexpr UINT TZ_UI_MSG_LOGIN_RELAY_FAILED = 0x2B7A;
constexpr UINT TZ_UI_MSG_FORCE_LOGOUT = 0x2B7B;
// The player's messages (reposted unchanged) are in player/AV_Types.h.
// The player's report of a live stream that decodes to no picture; the bridge
// turns it into the no-data notice (TZ_UI_MSG_LINK_CLOSED, 0, 1).
constexpr UINT TZ_UI_MSG_NO_PICTURE = AV_MSG_NO_PICTURE;

// ---- the records messages carry -------------------------------------------------
// A message that carries data carries one record, fixed here by its id: the
// library's record of the event, decoded once by the bridge during the event
// call (net/event_records.h, net/box_records.h). The record travels inside the
// posted message, shared by its receivers and freed with the last of them,
// delivered or dropped. A body that does not decode travels as no record.
// A window reads it in its handler with MessageRecord<id>(); reading it as
// another record does not compile.
//
// Three bodies travel as the box sent them: the IR table (read whole by the
// IR profile reader, ParseIRTable, which refuses a damaged table before
// anything changes), the task table and the recording warning's task record
// (kept whole as the box's image, BoxRecInfo / BoxRecTask, and sent back as
// they came).
struct TZ_UI_BoxBody {
  std::vector<std::uint8_t> bytes;
};

// A recording's file that did not end under the name it was to have
// (the player's TZ_UI_MSG_RECORD_FILE_NAMED; wParam: why it has none of its
// own, or 0 when it took the next free name).
struct TZ_UI_RecordFileNamed {
  std::filesystem::path planned, given;
};

template <UINT Msg>
struct TZ_UI_MsgRecord {};  // no record
template <> struct TZ_UI_MsgRecord<TZ_UI_MSG_LOGIN_FAILED> { using type = NET_LOGIN_REFUSAL; };
template <> struct TZ_UI_MsgRecord<TZ_UI_MSG_TV_TABLE_RECEIVED> { using type = NET_CHANNEL_TABLE; };
template <> struct TZ_UI_MsgRecord<TZ_UI_MSG_RM_IR_TABLE> { using type = TZ_UI_BoxBody; };
template <> struct TZ_UI_MsgRecord<TZ_UI_MSG_RC_SET_CLOCK_OK> { using type = NET_CLOCK_REPLY; };
template <> struct TZ_UI_MsgRecord<TZ_UI_MSG_RC_TASK_INFO> { using type = TZ_UI_BoxBody; };
template <> struct TZ_UI_MsgRecord<TZ_UI_MSG_BOX_RECORDING_WARN> { using type = TZ_UI_BoxBody; };
template <> struct TZ_UI_MsgRecord<TZ_UI_MSG_DL_FILE_LIST> { using type = BOX_FOLDER_LIST; };
template <> struct TZ_UI_MsgRecord<TZ_UI_MSG_PB_REQUEST_REPLY> { using type = BOX_PB_FILE_REPLY; };
template <> struct TZ_UI_MsgRecord<TZ_UI_MSG_BOX_INFO> { using type = NET_BOX_INFO; };
template <> struct TZ_UI_MsgRecord<TZ_UI_MSG_RECORD_FILE_NAMED> { using type = TZ_UI_RecordFileNamed; };

template <UINT Msg>
concept CarriesRecord = requires { typename TZ_UI_MsgRecord<Msg>::type; };
template <UINT Msg>
using MsgRecord = typename TZ_UI_MsgRecord<Msg>::type;
template <UINT Msg>
using MsgRecordPtr = std::shared_ptr<const MsgRecord<Msg>>;

// The record of message Msg while its handler runs; null for no record.
template <UINT Msg>
  requires CarriesRecord<Msg>
MsgRecordPtr<Msg> MessageRecord() {
  const std::any* d = CurrentMessageData(Msg);
  const auto* p = d ? std::any_cast<MsgRecordPtr<Msg>>(d) : nullptr;
  return p ? *p : nullptr;
}
// Posts / sends message Msg with its record (null: none).
template <UINT Msg>
  requires CarriesRecord<Msg>
BOOL PostRecord(HWND h, WPARAM w, LPARAM l, MsgRecordPtr<Msg> rec) {
  return rec ? PostMessage(h, Msg, w, l, std::any(std::move(rec))) : PostMessage(h, Msg, w, l);
}
template <UINT Msg>
  requires CarriesRecord<Msg>
LRESULT SendRecord(HWND h, WPARAM w, LPARAM l, MsgRecordPtr<Msg> rec) {
  return rec ? SendMessage(h, Msg, w, l, std::any(std::move(rec))) : SendMessage(h, Msg, w, l);
}
template <UINT Msg>
  requires CarriesRecord<Msg>
LRESULT SendRecord(HWND h, WPARAM w, LPARAM l, MsgRecord<Msg> rec) {
  return SendRecord<Msg>(h, w, l, std::make_shared<const MsgRecord<Msg>>(std::move(rec)));
}

// The length the login-failure record has.
constexpr std::size_t kLoginFailRecordLen = 4;

// ---- the callbacks --------------------------------------------------------------------
int OnNetUICallBack(int code, int subcode, char* data, int len);
int OnNetAVCallBack(int code, int subcode, char* data, int len);
int OnPlayerCallBack(int code, int value, char* data, int len);

// Creates the bridge's window on the calling (UI) thread; without it the
// network events are dropped. Idempotent.
void EventBridgeStart();
// Destroys it; events still queued are freed without being delivered.
void EventBridgeStop();
// Creates the bridge window and registers the three callbacks with theApp's
// managers (the main window's initialisation calls this once).
void RegisterLibraryCallbacks();

// ---- the table ---------------------------------------------------------------------------
// Who a message goes to: a named receiver (core/receivers.h), a window the
// application object keeps, or whoever asked for a reply that several windows
// ask for.
enum class TZ_UI_To : std::uint8_t {
  None,
  ChannelPage, IRTypePage, PasswordDialog, SchedulePage, TaskEditor, FileBrowser,
  DownloadDialog, ConnectionPage, UpdateDialog, VideoPage, AboutBox,
  MainWindow, LoginDialog, RemotePane, LearnPage,
  IRAsker,      // m_nIRReplyTarget; the remote pane while no key waits
  TaskAsker,    // m_nTaskInfoTarget
  FileAsker,    // m_nFileListTarget
  DeleteAsker,  // the download dialog when it deletes what it fetched, else the browser
  FamilyAsker,  // the window waiting on the refused request's family, else the main window
};
// A message parameter: 0, 1, the event's len, or a value the row's hook sets.
enum class TZ_UI_Arg : std::uint8_t { Zero, One, Len, Hook };

struct TZ_UI_BridgeEvent;
struct TZ_UI_Route {
  std::uint32_t event;  // NET_EVT_* subcode, or the player's message
  bool player;          // a player message
  UINT msg;             // 0: nothing is posted
  std::array<TZ_UI_To, 3> to;
  TZ_UI_Arg w, l;
  const std::type_info* record;  // the event's record; null: none
  bool carries;                  // the message carries the record (MsgRecord<msg>)
  bool needsRecord;              // without a record nothing is posted
  // Library thread: the event's body into its record.
  void (*decode)(TZ_UI_BridgeEvent&, const char* data, int len);
  // UI thread, before posting: stores, sets Hook parameters.
  void (*apply)(const TZ_UI_BridgeEvent&, WPARAM& w, LPARAM& l);
  // UI thread, after posting.
  void (*then)();
  // Library thread, in place of all of the above (box-file frames).
  void (*now)(std::uint32_t event, const char* data, int len);
};
// Every network and player event the bridge takes, one row each. Box-file
// frames go to the download writer on the library thread; live frames
// (OnNetAVCallBack) to the player's rings.
std::span<const TZ_UI_Route> BridgeRoutes();


// The library event bridge: the three callbacks the program registers with
// the network and player libraries, and the window messages they become.
//
// Library threads only decode and post. Every network event is posted, with
// its body decoded into the library's record of the event, to the bridge's
// own window on the UI thread; there the settings-store fields are written
// and the message of the event is posted to its receiver. Data a message
// carries as an address is a TZ_UI_MsgData that the message owns: the
// receiver takes it with TakeMsgData (which frees it) and gets the record
// with TZ_UI_MsgData::Read, never by offset.
// Two things happen on the library thread itself: live frames go into the
// player's rings, and downloaded box-file blocks go to disk.
#pragma once

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// ---- owned message data ----------------------------------------------------------
// What a data-carrying message owns. The bridge decodes each body once,
// during the library's event call, with the library's reader for that event
// and posts the record (net/event_records.h, net/box_records.h); a body that
// does not decode travels as a failure, which reads as nothing. Three bodies
// travel as bytes: the IR table (read whole by the IR profile reader,
// ParseIRTable, which refuses a damaged table before anything changes), the
// task table and the recording warning's task record (kept whole as the box's
// image, BoxRecInfo / BoxRecTask, and sent back as they came).
struct TZ_UI_MsgData {
  std::vector<std::uint8_t> bytes;  // a raw body, or a copy made with MakeMsgData
  std::any record;                  // the decoded record
  bool failed = false;              // the body did not decode
  std::size_t size() const { return bytes.size(); }
  const std::uint8_t* data() const { return bytes.data(); }
  bool Failed() const { return failed; }
  // The record the message carries; false, and out untouched, for a failure
  // or another record. A copy made from bytes (MakeMsgData) is decoded here,
  // by the same reader (`extra`: the channel table's record count).
  template <class Rec, class... Extra>
  bool Read(Rec& out, Extra... extra) const {
    if (const Rec* rec = std::any_cast<Rec>(&record)) {
      out = *rec;
      return true;
    }
    if (failed || record.has_value()) return false;
    return NetRead(bytes.data(), bytes.size(), out, extra...);
  }
};
// A copy of len bytes (none for a null source) as a message parameter.
std::uintptr_t MakeMsgData(const void* src, std::size_t len);
// An owned message carrying `data` (a copy) as a message parameter.
std::uintptr_t MakeMsgData(const TZ_UI_MsgData& data);
// A decoded record as a message parameter.
template <class Rec>
std::uintptr_t MakeMsgRecord(Rec rec) {
  TZ_UI_MsgData d;
  d.record = std::move(rec);
  return MakeMsgData(d);
}
// Takes ownership back from a message parameter (null stays null).
std::unique_ptr<TZ_UI_MsgData> TakeMsgData(std::uintptr_t param);
// TZ_UI_MSG_DL_FILE_LIST carries a BOX_FOLDER_LIST of its own instead:
// taken with TakeBoxFolderList (core/box_files.h).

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

// ---- box-file downloads (on the library's A/V thread) ------------------------------
constexpr std::size_t kDownloadBlockSize = 1048576;

// True for a name that may be created inside the download folder: not empty,
// no separators, no "." or "..", no control characters.
bool IsSafeDownloadName(const std::wstring& name);

class TZ_UI_DownloadWriter {
 public:
  ~TZ_UI_DownloadWriter();
  // Closes a file left open, then creates folder/name from the name the 32
  // data bytes begin with, a box recording's piece name only. The file must not exist, unless it is in
  // `replaceable` (a piece this download wrote before and asks for again).
  // False (and nothing created) for a refused name or a file that cannot be
  // created.
  bool Begin(const std::filesystem::path& folder, const char* data, int len,
             const std::vector<std::filesystem::path>& replaceable = {});
  // Appends; false (file closed and removed) on a write error or with no file.
  bool Write(const char* data, std::size_t len);
  // Closes the file and forgets it; false when none was open.
  bool Close();
  // Closes and removes a file being written (a transfer that failed).
  void Abort();
  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  void Fail();
  int fd_ = -1;
  std::filesystem::path path_;
};

// A download the user started. File frames are written only while one runs,
// only for the piece it asked for last and only into its folder; every other
// file frame is dropped and counted. Called on the UI thread by the transfer
// dialogs; the frames arrive on the library's A/V thread.
//
// Starts a download into `folder` (a program-relative or absolute Windows
// path, as the dialogs keep it). False, and nothing runs, for an empty
// folder, one that is not an existing folder, or the program's own folder.
bool StartBoxFileDownload(const std::wstring& folder);
// The piece the download requests next: the name its file-begin frame must
// carry (the piece's name as the box's file list gives it). False, and no
// piece is expected, for a name that is not a box recording's
// (IsBoxRecordingPieceName): the dialog then does not ask for it.
bool ExpectBoxFilePiece(const std::string& pieceName);
// Ends the download; a piece still being written is removed.
void EndBoxFileDownload();
bool BoxFileDownloadRunning();
// File frames dropped because no running download asked for them.
std::uint64_t DroppedFileFrames();

// The running download's folder as a host path (empty when none runs).
std::filesystem::path DownloadFolder();

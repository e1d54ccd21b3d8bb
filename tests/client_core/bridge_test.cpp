// The event bridge: every event row reaches exactly its receiver with its
// parameters, data travels as an owned copy, and downloads stay inside the
// download folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/box_files.h"
#include "core/dialog_openers.h"
#include "core/event_bridge.h"
#include "core/login_dialog.h"
#include "core/recording_libraries.h"
#include "core/testing.h"
#include "platform/base/paths.h"
#include "platform/ui/window.h"
#include "net/event_records.h"
#include "net/events.h"
#include "platform/ui/recording_window.h"
#include "program_folder.h"

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "client_core_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The remote pad as the application keeps it, with its learn page.
class PadStandIn : public TZ_UI_RemotePadFace {
 public:
  explicit PadStandIn(HWND learnPage) : learnPage_(learnPage) {}
  void OnKeyButton(int) override {}
  HWND LearnPageWindow() const override { return learnPage_; }

 private:
  HWND learnPage_;
};

// The receivers where the program finds them: M the main window, L the login
// pane, R the remote pad (the application object's), P the pad's learn page,
// 0..10 the named receivers' slots. What reaches each is recorded in w.
struct Windows {
  std::map<std::string, std::unique_ptr<RecordingWindow>> w;
  std::unique_ptr<TZ_UI_CLoginDialog> login;
  std::unique_ptr<PadStandIn> pad;
  Windows() {
    for (const char* n : {"M", "L", "R", "P", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})
      w[n] = std::make_unique<RecordingWindow>();
    for (int i = 0; i < kEventWndSlots; ++i) theApp.m_hEventWnd[i] = w[std::to_string(i)]->hwnd();
    theApp.m_pMainWnd = w["M"].get();
    // The login pane and the pad keep their own windows; what reaches them
    // is handed, with its record, to their recorders.
    login = std::make_unique<TZ_UI_CLoginDialog>();
    RegisterWindow(login.get(), HandTo(w["L"]->hwnd()));
    theApp.m_pLoginDlg = login.get();
    pad = std::make_unique<PadStandIn>(w["P"]->hwnd());
    RegisterWindow(pad.get(), HandTo(w["R"]->hwnd()));
    theApp.m_pRemotePane = pad.get();
    for (auto& [n, win] : w) win->setHandler([](UINT, WPARAM, LPARAM) { return 0; });
  }
  ~Windows() {
    theApp.m_pMainWnd = nullptr;
    theApp.m_pLoginDlg = nullptr;
    theApp.m_pRemotePane = nullptr;
    for (auto& s : theApp.m_hEventWnd) s = nullptr;
  }
  static MessageHandler HandTo(HWND to) {
    return [to](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
      const std::any* data = CurrentMessageData(msg);
      return data ? SendMessage(to, msg, wParam, lParam, *data) : SendMessage(to, msg, wParam, lParam);
    };
  }
  // "who:msg:w:l" for every message received, in receiver order.
  std::vector<std::string> Got() {
    std::vector<std::string> out;
    for (auto& [n, win] : w)
      for (const auto& m : win->messages())
        out.push_back(n + ":" + std::to_string(m.msg) + ":" + std::to_string(m.wParam) + ":" +
                      std::to_string(m.lParam));
    return out;
  }
  void Clear() {
    for (auto& [n, win] : w) win->clear();
  }
};

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    EventBridgeStart();
    theApp.m_nIRReplyTarget = 1;
    theApp.m_nTaskInfoTarget = 2;
    theApp.m_nFileListTarget = 2;
    theApp.m_config.m_bDeleteAfterDownload = 0;
  }
  void TearDown() override { EventBridgeStop(); }
};

std::string S(const std::string& who, UINT msg, std::uintptr_t w, std::intptr_t l) {
  return who + ":" + std::to_string(msg) + ":" + std::to_string(w) + ":" + std::to_string(l);
}

}  // namespace

// One row per event: receivers and the exact parameters (data-carrying rows
// show "D" in place of the owned copy's address, checked separately).
TEST_F(Bridge, EveryEventRowReachesExactlyItsReceivers) {
  Windows win;
  struct Row {
    std::uint32_t sub;
    int len;
    std::vector<std::string> want;  // "who:msg:w:l"; D marks an owned copy
  };
  const auto D = std::string("D");
  auto s = [](const char* who, UINT msg, const std::string& w, const std::string& l) {
    return std::string(who) + ":" + std::to_string(msg) + ":" + w + ":" + l;
  };
  const std::vector<Row> rows = {
      {NET_EVT_LOGIN_CMS_FAIL, 60695, {s("L", TZ_UI_MSG_LOGIN_RELAY_FAILED, "60695", "0")}},
      {NET_EVT_TV_SET_CHANNEL_FAIL, 0,
       {s("0", TZ_UI_MSG_TV_CMD_FAILED, "0", "0"), s("M", TZ_UI_MSG_TV_CMD_FAILED, "0", "0")}},
      {NET_EVT_TV_SCAN_PROGRESS, 0, {s("0", TZ_UI_MSG_TV_SCAN_PROGRESS, "0", "0")}},
      {NET_EVT_TV_SCAN_END, 0, {s("0", TZ_UI_MSG_TV_SCAN_DONE, "0", "0")}},
      {NET_EVT_TV_TABLE_END, 0,
       {s("0", TZ_UI_MSG_TV_TABLE_EMPTY, "0", "0"), s("M", TZ_UI_MSG_TV_TABLE_EMPTY, "0", "0")}},
      {NET_EVT_TV_CMD05_OK, 0, {s("0", TZ_UI_MSG_TV_SETTING_OK, "0", "0")}},
      {NET_EVT_TV_CMD05_FAIL, 0, {s("0", TZ_UI_MSG_TV_SETTING_FAILED, "0", "0")}},
      {NET_EVT_TV_PUT_TABLE_OK, 0, {s("0", TZ_UI_MSG_TV_UPLOAD_OK, "0", "0")}},
      {NET_EVT_TV_PUT_TABLE_FAIL, 0, {s("0", TZ_UI_MSG_TV_UPLOAD_FAILED, "0", "0")}},
      {NET_EVT_RM_LEARN_KEY, 1, {s("R", TZ_UI_MSG_RM_LEARN_RESULT, "1", "0")}},
      {NET_EVT_RM_CMD04_DONE, 3, {s("R", TZ_UI_MSG_RM_CMD_DONE, "0", "3")}},
      {NET_EVT_RM_TABLE_FAIL, 2, {s("M", TZ_UI_MSG_RM_IR_FAILED, "0", "2")}},
      {NET_EVT_RM_PUT_TABLE_OK, 0, {s("1", TZ_UI_MSG_RM_UPLOAD_OK, "0", "0")}},
      {NET_EVT_RM_PUT_TABLE_FAIL, 5, {s("1", TZ_UI_MSG_RM_UPLOAD_FAILED, "0", "5")}},
      {NET_EVT_ACCOUNT_SET_PASSWORD_OK, 0, {s("2", TZ_UI_MSG_ACCOUNT_OK, "0", "0")}},
      {NET_EVT_ACCOUNT_SET_PASSWORD_FAIL, 0, {s("2", TZ_UI_MSG_ACCOUNT_FAILED, "0", "0")}},
      {NET_EVT_ACCOUNT_CMD02_OK, 0, {}},
      {NET_EVT_RC_CLOCK_FAIL, 0, {s("3", TZ_UI_MSG_RC_SET_CLOCK_FAILED, "0", "0")}},
      {NET_EVT_RC_TASKS_FAIL, 0, {s("4", TZ_UI_MSG_RC_TASK_INFO_FAILED, "0", "0")}},
      {NET_EVT_RC_ADD_OK, 7, {s("3", TZ_UI_MSG_RC_ADD_OK, "0", "7")}},
      {NET_EVT_RC_ADD_FAIL, 0, {s("3", TZ_UI_MSG_RC_ADD_FAILED, "0", "0")}},
      {NET_EVT_RC_DEL_ALL_OK, 0, {s("3", TZ_UI_MSG_RC_DELETE_ALL_OK, "0", "0")}},
      {NET_EVT_RC_DEL_OK, 9, {s("3", TZ_UI_MSG_RC_DELETE_OK, "0", "9")}},
      {NET_EVT_RC_DEL_FAIL, 0, {s("3", TZ_UI_MSG_RC_DELETE_FAILED, "0", "0")}},
      {NET_EVT_RC_MOD_FAIL, 0, {s("3", TZ_UI_MSG_RC_UPDATE_FAILED, "0", "0")}},
      {NET_EVT_DL_LIST_EMPTY, 2, {s("5", TZ_UI_MSG_DL_LIST_EMPTY, "2", "0")}},
      {NET_EVT_DL_FILE_SIZE, 2500000, {s("6", TZ_UI_MSG_DL_FILE_SIZE, "2500000", "0")}},
      {NET_EVT_DL_REFUSED, 1, {s("6", TZ_UI_MSG_DL_REQUEST_REFUSED, "1", "0")}},
      {NET_EVT_DL_END_OK, 0, {s("6", TZ_UI_MSG_DL_END_OK, "0", "0")}},
      {NET_EVT_DL_END_FAIL, 0, {s("6", TZ_UI_MSG_DL_END_FAILED, "0", "0")}},
      {NET_EVT_DL_DELETE_OK, 0,
       {s("5", TZ_UI_MSG_DL_DELETE_OK, "0", "0"), s("M", TZ_UI_MSG_DL_DELETE_OK, "0", "0")}},
      {NET_EVT_DL_DELETE_FAIL, 0,
       {s("5", TZ_UI_MSG_DL_DELETE_FAILED, "0", "0"), s("M", TZ_UI_MSG_DL_DELETE_FAILED, "0", "0")}},
      {NET_EVT_PB_LIVE_OK, 1, {s("M", TZ_UI_MSG_PB_PLAY_REPLY, "0", "1")}},
      {NET_EVT_PB_LIVE_FAIL, 2, {s("M", TZ_UI_MSG_PB_PLAY_REPLY, "0", "2")}},
      {NET_EVT_PB_STOP_OK, 1, {s("M", TZ_UI_MSG_PB_CANCEL_REPLY, "0", "1")}},
      {NET_EVT_PB_STOP_FAIL, 0, {s("M", TZ_UI_MSG_PB_CANCEL_REPLY, "0", "0")}},
      {NET_EVT_PB_CMD04_OK, 1, {s("M", TZ_UI_MSG_PB_SEEK_REPLY, "0", "1")}},
      {NET_EVT_PB_CMD04_FAIL, 2, {s("M", TZ_UI_MSG_PB_SEEK_REPLY, "0", "2")}},
      {NET_EVT_OTHER_SET_PORT_OK, 0, {s("7", TZ_UI_MSG_SET_PORT_OK, "0", "0")}},
      {NET_EVT_OTHER_SET_PORT_FAIL, 0, {s("7", TZ_UI_MSG_SET_PORT_FAILED, "0", "0")}},
      {NET_EVT_OTHER_NET_SETTING_OK, 0, {s("7", TZ_UI_MSG_BOX_NET_SET_OK, "0", "0")}},
      {NET_EVT_OTHER_NET_SETTING_FAIL, 0, {s("7", TZ_UI_MSG_BOX_NET_SET_FAILED, "0", "0")}},
      {NET_EVT_OTHER_UPDATE_OK, 0, {s("8", TZ_UI_MSG_UPDATE_DONE, "0", "0")}},
      {NET_EVT_OTHER_UPDATE_FAIL, 0, {s("8", TZ_UI_MSG_UPDATE_FAILED, "0", "0")}},
      {NET_EVT_OTHER_SOURCE_OK, 1, {s("M", TZ_UI_MSG_SOURCE_SET, "1", "0")}},
      {NET_EVT_OTHER_SOURCE_FAIL, 2, {s("M", TZ_UI_MSG_SOURCE_BUSY, "2", "0")}},
      {NET_EVT_OTHER_AV_FORMAT_OK, 0,
       {s("9", TZ_UI_MSG_VIDEO_QUALITY_OK, "0", "0"), s("M", TZ_UI_MSG_VIDEO_QUALITY_OK, "0", "0")}},
      {NET_EVT_OTHER_AV_FORMAT_FAIL, 0,
       {s("9", TZ_UI_MSG_VIDEO_QUALITY_FAILED, "0", "0"),
        s("M", TZ_UI_MSG_VIDEO_QUALITY_FAILED, "0", "0")}},
      {NET_EVT_OTHER_BOX_INFO_FAIL, 0,
       {s("10", TZ_UI_MSG_BOX_INFO_FAILED, "0", "0"), s("M", TZ_UI_MSG_BOX_INFO_FAILED, "0", "0")}},
      {NET_EVT_OTHER_CMD0F, 0, {s("M", TZ_UI_MSG_FORCE_LOGOUT, "0", "0")}},
      {NET_EVT_STATE_VIDEO_SOURCE, 3, {s("M", TZ_UI_MSG_VIDEO_SOURCE, "3", "0")}},
      {NET_EVT_STATE_TV_CHANNEL, 42, {s("M", TZ_UI_MSG_TV_CHANNEL_ID, "42", "42")}},
      {NET_EVT_STATE_NO_AV_DATA, 1, {s("M", TZ_UI_MSG_LINK_CLOSED, "0", "1")}},
      {NET_EVT_STATE_BITRATE, 900, {}},
      {NET_EVT_TV_SET_CHANNEL_OK, 0, {s("M", TZ_UI_MSG_TV_SET_CHANNEL_OK, "0", "0")}},
      {NET_EVT_TV_CMD30_DONE, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sub);
    win.Clear();
    OnNetUICallBack(static_cast<int>(row.sub & 0xFF000000u), static_cast<int>(row.sub), nullptr,
                    row.len);
    Pump();
    std::vector<std::string> want = row.want;
    std::sort(want.begin(), want.end());
    std::vector<std::string> got = win.Got();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }

  // Data rows: the record travels inside the message, one for all its
  // receivers; len goes in lParam. The IR table, the task table and the
  // warning carry the body's bytes, the others the record the library's
  // reader makes of the body.
  struct DataRow {
    std::uint32_t sub;
    int len;
    std::vector<std::pair<std::string, UINT>> to;
    LPARAM l;
  };
  std::array<char, 2048> buf{};
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<char>(i * 7);
  const std::vector<DataRow> drows = {
      {NET_EVT_TV_TABLE, (2 << 16) | 200,
       {{"M", TZ_UI_MSG_TV_TABLE_RECEIVED}, {"0", TZ_UI_MSG_TV_TABLE_RECEIVED}}, (2 << 16) | 200},
      {NET_EVT_RM_TABLE, 300, {{"M", TZ_UI_MSG_RM_IR_TABLE}}, 300},
      {NET_EVT_RC_CLOCK_OK, 32, {{"3", TZ_UI_MSG_RC_SET_CLOCK_OK}}, 0},
      {NET_EVT_RC_TASKS, 1792, {{"4", TZ_UI_MSG_RC_TASK_INFO}}, 1792},
      {NET_EVT_RC_WARNING, 128, {{"M", TZ_UI_MSG_BOX_RECORDING_WARN}}, 128},
      {NET_EVT_PB_FILE_OK, 1, {{"M", TZ_UI_MSG_PB_REQUEST_REPLY}}, 1},
      {NET_EVT_OTHER_BOX_INFO, 948, {{"10", TZ_UI_MSG_BOX_INFO}, {"M", TZ_UI_MSG_BOX_INFO}}, 948},
  };
  // The record the receiver reads equals what the library's reader makes of buf.
  auto bytesOf = [](const TZ_UI_BoxBody* b) { return b ? b->bytes : std::vector<std::uint8_t>{1}; };
  const std::array<char, 2048> sent = buf;
  auto head = [&sent](std::size_t n) { return std::vector<std::uint8_t>(sent.begin(), sent.begin() + n); };
  auto sameRecord = [&, &buf = sent](UINT msg) {
    switch (msg) {
      case TZ_UI_MSG_TV_TABLE_RECEIVED: {
        NET_CHANNEL_TABLE want;
        const auto got = MessageRecord<TZ_UI_MSG_TV_TABLE_RECEIVED>();
        if (!NetReadChannelTable(buf.data(), buf.size(), 2, want) || !got) return false;
        if (got->name != want.name || got->channels.size() != 2) return false;
        for (int i = 0; i < 2; ++i)
          if (got->channels[i].id != want.channels[i].id || got->channels[i].freq != want.channels[i].freq ||
              got->channels[i].name != want.channels[i].name)
            return false;
        return true;
      }
      case TZ_UI_MSG_RM_IR_TABLE: return bytesOf(MessageRecord<TZ_UI_MSG_RM_IR_TABLE>().get()) == head(300);
      case TZ_UI_MSG_RC_TASK_INFO: return bytesOf(MessageRecord<TZ_UI_MSG_RC_TASK_INFO>().get()) == head(1792);
      case TZ_UI_MSG_BOX_RECORDING_WARN:
        return bytesOf(MessageRecord<TZ_UI_MSG_BOX_RECORDING_WARN>().get()) == head(128);
      case TZ_UI_MSG_RC_SET_CLOCK_OK: {
        NET_CLOCK_REPLY want;
        const auto got = MessageRecord<TZ_UI_MSG_RC_SET_CLOCK_OK>();
        return NetRead(buf.data(), 32, want) && got && got->text == want.text;
      }
      case TZ_UI_MSG_PB_REQUEST_REPLY: {
        BOX_PB_FILE_REPLY want;
        const auto got = MessageRecord<TZ_UI_MSG_PB_REQUEST_REPLY>();
        return BoxReadPBFileReply(buf.data(), 128, want) && got && got->width == want.width &&
               got->height == want.height && got->durationMs == want.durationMs && got->reason == want.reason;
      }
      case TZ_UI_MSG_BOX_INFO: {
        NET_BOX_INFO want;
        const auto got = MessageRecord<TZ_UI_MSG_BOX_INFO>();
        return NetRead(buf.data(), 948, want) && got && got->lanAddress == want.lanAddress &&
               got->netType == want.netType && got->projectVersion == want.projectVersion &&
               got->buildTime == want.buildTime;
      }
      default: return false;
    }
  };
  for (const DataRow& row : drows) {
    SCOPED_TRACE(row.sub);
    win.Clear();
    std::vector<bool> read;
    for (auto& [who, msg] : row.to)
      win.w[who]->setHandler([&](UINT m, WPARAM, LPARAM) {
        read.push_back(sameRecord(m));
        return 0;
      });
    OnNetUICallBack(static_cast<int>(row.sub & 0xFF000000u), static_cast<int>(row.sub), buf.data(),
                    row.len);
    std::fill(buf.begin(), buf.end(), 0);  // the library reuses its buffer
    Pump();
    buf = sent;
    EXPECT_EQ(win.Got().size(), row.to.size());
    for (auto& [who, msg] : row.to) {
      auto got = win.w[who]->messages();
      ASSERT_EQ(got.size(), 1u) << who;
      EXPECT_EQ(got[0].msg, msg);
      EXPECT_EQ(got[0].wParam, 0u);
      EXPECT_EQ(got[0].lParam, row.l);
    }
    EXPECT_EQ(read, std::vector<bool>(row.to.size(), true));
    for (auto& [who, msg] : row.to) win.w[who]->setHandler([](UINT, WPARAM, LPARAM) { return 0; });
  }
}

namespace {

// Every event the network library raises through its UI callback
// (net/events.h); live frames take the A/V callback.
constexpr std::uint32_t kLibraryEvents[] = {
    NET_EVT_LOGIN_OK, NET_EVT_LOGIN_FAIL, NET_EVT_LOGIN_CMS_FAIL,
    NET_EVT_TV_SET_CHANNEL_OK, NET_EVT_TV_SET_CHANNEL_FAIL, NET_EVT_TV_CMD30_DONE, NET_EVT_TV_SCAN_PROGRESS,
    NET_EVT_TV_SCAN_FOUND, NET_EVT_TV_SCAN_END, NET_EVT_TV_TABLE, NET_EVT_TV_TABLE_END, NET_EVT_TV_CMD05_OK,
    NET_EVT_TV_CMD05_FAIL, NET_EVT_TV_PUT_TABLE_OK, NET_EVT_TV_PUT_TABLE_FAIL,
    NET_EVT_RM_LEARN_KEY, NET_EVT_RM_CMD04_DONE, NET_EVT_RM_TABLE, NET_EVT_RM_TABLE_FAIL, NET_EVT_RM_PUT_TABLE_OK,
    NET_EVT_RM_PUT_TABLE_FAIL,
    NET_EVT_ACCOUNT_SET_PASSWORD_OK, NET_EVT_ACCOUNT_SET_PASSWORD_FAIL, NET_EVT_ACCOUNT_CMD02_OK,
    NET_EVT_ACCOUNT_CMD02_FAIL,
    NET_EVT_RC_CLOCK_OK, NET_EVT_RC_CLOCK_FAIL, NET_EVT_RC_TASKS, NET_EVT_RC_TASKS_FAIL, NET_EVT_RC_ADD_OK,
    NET_EVT_RC_ADD_FAIL, NET_EVT_RC_DEL_ALL_OK, NET_EVT_RC_DEL_OK, NET_EVT_RC_DEL_FAIL, NET_EVT_RC_MOD_OK,
    NET_EVT_RC_MOD_FAIL, NET_EVT_RC_WARNING,
    NET_EVT_DL_LIST, NET_EVT_DL_LIST_EMPTY, NET_EVT_DL_FILE_SIZE, NET_EVT_DL_REFUSED, NET_EVT_DL_END_OK,
    NET_EVT_DL_END_FAIL, NET_EVT_DL_DELETE_OK, NET_EVT_DL_DELETE_FAIL,
    NET_EVT_PB_FILE_OK, NET_EVT_PB_FILE_FAIL, NET_EVT_PB_LIVE_OK, NET_EVT_PB_LIVE_FAIL, NET_EVT_PB_STOP_OK,
    NET_EVT_PB_STOP_FAIL, NET_EVT_PB_CMD04_OK, NET_EVT_PB_CMD04_FAIL,
    NET_EVT_OTHER_SET_PORT_OK, NET_EVT_OTHER_SET_PORT_FAIL, NET_EVT_OTHER_NET_SETTING_OK,
    NET_EVT_OTHER_NET_SETTING_FAIL, NET_EVT_OTHER_UPDATE_OK, NET_EVT_OTHER_UPDATE_FAIL, NET_EVT_OTHER_SOURCE_OK,
    NET_EVT_OTHER_SOURCE_FAIL, NET_EVT_OTHER_AV_FORMAT_OK, NET_EVT_OTHER_AV_FORMAT_FAIL, NET_EVT_OTHER_BOX_INFO,
    NET_EVT_OTHER_BOX_INFO_FAIL, NET_EVT_OTHER_CMD0F,
    NET_EVT_STATE_VIDEO_SOURCE, NET_EVT_STATE_TV_CHANNEL, NET_EVT_STATE_NO_AV_DATA, NET_EVT_STATE_BITRATE,
    NET_EVT_STATE_CMD_PORT, NET_EVT_STATE_AV_PORT, NET_EVT_STATE_RTSP_PORT, NET_EVT_STATE_USER_MASK,
    NET_EVT_STATE_RESOLUTION, NET_EVT_STATE_USER_TYPE, NET_EVT_STATE_FILE_BEGIN, NET_EVT_STATE_FILE_BLOCK,
    NET_EVT_STATE_FILE_END, NET_EVT_STATE_CONNECTED, NET_EVT_STATE_UPLOAD_PROGRESS,
    NET_EVT_PERMISSION_DENIED,
};
constexpr UINT kPlayerMessages[] = {TZ_UI_MSG_FILE_PLAY_OVER, TZ_UI_MSG_REBUILD_NET_GRAPH, TZ_UI_MSG_DISK_SPACE_LOW,
                                    TZ_UI_MSG_FILE_LIVE_DECODE_OVER, TZ_UI_MSG_NO_PICTURE,
                                    TZ_UI_MSG_RECORD_FILE_NAMED};

// The fixture's window for a row's receiver (the askers as Bridge::SetUp sets
// them); "?" for one the fixture does not know.
std::string WindowOf(TZ_UI_To to) {
  using enum TZ_UI_To;
  using R = TZ_UI_Receiver;
  const std::pair<TZ_UI_To, std::string> known[] = {
      {MainWindow, "M"}, {IRAsker, "M"}, {FamilyAsker, "M"}, {LoginDialog, "L"}, {RemotePane, "R"},
      {LearnPage, "P"}, {TaskAsker, "4"}, {FileAsker, "5"}, {DeleteAsker, "5"},
      {ChannelPage, std::to_string(int(R::ChannelPage))}, {IRTypePage, std::to_string(int(R::IRTypePage))},
      {PasswordDialog, std::to_string(int(R::PasswordDialog))}, {SchedulePage, std::to_string(int(R::SchedulePage))},
      {TaskEditor, std::to_string(int(R::TaskEditor))}, {FileBrowser, std::to_string(int(R::FileBrowser))},
      {DownloadDialog, std::to_string(int(R::DownloadDialog))},
      {ConnectionPage, std::to_string(int(R::ConnectionPage))}, {UpdateDialog, std::to_string(int(R::UpdateDialog))},
      {VideoPage, std::to_string(int(R::VideoPage))}, {AboutBox, std::to_string(int(R::AboutBox))}};
  for (const auto& [t, name] : known)
    if (t == to) return name;
  return "?";
}

// The record a message of the table reads as, by its id; false for an id
// that carries none or a message without its record.
template <UINT... Msgs>
bool ReadsItsRecord(UINT msg, const std::type_info& want) {
  bool ok = false;
  ((msg == Msgs && (ok = typeid(MsgRecord<Msgs>) == want && MessageRecord<Msgs>() != nullptr)), ...);
  return ok;
}
bool ReadsItsRecord(UINT msg, const std::type_info& want) {
  return ReadsItsRecord<TZ_UI_MSG_LOGIN_FAILED, TZ_UI_MSG_TV_TABLE_RECEIVED, TZ_UI_MSG_RM_IR_TABLE,
                        TZ_UI_MSG_RC_SET_CLOCK_OK, TZ_UI_MSG_RC_TASK_INFO, TZ_UI_MSG_BOX_RECORDING_WARN,
                        TZ_UI_MSG_DL_FILE_LIST, TZ_UI_MSG_PB_REQUEST_REPLY, TZ_UI_MSG_BOX_INFO,
                        TZ_UI_MSG_RECORD_FILE_NAMED>(msg, want);
}

}  // namespace

// The table the bridge runs on: one row for every event, and each row's
// message reaches the windows it names, carrying its record as its own type.
TEST_F(Bridge, TheTableRoutesEveryEventAndTypesEveryRecord) {
  std::vector<std::uint32_t> rows, players;
  for (const TZ_UI_Route& r : BridgeRoutes()) (r.player ? players : rows).push_back(r.event);
  std::vector<std::uint32_t> want(std::begin(kLibraryEvents), std::end(kLibraryEvents));
  std::sort(rows.begin(), rows.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(rows, want);
  std::sort(players.begin(), players.end());
  std::vector<std::uint32_t> wantPlayers(std::begin(kPlayerMessages), std::end(kPlayerMessages));
  std::sort(wantPlayers.begin(), wantPlayers.end());
  EXPECT_EQ(players, wantPlayers);

  // The state rows write the settings store: put back what they write.
  TZ_UI_Config& c = theApp.m_config;
  int* const written[] = {&c.m_nBitRate, &c.m_nBoxCmdPort, &c.m_nBoxAVPort, &c.m_nBoxRtspPort,
                          &c.m_nUserMask, &c.m_nUserType, &c.m_nUploadBytes};
  std::vector<int> kept;
  for (int* f : written) kept.push_back(*f);
  Windows win;
  std::array<char, 2048> buf{};
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<char>(i * 7);
  BOX_FOLDER_LIST folders(1);
  char address[] = "127.0.0.9";
  for (const TZ_UI_Route& r : BridgeRoutes()) {
    SCOPED_TRACE(r.event);
    if (r.carries) {
      EXPECT_TRUE(r.record && r.msg) << "a message carries its event's record";
    }
    if (r.now) continue;  // box-file frames: the download tests
    win.Clear();
    std::vector<std::string> read;
    for (auto& [n, w] : win.w)
      w->setHandler([&, who = n](UINT msg, WPARAM, LPARAM) {
        if (r.carries && msg == r.msg && ReadsItsRecord(msg, *r.record)) read.push_back(who);
        return 0;
      });
    char* data = !r.record ? nullptr
                 : r.event == NET_EVT_DL_LIST ? reinterpret_cast<char*>(&folders)
                 : r.event == NET_EVT_STATE_CONNECTED ? address
                                                     : buf.data();
    const int len = r.event == NET_EVT_TV_TABLE ? (2 << 16) | 200 : 948;
    if (r.player) OnPlayerCallBack(static_cast<int>(r.event), 1, data, data ? len : 0);
    else if (r.event == NET_EVT_PERMISSION_DENIED) OnNetUICallBack(NET_EVT_PB, static_cast<int>(r.event), data, 0);
    else OnNetUICallBack(static_cast<int>(r.event & 0xFF000000u), static_cast<int>(r.event), data, len);
    Pump();

    std::vector<std::string> to, got;
    for (TZ_UI_To t : r.to)
      if (r.msg && t != TZ_UI_To::None) to.push_back(WindowOf(t));
    for (auto& [n, w] : win.w)
      for (const auto& m : w->messages()) {
        EXPECT_EQ(m.msg, r.msg) << n;
        got.push_back(n);
      }
    std::sort(to.begin(), to.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, to);
    std::sort(read.begin(), read.end());
    if (r.carries) {
      EXPECT_EQ(read, to);
    }
  }
  EXPECT_EQ(c.BoxAddress(), L"127.0.0.9");
  EXPECT_EQ(c.m_nBitRate, 948);
  for (std::size_t i = 0; i < kept.size(); ++i) *written[i] = kept[i];
}

TEST_F(Bridge, TargetsAndRefusalsPickTheWaitingWindow) {
  Windows win;
  auto fire = [&](std::uint32_t sub, int len = 0) {
    win.Clear();
    OnNetUICallBack(static_cast<int>(sub & 0xFF000000u), static_cast<int>(sub), nullptr, len);
    Pump();
    return win.Got();
  };
  using V = std::vector<std::string>;
  // A reply target outside its range drops the reply.
  theApp.m_nIRReplyTarget = 5;
  EXPECT_EQ(fire(NET_EVT_RM_TABLE_FAIL, 1), V{});
  theApp.m_nIRReplyTarget = 2;
  EXPECT_EQ(fire(NET_EVT_RM_TABLE_FAIL, 1), V{S("P", TZ_UI_MSG_RM_IR_FAILED, 0, 1)});
  // Deleting after a download goes to the progress dialog.
  theApp.m_config.m_bDeleteAfterDownload = 1;
  V got = fire(NET_EVT_DL_DELETE_OK);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (V{S("6", TZ_UI_MSG_DL_DELETE_OK, 0, 0), S("M", TZ_UI_MSG_DL_DELETE_OK, 0, 0)}));
  theApp.m_hEventWnd[6] = nullptr;
  EXPECT_EQ(fire(NET_EVT_DL_DELETE_OK), V{S("M", TZ_UI_MSG_DL_DELETE_OK, 0, 0)});

  // A refusal reaches the window waiting on its family, else the main window.
  auto denied = [&](std::uint32_t family) {
    win.Clear();
    OnNetUICallBack(static_cast<int>(family), static_cast<int>(NET_EVT_PERMISSION_DENIED),
                    nullptr, 0);
    Pump();
    return win.Got();
  };
  const UINT P = TZ_UI_MSG_PERMISSION_DENIED;
  EXPECT_EQ(P, 11125u);
  EXPECT_EQ(denied(NET_EVT_TV), V{S("0", P, 0, 0)});
  EXPECT_EQ(denied(NET_EVT_ACCOUNT), V{S("2", P, 0, 0)});
  theApp.m_nTaskInfoTarget = 2;
  EXPECT_EQ(denied(NET_EVT_RC), V{S("4", P, 0, 0)});
  EXPECT_EQ(denied(NET_EVT_DL), V{S("5", P, 0, 0)});  // slot 6 is empty now
  EXPECT_EQ(denied(NET_EVT_OTHER), V{S("7", P, 0, 0)});
  EXPECT_EQ(denied(NET_EVT_PB), V{S("M", P, 0, 0)});
  theApp.m_hEventWnd[2] = nullptr;
  EXPECT_EQ(denied(NET_EVT_ACCOUNT), V{S("M", P, 0, 0)});

  // Unknown families and subcodes of another family post nothing.
  win.Clear();
  OnNetUICallBack(0x0B000000, 0x0B000001, nullptr, 0);
  OnNetUICallBack(NET_EVT_TV, NET_EVT_RC_ADD_OK, nullptr, 0);
  OnNetUICallBack(NET_EVT_AV, NET_EVT_AV_VIDEO, nullptr, 0);
  Pump();
  EXPECT_EQ(win.Got(), V{});

  // The four player messages, reposted with the callback's value.
  for (UINT m : {TZ_UI_MSG_FILE_PLAY_OVER, TZ_UI_MSG_REBUILD_NET_GRAPH, TZ_UI_MSG_DISK_SPACE_LOW,
                 TZ_UI_MSG_FILE_LIVE_DECODE_OVER}) {
    win.Clear();
    OnPlayerCallBack(static_cast<int>(m), 17, nullptr, 0);
    OnPlayerCallBack(0x10803, 17, nullptr, 0);
    Pump();
    EXPECT_EQ(win.Got(), V{S("M", m, 17, 0)});
  }
  // A stream that decodes to no picture gets the no-data notice.
  win.Clear();
  OnPlayerCallBack(static_cast<int>(TZ_UI_MSG_NO_PICTURE), 0, nullptr, 0);
  Pump();
  EXPECT_EQ(win.Got(), V{S("M", TZ_UI_MSG_LINK_CLOSED, 0, 1)});
}

TEST_F(Bridge, LoginReplyAndStateEventsStoreOnTheUiThread) {
  Windows win;
  TZ_UI_Config& c = theApp.m_config;
  struct Case {
    std::int8_t res, source, signal;
    int ntsc, index, signalAfter;
  };
  const Case cases[] = {
      {7, 2, 1, 1, 2, -9},  // TV keeps the signal state
      {12, 0, 1, 1, 1, 1},
      {3, 3, 0, 0, 3, 0},
      {-1, 1, 1, 1, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.res);
    win.Clear();
    c.m_nSignalState = -9;
    std::vector<char> reply(128, 0);
    reply[69] = k.source;
    reply[71] = k.res;
    reply[72] = static_cast<char>(-3);  // country, read sign-extended
    reply[85] = 4;
    reply[86] = 2;
    reply[88] = 1;
    reply[108] = k.signal;
    OnNetUICallBack(NET_EVT_LOGIN, NET_EVT_LOGIN_OK, reply.data(), 128);
    std::fill(reply.begin(), reply.end(), 0x55);  // the library reuses its buffer
    Pump();
    EXPECT_EQ(c.m_resolution, (TZ_UI_Resolution{k.index, k.ntsc}));
    EXPECT_EQ(c.m_nVideoSource, k.source);
    EXPECT_EQ(c.m_nVideoOption, 4);
    EXPECT_EQ(c.m_nPortMapMode, 2);
    EXPECT_EQ(c.m_nUPnPState, 1);
    EXPECT_EQ(c.m_nSignalState, k.signalAfter);
    EXPECT_EQ(win.Got(), std::vector<std::string>{S("L", TZ_UI_MSG_LOGIN_OK, 0, -3)});
  }

  // A failure carries the 4-byte record the login pane reads.
  win.Clear();
  MsgRecordPtr<TZ_UI_MSG_LOGIN_FAILED> rec;
  win.w["L"]->setHandler([&](UINT, WPARAM, LPARAM) {
    rec = MessageRecord<TZ_UI_MSG_LOGIN_FAILED>();
    return 0;
  });
  OnNetUICallBack(NET_EVT_LOGIN, NET_EVT_LOGIN_FAIL, nullptr, 10);
  Pump();
  ASSERT_TRUE(rec);
  EXPECT_EQ(std::vector<std::uint8_t>(rec->bytes, rec->bytes + kLoginFailRecordLen),
            (std::vector<std::uint8_t>{0, 0, 0, 0x30}));
  EXPECT_EQ(win.w["L"]->messages().at(0).wParam, 10u);
  // With the box's refusal record its first bytes travel instead.
  std::vector<char> refusal(128, 0);
  refusal[0] = 3;
  refusal[2] = 1;
  OnNetUICallBack(NET_EVT_LOGIN, NET_EVT_LOGIN_FAIL, refusal.data(), 10);
  std::fill(refusal.begin(), refusal.end(), 0x7F);
  Pump();
  ASSERT_TRUE(rec);
  EXPECT_EQ(std::vector<std::uint8_t>(rec->bytes, rec->bytes + kLoginFailRecordLen),
            (std::vector<std::uint8_t>{3, 0, 1, 0}));

  // State values are stored; the address text is copied.
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_BITRATE, nullptr, 1500);
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_USER_TYPE, nullptr, 7);
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_RTSP_PORT, nullptr, 5554);
  char addr[] = "127.0.0.9";
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_CONNECTED, addr, 4);
  std::strcpy(addr, "10.9.9.9");
  Pump();
  EXPECT_EQ(c.m_nBitRate, 1500);
  EXPECT_EQ(c.m_nUserType, 1);
  EXPECT_EQ(c.m_nBoxRtspPort, 5554);
  EXPECT_EQ(c.BoxAddress(), L"127.0.0.9");
}

// A message reads as its own record only; one without a record reads as none.
template <UINT Msg, class Rec>
concept ReadsAs = requires {
  { MessageRecord<Msg>() } -> std::convertible_to<std::shared_ptr<const Rec>>;
};
static_assert(ReadsAs<TZ_UI_MSG_RC_SET_CLOCK_OK, NET_CLOCK_REPLY>);
static_assert(!ReadsAs<TZ_UI_MSG_RC_SET_CLOCK_OK, NET_BOX_INFO>);
static_assert(!ReadsAs<TZ_UI_MSG_BOX_INFO, NET_CLOCK_REPLY>);
static_assert(!ReadsAs<TZ_UI_MSG_ACCOUNT_OK, NET_BOX_INFO>);

namespace {
// Fires one event with `body` and returns the record window `who` read from
// message Msg (null: the message came without one).
template <UINT Msg>
MsgRecordPtr<Msg> Deliver(Windows& win, const char* who, std::uint32_t sub, std::vector<char> body, int len) {
  MsgRecordPtr<Msg> got;
  int seen = 0;
  win.Clear();
  win.w[who]->setHandler([&](UINT msg, WPARAM, LPARAM) {
    if (msg == Msg) ++seen, got = MessageRecord<Msg>();
    return 0;
  });
  OnNetUICallBack(static_cast<int>(sub & 0xFF000000u), static_cast<int>(sub), body.data(), len);
  std::fill(body.begin(), body.end(), 0x5A);  // the library reuses its buffer
  Pump();
  win.w[who]->setHandler([](UINT, WPARAM, LPARAM) { return 0; });
  EXPECT_EQ(seen, 1) << who;
  return got;
}

void Put32(std::vector<char>& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<char>(v >> (8 * i));
}
}  // namespace

// Bodies written by hand from the records' layouts reach the receiver as the
// records they describe; a body too short for its record reaches it as a
// message without one.
TEST_F(Bridge, BodiesArriveDecodedOrAsAFailure) {
  Windows win;

  // Box information: texts at 32, 628 and 708, the network type at 144.
  std::vector<char> info(948, 0);
  std::memcpy(&info[32], "192.168.0.9", 11);
  Put32(info, 144, 2);
  std::memcpy(&info[628], "1.5.6", 5);
  std::memcpy(&info[708], "Dec 14 2026", 11);
  const auto bi = Deliver<TZ_UI_MSG_BOX_INFO>(win, "M", NET_EVT_OTHER_BOX_INFO, info, 948);
  ASSERT_TRUE(bi);
  EXPECT_EQ(bi->lanAddress, "192.168.0.9");
  EXPECT_EQ(bi->netType, 2u);
  EXPECT_EQ(bi->projectVersion, "1.5.6");
  EXPECT_EQ(bi->buildTime, "Dec 14 2026");

  // The channel table: its name, then {id, frequency, name} records.
  std::vector<char> table(32 + 2 * 40, 0);
  std::memcpy(&table[0], "Box", 3);
  Put32(table, 32, 7);
  Put32(table, 36, 0x1234);
  std::memcpy(&table[40], "News", 4);
  Put32(table, 72, 8);
  Put32(table, 76, 0x2345);
  std::memcpy(&table[80], "Film", 4);
  const auto ct = Deliver<TZ_UI_MSG_TV_TABLE_RECEIVED>(win, "M", NET_EVT_TV_TABLE, table, (2 << 16) | 200);
  ASSERT_TRUE(ct);
  EXPECT_EQ(ct->name, "Box");
  ASSERT_EQ(ct->channels.size(), 2u);
  EXPECT_EQ(ct->channels[1].id, 8);
  EXPECT_EQ(ct->channels[1].freq, 0x2345);
  EXPECT_EQ(ct->channels[1].name, "Film");

  // A playback refusal: the frame size at 54 and 58, the time at 66, the
  // reason at 74 of the 128-byte body.
  std::vector<char> pb(128, 0);
  Put32(pb, 54, 720);
  Put32(pb, 58, 576);
  Put32(pb, 66, 90000);
  Put32(pb, 74, 1);
  const auto pr = Deliver<TZ_UI_MSG_PB_REQUEST_REPLY>(win, "M", NET_EVT_PB_FILE_FAIL, pb, 0);
  ASSERT_TRUE(pr);
  EXPECT_EQ(pr->width, 720u);
  EXPECT_EQ(pr->height, 576u);
  EXPECT_EQ(pr->durationMs, 90000u);
  EXPECT_EQ(pr->reason, 1u);

  // The box's clock text.
  std::vector<char> clock(32, 0);
  std::memcpy(&clock[0], "2026:12:14:23:30", 16);
  const auto cr = Deliver<TZ_UI_MSG_RC_SET_CLOCK_OK>(win, "3", NET_EVT_RC_CLOCK_OK, clock, 32);
  ASSERT_TRUE(cr);
  EXPECT_EQ(cr->text, "2026:12:14:23:30");

  // Too short for the record: the message comes, without a record.
  EXPECT_FALSE(Deliver<TZ_UI_MSG_BOX_INFO>(win, "M", NET_EVT_OTHER_BOX_INFO, std::vector<char>(947, 'x'), 947));
  EXPECT_FALSE(Deliver<TZ_UI_MSG_RC_SET_CLOCK_OK>(win, "3", NET_EVT_RC_CLOCK_OK, std::vector<char>(31, 'x'), 31));
  // A count above what a table holds is refused before any record is read.
  EXPECT_FALSE(Deliver<TZ_UI_MSG_TV_TABLE_RECEIVED>(win, "M", NET_EVT_TV_TABLE, std::vector<char>(40, 'x'),
                                                     (129 << 16) | 200));

  // The A/V format result travels as the message's value; a short body as 0.
  std::vector<char> fmt(4, 0);
  Put32(fmt, 0, 200);
  win.Clear();
  OnNetUICallBack(NET_EVT_OTHER, NET_EVT_OTHER_AV_FORMAT_OK, fmt.data(), 4);
  OnNetUICallBack(NET_EVT_OTHER, NET_EVT_OTHER_AV_FORMAT_OK, fmt.data(), 3);
  Pump();
  EXPECT_EQ(win.w["M"]->messages().size(), 2u);
  EXPECT_EQ(win.w["M"]->messages().at(0).wParam, 200u);
  EXPECT_EQ(win.w["M"]->messages().at(1).wParam, 0u);
}

// A callback from a library thread whose buffer is overwritten at once still
// delivers the bytes it was called with.
TEST_F(Bridge, CopiesSurviveTheLibraryReusingItsBuffer) {
  Windows win;
  std::vector<std::vector<std::uint8_t>> seen;
  win.w["M"]->setHandler([&](UINT msg, WPARAM, LPARAM) {
    if (msg == TZ_UI_MSG_BOX_RECORDING_WARN) seen.push_back(MessageRecord<TZ_UI_MSG_BOX_RECORDING_WARN>()->bytes);
    return 0;
  });
  std::thread lib([] {
    std::vector<char> buf(128);
    for (int i = 0; i < 20; ++i) {
      std::fill(buf.begin(), buf.end(), static_cast<char>(i));
      OnNetUICallBack(NET_EVT_RC, NET_EVT_RC_WARNING, buf.data(), 128);
      std::fill(buf.begin(), buf.end(), static_cast<char>(0xEE));
    }
  });
  lib.join();
  for (int i = 0; i < 50 && seen.size() < 20; ++i) Pump();
  ASSERT_EQ(seen.size(), 20u);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(seen[i], std::vector<std::uint8_t>(128, static_cast<std::uint8_t>(i))) << i;
}

TEST_F(Bridge, FolderListIsCopiedWholeForItsTarget) {
  Windows win;
  std::vector<BOX_FOLDER_LIST> got;
  for (const char* who : {"M", "5"})
    win.w[who]->setHandler([&](UINT msg, WPARAM, LPARAM) {
      if (msg == TZ_UI_MSG_DL_FILE_LIST) got.push_back(*MessageRecord<TZ_UI_MSG_DL_FILE_LIST>());
      return 0;
    });
  for (int target : {1, 2}) {
    theApp.m_nFileListTarget = target;
    {
      // The library's list lives during the call only.
      BOX_FOLDER_LIST list(2);
      std::strcpy(list[0].name, "AV-100524-0800.mp4");
      list[0].pieces.resize(2);
      std::strcpy(list[0].pieces[1].name, "AV-100524-0800_01.tzd");
      list[1].folder = 1;
      list[1].pieces.resize(1);
      list[1].pieces[0].folder = 1;
      OnNetUICallBack(NET_EVT_DL, NET_EVT_DL_LIST, reinterpret_cast<char*>(&list), 16);
    }
    Pump();
    const char* who = target == 1 ? "M" : "5";
    EXPECT_EQ(win.w[who]->messages().size(), 1u) << who;
    ASSERT_EQ(got.size(), static_cast<std::size_t>(target));
    const BOX_FOLDER_LIST& copy = got.back();
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_STREQ(copy[0].pieces[1].name, "AV-100524-0800_01.tzd");
    EXPECT_EQ(copy[1].pieces.size(), 1u);
    EXPECT_EQ(copy[1].pieces[0].folder, 1);
    win.Clear();
  }
  // No list, no target: nothing is posted.
  OnNetUICallBack(NET_EVT_DL, NET_EVT_DL_LIST, nullptr, 16);
  theApp.m_nFileListTarget = 3;
  BOX_FOLDER_LIST one(1);
  OnNetUICallBack(NET_EVT_DL, NET_EVT_DL_LIST, reinterpret_cast<char*>(&one), 16);
  Pump();
  EXPECT_TRUE(win.Got().empty());
  theApp.m_nFileListTarget = -1;
}

TEST_F(Bridge, LiveFramesGoToTheRingsAndResolutionChangesRebuild) {
  Windows win;
  RecordingLibraries libs;
  SetLibraries(&libs);
  char frame[64] = {};
  OnNetAVCallBack(NET_EVT_AV, NET_EVT_AV_VIDEO, frame, 64);
  OnNetAVCallBack(NET_EVT_AV, NET_EVT_AV_AUDIO, frame, 20);
  OnNetAVCallBack(NET_EVT_STATE, NET_EVT_AV_AUDIO, frame, 20);
  OnNetAVCallBack(NET_EVT_AV, 0x0A000003, frame, 20);
  EXPECT_EQ(libs.Calls(), (std::vector<std::string>{"Video_Write_RingBuffer(64)", "Audio_Write_RingBuffer(20)"}));

  ProgramFolderFixture folder;
  folder.write(folder.setup("property.ini"), "");
  TZ_UI_Config& c = theApp.m_config;
  c.m_strIniPath = L".\\Setup\\property.ini";
  // Two boxes' history: the one of the remembered login and the one logged
  // in to now, each with its last channel.
  for (const auto& [box, channel] : {std::pair{"qxVoldA2B3", "1"}, std::pair{"qxVnewC4D5", "2"}}) {
    std::filesystem::create_directories(folder.dir() / "UserData" / box);
    folder.write(folder.dir() / "UserData" / box / "history.ini", std::string("[Last Channel]\nchannel=") + channel + "\n");
  }
  c.m_userRecord.m_current.m_strID = L"qxVoldA2B3";
  theApp.m_strLoginID = L"qxVnewC4D5";
  c.m_arrChannels = {{.name = L"One", .id = 1, .freq = 100}, {.name = L"Two", .id = 2, .freq = 200}};
  c.m_resolution = {4, 0};  // D1, PAL: what the login reply said
  const struct {
    unsigned code;
    bool changes;
    TZ_UI_Resolution after;
  } cases[] = {{7, true, {2, 1}}, {7, false, {2, 1}}, {4, true, {4, 0}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    libs.Clear();
    c.SetCurChannelName(L"");
    // The library holds the code it reports before the report reaches the
    // UI thread.
    libs.resolution = k.code;
    OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_RESOLUTION, nullptr, static_cast<int>(k.code));
    Pump();
    EXPECT_EQ(c.m_resolution, k.after);
    EXPECT_EQ(libs.Count("ReBuildNetGraph"), k.changes ? 1u : 0u);
    if (!k.changes) continue;
    EXPECT_EQ(libs.NumbersOf("SetResolution"), (std::vector<std::vector<long>>{{k.after.index, k.after.ntsc}}));
    EXPECT_NE(folder.read(folder.setup("property.ini")).find("Resolv=" + std::to_string(k.after.index)),
              std::string::npos);
    // On TV the last channel of the box logged in to is named again.
    EXPECT_EQ(c.CurChannelName(), L"2");
  }
  SetLibraries(nullptr);
  c.m_arrChannels.clear();
  c.m_userRecord.m_current.m_strID.clear();
  theApp.m_strLoginID.clear();
}

namespace {

void FileBegin(const std::string& name) {
  char info[32] = {};
  std::memcpy(info, name.data(), std::min<std::size_t>(name.size(), 32));
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_BEGIN, info, 32);
}

// Every regular file under a folder with its content.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file() || e.is_symlink())
      out[e.path().lexically_relative(dir).string()] = ProgramFolderFixture::read(e.path());
  return out;
}

}  // namespace

TEST_F(Bridge, DownloadWritesTheRequestedPieceInBlocks) {
  Windows win;
  ProgramFolderFixture folder;
  const std::filesystem::path dl = folder.dir() / "Downloads";
  std::filesystem::create_directories(dl);
  ASSERT_TRUE(StartBoxFileDownload(L".\\Downloads\\"));

  // 2,500,000 bytes: two full blocks and a 402,848-byte rest.
  std::vector<char> block(kDownloadBlockSize);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i % 251);
  ExpectBoxFilePiece("AV-261225-1930_00.tzd");
  FileBegin("AV-261225-1930_00.tzd");
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_BLOCK, block.data(), 1048576);
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_BLOCK, block.data(), 2097152);
  EXPECT_EQ(g_nDownloadReceived.load(), 2097152u);
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_END, block.data(), 402848);
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_END, nullptr, 0);
  Pump();
  EXPECT_EQ(std::filesystem::file_size(dl / "AV-261225-1930_00.tzd"), 2500000u);
  EXPECT_EQ(win.Got(), std::vector<std::string>{S("6", TZ_UI_MSG_DL_FILE_DONE, 0, 0)});
  EXPECT_FALSE(BridgeDownloadWriter().IsOpen());

  // The same piece asked for again replaces what this download wrote.
  ExpectBoxFilePiece("AV-261225-1930_00.tzd");
  FileBegin("AV-261225-1930_00.tzd");
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_END, block.data(), 10);
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_END, nullptr, 0);
  EXPECT_EQ(std::filesystem::file_size(dl / "AV-261225-1930_00.tzd"), 10u);
  Pump();

  // A transfer the library gave up on leaves no partial file.
  win.Clear();
  ExpectBoxFilePiece("AV-261225-1930_02.tzd");
  FileBegin("AV-261225-1930_02.tzd");
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_BLOCK, block.data(), 1048576);
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_END, nullptr, -1);
  Pump();
  EXPECT_FALSE(std::filesystem::exists(dl / "AV-261225-1930_02.tzd"));
  EXPECT_EQ(win.Got(), std::vector<std::string>{S("6", TZ_UI_MSG_DL_END_FAILED, 0, 0)});

  // A write error (the file-size limit here) fails the transfer, names the
  // error and removes the partial file.
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto oldSig = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = old;
  lim.rlim_cur = kDownloadBlockSize + 10;
  ::setrlimit(RLIMIT_FSIZE, &lim);
  win.Clear();
  ExpectBoxFilePiece("AV-261225-1930_03.tzd");
  FileBegin("AV-261225-1930_03.tzd");
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_BLOCK, block.data(), 1048576);
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_BLOCK, block.data(), 2097152);
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_BLOCK, block.data(), 3145728);
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_END, nullptr, 0);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSig);
  Pump();
  EXPECT_FALSE(std::filesystem::exists(dl / "AV-261225-1930_03.tzd"));
  EXPECT_EQ(win.Got(), std::vector<std::string>{S("6", TZ_UI_MSG_DL_END_FAILED, EFBIG, 0)});

  // Ending the download mid-piece removes the piece.
  ExpectBoxFilePiece("AV-261225-1930_04.tzd");
  FileBegin("AV-261225-1930_04.tzd");
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_BLOCK, block.data(), 1048576);
  EndBoxFileDownload();
  EXPECT_FALSE(std::filesystem::exists(dl / "AV-261225-1930_04.tzd"));
  EXPECT_FALSE(BoxFileDownloadRunning());
}

// File frames that no download the user started asked for write nothing:
// no file outside the chosen folder changes, and none inside it that the
// download did not create.
TEST_F(Bridge, FileFramesWriteOnlyWhatTheUsersDownloadAskedFor) {
  Windows win;
  struct Case {
    const char* what;
    const wchar_t* folder;     // nullptr: no download started
    const char* requested;     // the piece the download asks for (nullptr: none)
    std::string sent;          // the name the file-begin frame carries
    bool started;              // StartBoxFileDownload accepts the folder
    bool expected;             // ExpectBoxFilePiece takes the name (one a file may have here)
    int failure;               // the error the progress dialog hears of (-1: none)
  };
  const char* const kPiece = "AV-261225-1930_00.tzd";
  const Case cases[] = {
      {"no download running", nullptr, nullptr, "TZAudioDecode.so", false, false, -1},
      {"download of another piece", L".\\Downloads", kPiece, "AV-261225-1930_01.tzd", true, true, -1},
      {"empty folder setting", L"", kPiece, kPiece, false, true, -1},
      {"the program folder", L".\\", kPiece, kPiece, false, true, -1},
      {"the program folder by its full path", nullptr, kPiece, kPiece, false, true, -1},
      {"a folder that does not exist", L".\\Missing", kPiece, kPiece, false, true, -1},
      {"a name that exists already", L".\\Downloads", "C05-261224-0800_00.tzd", "C05-261224-0800_00.tzd", true,
       true, EEXIST},
      {"a name through a planted link", L".\\Downloads", "C05-261224-0800_01.tzd", "C05-261224-0800_01.tzd", true,
       true, EEXIST},
      // Names no file in the folder can have are never asked for, so no
      // frame is written under them.
      {"a hidden file, read by programs", L".\\Downloads", ".bash_profile", ".bash_profile", true, false, -1},
      {"a path, not a name", L".\\Downloads", "../TZAudioDecode.so", "../TZAudioDecode.so", true, false, -1},
      {"a parent reference", L".\\Downloads", "..", "..", true, false, -1},
      {"an absolute path", L".\\Downloads", "/tmp/AV-261225-1930_00.tzd", "/tmp/AV-261225-1930_00.tzd", true,
       false, -1},
      {"a Windows separator", L".\\Downloads", "..\\TZAudioDecode.so", "..\\TZAudioDecode.so", true, false, -1},
      {"a separator byte the code page cannot read", L".\\Downloads", "\xFF/x", "\xFF/x", true, false, -1},
      {"a control character", L".\\Downloads", "AV-261225-1930_0\x01.tzd", "AV-261225-1930_0\x01.tzd", true, false,
       -1},
      {"a delete character", L".\\Downloads", "AV\x7F.tzd", "AV\x7F.tzd", true, false, -1},
      {"no name", L".\\Downloads", "", "", true, false, -1},
  };
  std::vector<char> block(kDownloadBlockSize, 'X');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFolderFixture folder;
    folder.write(folder.dir() / "TZAudioDecode.so", "the program's own plug-in");
    folder.write(folder.setup("property.ini"), "[Save]\nLanguage=0\n");
    std::filesystem::create_directories(folder.dir() / "Downloads");
    folder.write(folder.dir() / "Downloads" / "C05-261224-0800_00.tzd", "the user's own file");
    std::filesystem::create_symlink(folder.dir() / "TZAudioDecode.so",
                                    folder.dir() / "Downloads" / "C05-261224-0800_01.tzd");
    const auto before = Snapshot(folder.dir());
    const std::uint64_t dropped = DroppedFileFrames();
    win.Clear();

    std::wstring where = c.folder ? c.folder : L"";
    if (!c.folder && c.requested) where = WideFromPath(folder.dir());
    const bool started = (c.folder || c.requested) && StartBoxFileDownload(where);
    EXPECT_EQ(started, c.started);
    if (c.requested) EXPECT_EQ(ExpectBoxFilePiece(c.requested), c.expected);
    FileBegin(c.sent);
    OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_BLOCK, block.data(), 1048576);
    OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_END, block.data(), 100);
    OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_FILE_END, nullptr, 0);
    EndBoxFileDownload();
    Pump();

    EXPECT_EQ(Snapshot(folder.dir()), before);
    EXPECT_EQ(DroppedFileFrames() - dropped, c.failure >= 0 ? 3u : 4u);
    const std::vector<std::string> failed{S("6", TZ_UI_MSG_DL_END_FAILED, static_cast<std::uintptr_t>(c.failure), 0)};
    EXPECT_EQ(win.Got(), c.failure >= 0 ? failed : std::vector<std::string>{});
  }
}

TEST_F(Bridge, StoppingDropsQueuedEventsWithoutDeliveringThem) {
  Windows win;
  std::vector<char> box(948, 1);
  OnNetUICallBack(NET_EVT_OTHER, NET_EVT_OTHER_BOX_INFO, box.data(), 948);
  OnNetUICallBack(NET_EVT_STATE, NET_EVT_STATE_BITRATE, nullptr, 4321);
  const int before = theApp.m_config.m_nBitRate;
  EventBridgeStop();
  Pump();
  EXPECT_TRUE(win.Got().empty());
  EXPECT_EQ(theApp.m_config.m_nBitRate, before);
  // With no bridge, events are dropped at once.
  OnNetUICallBack(NET_EVT_OTHER, NET_EVT_OTHER_CMD0F, nullptr, 0);
  Pump();
  EXPECT_TRUE(win.Got().empty());
}

// The box's recordings downloaded and deleted, and a firmware image
// uploaded, by the program's dialogs over the real network library and the
// simulated box on loopback.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "platform/base/file_replace.h"
#include "../client_core/windows_over_libraries.h"
#include "../net/loopback_settings.h"
#include "../support/pattern.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/ui_state.h"
#include "core/user_data.h"
#include "dialogs/save_page.h"
#include "dialogs/set_sheet.h"
#include "dialogs/snap_dialog.h"
#include "dialogs/box_file_dialogs.h"
#include "dialogs/about_dialog.h"
#include "dialogs/notices.h"
#include "platform/base/paths.h"
#include "platform/ui/window.h"
#include "dialogs/lang_format.h"
#include "net/boxid.h"
#include "net/events.h"
#include "platform/base/code_page.h"
#include "platform/base/text.h"
#include "sim/box_names.h"
#include "platform/ui/commands.h"
#include "testmedia/testmedia.h"

namespace {

// Holds the library's thread after each 1 MiB block until the test has read
// the dialog, so the progress at each block boundary is seen.
struct BlockGate {
  std::mutex m;
  std::condition_variable cv;
  int seen = 0, released = 0;
  std::atomic<bool> on{false};
};
BlockGate g_gate;

int GatedCallBack(int code, int subcode, char* data, int len) {
  const int r = OnNetUICallBack(code, subcode, data, len);
  if (g_gate.on && static_cast<std::uint32_t>(subcode) == NET_EVT_STATE_FILE_BLOCK) {
    std::unique_lock lk(g_gate.m);
    const int mine = ++g_gate.seen;
    g_gate.cv.notify_all();
    g_gate.cv.wait_for(lk, std::chrono::seconds(30), [&] { return g_gate.released >= mine || !g_gate.on; });
  }
  return r;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

boxsim::AvMedia Media() {
  boxsim::AvMedia media;
  media.video = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideo720));
  media.audio = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
  return media;
}

class BoxRoad : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    {
      std::lock_guard lk(g_gate.m);
      g_gate.seen = g_gate.released = 0;
    }
    StartApp();
    ASSERT_NO_FATAL_FAILURE(CopyProgramFiles());
    SetLibraries(nullptr);

    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.23";
    opt.lan = false;
    opt.boxId = "qxVfis";
    ASSERT_TRUE(sim_.Start(opt));
    sim_.av.StartStream(Media(), boxsim::AvStreamOptions{});
    // A login that finds no box gives up soon: the relay servers sit on a
    // loopback address where nothing answers, and are asked briefly.
    TZ_NET_Settings ns = LoopbackNetSettings();
    ns.relayHost1 = ns.relayHost2 = ns.relayHost3 = "127.0.0.57";
    TZ_NET_RelaySettings& r = ns.relay;
    r.tries = r.switchAfterTries = r.registerPasses = 1;
    r.boxQuerySpread = r.registerSpread = r.serverQuerySpread = 1;
    r.lookupWaitUs = r.noticeWaitUs = r.boxQueryWaitUs = r.registerWaitUs = r.serverQueryWaitUs =
        r.failureNoticeWaitUs = 200000;
    r.serverWaitMs = r.serverQueryPauseMs = r.noticePauseMs = 20;
    r.configureIni = ns.configureIni = (folder_.dir() / "configure.ini").string();
    StartManagers(ns);

    TZ_UI_Config& c = theApp.m_config;
    c.m_strIniPath = L".\\Setup\\property.ini";
    c.m_strlanguage = L"English";
    c.m_arrChannels.clear();
    c.m_arrScanTable.clear();
    c.m_DLink = 0;
    c.m_nVideoSource = 2;
    c.m_BuffOn = c.m_bBuffState = 0;
    c.m_AutoLogin = 1;
    c.m_AutoDel = c.m_AutoLogout = 0;
    c.m_Language = 0;
    theApp.m_nUIState = UI_STATE_INIT;
    theApp.m_dlgTranFilePro = std::make_unique<TZ_UI_TranFilePro>();

    id_ = BoxIdCheckSymbols(L"qxVfis");
    const auto boxDir = folder_.dir() / "UserData" / QString::fromStdWString(id_).toStdString();
    std::filesystem::create_directories(boxDir);
    folder_.write(boxDir / "history.ini", "[Last Config]\nLinkTypeFlag=1\nIP=127.0.0.23\nPort=" +
                                              std::to_string(sim_.RtspPort()) + "\nFlag=1\n");
    // Named as a Chinese user's download folder is.
    downloads_ = folder_.dir() / "\xE4\xB8\x8B\xE8\xBD\xBD";  // 下载
    std::filesystem::create_directories(downloads_);

    big_ = Pattern(2500000, 7);
    small_ = Pattern(3000, 9);
    std::vector<boxsim::BoxRecording> recs(2);
    recs[0].pieces.push_back({"AV-261225-1930_00.tzd", 1, 0, big_});
    recs[0].pieces.push_back({"AV-261225-1930_01.tzd", 2, 0, small_});
    recs[1].pieces.push_back({"CH12-261224-0800_00.tzd", 3, 0, Pattern(5000, 3)});
    sim_.firmware.store.SetRecordings(recs);
    // The snapshot browser, made before the main window as the start-up does.
    snap_ = std::make_unique<TZ_UI_SnapDialog>();
    theApp.m_pSnapDlg = snap_.get();
    OpenWindows();
    ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login";
    // The start of the session (box information, channel table) is over.
    ASSERT_TRUE(WaitFor([&] { return Count(DUD_TV_GET_TABLE) > 0 && Count(DUD_OTHER_GET_BOX_INFO) > 0; }));
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    WaitFor([&] { return std::chrono::steady_clock::now() >= settle; });
  }

  void TearDown() override {
    g_gate.on = false;
    g_gate.cv.notify_all();
    theApp.m_dlgTranFilePro.reset();
    WindowsOverLibraries::TearDown();
    theApp.m_pSnapDlg = nullptr;
    snap_.reset();
    sim_.Stop();
    theApp.m_nFileListTarget = -1;
  }

  std::size_t Count(DUD_CMD cmd) const {
    std::size_t n = 0;
    for (const auto& f : sim_.cmd.Frames()) n += f.header.cmd == cmd;
    return n;
  }
  std::uint32_t LastBodyU32(DUD_CMD cmd, std::size_t at) const {
    std::uint32_t v = 0;
    for (const auto& f : sim_.cmd.Frames())
      if (f.header.cmd == cmd) std::memcpy(&v, f.header.body + at, 4);
    return v;
  }
  // The transfer's commands and the logout in the order the box got them.
  std::vector<DUD_CMD> Sequence() const {
    std::vector<DUD_CMD> out;
    for (const auto& f : sim_.cmd.Frames()) {
      const DUD_CMD c = f.header.cmd;
      if (c == DUD_DL_REQUEST || c == DUD_DL_START || c == DUD_DL_DELETE || c == DUD_DL_END || c == DUD_LOGOUT)
        out.push_back(c);
    }
    return out;
  }
  bool Shown(const char* key) const {
    for (const PromptRecord& r : prompter_.messages())
      if (r.key == key) return true;
    return false;
  }

  // Opens the browser from the main window, checks the first recording and
  // starts the download into `to` (downloads_ unless given); `during` runs
  // the download dialog.
  int DownloadFirstRecording(const std::function<void(TZ_UI_TranFilePro&)>& during,
                             const std::filesystem::path& to = {}) {
    prompter_.paths.push_back(WideFromPath(to.empty() ? downloads_ : to));
    int downloadResult = -1;
    prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
      if (auto* b = dynamic_cast<TZ_UI_TranFileDlg*>(d)) {
        EXPECT_TRUE(WaitFor([&] { return b->m_tree->topLevelItemCount() == 2; })) << "no list";
        if (b->m_tree->topLevelItem(0)->childCount() > 0)
          firstPieceShown_ = b->m_tree->topLevelItem(0)->child(0)->text(0).toStdWString();
        b->m_tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        EXPECT_TRUE(ClickControl(b, 1128));
        EXPECT_TRUE(ClickControl(b, 1195));
        EXPECT_TRUE(ClickControl(b, 1));
        return b->result();
      }
      if (auto* p = dynamic_cast<TZ_UI_TranFilePro*>(d)) {
        during(*p);
        EXPECT_TRUE(WaitFor([&] { return p->result() != 0; })) << "the download never ended";
        downloadResult = p->result();
        return downloadResult;
      }
      return 0;
    };
    SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(32936, 0), 0);
    prompter_.onModal = nullptr;
    return downloadResult;
  }

  void UpdateFirmware(int downMs, const std::function<void(TZ_UI_WaitUpdateDlg&)>& during);
  // What the wait shows, and the text of a key at the wait's last tick.
  static QString WaitText(TZ_UI_WaitUpdateDlg& wait) { return FindControlAs<QLabel>(&wait, 1153)->text(); }
  static QString WaitTextOf(const char* key) {
    return QString::fromStdWString(FormatLangInts(key, (g_nUpdateWaitTicks - 1) / 8));
  }
  bool WaitStill(const std::function<bool()>& done, int seconds = 30);

  boxsim::BoxSim sim_;
  std::unique_ptr<TZ_UI_SnapDialog> snap_;
  std::filesystem::path downloads_;
  std::vector<std::uint8_t> big_, small_, image_;
  QString uploadText_;
  std::wstring firstPieceShown_;  // the browser's text of the first recording's first piece
};

TEST_F(BoxRoad, TwoPiecesArriveWholeWithProgressAtBlockBoundaries) {
  net_->AddUICallBack(GatedCallBack);
  g_gate.on = true;
  std::vector<QString> atBlocks;
  const int r = DownloadFirstRecording([&](TZ_UI_TranFilePro& p) {
    for (int block = 1; block <= 2; ++block) {
      ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lk(g_gate.m);
        return g_gate.seen >= block;
      })) << "block " << block;
      QCoreApplication::processEvents();
      timers_.advance(1000);  // the progress timer's tick
      atBlocks.push_back(FindControlAs<QLabel>(&p, 1199)->text());
      std::lock_guard lk(g_gate.m);
      g_gate.released = block;
      g_gate.cv.notify_all();
    }
  });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(atBlocks, (std::vector<QString>{"41%", "83%"}));
  EXPECT_EQ(ReadBytes(downloads_ / "AV-261225-1930_00.tzd"), big_);
  EXPECT_EQ(ReadBytes(downloads_ / "AV-261225-1930_01.tzd"), small_);
  EXPECT_FALSE(std::filesystem::exists(downloads_ / "CH12-261224-0800_00.tzd"));
  // Back to live view on the last source and the last channel's value (0
  // when the box's table does not hold it).
  int last = 0;
  theApp.m_config.GetInt(L"Last Channel", L"channel", &last, 0, GetHistoryIniPath(theApp.m_strLoginID));
  std::uint32_t value = 0;
  for (const auto& ch : theApp.m_config.m_arrChannels)
    if (ch.id == last) {
      value = static_cast<std::uint32_t>(ch.freq);
      break;
    }
  EXPECT_EQ(Count(DUD_DL_END), 1u);
  EXPECT_EQ(LastBodyU32(DUD_DL_END, 42), 2u);
  EXPECT_EQ(LastBodyU32(DUD_DL_END, 46), value);
  EXPECT_EQ(Count(DUD_DL_DELETE), 0u);
  EXPECT_EQ(theApp.m_config.m_bTransferActive, 0);
}

// The box names the files it sends: a piece whose name would reach the
// folder's programs (a hidden file) is neither asked for nor written, and
// the user is told; the other pieces come as usual.
TEST_F(BoxRoad, AHiddenPieceIsRefusedAndTold) {
  std::vector<boxsim::BoxRecording> recs(2);
  recs[0].pieces.push_back({".bash_profile", 1, 0, big_});
  recs[0].pieces.push_back({"AV-261225-1930_01.tzd", 2, 0, small_});
  recs[1].pieces.push_back({"CH12-261224-0800_00.tzd", 3, 0, Pattern(5000, 3)});
  sim_.firmware.store.SetRecordings(recs);
  EXPECT_EQ(DownloadFirstRecording([](TZ_UI_TranFilePro&) {}), IDCANCEL);
  std::vector<std::wstring> told;
  for (const PromptRecord& r : prompter_.messages())
    if (r.key == "TZ_S_DOWNLOAD_BAD_NAME") told.push_back(r.text);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(L".bash_profile"), std::wstring::npos);
  EXPECT_FALSE(std::filesystem::exists(downloads_ / ".bash_profile"));
  EXPECT_EQ(ReadBytes(downloads_ / "AV-261225-1930_01.tzd"), small_);
  EXPECT_EQ(Count(DUD_DL_REQUEST), 1u);
  EXPECT_EQ(Count(DUD_DL_END), 1u);
}

// The world's names for the box's pieces, each in the code page
// configure.ini names: the browser shows what the box means (a line break
// on the line), the request carries the piece's bytes as the box sent them,
// and the piece is written under its name as this PC names files (UTF-8)
// or, where the code page cannot read it, under its bytes as they came. A
// name with a line break is no file's: told, and not asked for.
TEST_F(BoxRoad, TheBoxsPieceNamesShowReadableAndTheirFilesKeepThem) {
  struct Restore {
    ~Restore() { SetAnsiCodePage("UTF-8"); }
  } restore;
  for (const boxsim::BoxNames& names : boxsim::BoxNameSet()) {
    SCOPED_TRACE(names.label);
    prompter_.records.clear();
    folder_.write(folder_.dir() / "configure.ini", std::string("[Box Texts]\nCodePage=") + names.codePage + "\n");
    ASSERT_TRUE(UseConfiguredCodePage(L".\\configure.ini", nullptr));
    // A short name gets a piece's ending; a 32-byte one fills the field.
    const bool room = names.bytes.size() + 7 <= 32;
    const std::string piece = room ? names.bytes + "_00.tzd" : names.bytes;
    const std::wstring meant = room ? names.meant + L"_00.tzd" : names.meant;
    std::vector<boxsim::BoxRecording> recs(2);
    recs[0].pieces.push_back({piece, 1, 0, small_});
    recs[1].pieces.push_back({"CH12-261224-0800_00.tzd", 3, 0, Pattern(5000, 3)});
    sim_.firmware.store.SetRecordings(recs);
    const std::filesystem::path to = downloads_ / names.label;
    std::filesystem::create_directories(to);
    const std::size_t requests = Count(DUD_DL_REQUEST);
    EXPECT_EQ(DownloadFirstRecording([](TZ_UI_TranFilePro&) {}, to), IDCANCEL);
    EXPECT_EQ(firstPieceShown_, meant);
    if (names.bytes.find_first_of("\r\n") != std::string::npos) {
      EXPECT_TRUE(Shown("TZ_S_DOWNLOAD_BAD_NAME"));
      EXPECT_EQ(Count(DUD_DL_REQUEST), requests);
      continue;
    }
    ASSERT_EQ(Count(DUD_DL_REQUEST), requests + 1);
    std::string asked;
    for (const auto& f : sim_.cmd.Frames())
      if (f.header.cmd == DUD_DL_REQUEST) asked.assign(f.header.body, f.header.body + 32);
    std::string field(32, '\0');
    field.replace(0, piece.size(), piece);
    EXPECT_EQ(asked, field);
    const bool readable = meant.find(L'\uFFFD') == std::wstring::npos;
    const std::filesystem::path file = to / (readable ? PathFromWide(meant) : std::filesystem::path(piece));
    EXPECT_EQ(ReadBytes(file), small_) << file;
    EXPECT_FALSE(Shown("TZ_S_DOWNLOAD_BAD_NAME"));
  }
}

// A piece name holding a control character is no file's, whichever it is:
// C0, DEL, or C1 (U+0085, the next line, among them), in the code page that
// reads it so (each byte its own character in ISO-8859-1; U+0085 as two
// bytes in UTF-8). Each is told as the others are, and not asked for; a name
// whose bytes are no text in the code page also tells the setting that
// would read them.
TEST_F(BoxRoad, EveryControlCharacterInAPieceNameIsTold) {
  struct Restore {
    ~Restore() { SetAnsiCodePage("UTF-8"); }
  } restore;
  const struct {
    const char* codePage;
    std::string name;  // the piece's bytes
    bool hint;         // its bytes read as no text in the code page
  } cases[] = {
      {"ISO-8859-1", "AV\x01_00.tzd", false},         {"ISO-8859-1", "AV\x1F_00.tzd", false},
      {"ISO-8859-1", "AV\x7F_00.tzd", false},         {"ISO-8859-1", "AV\x80_00.tzd", false},
      {"ISO-8859-1", "AV\x85_00.tzd", false},         {"ISO-8859-1", "AV\x9F_00.tzd", false},
      {"UTF-8", "AV\xC2\x85_00.tzd", false},         {"UTF-8", "AV\xC2\x9B_00.tzd", false},
      {"UTF-8", "\xD6\xD0\xD1\xEB\x0A_00.tzd", true},  // GBK bytes and a line feed, on a UTF-8 PC
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage + (" " + HexOfBytes(c.name)));
    prompter_.records.clear();
    folder_.write(folder_.dir() / "configure.ini", std::string("[Box Texts]\nCodePage=") + c.codePage + "\n");
    ASSERT_TRUE(UseConfiguredCodePage(L".\\configure.ini", nullptr));
    std::vector<boxsim::BoxRecording> recs(2);
    recs[0].pieces.push_back({c.name, 1, 0, small_});
    recs[1].pieces.push_back({"CH12-261224-0800_00.tzd", 3, 0, Pattern(5000, 3)});
    sim_.firmware.store.SetRecordings(recs);
    const std::size_t requests = Count(DUD_DL_REQUEST);
    EXPECT_EQ(DownloadFirstRecording([](TZ_UI_TranFilePro&) {}), IDCANCEL);
    std::vector<std::wstring> told;
    for (const PromptRecord& r : prompter_.messages())
      if (r.key == "TZ_S_DOWNLOAD_BAD_NAME") told.push_back(r.text);
    ASSERT_EQ(told.size(), 1u) << "the name was not told";
    EXPECT_EQ(Count(DUD_DL_REQUEST), requests) << "a piece no file can be named for was asked for";
    EXPECT_EQ(told[0].find(L"[Box Texts] CodePage") != std::wstring::npos, c.hint) << QString::fromStdWString(told[0]).toStdString();
    EXPECT_TRUE(std::filesystem::is_empty(downloads_)) << "a file was written for the name";
  }
}

TEST_F(BoxRoad, RecordingBoxIsAskedEveryRun) {
  sim_.firmware.store.SetRecordingNow(true);
  EXPECT_EQ(DownloadFirstRecording([](TZ_UI_TranFilePro&) {}), IDCANCEL);  // Yes by default
  EXPECT_TRUE(Shown("IDS_CANCEL_RECORD_TO_PLAY_BACK"));
  EXPECT_EQ(ReadBytes(downloads_ / "AV-261225-1930_01.tzd"), small_);
  std::vector<std::uint32_t> flags;
  for (const auto& f : sim_.cmd.Frames()) {
    if (f.header.cmd != DUD_DL_REQUEST) continue;
    std::uint32_t v;
    std::memcpy(&v, f.header.body + 50, 4);
    flags.push_back(v);
  }
  EXPECT_EQ(flags, (std::vector<std::uint32_t>{0, 2, 2}));

  // The next run asks again; No ends it without the end command.
  std::filesystem::remove_all(downloads_);
  std::filesystem::create_directories(downloads_);
  sim_.firmware.store.SetRecordingNow(true);
  prompter_.records.clear();
  prompter_.answers = {IDNO};
  const std::size_t ends = Count(DUD_DL_END);
  EXPECT_EQ(DownloadFirstRecording([](TZ_UI_TranFilePro&) {}), IDOK);
  EXPECT_TRUE(Shown("IDS_CANCEL_RECORD_TO_PLAY_BACK"));
  EXPECT_EQ(Count(DUD_DL_END), ends);

  // Any other refusal: the failure text, IDOK, no end command.
  sim_.firmware.store.SetRecordingNow(false);
  prompter_.records.clear();
  const std::size_t requests = Count(DUD_DL_REQUEST);
  int r = 0;
  {
    // The piece is gone from the box between the list and the request.
    prompter_.paths.push_back(WideFromPath(downloads_));
    prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
      if (auto* b = dynamic_cast<TZ_UI_TranFileDlg*>(d)) {
        EXPECT_TRUE(WaitFor([&] { return b->m_tree->topLevelItemCount() == 2; }));
        b->m_tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
        EXPECT_TRUE(ClickControl(b, 1128));
        EXPECT_TRUE(ClickControl(b, 1195));
        sim_.firmware.store.SetRecordings({});
        EXPECT_TRUE(ClickControl(b, 1));
        return b->result();
      }
      auto* p = dynamic_cast<TZ_UI_TranFilePro*>(d);
      EXPECT_TRUE(WaitFor([&] { return p->result() != 0; }));
      r = p->result();
      return r;
    };
    SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(32936, 0), 0);
    prompter_.onModal = nullptr;
  }
  EXPECT_EQ(r, IDOK);
  EXPECT_TRUE(Shown("IDS_TRANSMIT_FILE_FAILED"));
  EXPECT_EQ(Count(DUD_DL_REQUEST), requests + 1);
  EXPECT_EQ(Count(DUD_DL_END), ends);
}

// A folder a download may not go into is refused before anything is asked
// of the box, and the user is told which folder and why.
TEST_F(BoxRoad, ARefusedDownloadFolderIsNamedWithItsReason) {
  const struct {
    const char* what;
    std::filesystem::path folder;
    const char* key;
  } cases[] = {
      {"the program's own folder", folder_.dir(), "TZ_TRANFILE_PROGRAM_FOLDER"},
      {"a folder that is not there", folder_.dir() / "gone", "TZ_TRANFILE_NO_FOLDER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prompter_.records.clear();
    const std::size_t requests = Count(DUD_DL_REQUEST);
    DownloadFirstRecording([](TZ_UI_TranFilePro&) {}, c.folder);
    std::wstring said;
    for (const PromptRecord& r : prompter_.messages())
      if (r.key == c.key) said = r.text;
    ASSERT_FALSE(said.empty()) << Messages();
    EXPECT_NE(said.find(WideFromPath(c.folder)), std::wstring::npos);
    EXPECT_FALSE(Shown("IDS_TRANSMIT_FILE_FAILED"));
    EXPECT_EQ(Count(DUD_DL_REQUEST), requests);
    EXPECT_FALSE(std::filesystem::exists(folder_.dir() / "AV-261225-1930_00.tzd"));
  }
}

TEST_F(BoxRoad, CancelInAPieceEndsAtOnceAndRemovesThePart) {
  net_->AddUICallBack(GatedCallBack);
  g_gate.on = true;
  const int r = DownloadFirstRecording([&](TZ_UI_TranFilePro& p) {
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard lk(g_gate.m);
      return g_gate.seen >= 1;
    }));
    // Under its working name until it is whole.
    EXPECT_TRUE(std::filesystem::exists(WorkingName(downloads_ / "AV-261225-1930_00.tzd")));
    EXPECT_FALSE(std::filesystem::exists(downloads_ / "AV-261225-1930_00.tzd"));
    EXPECT_TRUE(ClickControl(&p, 2));
    EXPECT_TRUE(WaitFor([&] { return Count(DUD_DL_END) == 1; })) << "no end command";
    g_gate.on = false;
    g_gate.cv.notify_all();
  });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_FALSE(std::filesystem::exists(downloads_ / "AV-261225-1930_00.tzd"));
  EXPECT_FALSE(std::filesystem::exists(WorkingName(downloads_ / "AV-261225-1930_00.tzd")));
  EXPECT_FALSE(std::filesystem::exists(downloads_ / "AV-261225-1930_01.tzd"));
  EXPECT_EQ(Count(DUD_DL_REQUEST), 1u);
}

TEST_F(BoxRoad, DeleteAndLogoutAfterDownloadComeInOrder) {
  theApp.m_config.m_AutoDel = 1;
  theApp.m_config.m_AutoLogout = 1;
  prompter_.onModal = nullptr;
  EXPECT_EQ(DownloadFirstRecording([](TZ_UI_TranFilePro&) {}), IDCANCEL);
  ASSERT_TRUE(WaitFor([&] { return Count(DUD_LOGOUT) == 1; })) << "no logout";
  EXPECT_EQ(Sequence(), (std::vector<DUD_CMD>{DUD_DL_REQUEST, DUD_DL_START, DUD_DL_REQUEST, DUD_DL_START, DUD_DL_DELETE,
                                       DUD_DL_DELETE, DUD_DL_END, DUD_LOGOUT}));
  EXPECT_EQ(ReadBytes(downloads_ / "AV-261225-1930_00.tzd"), big_);
  EXPECT_EQ(sim_.firmware.store.Recordings().size(), 1u);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
}

// Deleting in the browser: the box loses both pieces, the browser gets one
// new list at the end, and the main window stays out of box-file mode.
TEST_F(BoxRoad, BrowserDeletionLeavesTheMainWindowAlone) {
  const std::size_t lists = Count(DUD_DL_LIST);
  int treeAfter = -1;
  prompter_.answers.push_back(IDYES);
  prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
    if (auto* b = dynamic_cast<TZ_UI_TranFileDlg*>(d)) {
      EXPECT_TRUE(WaitFor([&] { return b->m_tree->topLevelItemCount() == 2; })) << "no list";
      b->m_tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
      EXPECT_TRUE(ClickControl(b, 1200));
      EXPECT_TRUE(WaitFor([&] { return b->m_tree->topLevelItemCount() == 1; })) << "no new list";
      treeAfter = b->m_tree->topLevelItemCount();
      return IDCANCEL;
    }
    if (d->objectName() == "TZ_UI_DelFile_Now")
      EXPECT_TRUE(WaitFor([&] { return Count(DUD_DL_DELETE) == 2; }));
    return 0;
  };
  SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(32936, 0), 0);
  prompter_.onModal = nullptr;
  EXPECT_EQ(treeAfter, 1);
  EXPECT_EQ(sim_.firmware.store.Recordings().size(), 1u);
  // The browser's own list when it opened and after the deletions; nothing more.
  Run(500);
  EXPECT_EQ(Count(DUD_DL_LIST), lists + 2);
  EXPECT_EQ(dlg_->m_bBoxFileMode, 0);
  // With the browser closed, a deletion is the play list's: its list is asked for.
  SendMessage(dlg_->hwnd(), TZ_UI_MSG_DL_DELETE_OK, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return Count(DUD_DL_LIST) == lists + 3; }));
  EXPECT_EQ(theApp.m_nFileListTarget, TZ_UI_ReplyTarget::kFilesMainWindow);
}

TEST_F(BoxRoad, APieceAlreadyThereIsKeptAndTheUserToldWhy) {
  theApp.m_config.m_AutoDel = 1;
  // A file of the piece's name is there already and is never written over.
  {
    std::ofstream keep(downloads_ / "AV-261225-1930_00.tzd");
    keep << "mine";
  }
  EXPECT_EQ(DownloadFirstRecording([](TZ_UI_TranFilePro&) {}), IDCANCEL);
  const auto said = prompter_.messages();
  ASSERT_EQ(said.size(), 1u) << Messages();
  EXPECT_EQ(said[0].key, "TZ_TRANFILE_FILE_EXISTS");
  EXPECT_EQ(said[0].over, dlg_.get());  // the download never showed: over the main window
  EXPECT_NE(said[0].text.find(WideFromPath(downloads_ / "AV-261225-1930_00.tzd")),
            std::wstring::npos);
  EXPECT_EQ(ReadBytes(downloads_ / "AV-261225-1930_00.tzd"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(Count(DUD_DL_DELETE), 0u);
  EXPECT_EQ(Count(DUD_DL_END), 1u);
  EXPECT_EQ(sim_.firmware.store.Recordings().size(), 2u);
}

TEST_F(BoxRoad, TheBrowserShowsHostPathsAndDownloadsThere) {
  // The default folder and a picked one, each as the host names it.
  const std::wstring record = WideFromPath(folder_.dir() / "record") + L"/";
  const std::wstring picked = WideFromPath(downloads_) + L"/";
  QString shownAtOpen, shownPicked;
  prompter_.paths.push_back(WideFromPath(downloads_));
  prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
    if (auto* b = dynamic_cast<TZ_UI_TranFileDlg*>(d)) {
      shownAtOpen = FindControlAs<QLineEdit>(b, 1151)->text();
      EXPECT_TRUE(WaitFor([&] { return b->m_tree->topLevelItemCount() == 2; })) << "no list";
      b->m_tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
      EXPECT_TRUE(ClickControl(b, 1128));
      EXPECT_TRUE(ClickControl(b, 1195));
      shownPicked = FindControlAs<QLineEdit>(b, 1151)->text();
      EXPECT_TRUE(ClickControl(b, 1));
      return b->result();
    }
    EXPECT_TRUE(WaitFor([&] { return d->result() != 0; })) << "the download never ended";
    return d->result();
  };
  SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(32936, 0), 0);
  prompter_.onModal = nullptr;
  EXPECT_EQ(shownAtOpen.toStdWString(), record);
  std::wstring pickerStart;
  for (const PromptRecord& r : prompter_.records)
    if (r.kind == PromptRecord::Folder) pickerStart = r.caption;
  EXPECT_EQ(pickerStart, record);
  EXPECT_EQ(shownPicked.toStdWString(), picked);
  EXPECT_EQ(ReadBytes(downloads_ / "AV-261225-1930_01.tzd"), small_);
  std::wstring stored;
  theApp.m_config.GetString(L"transmission file path ", L"TranPath", &stored, L"");
  EXPECT_EQ(stored, picked);
}

TEST_F(BoxRoad, TheSnapshotBrowserIsAWindowOfItsOwn) {
  theApp.m_config.m_SnapPath = WideFromPath(folder_.dir() / "snap");
  ASSERT_TRUE(PicturesAdvance());
  SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(1015, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return snap_->isVisible(); })) << Messages();
  // The main window's own, so it stays above it, with its frame and caption.
  EXPECT_EQ(snap_->parentWidget(), dlg_.get());
  EXPECT_FALSE(snap_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(snap_->windowFlags() & Qt::WindowTitleHint);
  EXPECT_EQ(snap_->windowTitle().toStdWString(), LangText("TZ_S_SNAP_CAPTION"));
  // A name no file can have is refused in the program's words.
  snap_->m_check->setChecked(true);
  snap_->m_name->setText(QStringLiteral("a/b"));
  ASSERT_TRUE(ClickControl(snap_.get(), 1108));
  ASSERT_FALSE(prompter_.messages().empty());
  EXPECT_EQ(prompter_.messages().back().key, "TZ_S_SNAP_BAD_FILE_NAME");
}

// Snapshots are renamed in the folder they were taken into, also after the
// General page has moved the snapshot folder; a snapshot that is gone is
// said to be gone, not refused by its folder.
TEST_F(BoxRoad, ASnapshotIsRenamedWhereItWasTakenAfterTheFolderMoves) {
  const std::filesystem::path taken = folder_.dir() / "snap", later = folder_.dir() / "later";
  for (const auto& dir : {taken, later}) std::filesystem::create_directories(dir);
  TZ_UI_Config& c = theApp.m_config;
  c.m_SnapPath = WideFromPath(taken);
  c.m_RecordPath = WideFromPath(folder_.dir());
  ASSERT_TRUE(PicturesAdvance());
  for (int n = 1; n <= 2; ++n) {
    SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(1015, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return snap_->m_list->count() == n; })) << Messages();
  }
  const std::string first = snap_->m_list->item(0)->text().toStdString();
  const std::string second = snap_->m_list->item(1)->text().toStdString();
  ASSERT_TRUE(std::filesystem::exists(taken / second));

  // The General page moves the snapshot folder.
  prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
    auto* sheet = dynamic_cast<TZ_UI_Set_Sheet*>(d);
    if (!sheet) return std::nullopt;
    FindControlAs<QLineEdit>(sheet->m_pageGeneral.get(), 3208)->setText(QString::fromStdString(later.string()));
    sheet->OnCommand(IDOK);
    return IDOK;
  };
  dlg_->OnSettings();
  prompter_.onModal = nullptr;
  ASSERT_EQ(c.m_SnapPath, WideFromPath(later)) << Messages();

  auto rename = [&](int row, const char* name) {
    prompter_.records.clear();
    snap_->m_list->setCurrentRow(row);
    snap_->m_check->setChecked(true);
    snap_->m_name->setText(QString::fromLatin1(name));
    ASSERT_TRUE(ClickControl(snap_.get(), 1108));
  };
  rename(1, "evening");
  EXPECT_TRUE(prompter_.messages().empty()) << Messages();
  EXPECT_TRUE(std::filesystem::exists(taken / ("evening" + second.substr(second.size() - 4))));
  EXPECT_FALSE(std::filesystem::exists(taken / second));

  std::filesystem::remove(taken / first);
  rename(0, "night");
  ASSERT_EQ(prompter_.messages().size(), 1u) << Messages();
  EXPECT_EQ(prompter_.messages()[0].key, "TZ_S_SNAP_FILE_MISSING");
  EXPECT_NE(prompter_.messages()[0].text.find(QString::fromStdString(first).toStdWString()), std::wstring::npos);
}

// Runs the about box's update with a 3,000-byte image; `during` runs the
// wait dialog. The box restarts after the image, down for downMs.
void BoxRoad::UpdateFirmware(int downMs, const std::function<void(TZ_UI_WaitUpdateDlg&)>& during) {
  boxsim::FirmwareRestart restart;
  restart.on = true;
  restart.downMs = downMs;
  restart.projectVersion = "CORVANE-SIM 3.0";
  sim_.firmware.settings.SetRestart(restart);
  image_ = Pattern(3000, 5);
  const auto path = folder_.dir() / "image.bin";
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(image_.data()), static_cast<std::streamsize>(image_.size()));
  }
  prompter_.paths.push_back(WideFromPath(path));
  prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
    if (d->objectName() == "TZ_UI_CAboutDialog") {
      EXPECT_TRUE(ClickControl(d, 1129));
      return 0;
    }
    if (auto* up = dynamic_cast<TZ_UI_UpdateDialog*>(d)) {
      EXPECT_TRUE(WaitFor([&] { return up->m_nOutcome != 0; })) << "no upload result";
      timers_.advance(1000);
      uploadText_ = FindControlAs<QLabel>(d, 1138)->text();
      return 0;
    }
    if (auto* wait = dynamic_cast<TZ_UI_WaitUpdateDlg*>(d)) during(*wait);
    return 0;
  };
  SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(32915, 0), 0);
  prompter_.onModal = nullptr;
}

// Waits in real time while the wait dialog's virtual timers stand still.
bool BoxRoad::WaitStill(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The box's texts may be markup of any kind: the about box shows them as
// they are and loads nothing they name (a picture from the PC's disk here;
// /dev/zero would read without end).
TEST_F(BoxRoad, TheBoxsMarkupTextsShowAsTheyAre) {
  const std::filesystem::path red = folder_.dir() / "red.png";
  QImage picture(300, 300, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(red.string())));
  const std::string image = "<img src=\"" + red.string() + "\">";
  const std::string heading = "<h1>Update now</h1>";
  std::vector<std::uint8_t> info = boxsim::DefaultBoxInfo();
  auto put = [&](std::size_t at, std::size_t width, const std::string& text) {
    ASSERT_LT(text.size(), width);
    std::memset(info.data() + at, 0, width);
    std::memcpy(info.data() + at, text.data(), text.size());
  };
  put(628, 80, image);    // the project version
  put(64, 32, heading);   // the MAC address
  sim_.firmware.settings.SetBoxInfo(info);
  bool checked = false;
  prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
    d->show();  // as the modal run shows it
    auto* version = FindControlAs<QLabel>(d, 1131);
    auto* mac = FindControlAs<QLabel>(d, 1128);
    EXPECT_TRUE(WaitFor([&] { return version->text() == QString::fromStdString(image); })) << "no box information";
    EXPECT_EQ(mac->text(), QString::fromStdString(heading));
    // Drawn as rich text, the picture alone would be 300 pixels high.
    EXPECT_LT(version->sizeHint().height(), 150);
    EXPECT_LT(mac->sizeHint().height(), 150);
    const QImage shown = d->grab().toImage();
    int reds = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) reds += shown.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_EQ(reds, 0);
    checked = true;
    return 0;
  };
  SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(32915, 0), 0);
  prompter_.onModal = nullptr;
  EXPECT_TRUE(checked);
}

TEST_F(BoxRoad, FirmwareUpdateWaitsOutTheRestartAndShowsTheNewVersion) {
  UpdateFirmware(1000, [&](TZ_UI_WaitUpdateDlg& wait) {
    // The box drops the link as it restarts; the client notices, and the
    // wait goes on, saying so.
    EXPECT_TRUE(WaitStill([] { return theApp.m_nUIState == UI_STATE_INIT; })) << "the lost link went unseen";
    EXPECT_TRUE(WaitStill([&] { return !sim_.cmd.Down(); }));
    EXPECT_LT(g_nUpdateWaitTicks, 50);
    const std::size_t logins = sim_.firmware.Logins().size();
    timers_.advance(300 * (49 - g_nUpdateWaitTicks));
    EXPECT_EQ(sim_.firmware.Logins().size(), logins) << "logged in before 15 s";
    EXPECT_EQ(WaitText(wait), WaitTextOf("TZ_S_UPDATE_WAIT"));
    timers_.advance(300);
    EXPECT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "not logged in again";
    // Logged in again while the update time runs: the text tells it.
    timers_.advance(300);
    EXPECT_EQ(WaitText(wait), WaitTextOf("TZ_S_UPDATE_WAIT_LOGGED_IN"));
    EXPECT_FALSE(wait.m_bWaited);
    timers_.advance(300 * 800);
    EXPECT_TRUE(wait.m_bWaited);
  });
  const boxsim::FirmwareCheck fw = sim_.firmware.settings.LastFirmware(sim_.cmd);
  EXPECT_TRUE(fw.ok) << fw.error;
  EXPECT_EQ(fw.chunkLens, (std::vector<std::uint16_t>{1436, 1436, 128}));
  EXPECT_EQ(fw.hash, boxsim::FirmwareHash(image_.data(), image_.size()));
  EXPECT_EQ(sim_.firmware.settings.Restarts(), 1);
  EXPECT_TRUE(uploadText_.contains("100")) << uploadText_.toStdString();
  EXPECT_TRUE(uploadText_.contains("3000")) << uploadText_.toStdString();
  EXPECT_TRUE(Shown("TZ_S_UPDATE_OK"));
  EXPECT_FALSE(Shown("TZ_S_UPDATE_FAIL"));
  // Logged in already: the last word does not send the user to log in.
  for (const PromptRecord& r : prompter_.messages()) {
    if (r.key != "TZ_S_UPDATE_OK") continue;
    EXPECT_EQ(r.text.find(L"log in"), std::wstring::npos) << QString::fromStdWString(r.text).toStdString();
  }
  // The restart's lost link is expected: no notice covers the wait.
  EXPECT_FALSE(Shown("TZ_S_LINK_SHUTDOWN"));

  // The about box now shows the box's new version.
  QString version;
  prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
    auto* label = FindControlAs<QLabel>(d, 1131);
    EXPECT_TRUE(WaitFor([&] { return label->text() == "CORVANE-SIM 3.0"; })) << label->text().toStdString();
    version = label->text();
    return 0;
  };
  SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(32915, 0), 0);
  prompter_.onModal = nullptr;
  EXPECT_EQ(version, "CORVANE-SIM 3.0");
}

// The box comes back from its restart on its AV input: the wait's login
// runs to its end in that input, and only then is the update a success.
TEST_F(BoxRoad, FirmwareUpdateSucceedsOnceTheLoginAfterTheRestartHasEnded) {
  std::size_t formats = 0;
  UpdateFirmware(1000, [&](TZ_UI_WaitUpdateDlg& wait) {
    EXPECT_TRUE(WaitStill([] { return theApp.m_nUIState == UI_STATE_INIT; })) << "the lost link went unseen";
    EXPECT_TRUE(WaitStill([&] { return !sim_.cmd.Down(); }));
    sim_.av.SetSource(0);
    formats = Count(DUD_OTHER_SET_AV_FORMAT);
    timers_.advance(300 * (50 - g_nUpdateWaitTicks));
    EXPECT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_CV_PLAY; }))
        << "the login stopped in state " << theApp.m_nUIState;
    EXPECT_TRUE(WaitFor([&] { return Count(DUD_OTHER_SET_AV_FORMAT) > formats; })) << "the login never ended";
    EXPECT_FALSE(login_->isVisible());
    timers_.advance(300 * 800);
    EXPECT_TRUE(wait.m_bWaited);
  });
  EXPECT_TRUE(Shown("TZ_S_UPDATE_OK"));
  EXPECT_FALSE(Shown("TZ_S_UPDATE_FAIL"));
}

TEST_F(BoxRoad, FirmwareUpdateFailsWhenTheBoxTakesNoLogin) {
  UpdateFirmware(120000, [&](TZ_UI_WaitUpdateDlg& wait) {
    wait.show();  // as the modal run shows it, over the main window
    EXPECT_TRUE(WaitStill([] { return theApp.m_nUIState == UI_STATE_INIT; })) << "the lost link went unseen";
    EXPECT_LT(g_nUpdateWaitTicks, 50);
    timers_.advance(300 * (50 - g_nUpdateWaitTicks));
    // The login shows its pane ("Connecting to the box...") over the main
    // window: the wait's text stays in view beside it.
    EXPECT_TRUE(WaitStill([&] { return login_->isVisible(); })) << "no login pane";
    timers_.advance(300);
    EXPECT_FALSE(wait.frameGeometry().intersects(login_->frameGeometry()))
        << "the login pane covers the wait's text";
    // The one login of the wait meets a box still starting, and says so.
    EXPECT_TRUE(WaitStill([&] {
      for (const PromptRecord& r : prompter_.records)
        if (r.kind == PromptRecord::Modal && r.dialog == "TZ_UI_ErrorInfoDlg") return true;
      return false;
    }));
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
    timers_.advance(300);
    EXPECT_EQ(WaitText(wait), WaitTextOf("TZ_S_UPDATE_WAIT_NOT_IN"));
    timers_.advance(300 * 800);
    EXPECT_TRUE(wait.m_bWaited);
  });
  EXPECT_EQ(sim_.firmware.settings.Restarts(), 1);
  EXPECT_TRUE(Shown("TZ_S_UPDATE_NO_LOGIN"));
  EXPECT_FALSE(Shown("TZ_S_UPDATE_OK"));
}

// The link drops while the image goes out: what the box holds now is not
// known, and the user is told that, not that the box kept its version.
TEST_F(BoxRoad, AnUpdateThatBreaksOffDoesNotSayTheBoxKeptItsVersion) {
  // An image larger than the sockets hold, read slowly, so the upload lasts.
  sim_.firmware.settings.SetUpdatePacing(1440, 2);
  image_ = Pattern(3 << 20, 5);
  const auto path = folder_.dir() / "image.bin";
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(image_.data()), static_cast<std::streamsize>(image_.size()));
  }
  prompter_.paths.push_back(WideFromPath(path));
  int outcome = 0;
  prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
    if (d->objectName() == "TZ_UI_CAboutDialog") {
      EXPECT_TRUE(ClickControl(d, 1129));
      return 0;
    }
    if (auto* up = dynamic_cast<TZ_UI_UpdateDialog*>(d)) {
      EXPECT_TRUE(WaitFor([&] { return sim_.cmd.RawReceiving() > 0; })) << "the upload never began";
      sim_.cmd.DropConnections();
      EXPECT_TRUE(WaitFor([&] { return up->m_nOutcome != 0; })) << "no upload result";
      outcome = up->m_nOutcome;
    }
    return 0;
  };
  SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(32915, 0), 0);
  prompter_.onModal = nullptr;
  EXPECT_LT(outcome, 0);
  EXPECT_FALSE(Shown("TZ_S_UPDATE_FAIL"));
  std::wstring said;
  for (const PromptRecord& r : prompter_.messages())
    if (r.key == "TZ_S_UPDATE_BROKE_OFF") said = r.text;
  ASSERT_FALSE(said.empty()) << Messages();
  EXPECT_NE(said.find(std::to_wstring(image_.size())), std::wstring::npos);
}

}  // namespace

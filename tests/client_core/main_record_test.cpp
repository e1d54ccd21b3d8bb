// Local recording, snapshots, the window's timers, the PC schedule and the
// key table of the main window, over fake library links and the virtual
// clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/main_keys.h"
#include "core/libraries.h"
#include "core/main_record.h"
#include "core/main_timers.h"
#include "core/main_window.h"
#include "core/play_list.h"
#include "core/ui_state.h"
#include "core/user_data.h"
#include "core/schedule_table.h"
#include "platform/ui/window.h"
#include "dialogs/notices.h"
#include "dialogs/set_sheet.h"
#include "dialogs/snap_dialog.h"
#include "platform/base/ini.h"
#include "platform/ui/clock.h"
#include "platform/ui/commands.h"
#include "platform/ui/power.h"
#include "platform/base/text.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"
#include "files_fixture.h"
#include "program_folder.h"

namespace {

// 31 January 2012, 20:30:05 local time, whatever the machine's zone.
class FixedLocalClock : public Clock {
 public:
  // Returns the field as it stands. Advancing the virtual timers does not move this clock, so a
  // test that needs time to pass for the schedule adds to now by hand.
  std::int64_t Now() const override { return now; }
  LocalTime Local() const override { return local; }
  std::int64_t now = 1328041805;
  // Kept apart from now: adding seconds to now leaves this value as it is, so file names built
  // from it keep the same second throughout a test.
  LocalTime local{2012, 1, 31, 20, 30, 5, 2};
};

// Fixture that installs its own power and clock fakes, resets the recording settings, and reads
// results back from the calls recorded by the fake libraries.
class MainRecord : public FilesFixture {
 protected:
  // The local recordings asked of the player: on (1 start, 0 stop) and path.
  struct Recording {
    int on;
    std::wstring path;
  };
  // Rebuilds the list from the recorded AVRecord calls at each use. Calls the player refused are
  // in it too, so the list shows what was asked, not what succeeded.
  std::vector<Recording> Records() const {
    std::vector<Recording> out;
    // The recorder keeps arguments as text: the first is parsed as a number, the second converted
    // from UTF-8 to a wide path.
    for (const RecordingLibraries::Call& c : libs.CallsOf("AVRecord"))
      out.push_back({std::stoi(c.args[0]), QString::fromStdString(c.args[1]).toStdWString()});
    return out;
  }
  int Starts() const {
    int n = 0;
    for (const Recording& r : Records()) n += r.on == 1;
    return n;
  }
  // Whatever is not a start counts as a stop. Calls with on = 1, 0, 1 give two starts and one
  // stop.
  int Stops() const { return static_cast<int>(Records().size()) - Starts(); }
  // Takes the first number of each call, which is the brightness sent to the box, in sending
  // order.
  std::vector<int> Brightness() const {
    std::vector<int> out;
    for (const auto& n : libs.NumbersOf("NetSndOtherSetVPParamCmd")) out.push_back(static_cast<int>(n[0]));
    return out;
  }
  // Members rather than locals, because SetPower and SetClock are given their addresses and they
  // must outlive the test body.
  FakePower power;
  FixedLocalClock clock;

  void SetUp() override {
    // The base set-up goes first, so that the power and clock installed below are the ones in
    // force when the test body runs.
    FilesFixture::SetUp();
    SetPower(&power);
    SetClock(&clock);
    // theApp is global and outlives each test, so the settings these tests depend on are put back
    // to known values. Otherwise a folder or schedule entry set by one test would change the next.
    TZ_UI_Config& c = theApp.m_config;
    c.m_nCurChannel = 0;
    c.m_arrScanTable.clear();
    c.m_nSelectedSource = 0;
    c.m_AutoLogin = 0;
    c.m_RecordPath.clear();
    c.m_SnapPath.clear();
    c.m_snapformat = 1;
    c.m_Logout = 0;
    c.m_bScheduleRecording = 0;
    c.m_schedule = TZ_ScheduleTable{};
    c.m_nBitRate = 0;
  }
  void TearDown() override {
    // The fakes are withdrawn before the fixture is destroyed, so that no pointer to a dead member
    // stays installed.
    SetClock(nullptr);
    SetPower(nullptr);
    FilesFixture::TearDown();
    theApp.m_config.m_schedule = TZ_ScheduleTable{};
  }
  // Jumps straight to a state without the source request and confirmation that would normally lead
  // there, then brings the controls into line with it.
  void State(int s) {
    theApp.m_nUIState = s;
    dlg->UpdateControls(0x1111);
  }
  // Looks through all messages recorded so far, so a test that repeats a case must clear the
  // prompter's records before it can check that a message is absent.
  bool Shown(const std::string& key) const {
    for (const PromptRecord& r : prompter.messages())
      if (r.key == key) return true;
    return false;
  }
  // Counts modal dialogs by name since the records were last cleared. Messages and menus are
  // recorded as other kinds and do not count.
  int Modals(const char* name) const {
    int n = 0;
    for (const PromptRecord& r : prompter.records) n += r.kind == PromptRecord::Modal && r.dialog == name;
    return n;
  }
  std::filesystem::path RecordDir() const { return folder.dir() / "record"; }
  // Writes the history file from which live TV takes its channel: with 5 stored, a recording's
  // name begins with C05-.
  void WriteLastChannel(int ch) {
    const std::filesystem::path ini = folder.dir() / "UserData" / "AB12CD34" / "history.ini";
    folder.write(ini, "[Last Channel]\nchannel=" + std::to_string(ch) + "\n");
  }
};

// ---- names -------------------------------------------------------------------------

TEST_F(MainRecord, FileNamesByStateChannelAndFormat) {
  // The time is passed in directly, so this test of names does not depend on the installed clock.
  const LocalTime t{2012, 1, 31, 20, 30, 5, 2};
  struct {
    // The state picks the prefix and the channel matters in TV states 2 and 22 alone. It is padded
    // to at least two digits, so 5 becomes C05 while 123 stays C123. State 11 has no prefix at
    // all.
    int state, channel;
    const wchar_t* name;
  } cases[] = {
      {2, 5, L"C05-120131-203005_000.mp4"},  {2, 12, L"C12-120131-203005_000.mp4"},
      {2, 123, L"C123-120131-203005_000.mp4"}, {22, 7, L"C07-120131-203005_000.mp4"},
      {5, 5, L"AV-120131-203005_000.mp4"},   {23, 5, L"SV-120131-203005_000.mp4"},
      {8, 5, L"CAM-120131-203005_000.mp4"},  {11, 5, L"120131-203005_000.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalRecordingName(c.state, c.channel, t), c.name) << c.state;
  // Format 1 gives a .jpg; the other values tried, 0 and 2, both give a .bmp.
  EXPECT_EQ(SnapshotFileName(t, 1), L"SNAP20120131203005.jpg");
  EXPECT_EQ(SnapshotFileName(t, 0), L"SNAP20120131203005.bmp");
  EXPECT_EQ(SnapshotFileName(t, 2), L"SNAP20120131203005.bmp");

  // Empty folder settings fall back to the program's own folders; a set
  // folder gets its backslash.
  EXPECT_EQ(RecordFolder(), L".\\record\\");
  EXPECT_EQ(SnapFolder(), L".\\snap\\");
  theApp.m_config.m_RecordPath = L"D:\\films";
  EXPECT_EQ(RecordFolder(), L"D:\\films\\");
  theApp.m_config.m_RecordPath.clear();

  // Two in the same second: the second gets a suffix, the folder is made.
  const auto first = UniqueFilePath(L".\\record\\", L"AV-120131-203005_000.mp4", 8);
  // The last argument is the length of the tail that must stay at the end. Here it is 8 for
  // _000.mp4, so a suffix goes in front of that part and not just before the extension.
  EXPECT_EQ(first, RecordDir() / "AV-120131-203005_000.mp4");
  EXPECT_TRUE(std::filesystem::is_directory(RecordDir()));
  // A name counts as taken when the file exists on disk, so the file has to be written before the
  // next call can meet a clash.
  folder.write(first, "x");
  EXPECT_EQ(UniqueFilePath(L".\\record\\", L"AV-120131-203005_000.mp4", 8),
            RecordDir() / "AV-120131-203005-1_000.mp4");
  // With the plain name and -1 both taken, the search goes on to -2.
  folder.write(folder.dir() / "record" / "AV-120131-203005-1_000.mp4", "x");
  EXPECT_EQ(UniqueFilePath(L".\\record\\", L"AV-120131-203005_000.mp4", 8),
            RecordDir() / "AV-120131-203005-2_000.mp4");
  std::filesystem::create_directories(folder.dir() / "snap");
  // For a snapshot the tail is just .jpg, 4 characters, so the suffix lands directly before the
  // extension.
  folder.write(folder.dir() / "snap" / "SNAP20120131203005.jpg", "x");
  EXPECT_EQ(UniqueFilePath(L".\\snap\\", L"SNAP20120131203005.jpg", 4),
            folder.dir() / "snap" / "SNAP20120131203005-1.jpg");
}

// ---- recording --------------------------------------------------------------------

TEST_F(MainRecord, InstantRecordingStartsAndStopsInEveryLiveState) {
  // The channel for the C05- name expected below comes from this file, since the configured
  // current channel is 0.
  WriteLastChannel(5);
  struct {
    // Each recording state is the live state plus one, for example 5 to 6, and stopping must lead
    // back to the same live state.
    int live, record;
    const char* name;
  } cases[] = {{2, 3, "C05-"}, {5, 6, "AV-"}, {8, 9, "CAM-"}, {23, 24, "SV-"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.live);
    State(c.live);
    // 32779 is the instant record command. The message is handled before SendMessage returns, so
    // the new state can be checked at once.
    SendMessage(dlg->hwnd(), WM_COMMAND, MAKEWPARAM(32779, BN_CLICKED), 0);
    ASSERT_EQ(theApp.m_nUIState, c.record);
    // Must abort the test on failure, because calling back() on an empty list is undefined.
    ASSERT_FALSE(Records().empty());
    const std::filesystem::path p = PathFromWide(Records().back().path);
    EXPECT_EQ(p.parent_path(), RecordDir());
    // Searching backwards from position 0 can match at the very start alone, so a result of 0
    // means the name begins with this prefix.
    EXPECT_EQ(p.filename().string().rfind(c.name, 0), 0u) << p;
    // Position 1 is the button's look while recording and 0 its look when idle.
    EXPECT_EQ(dlg->m_btnRecord->m_nPosition, 1);
    // The record button stops it (no menu while recording).
    ASSERT_TRUE(ClickControl(dlg.get(), 1007));
    EXPECT_EQ(theApp.m_nUIState, c.live);
    EXPECT_EQ(Records().back().on, 0);
    EXPECT_EQ(dlg->m_btnRecord->m_nPosition, 0);
  }
  // Not recording, the record button opens its menu; choosing instant
  // record starts.
  State(2);
  // The answer is queued before the click, because the menu takes it while the click is still
  // being handled.
  prompter.answers.push_back(32779);
  ASSERT_TRUE(ClickControl(dlg.get(), 1007));
  EXPECT_EQ(prompter.records.back().kind, PromptRecord::Menu);
  EXPECT_EQ(theApp.m_nUIState, 3);
}

TEST_F(MainRecord, FailingPlayerLeavesTheStateAndSaysWhy) {
  State(5);
  libs.Answer("AVRecord", E_FAIL);
  // The same handler serves both directions: in a live state it starts a recording, in a recording
  // state it stops it.
  dlg->OnInstantRecord();
  EXPECT_EQ(theApp.m_nUIState, 5);
  EXPECT_EQ(dlg->m_btnRecord->m_nPosition, 0);
  EXPECT_TRUE(Shown("TZ_S_AV_ERR_AV_INIT_RECORD_FAILED"));
  // Stopping that the player refuses keeps the recording state.
  libs.Answer("AVRecord", 0);
  dlg->OnInstantRecord();
  ASSERT_EQ(theApp.m_nUIState, 6);
  libs.Answer("AVRecord", E_FAIL);
  // A refused stop returns a negative result, and the state stays at 6 because the player has not
  // confirmed that it ended the recording.
  EXPECT_LT(dlg->ToggleRecording(FALSE), 0);
  EXPECT_EQ(theApp.m_nUIState, 6);
  // In the schedule's state a failed start is stopped again.
  libs.Answer("AVRecord", 0);
  // The player accepts again, so the recording is really ended before the next part sets the state
  // by hand.
  dlg->ToggleRecording(FALSE);
  State(22);
  libs.Answer("AVRecord", E_FAIL);
  // Earlier stop calls, including the refused one, are already in the list, so the check below
  // compares against this count.
  const int stops = Stops();
  dlg->ToggleRecording(TRUE);
  EXPECT_EQ(Stops(), stops + 1);
}

TEST_F(MainRecord, TimedRecordingEndsAndLogsOutWhenAsked) {
  State(2);
  // Plays the user in the length dialog. It is called for every modal dialog, and returns no
  // answer for the others.
  prompter.onModal = [](QDialog* d) -> std::optional<int> {
    auto* len = dynamic_cast<CSpecifyRecLenDlg*>(d);
    if (!len) return std::nullopt;
    // Control 1151 is the length in minutes, and 1083 below is the box that asks for a log-out
    // after the recording.
    auto* minutes = FindControlAs<QLineEdit>(len, 1151);
    minutes->setText(QStringLiteral("0"));
    // Zero minutes is not accepted: the reminder appears and the dialog goes on, so the second OK
    // with 2 is the one that counts.
    len->OnOK();  // asks again
    minutes->setText(QStringLiteral("2"));
    FindControlAs<QCheckBox>(len, 1083)->setChecked(true);
    len->OnOK();
    return IDOK;
  };
  SendMessage(dlg->hwnd(), WM_COMMAND, MAKEWPARAM(32780, BN_CLICKED), 0);
  EXPECT_TRUE(Shown("REMINDE_INPUT_REC_LEN"));
  ASSERT_EQ(theApp.m_nUIState, 3);
  EXPECT_EQ(theApp.m_config.m_Logout, 1);
  // The length is turned into milliseconds: 2 minutes are 2 * 60000 = 120000.
  EXPECT_EQ(timers.period(dlg->hwnd(), IDT_RECORD_LENGTH), 120000u);
  // Stops one second short of the two minutes to show that the recording does not end early; the
  // next second ends it.
  timers.advance(119000);
  EXPECT_EQ(theApp.m_nUIState, 3);
  timers.advance(1000);
  EXPECT_EQ(Stops(), 1);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT) << "[AfterRecord] Logout logs out";
  EXPECT_EQ(static_cast<int>(libs.Count("NetTearDown")), 1);
  // The length timer must be gone, or it could fire again and cut a later recording short.
  EXPECT_FALSE(timers.IsSet(dlg->hwnd(), IDT_RECORD_LENGTH));
}

TEST_F(MainRecord, SnapshotNamesAndFailure) {
  TZ_UI_SnapDialog browser;
  theApp.m_pSnapDlg = &browser;
  // Clears the global pointer when the test ends, also when an ASSERT returns early. Being
  // declared after the browser, it is destroyed first, so theApp is not left pointing at a dead
  // dialog.
  struct Unhook {
    ~Unhook() { theApp.m_pSnapDlg = nullptr; }
  } unhook;
  State(2);
  QTest::keyClick(dlg.get(), Qt::Key_P);
  // Aborts on failure, since the next check reads element 0 of the recorded calls.
  ASSERT_EQ(libs.Count("AVSnap"), 1u);
  EXPECT_EQ(PathFromWide(libs.TextsOf("AVSnap")[0]),
            folder.dir() / "snap" / "SNAP20120131203005.jpg");
  // The browser lists the new snapshot, selected, with its name to edit.
  ASSERT_EQ(browser.m_list->count(), 1);
  // The list shows the full file name, while the edit field checked next leaves out the extension.
  EXPECT_EQ(browser.m_list->currentItem()->text(), QStringLiteral("SNAP20120131203005.jpg"));
  EXPECT_EQ(browser.m_name->text(), QStringLiteral("SNAP20120131203005"));
  EXPECT_TRUE(browser.isVisible());
  theApp.m_config.m_snapformat = 0;
  libs.Answer("AVSnap", E_FAIL);
  QTest::keyClick(dlg.get(), Qt::Key_P);
  // Refused calls are recorded as well, so the failed snapshot is element 1 and the one that meets
  // the full disk is element 2.
  EXPECT_EQ(PathFromWide(libs.TextsOf("AVSnap")[1]).extension(), ".bmp");
  EXPECT_TRUE(Shown("TZ_S_EXTRA_SNAP_FAILURE"));
  EXPECT_EQ(browser.m_list->count(), 1) << "a failed snapshot is not listed";
  // A write the disk refused: the cause, in words, with the file's name.
  libs.Answer("AVSnap", HResultFromErrno(ENOSPC));
  QTest::keyClick(dlg.get(), Qt::Key_P);
  ASSERT_TRUE(Shown("TZ_S_SNAP_NOT_SAVED"));
  const std::wstring said = prompter.messages().back().text;
  EXPECT_NE(said.find(L"the disk is full"), std::wstring::npos) << WideToUtf8(said);
  // The message must hold the same path that was passed to the player in that third call.
  EXPECT_NE(said.find(libs.TextsOf("AVSnap")[2]), std::wstring::npos) << WideToUtf8(said);
  EXPECT_EQ(browser.m_list->count(), 1);
  // Not in a recording state.
  State(3);
  QTest::keyClick(dlg.get(), Qt::Key_P);
  // The count is still 3, so the key did not reach the player in recording state 3.
  EXPECT_EQ(libs.Count("AVSnap"), 3u);
}

// ---- timers -----------------------------------------------------------------------

TEST_F(MainRecord, StatusTextRecordTimeAndKeepAwake) {
  TZ_UI_Config& c = theApp.m_config;
  State(2);
  // Indexed by the resolution code: code 1 at 512 gives CIF: 512Kbps. Code 5 has no name, and then
  // the whole text is empty, bit rate included.
  const char* texts[] = {"QCIF: 512Kbps", "CIF: 512Kbps", "H-D1: 512Kbps", "DCIF: 512Kbps", "D1: 512Kbps", ""};
  for (int code = 0; code <= 5; ++code) {
    c.m_resolution.index = code;
    c.m_nBitRate = 512;
    timers.advance(1000);
    EXPECT_EQ(dlg->m_lblStatus->m_strText, QString::fromLatin1(texts[code])) << code;
  }
  c.m_resolution.index = 4;
  // The excessive rate is set to 0 in the configuration itself, not just in the text, which is why
  // the box recording further down also shows 0Kbps.
  c.m_nBitRate = 100001;
  timers.advance(1000);
  EXPECT_EQ(c.m_nBitRate, 0) << "an absurd bit rate is clamped";
  EXPECT_EQ(dlg->m_lblStatus->m_strText, QStringLiteral("D1: 0Kbps"));
  // A box recording: by the player's state, at the recording's resolution.
  State(16);
  // The live resolution is still code 4, D1, so the CIF expected below can come from this field
  // alone.
  dlg->m_nBoxFileResolution = 1;
  // The first number is the player's state. Resolution and rate appear for 3 only; 2 and 1 have a
  // fixed text each.
  const std::pair<int, const char*> box[] = {{3, "CIF: 0Kbps"}, {2, "Pause"}, {1, "Buffering..."}};
  for (const auto& [run, text] : box) {
    libs.avState = run;
    timers.advance(1000);
    EXPECT_EQ(dlg->m_lblStatus->m_strText, QString::fromLatin1(text)) << run;
  }
  State(26);
  timers.advance(1000);
  EXPECT_EQ(dlg->m_lblStatus->m_strText, QStringLiteral("Processing..."));
  // Logged out the status timer leaves the text alone.
  dlg->m_lblStatus->SetText(QStringLiteral("kept"));
  // State 0 is logged out. The text set by hand must survive both the refresh of the controls and
  // a tick of the timer.
  State(0);
  timers.advance(1000);
  EXPECT_EQ(dlg->m_lblStatus->m_strText, QStringLiteral("kept"));

  // The record time counts only in the record states.
  State(2);
  // Set to a known value so that the checks below can compare exact seconds.
  dlg->m_nRecordSeconds = 0;
  timers.advance(3000);
  EXPECT_EQ(dlg->m_nRecordSeconds, 0);
  State(6);
  timers.advance(3000);
  EXPECT_EQ(dlg->m_nRecordSeconds, 3);
  // Turning the display off stops the counting itself: after three more seconds the value is still
  // 3, not 6.
  dlg->m_bShowRecordTime = 0;
  timers.advance(3000);
  EXPECT_EQ(dlg->m_nRecordSeconds, 3);

  // The earlier ticks have already made calls, so the difference is checked: five seconds add five
  // calls, one per second.
  const int awake = power.keepAwakeCalls;
  timers.advance(5000);
  EXPECT_EQ(power.keepAwakeCalls, awake + 5);
}

TEST_F(MainRecord, NoSignalNoticeOnlyForAnalogueInputsWithoutSignal) {
  struct {
    // The state the window is waiting to enter. The notice depends on it: inputs 5, 8 and 23 warn
    // when the signal is 0, while TV, state 2, does not.
    int pending;
    WPARAM signal;
    bool notice;
  } cases[] = {{5, 0, true}, {8, 0, true}, {23, 0, true}, {5, 1, false}, {2, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pending);
    // A notice left from the previous case would make the check for its absence fail.
    prompter.records.clear();
    State(2);
    // Set by hand in place of a source request, so that the message below acts as the box's
    // confirmation of this input.
    dlg->m_nPendingState = c.pending;
    SendMessage(dlg->hwnd(), TZ_UI_MSG_SOURCE_SET, c.signal, 0);
    // The notice is due 3000 ms after the confirmation; 2999 and then 1 check both sides of that
    // limit.
    timers.advance(2999);
    EXPECT_FALSE(Shown("IDS_TIP_NO_SIGNAL"));
    timers.advance(1);
    EXPECT_EQ(Shown("IDS_TIP_NO_SIGNAL"), c.notice);
  }
}

TEST_F(MainRecord, IdleLimitForRelayLinks) {
  TZ_UI_Config& c = theApp.m_config;
  // A right click in the window stands for mouse input in general.
  auto press = [&] { QTest::mouseClick(dlg.get(), Qt::RightButton, {}, QPoint(200, 200)); };
  // Not a relay link: input starts nothing.
  State(2);
  press();
  QTest::keyClick(dlg.get(), Qt::Key_F1);
  EXPECT_FALSE(timers.IsSet(dlg->hwnd(), IDT_IDLE));
  // A relay link in live TV: 120 minutes after the last input the notice.
  c.m_bRelayID = 1;
  press();
  ASSERT_TRUE(timers.IsSet(dlg->hwnd(), IDT_IDLE));
  // One minute short of the limit, so the notice must not have come yet.
  timers.advance(119 * 60000);
  EXPECT_EQ(Modals("TZ_UI_NotifyWait"), 0);
  press();  // input starts the count again
  timers.advance(119 * 60000);
  EXPECT_EQ(Modals("TZ_UI_NotifyWait"), 0);
  // 119 + 1 = 120 minutes since the second click. Counted from the first click it would be 239, so
  // the notice appearing now and not earlier shows that input restarts the count.
  timers.advance(60000);
  EXPECT_EQ(Modals("TZ_UI_NotifyWait"), 1);
  // The timer ends with the notice, so it does not come again without new input.
  EXPECT_FALSE(timers.IsSet(dlg->hwnd(), IDT_IDLE));
  // AV view: clicks do not start it, keys do.
  State(5);
  press();
  EXPECT_FALSE(timers.IsSet(dlg->hwnd(), IDT_IDLE));
  QTest::keyClick(dlg.get(), Qt::Key_F1);
  EXPECT_TRUE(timers.IsSet(dlg->hwnd(), IDT_IDLE));
  // Removes the timer the key has just started; otherwise the full-screen check below would find
  // it still set.
  KillTimer(dlg->hwnd(), IDT_IDLE);
  // Full screen: clicks do not start it.
  State(2);
  dlg->ToggleFullScreen();
  ASSERT_TRUE(dlg->FullScreen());
  press();
  EXPECT_FALSE(timers.IsSet(dlg->hwnd(), IDT_IDLE));
  dlg->ToggleFullScreen();
}

// ---- schedule ---------------------------------------------------------------------

SCHEDULE_ENTRY DueEntry(std::int64_t now, int source, int after, int mode = 0) {
  SCHEDULE_ENTRY e;
  // The id follows the time, so entries made at the same clock value share an id.
  e.id = static_cast<std::int32_t>(now);
  // Mode 0 is a once entry, removed when it starts; mode 1 is weekly and stays in the table.
  e.mode = static_cast<std::uint16_t>(mode);
  e.weekDays = 0x1111111;
  // Ten seconds ahead of the clock. The clock stands still while the timers advance, so at the
  // 15-second check the start still lies ahead, and the entry already counts as due.
  e.startTime = now + 10;
  // One minute, so with a start at now + 10 the entry ends at now + 70.
  e.lengthMinutes = 1;
  e.source = source;
  e.channel = 0;
  e.afterRecording = after;
  return e;
}

TEST_F(MainRecord, ScheduledTvRecordingStartsEndsAndReturnsToLive) {
  TZ_UI_Config& c = theApp.m_config;
  State(2);
  c.m_schedule.AddEntry(DueEntry(clock.now, 0, 0));
  // The schedule is checked every 15000 ms; one millisecond earlier nothing may have been asked of
  // the box.
  timers.advance(14999);
  EXPECT_TRUE(Sources().empty());
  timers.advance(1);
  ASSERT_EQ(Sources(), std::vector<char>{'T'});
  EXPECT_EQ(c.m_bScheduleRecording, 1);
  EXPECT_TRUE(c.m_schedule.m_entries.empty()) << "a once entry goes";
  // Removing the entry is written to the schedule file at once, before the box has confirmed the
  // source.
  EXPECT_TRUE(std::filesystem::exists(folder.setup("schedule")));
  // The check timer is off while a scheduled recording is under way; afterwards the recheck timer
  // takes over.
  EXPECT_FALSE(timers.IsSet(dlg->hwnd(), IDT_SCHEDULE_CHECK));
  // The box confirms TV: the schedule's state, recording at once.
  SendMessage(dlg->hwnd(), TZ_UI_MSG_SOURCE_SET, 1, 0);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_SCHEDULE_RECORD);
  ASSERT_EQ(Starts(), 1);
  EXPECT_EQ(PathFromWide(Records()[0].path).filename().string().substr(0, 4), "C00-");
  // The entry's one minute, after which the window returns to the live TV state it came from.
  timers.advance(60000);
  EXPECT_EQ(Stops(), 1);
  EXPECT_EQ(theApp.m_nUIState, 2);
  EXPECT_EQ(c.m_bScheduleRecording, 0);
  EXPECT_EQ(timers.period(dlg->hwnd(), IDT_SCHEDULE_RECHECK), 15000u);
  // With 0 as the action after recording there is neither a log-out nor a shutdown.
  EXPECT_EQ(static_cast<int>(libs.Count("NetTearDown")), 0);
  EXPECT_EQ(power.shutdowns, 0);
}

TEST_F(MainRecord, ScheduledSourceAsksTheBoxForItsInput) {
  // 2 is S-video ('S'); only a value outside 0-2 asks for 'D'.
  const struct {
    int source;
    char letter;
    // Only TV has a recording state of its own for the schedule. The other inputs use the states
    // of a user's recording: 6, 24 and 9.
    int recording;
  } cases[] = {{0, 'T', UI_STATE_SCHEDULE_RECORD}, {1, 'C', 6}, {2, 'S', 24}, {5, 'D', 9}};
  TZ_UI_Config& c = theApp.m_config;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.source);
    State(5);
    // Empties the recorded calls so that Sources() holds just the request of this pass.
    libs.Clear();
    c.m_schedule = TZ_ScheduleTable{};
    c.m_schedule.AddEntry(DueEntry(clock.now, k.source, 0));
    timers.advance(15000);
    ASSERT_EQ(Sources(), std::vector<char>{k.letter});
    SendMessage(dlg->hwnd(), TZ_UI_MSG_SOURCE_SET, 1, 0);
    EXPECT_EQ(theApp.m_nUIState, k.recording);
    timers.advance(60000);
    // Moves past this entry's end at now + 70, and gives the next pass an entry with a different
    // id and start.
    clock.now += 120;
  }
}

TEST_F(MainRecord, AfterActionsCloseAndShutDown) {
  // 1 closes the program after the recording; 2 closes it and shuts the computer down as well.
  for (int after : {1, 2}) {
    SCOPED_TRACE(after);
    TZ_UI_Config& c = theApp.m_config;
    State(5);
    c.m_schedule = TZ_ScheduleTable{};
    c.m_schedule.AddEntry(DueEntry(clock.now, 1, after, 1));
    // The recorded calls add up over both passes, so each pass compares against its own starting
    // counts.
    const int starts = Starts(), tearDowns = static_cast<int>(libs.Count("NetTearDown"));
    timers.advance(15000);
    SendMessage(dlg->hwnd(), TZ_UI_MSG_SOURCE_SET, 1, 0);
    EXPECT_EQ(theApp.m_nUIState, 6);
    EXPECT_EQ(Starts(), starts + 1);
    EXPECT_EQ(c.m_schedule.m_entries.size(), 1u) << "a weekly entry stays";
    timers.advance(60000);
    EXPECT_EQ(theApp.m_nUIState, 5);
    EXPECT_EQ(static_cast<int>(libs.Count("NetTearDown")), tearDowns + 1) << "the program closes";
    EXPECT_EQ(power.shutdowns, after == 2 ? 1 : 0);
    // The same window serves the next pass, so it is shown again after the close.
    dlg->show();
    // The weekly entry is due again next week, not in the next check.
    clock.now += 75;
    // The clock now stands at 75 seconds, 5 past the entry's end at 70, so this check must not
    // start it a second time.
    timers.advance(15000);
    EXPECT_EQ(Starts(), starts + 1);
  }
}

TEST_F(MainRecord, DueEntryWaitsForTheUsersRecording) {
  TZ_UI_Config& c = theApp.m_config;
  State(2);
  dlg->OnInstantRecord();
  ASSERT_EQ(theApp.m_nUIState, 3);
  c.m_schedule.AddEntry(DueEntry(clock.now, 1, 0));
  // Time for three schedule checks, each of which finds the entry due and leaves it waiting.
  timers.advance(45000);
  EXPECT_TRUE(Sources().empty());
  EXPECT_EQ(Stops(), 0) << "the user's recording is never stopped";
  clock.now += 120;  // long past the entry's start
  dlg->OnInstantRecord();
  EXPECT_EQ(theApp.m_nUIState, 2);
  timers.advance(15000);
  // The clock is at 120 seconds and the entry's end was at 70, yet it still starts. A once entry
  // held up by the user's recording is run late, not dropped.
  EXPECT_EQ(Sources(), std::vector<char>{'C'});
  EXPECT_EQ(c.m_bScheduleRecording, 1);
}

TEST_F(MainRecord, EntryWithoutEndStartsNothing) {
  TZ_UI_Config& c = theApp.m_config;
  State(2);
  SCHEDULE_ENTRY e = DueEntry(clock.now, 0, 0);
  // A length of zero gives the recording no end, so the entry must not start.
  e.lengthMinutes = 0;
  c.m_schedule.AddEntry(e);
  timers.advance(15000);
  EXPECT_TRUE(Sources().empty());
  EXPECT_EQ(c.m_bScheduleRecording, 0);
  // The recheck timer keeps running, so other entries can still be found later.
  EXPECT_TRUE(timers.IsSet(dlg->hwnd(), IDT_SCHEDULE_RECHECK));
}

TEST_F(MainRecord, ScheduleKeyOpensTheSettingsAtTheSchedulePage) {
  TZ_UI_Config& c = theApp.m_config;
  // Stays at -1 when the settings sheet does not open, which is what the cases with page -1
  // expect.
  int page = -1;
  prompter.onModal = [&](QDialog* d) -> std::optional<int> {
    if (auto* sheet = dynamic_cast<TZ_UI_Set_Sheet*>(d)) {
      page = sheet->m_nRequestedPage;
      EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Setting"));
    }
    // Every dialog is cancelled, so opening the settings changes nothing for the next case.
    return IDCANCEL;
  };
  struct {
    // For box kind 1 the page depends on the selected source: 1 gives page 3, 0 gives page 4, and
    // 3 opens nothing. For kind 0 a relay link decides whether the sheet opens.
    int kind, relay, selected, page;
  } cases[] = {{3, 0, 0, 3}, {0, 0, 0, 4}, {0, 1, 0, -1}, {1, 0, 1, 3}, {1, 0, 0, 4},
               {1, 0, 3, -1}, {2, 0, 2, 3}, {-1, 0, 0, 4}};
  State(2);
  for (const auto& k : cases) {
    c.m_nBoxKind = k.kind;
    c.m_bRelayID = k.relay;
    c.m_nSelectedSource = k.selected;
    // Reset for each case, or one that opens nothing would show the page of the case before.
    page = -1;
    QTest::keyClick(dlg.get(), Qt::Key_V);
    EXPECT_EQ(page, k.page) << "kind " << k.kind << " relay " << k.relay << " source " << k.selected;
  }
  c.m_bRelayID = 0;
}

// ---- keys -------------------------------------------------------------------------

TEST(MainKeyTable, EveryRowOfTheTable) {
  using A = TZ_UI_KeyAct;
  // One key press with its context and the expected result. MainKeyAction works from these values
  // alone, so the table needs no window.
  struct Row {
    int key;
    bool ctrl, numpad;
    TZ_UI_KeyContext ctx;
    // An empty action means that the key does nothing in that context.
    TZ_UI_KeyAction want;
  };
  // Box kind is 1 unless given. Rows with kind 3 are those where TV keys go to the box as DvbtKey
  // codes.
  auto at = [](int state, int kind = 1) {
    TZ_UI_KeyContext c;
    c.state = state;
    c.boxKind = kind;
    return c;
  };
  // Changes one field of a context inside a table row. The context is taken by value, so the
  // change stays within that row.
  auto with = [](TZ_UI_KeyContext c, auto f) {
    f(c);
    return c;
  };
  // In the digit codes 0 comes after 9, as if it were ten: TV has 7 at 4034 and 0 at 4037, the
  // remote 3 at 1071 and 0 at 1078, and DVB-T 9 at 40018 and 0 at 40019. With box kind 3 the
  // keypad matters too: 1 on the keypad is a digit, while 8 on the main row sends the same code as
  // Up.
  const Row rows[] = {
      {Qt::Key_Return, 0, 0, at(0), {A::LoginCommand}},
      {Qt::Key_Return, 0, 0, with(at(0), [](auto& c) { c.renaming = true; }), {}},
      {Qt::Key_Return, 0, 0, with(at(2), [](auto& c) { c.digitsTyped = true; }), {A::TvEnter}},
      {Qt::Key_Return, 0, 0, at(2), {}},
      {Qt::Key_Return, 0, 0, with(at(3), [](auto& c) { c.digitsTyped = true; }), {}},
      {Qt::Key_Enter, 0, 1, at(3, 3), {A::DvbtKey, 40028}},
      {Qt::Key_Escape, 0, 0, at(2, 3), {A::DvbtKey, 40023}},
      {Qt::Key_Escape, 0, 0, at(2, 1), {}},
      {Qt::Key_Space, 0, 0, at(11), {A::PauseButton}},
      {Qt::Key_Space, 0, 0, at(16), {A::PauseButton}},
      {Qt::Key_Space, 0, 0, at(6), {A::PauseButton}},
      {Qt::Key_Space, 0, 0, with(at(5), [](auto& c) { c.buffOn = 1; }), {A::PauseButton}},
      {Qt::Key_Space, 0, 0, at(5), {}},
      {Qt::Key_Space, 0, 0, at(18), {A::PlayFile}},
      {Qt::Key_Space, 0, 0, at(2, 3), {A::DvbtKey, 40034}},
      {Qt::Key_Home, 0, 0, at(23), {A::RecordButton}},
      {Qt::Key_Home, 0, 0, with(at(2), [](auto& c) { c.livePaused = 1; }), {}},
      {Qt::Key_End, 0, 0, at(24), {A::RecordButton}},
      {Qt::Key_End, 0, 0, at(17), {A::StopFile}},
      {Qt::Key_End, 0, 0, at(22), {}},
      {Qt::Key_Up, 0, 0, at(3), {A::TvChannelUp}},
      {Qt::Key_Up, 0, 0, at(2, 3), {A::DvbtKey, 40024}},
      {Qt::Key_Up, 0, 0, at(8), {A::RemoteKey, 1052}},
      {Qt::Key_Down, 0, 0, at(2), {A::TvChannelDown}},
      {Qt::Key_Down, 0, 0, at(3, 3), {A::DvbtKey, 40025}},
      {Qt::Key_Down, 0, 0, at(23), {A::RemoteKey, 1054}},
      {Qt::Key_Right, 0, 0, at(16), {A::Volume, 100}},
      {Qt::Key_Left, 0, 0, at(24), {A::Volume, -100}},
      {Qt::Key_Left, 0, 0, at(12), {}},
      {Qt::Key_0, 0, 1, at(2), {A::TvDigit, 4037}},
      {Qt::Key_0, 0, 0, at(2, 3), {A::DvbtKey, 40019}},
      {Qt::Key_0, 0, 0, at(5), {A::RemoteKey, 1078}},
      {Qt::Key_7, 0, 0, at(3), {A::TvDigit, 4034}},
      {Qt::Key_1, 0, 1, at(2, 3), {A::DvbtKey, 40010}},
      {Qt::Key_9, 0, 1, at(2, 3), {A::DvbtKey, 40018}},
      {Qt::Key_8, 0, 0, at(2, 3), {A::DvbtKey, 40024}},
      {Qt::Key_7, 0, 0, at(2, 3), {}},
      {Qt::Key_3, 0, 0, at(23), {A::RemoteKey, 1071}},
      {Qt::Key_3, 0, 0, at(11), {}},
      {Qt::Key_Plus, 0, 1, at(2), {A::TvAddHundred}},
      {Qt::Key_Equal, 0, 0, at(3), {A::TvAddHundred}},
      {Qt::Key_Plus, 0, 1, at(5), {}},
      {Qt::Key_Minus, 0, 1, at(0), {A::BrightnessDown}},
      {Qt::Key_Minus, 0, 0, at(2), {}},
      {Qt::Key_A, 0, 0, at(16), {A::AspectCycle}},
      {Qt::Key_A, 0, 0, at(12), {}},
      {Qt::Key_B, 0, 0, at(1), {A::PopupMenu}},
      {Qt::Key_C, 1, 0, at(2), {A::SourceKey, 32786}},
      {Qt::Key_C, 0, 0, at(2), {}},
      {Qt::Key_C, 1, 0, at(5), {}},
      {Qt::Key_D, 0, 0, at(0), {A::OsdChannelText}},
      {Qt::Key_F, 0, 0, at(2), {A::TvFavourites}},
      {Qt::Key_F, 0, 0, at(3), {}},
      {Qt::Key_G, 0, 0, at(26), {A::LanguageCycle}},
      {Qt::Key_H, 0, 0, at(2), {A::BoxFileBrowser}},
      {Qt::Key_H, 0, 0, at(16), {}},
      {Qt::Key_H, 0, 0, with(at(2), [](auto& c) { c.userType = 1; }), {}},
      {Qt::Key_H, 0, 0, with(at(2), [](auto& c) { c.relayID = 1; }), {}},
      {Qt::Key_I, 0, 0, at(13), {A::SourceButton}},
      {Qt::Key_I, 0, 0, at(3), {}},
      {Qt::Key_J, 0, 0, at(5), {A::PlayBoxFiles}},
      {Qt::Key_J, 0, 0, at(17), {}},
      {Qt::Key_J, 0, 0, with(at(5), [](auto& c) { c.boxFileMode = 1; }), {}},
      {Qt::Key_K, 1, 0, at(5), {A::SourceKey, 32787}},
      {Qt::Key_K, 1, 0, at(8), {}},
      {Qt::Key_L, 0, 0, at(2), {A::TvLastChannel}},
      {Qt::Key_L, 0, 0, at(3, 3), {A::DvbtKey, 40033}},
      {Qt::Key_L, 0, 0, at(23), {A::RemoteKey, 1043}},
      {Qt::Key_L, 0, 0, at(8), {}},
      {Qt::Key_M, 0, 0, at(22), {A::Mute}},
      {Qt::Key_M, 0, 0, at(16), {}},
      {Qt::Key_O, 0, 0, at(19), {A::Settings}},
      {Qt::Key_O, 0, 0, with(at(2), [](auto& c) { c.buffOn = 1; }), {}},
      {Qt::Key_P, 0, 0, at(17), {A::Snapshot}},
      {Qt::Key_P, 0, 0, at(3), {}},
      {Qt::Key_R, 0, 0, at(26), {A::SidePanes}},
      {Qt::Key_R, 0, 0, at(3), {}},
      {Qt::Key_S, 1, 0, at(8), {A::SourceKey, 32887}},
      {Qt::Key_S, 1, 0, at(23), {}},
      {Qt::Key_T, 1, 0, at(23), {A::SourceKey, 32785}},
      {Qt::Key_T, 1, 0, at(2), {}},
      {Qt::Key_T, 0, 0, at(2), {A::TopMost}},
      {Qt::Key_U, 0, 0, at(0), {A::About}},
      {Qt::Key_V, 0, 0, at(8), {A::Schedule}},
      {Qt::Key_V, 0, 0, at(3), {}},
      {Qt::Key_W, 0, 0, at(0), {A::FullScreen}},
      {Qt::Key_W, 0, 0, at(1), {}},
      {Qt::Key_X, 0, 0, at(1), {A::Exit}},
      {Qt::Key_F1, 0, 0, at(2), {}},
      {Qt::Key_Z, 1, 0, at(2), {}},
  };
  for (const Row& r : rows) {
    const TZ_UI_KeyAction got = MainKeyAction(r.ctx, r.key, r.ctrl, r.numpad);
    EXPECT_EQ(got.act, r.want.act) << "key " << std::hex << r.key << std::dec << " state " << r.ctx.state
                                   << " kind " << r.ctx.boxKind;
    // The argument is checked as well, since a row can have the right action with the wrong code
    // or sign, such as Volume 100 against -100.
    EXPECT_EQ(got.arg, r.want.arg) << "key " << std::hex << r.key;
  }
}

TEST_F(MainRecord, KeysReachTheirActions) {
  TZ_UI_Config& c = theApp.m_config;
  State(2);
  // A and G cycle only through their first three values.
  c.m_CurrAspect = 2;
  QTest::keyClick(dlg.get(), Qt::Key_A);
  // From 2, the third value, the next step goes back to 0.
  EXPECT_EQ(c.m_CurrAspect, 0);
  QTest::keyClick(dlg.get(), Qt::Key_A);
  EXPECT_EQ(c.m_CurrAspect, 1);
  c.m_Language = 2;
  QTest::keyClick(dlg.get(), Qt::Key_G);
  EXPECT_EQ(c.m_Language, 0);

  // Keypad minus: brightness down by 5 on the box, stored only when sent,
  // never below the lowest value.
  c.m_brightness = 7;
  // The keypad modifier is needed, because minus on the main row has no action. The step takes 7
  // to 7 - 5 = 2.
  QTest::keyClick(dlg.get(), Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(Brightness(), std::vector<int>{2});
  EXPECT_EQ(c.m_brightness, 2);
  // Starts at -1, which is also the default passed to GetInt, so a value that was not written
  // could not pass for a stored one.
  int stored = -1;
  c.GetInt(L"Video_setting", L"brightness_n", &stored, -1, L".\\Setup\\property.ini");
  EXPECT_EQ(stored, 2);
  QTest::keyClick(dlg.get(), Qt::Key_Minus, Qt::KeypadModifier);
  // 2 - 5 would be -3, so the value stops at 0, and that last step is still sent to the box.
  EXPECT_EQ(c.m_brightness, 0);
  QTest::keyClick(dlg.get(), Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(Brightness().size(), 2u) << "nothing below the lowest value";
  c.m_brightness = 20;
  // For this call 0 means the box refused, unlike AVRecord, where 0 is success.
  libs.Answer("NetSndOtherSetVPParamCmd", 0);
  QTest::keyClick(dlg.get(), Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(c.m_brightness, 20) << "a refused value is not kept";

  // Source keys at least 3 s apart: the second waits for the pause.
  State(5);
  QTest::keyClick(dlg.get(), Qt::Key_T, Qt::ControlModifier);
  ASSERT_EQ(Sources(), std::vector<char>{'T'});
  QTest::keyClick(dlg.get(), Qt::Key_K, Qt::ControlModifier);
  // The second key is held back, not lost: its request goes out once the three seconds are over.
  EXPECT_EQ(Sources().size(), 1u);
  timers.advance(3000);
  EXPECT_EQ(Sources(), (std::vector<char>{'T', 'D'}));

  // The wheel steps the volume, not while the slider is greyed (muted).
  c.m_Volume = 950;
  // An angle of 120 is one notch of the wheel upwards in Qt. The event lives on the stack and can
  // be sent twice, because sendEvent does not take ownership.
  QWheelEvent up(QPointF(100, 100), dlg->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120), Qt::NoButton, {},
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(dlg.get(), &up);
  EXPECT_EQ(c.m_Volume, 1000);
  // State 3 is the greyed slider. The same wheel event must now leave the volume at 500.
  dlg->m_sliderVolume->m_nState = 3;
  c.m_Volume = 500;
  QApplication::sendEvent(dlg.get(), &up);
  EXPECT_EQ(c.m_Volume, 500);
}

}  // namespace

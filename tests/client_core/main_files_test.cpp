// The main window with files, over recording fakes of the libraries: the
// order of the box's recordings, version texts and frame sizes, the
// transport buttons as one table, time-shift and seeking, the end of a
// local file, and the edges of a box-file request.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <cstring>

#include "core/box_files.h"
#include "core/dialog_openers.h"
#include "core/video_box.h"
#include "files_fixture.h"

namespace {

// A name copied into a 32-byte field; one of 32 characters fills it, NUL-less.
template <std::size_t N>
void Field(char (&field)[N], const char* text) {
  std::memcpy(field, text, std::min(N, std::strlen(text)));
}

BOX_FOLDER_RECORD Folder(const char* name, std::initializer_list<const char*> pieces = {}) {
  BOX_FOLDER_RECORD f;
  Field(f.name, name);
  for (const char* p : pieces) {
    BOX_FILE_RECORD r;
    Field(r.name, p);
    f.pieces.push_back(r);
  }
  return f;
}

std::vector<std::string> Ordered(const std::vector<const char*>& names) {
  BOX_FOLDER_LIST list;
  for (const char* n : names) list.push_back(Folder(n));
  std::vector<std::string> out;
  for (std::size_t i : BoxFolderOrder(list)) out.push_back(names[i]);
  return out;
}

TEST(BoxFolders, NewestFirstThenTheUndatedInListOrder) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::vector<const char*> list;
    V want;
  };
  const Case cases[] = {
      {"TV 23 May 21:30, AV 24 May 08:00, S-Video undated",
       {"C05-100523-2130.mp4", "AV-100524-0800.mp4", "SV-100525-0900.mp4"},
       {"AV-100524-0800.mp4", "C05-100523-2130.mp4", "SV-100525-0900.mp4"}},
      {"equal times keep the list's order",
       {"C01-100523-2130.mp4", "AV-100523-2130.mp4", "C02-100523-2130.mp4"},
       {"C01-100523-2130.mp4", "AV-100523-2130.mp4", "C02-100523-2130.mp4"}},
      {"one dash only is undated", {"C05-1005232130.mp4", "AV-100524-0800.mp4"},
       {"AV-100524-0800.mp4", "C05-1005232130.mp4"}},
      {"five or seven characters between the dashes", {"C05-10052-2130.mp4", "AV-1005240-0800.mp4", "C07-090101-0000.mp4"},
       {"C07-090101-0000.mp4", "C05-10052-2130.mp4", "AV-1005240-0800.mp4"}},
      {"invalid dates and times go last", {"C05-100023-2130.mp4", "AV-100524-2500.mp4", "C05-100231-1000.mp4", "C01-090101-0000.mp4"},
       {"C01-090101-0000.mp4", "C05-100023-2130.mp4", "AV-100524-2500.mp4", "C05-100231-1000.mp4"}},
      {"no time after the second dash", {"C05-100523-", "AV-100101-0000x"}, {"AV-100101-0000x", "C05-100523-"}},
      {"years, months, days, hours and minutes each decide",
       {"C-090101-0000", "C-100101-0000", "C-091201-0000", "C-090102-0000", "C-090101-0100", "C-090101-0001"},
       {"C-100101-0000", "C-091201-0000", "C-090102-0000", "C-090101-0100", "C-090101-0001", "C-090101-0000"}},
      {"a name that fills its field", {"AV-100524-0800-0123456789012345", "C-100101-0000"},
       {"AV-100524-0800-0123456789012345", "C-100101-0000"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ordered(c.list), c.want) << c.what;
}

using Files = FilesFixture;

TEST_F(Files, FrameSizesGiveTheirClassAndStandard) {
  struct Case {
    int w, h, cls, ntsc;  // ntsc -1: left as it was
  };
  const Case cases[] = {
      {176, 144, 0, 0}, {176, 120, 0, 1}, {352, 288, 1, 0}, {352, 240, 1, 1}, {704, 576, 3, 0},
      {704, 480, 3, 1}, {720, 288, 2, 0}, {720, 240, 2, 1}, {720, 576, 4, 0}, {720, 480, 4, 1},
      {480, 576, 2, -1}, {480, 123, 2, -1}, {640, 480, 1, -1}, {720, 500, 1, -1}, {0, 0, 1, -1},
  };
  for (int before : {0, 1})
    for (const Case& c : cases) {
      dlg->m_bBoxFileNtsc = before;
      EXPECT_EQ(dlg->ResolutionFromFrameSize(c.w, c.h), c.cls) << c.w << "x" << c.h;
      EXPECT_EQ(dlg->m_bBoxFileNtsc, c.ntsc < 0 ? before : c.ntsc) << c.w << "x" << c.h;
    }
}

TEST_F(Files, TransportButtonsAsOneTable) {
  struct Row {
    int state, button;
    bool fails;  // the player refuses
    int want;
    std::vector<std::string> calls;
    int pauseRow;  // -1: not checked
    int mute;      // m_mute afterwards
  };
  const std::vector<Row> rows = {
      {12, 10001, false, 11, {"FilePlay"}, -1, 0},
      {13, 10001, false, 11, {"CreateFileSource(/r/clip.mp4)"}, -1, 0},
      {14, 10001, false, 11, {"FilePlay"}, -1, 0},
      {18, 10001, false, 17, {"FilePlay"}, -1, 0},
      {19, 10001, false, 17, {"CreateFileSource(/r/clip.mp4)"}, -1, 0},
      {21, 10001, false, 17, {"FilePlay"}, -1, 0},
      {12, 10001, true, 12, {"FilePlay"}, -1, 1},
      {2, 10001, false, 2, {"TimeShiftPasue"}, 0, 1},
      {11, 1008, false, 12, {"FilePause"}, 0, 1},
      {17, 1008, false, 18, {"FilePause"}, 0, 1},
      {11, 1008, true, 11, {"FilePause"}, 1, 1},
      {12, 1008, false, 11, {"FilePlay"}, 1, 1},
      {18, 1008, false, 17, {"FilePlay"}, 1, 1},
      // A stopped file starts again from its start.
      {13, 1008, false, 11, {"CreateFileSource(/r/clip.mp4)"}, 1, 1},
      {19, 1008, false, 17, {"CreateFileSource(/r/clip.mp4)"}, 1, 1},
      {3, 1008, false, 3, {"SetRecordPause(1)"}, -1, 1},
      {2, 1008, false, 2, {"TimeShiftPasue"}, 0, 1},
      {11, 40000, false, 13, {"FileStop"}, 0, 1},
      {12, 40000, false, 13, {"FileStop"}, 0, 1},
      {17, 40000, false, 19, {"FileStop"}, 0, 1},
      {18, 40000, true, 18, {"FileStop"}, -1, 1},
      {2, 40000, false, 2, {}, -1, 1},
      {11, 222, false, 14, {}, -1, 1},
      {15, 222, false, 14, {}, -1, 1},
      {17, 222, false, 20, {}, -1, 1},
      {20, 222, false, 20, {}, -1, 1},
      {12, 222, false, 12, {}, -1, 1},
      {19, 222, false, 19, {}, -1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.state) + " button " + std::to_string(r.button));
    State(r.state);
    dlg->m_bLivePaused = 0;
    dlg->m_strLocalFile = L"/r/clip.mp4";  // the file played last
    theApp.m_config.m_mute = 1;  // a forward mutes; a play that runs lifts it
    libs.Clear();
    libs.ForgetAnswers();
    for (const char* name : {"FilePlay", "FilePause", "FileStop", "TimeShiftPasue"})
      if (r.fails) libs.Answer(name, E_FAIL);
    Command(r.button);
    EXPECT_EQ(theApp.m_nUIState, r.want);
    EXPECT_EQ(PlayerCalls(), r.calls);
    if (r.pauseRow >= 0) {
      EXPECT_EQ(dlg->m_btnPause->m_nPosition, r.pauseRow);
    }
    EXPECT_EQ(theApp.m_config.m_mute, r.mute);
  }
  // A forward greys the volume and shows the mute switch on and disabled.
  for (int from : {11, 17}) {
    State(from);
    Command(222);
    EXPECT_EQ(dlg->m_sliderVolume->m_nState, 3) << from;
    EXPECT_EQ(dlg->m_btnMute->m_nPosition, 1);
    EXPECT_FALSE(dlg->m_btnMute->isEnabled());
  }
  // The recording pause goes on and off again.
  State(3);
  dlg->m_bShowRecordTime = -1;
  libs.Clear();
  Command(1008);
  Command(1008);
  EXPECT_EQ(PlayerCalls(), (std::vector<std::string>{"SetRecordPause(1)", "SetRecordPause(0)"}));
}

TEST_F(Files, EndOfALocalFileStopsIt) {
  // Paused in its last moment, it has ended all the same.
  for (const auto& [from, to] : {std::pair{11, 13}, std::pair{12, 13}, std::pair{14, 13}, std::pair{17, 19},
                                 std::pair{18, 19}, std::pair{21, 19}}) {
    State(from);
    dlg->m_sliderBuffer->m_nMax = 100;
    dlg->m_sliderBuffer->SetBufferedPos(100);
    dlg->m_sliderBuffer->SetPos(40);
    Send(TZ_UI_MSG_FILE_PLAY_OVER);
    EXPECT_EQ(theApp.m_nUIState, to) << from;
    EXPECT_EQ(dlg->m_sliderBuffer->m_nPos, 0u);
  }
  // A stop the player refuses changes nothing.
  State(11);
  libs.Answer("FileStop", E_FAIL);
  Send(TZ_UI_MSG_FILE_PLAY_OVER);
  EXPECT_EQ(theApp.m_nUIState, 11);
}

TEST_F(Files, OpenDialogTakesExactSuffixesAndTheFilesLength) {
  const auto clip = Touch("clip.asf");
  const auto loud = Touch("LOUD.MP4");
  // A refused suffix plays nothing; a cancelled dialog does nothing.
  State(UI_STATE_TV_PLAY);
  prompter.paths.push_back(W(loud));
  Command(32884);
  Command(32884);
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"TZ_S_UNSUPPORT_FILE_FORMAT"});
  EXPECT_EQ(prompter.messages()[0].type & 0xF0u, static_cast<UINT>(MB_ICONERROR));
  EXPECT_TRUE(PlayerCalls().empty());
  ASSERT_FALSE(prompter.records.empty());
  EXPECT_EQ(prompter.records[0].caption, W(records) + L"/");

  // Opened while linked: state 17, the bar the file's 120 s, as the play
  // position and a seek count them; the middle of the bar is its minute.
  prompter.paths.push_back(W(clip));
  Command(32884);
  EXPECT_EQ(PlayerCalls(), std::vector<std::string>{"CreateFileSource(" + clip.string() + ")"});
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_FILE_PLAY_L);
  EXPECT_EQ(dlg->m_sliderBuffer->m_nMax, 120u);
  EXPECT_EQ(dlg->m_sliderBuffer->m_nBufferedEnd, 120u);
  EXPECT_EQ(dlg->m_lblBuffer->m_strText, QStringLiteral("2min"));
  libs.Clear();
  TZ_UI_BufferSlider* seek = dlg->m_sliderBuffer;
  QTest::mouseClick(seek, Qt::LeftButton, {}, QPoint(seek->width() / 2, seek->height() / 2));
  ASSERT_EQ(libs.FirstArgs("FileSetCurrentPosition").size(), 1u);
  EXPECT_NEAR(std::stoi(libs.FirstArgs("FileSetCurrentPosition")[0]), 60, 1);

  // A file the player refuses, from a stopped unlinked file: no live view
  // to rebuild without a link.
  State(UI_STATE_FILE_STOP);
  libs.Clear();
  libs.Answer("CreateFileSource", E_FAIL);
  prompter.records.clear();
  prompter.paths.push_back(W(clip));
  Command(32884);
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"TZ_S_UNSUPPORT_FILE_FORMAT"});
  EXPECT_EQ(PlayerCalls(), std::vector<std::string>{"CreateFileSource(" + clip.string() + ")"});
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_FILE_STOP);
}

TEST_F(Files, TheWindowRefusesTheQueryToSleepOnly) {
  using D = TZ_UI_RavavPlayDlg;
  EXPECT_EQ(Send(D::WM_POWERBROADCAST, D::PBT_APMQUERYSUSPEND), D::BROADCAST_QUERY_DENY);
  EXPECT_EQ(Send(D::WM_POWERBROADCAST, 7), 0);  // a resume notice
  EXPECT_EQ(Send(D::WM_SETTINGCHANGE), 0);
}

TEST_F(Files, TimeShiftSwitchPauseAndSeek) {
  TZ_UI_Config& c = theApp.m_config;
  // Off in a state without live view.
  State(UI_STATE_INIT);
  Command(1274);
  EXPECT_EQ(c.m_BuffOn, 0);
  EXPECT_TRUE(PlayerCalls().empty());

  // A click on the time-shift length text switches it on.
  State(UI_STATE_TV_PLAY);
  QTest::mouseClick(dlg->m_lblBuffer, Qt::LeftButton);
  EXPECT_EQ(PlayerCalls(), (std::vector<std::string>{"OpenTimeShift(1,0)"}));
  EXPECT_EQ(c.m_BuffOn, 1);
  EXPECT_EQ(c.m_bBuffState, 1);
  EXPECT_TRUE(dlg->m_btnPause->isEnabled());
  EXPECT_FALSE(dlg->m_btnRecord->isEnabled());

  // Pause and resume.
  libs.Clear();
  Command(1008);
  EXPECT_EQ(dlg->m_bLivePaused, 1);
  EXPECT_EQ(dlg->m_btnPause->m_nPosition, 0);
  Command(1008);
  EXPECT_EQ(dlg->m_bLivePaused, 0);
  EXPECT_EQ(PlayerCalls(), (std::vector<std::string>{"TimeShiftPasue", "TimeShiftPlay"}));

  // Seeking with the bar moves the store's reader.
  libs.Clear();
  dlg->m_sliderBuffer->m_nPos = 42;
  Send(TZ_UI_MSG_BUFFER_SEEK);
  EXPECT_EQ(PlayerCalls(), (std::vector<std::string>{"SetTSPlayPos(42)"}));

  // The play-position timer gives the bar the buffered length.
  libs.tsSize = 700;
  libs.tsPos = 650;
  timers.advance(1000);
  EXPECT_EQ(dlg->m_sliderBuffer->m_nMax, 1800u);
  EXPECT_EQ(dlg->m_sliderBuffer->m_nBufferedEnd, 700u);
  EXPECT_EQ(dlg->m_sliderBuffer->m_nPos, 650u);
  EXPECT_EQ(dlg->m_lblBuffer->m_strText, QStringLiteral("30min"));

  // Off again: live without the store.
  libs.Clear();
  Command(1274);
  EXPECT_EQ(PlayerCalls(), (std::vector<std::string>{"OpenTimeShift(0,0)"}));
  EXPECT_EQ(c.m_BuffOn, 0);
  EXPECT_FALSE(dlg->m_btnPause->isEnabled());

  // A seek in a local file goes to that second of it.
  State(17);
  libs.Clear();
  dlg->m_sliderBuffer->m_nPos = 7;
  Send(TZ_UI_MSG_BUFFER_SEEK);
  EXPECT_EQ(PlayerCalls(), (std::vector<std::string>{"FileSetCurrentPosition(7)"}));
}

TEST_F(Files, SeekInABoxRecordingStaysInsideIt) {
  struct Case {
    int durationMs;
    unsigned pos, want;
  };
  const Case cases[] = {{100000, 100, 85}, {100000, 90, 85}, {100000, 0, 1}, {100000, 50, 50},
                        {10000, 5, 1},     {10000, 0, 1},    {0, 3, 1}};
  State(UI_STATE_BOX_FILE_PLAY);
  for (const Case& c : cases) {
    libs.Clear();
    libs.Clear();
    libs.netFileMs = c.durationMs;
    dlg->m_sliderBuffer->m_nPos = c.pos;
    Send(TZ_UI_MSG_BUFFER_SEEK);
    EXPECT_EQ(PlayerCalls(), (std::vector<std::string>{"SetTSPlayPos(" + std::to_string(c.want) + ")"}))
        << c.durationMs << " " << c.pos;
    ASSERT_EQ(libs.PbCmds().size(), 1u);
    EXPECT_EQ(libs.PbCmds()[0].type, 3u);
    EXPECT_EQ(libs.PbCmds()[0].seek_ms, c.want * 1000);
  }
  // Not playing (paused): nothing; the link down: a message.
  libs.avState = 2;
  libs.Clear();
  Send(TZ_UI_MSG_BUFFER_SEEK);
  EXPECT_TRUE(PlayerCalls().empty());
  dlg->m_bLinkDown = 1;
  Send(TZ_UI_MSG_BUFFER_SEEK);
  EXPECT_EQ(MessageKeys(), (std::vector<std::string>{"The net work had shut down"}));
}

// Two pieces whose names the code page cannot read show the same text: a
// double click plays the piece of its own row, with its bytes, and a new
// list finds the piece that played by its bytes.
TEST_F(Files, PiecesThatShowAlikePlayByTheirOwnRow) {
  State(UI_STATE_TV_PLAY);
  BOX_FOLDER_LIST list;
  list.push_back(Folder("TV\xFF\xFE.mp4", {"TV\xFF\xFE_00.tzd"}));
  list.push_back(Folder("TV\xFE\xFF.mp4", {"TV\xFE\xFF_00.tzd"}));
  SendRecord<TZ_UI_MSG_DL_FILE_LIST>(dlg->hwnd(), 0, 16, list);
  ASSERT_EQ(Rows(), (std::vector<std::wstring>{L"#TV\uFFFD\uFFFD_00.tzd", L"#TV\uFFFD\uFFFD_00.tzd"}));
  playList->m_list->SetCurSel(1);
  playList->PlaySelectedItem();
  EXPECT_EQ(dlg->m_nCurBoxFile, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return libs.PbCmds().size() == 1; }, 5000));
  EXPECT_STREQ(libs.PbCmds()[0].file.name, "TV\xFE\xFF_00.tzd");
  dlg->m_strBoxFile = "TV\xFE\xFF_00.tzd";
  dlg->m_nCurBoxFile = -1;
  SendRecord<TZ_UI_MSG_DL_FILE_LIST>(dlg->hwnd(), 0, 16, list);
  EXPECT_EQ(dlg->m_nCurBoxFile, 1);
}

TEST_F(Files, BoxListFillsThePlayListNewestFirst) {
  State(UI_STATE_TV_PLAY);
  BOX_FOLDER_LIST list;
  list.push_back(Folder("C05-100523-2130.mp4", {"C05-100523-2130_00.tzd", "C05-100523-2130_01.tzd"}));
  list.push_back(Folder("AV-100524-0800.mp4", {"AV-100524-0800_00.tzd"}));
  list.push_back(Folder("SV-100525-0900.mp4", {"SV-100525-0900_00.tzd"}));
  dlg->m_strBoxFile = "C05-100523-2130_01.tzd";
  SendRecord<TZ_UI_MSG_DL_FILE_LIST>(dlg->hwnd(), 0, 16, list);
  EXPECT_EQ(dlg->m_bBoxFileMode, 1);
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"#AV-100524-0800_00.tzd", L"#C05-100523-2130_00.tzd",
                                               L"  C05-100523-2130_01.tzd", L"#SV-100525-0900_00.tzd"}));
  ASSERT_EQ(dlg->m_boxFiles.size(), 4u);
  EXPECT_STREQ(dlg->m_boxFiles[2].name, "C05-100523-2130_01.tzd");
  // The piece that was current is found again by its name.
  EXPECT_EQ(dlg->m_nCurBoxFile, 2);
  EXPECT_EQ(playList->m_nCurItemId, playList->m_list->GetItemData(2));
  EXPECT_EQ(playList->m_list->m_mapItems[playList->m_nCurItemId].marked, 1);
  // Box mode: adding and renaming are off, deleting on; a rescan keeps the pieces.
  EXPECT_FALSE(playList->m_btnAdd->isEnabled());
  EXPECT_FALSE(playList->m_btnRename->isEnabled());
  EXPECT_TRUE(playList->m_btnDelete->isEnabled());
  Touch("local.mp4");
  playList->ScanRecordFolder();
  EXPECT_EQ(Rows().size(), 4u);

  // A double click plays the piece it names.
  playList->m_list->SetCurSel(1);
  playList->PlaySelectedItem();
  EXPECT_EQ(dlg->m_nCurBoxFile, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return libs.PbCmds().size() == 1; }, 5000));
  EXPECT_STREQ(libs.PbCmds()[0].file.name, "C05-100523-2130_00.tzd");

  // The answers of an empty list.
  for (const auto& [w, key] : {std::pair{1, "IDS_TIP_NO_USB"}, std::pair{7, "IDS_LOAD_RECORDED_FILE_FAIL"}}) {
    prompter.records.clear();
    Send(TZ_UI_MSG_DL_LIST_EMPTY, static_cast<WPARAM>(w));
    EXPECT_EQ(MessageKeys(), std::vector<std::string>{key});
  }
  Send(TZ_UI_MSG_DL_LIST_EMPTY, 2);
  EXPECT_EQ(playList->m_list->GetCount(), 0);
  EXPECT_TRUE(dlg->m_boxFiles.empty());
}

// A file the user added from elsewhere stays the user's choice: the local
// list brings it back when the box's recordings have been shown.
TEST_F(Files, AFileAddedByHandComesBackAfterTheBoxsRecordings) {
  Touch("a.mp4");
  const auto outside = folder.dir() / "elsewhere.mp4";
  folder.write(outside, "x");
  State(UI_STATE_TV_PLAY);
  Command(1006);  // back: the play list with the record folder
  ASSERT_TRUE(playList->isVisible());
  prompter.paths.push_back(W(outside));
  ASSERT_TRUE(ClickControl(playList.get(), 1200));
  ASSERT_EQ(Rows(), (std::vector<std::wstring>{L"a.mp4", L"elsewhere.mp4"}));

  BOX_FOLDER_LIST list;
  list.push_back(Folder("AV-100524-0800.mp4", {"AV-100524-0800_00.tzd"}));
  SendRecord<TZ_UI_MSG_DL_FILE_LIST>(dlg->hwnd(), 0, 16, list);
  ASSERT_EQ(dlg->m_bBoxFileMode, 1);
  EXPECT_EQ(Rows(), std::vector<std::wstring>{L"#AV-100524-0800_00.tzd"});
  Command(1006);  // the box's recordings give way to the local list
  ASSERT_EQ(dlg->m_bBoxFileMode, 0);
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"a.mp4", L"elsewhere.mp4"}));
}

// ---- the full-screen pane --------------------------------------------------------------

class FilesInFullScreen : public FilesFixture {
 protected:
  bool WithFullScreenPane() const override { return true; }
  static QSize Screen() { return QGuiApplication::primaryScreen()->geometry().size(); }
  void MoveTo(QPoint global) {
    TZ_UI_VideoBox* box = dlg->m_videoBox;
    QMouseEvent e(QEvent::MouseMove, box->mapFromGlobal(QPointF(global)), QPointF(global), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &e);
  }
  // A double click takes the picture to full screen; the pointer at the
  // screen's foot brings up the pane.
  void EnterFullScreenWithBar() {
    TZ_UI_VideoBox* box = dlg->m_videoBox;
    QTest::mouseDClick(box, Qt::LeftButton, {}, box->rect().center());
    ASSERT_TRUE(box->m_bFullScreen);
    MoveTo({Screen().width() / 2, Screen().height() - 5});
    ASSERT_TRUE(bar->isVisible());
  }
};

// A local file ends in full screen: the bar at hand is the pane's. It shows
// what the window shows, plays the file again, seeks where a click lands
// and plays on there, and rests with the window's bar when the window's
// pause button pauses.
TEST_F(FilesInFullScreen, TheBarAfterAFileEndsShowsAndSeeksAsTheWindows) {
  struct Click {
    double along;
    int seconds;  // of the 120-s file
  };
  const Click clicks[] = {{0.25, 30}, {0.50, 60}, {0.90, 108}};
  const auto clip = Touch("clip.mp4");
  State(UI_STATE_TV_PLAY);
  ASSERT_EQ(dlg->PlayLocalFile(W(clip)), 1);
  ASSERT_NO_FATAL_FAILURE(EnterFullScreenWithBar());
  TZ_UI_BufferSlider* seek = bar->m_sliderBuffer;
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.along);
    Send(TZ_UI_MSG_FILE_PLAY_OVER);
    ASSERT_EQ(theApp.m_nUIState, UI_STATE_FILE_STOP_L);
    EXPECT_EQ(dlg->m_btnPause->m_nPosition, 0);
    EXPECT_EQ(bar->m_btnPause->m_nPosition, 0) << "the pane still shows the pause image";
    EXPECT_EQ(bar->m_btnPause->isEnabled(), dlg->m_btnPause->isEnabled());
    EXPECT_EQ(bar->m_btnPause->toolTip(), dlg->m_btnPause->toolTip());
    EXPECT_EQ(seek->isEnabled(), dlg->m_sliderBuffer->isEnabled());

    ASSERT_TRUE(ClickControl(bar.get(), TZ_UI_FullScreenPane::ID_PAUSE));  // play again
    ASSERT_EQ(theApp.m_nUIState, UI_STATE_FILE_PLAY_L);
    ASSERT_TRUE(seek->isEnabled());
    libs.Clear();
    QTest::mouseClick(seek, Qt::LeftButton, {},
                      QPoint(static_cast<int>(seek->width() * c.along), seek->height() / 2));
    const std::vector<std::string> to = libs.FirstArgs("FileSetCurrentPosition");
    ASSERT_EQ(to.size(), 1u);
    EXPECT_NEAR(std::stoi(to[0]), c.seconds, 1);
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_FILE_PLAY_L);
    EXPECT_EQ(bar->m_btnPause->m_nPosition, 1);
    EXPECT_EQ(dlg->m_btnPause->m_nPosition, 1);
    EXPECT_EQ(dlg->m_sliderBuffer->m_nPos, seek->m_nPos);

    Command(1008);  // the window's pause
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_FILE_PAUSE_L);
    EXPECT_EQ(bar->m_btnPause->m_nPosition, 0);
    EXPECT_FALSE(seek->isEnabled()) << "a paused file's bar takes clicks";
    Command(1008);  // and on again to its end
    ASSERT_EQ(theApp.m_nUIState, UI_STATE_FILE_PLAY_L);
  }
}

// Full screen has no room beside the window: the open play list makes way,
// comes at the screen's right edge under the pointer, and is beside the
// window again when full screen ends.
TEST_F(FilesInFullScreen, ThePlayListMakesWayForFullScreen) {
  Touch("a.mp4");
  State(UI_STATE_INIT);
  ASSERT_TRUE(ClickControl(dlg.get(), 1002));
  ASSERT_TRUE(playList->isVisible());
  TZ_UI_VideoBox* box = dlg->m_videoBox;
  QTest::mouseDClick(box, Qt::LeftButton, {}, box->rect().center());
  ASSERT_TRUE(box->m_bFullScreen);
  EXPECT_FALSE(playList->isVisible()) << "the list stays at " << playList->x() << "," << playList->y();

  const int W = Screen().width(), top = (Screen().height() - 448) / 2;
  MoveTo({W - 20, top + 100});
  ASSERT_TRUE(playList->isVisible());
  EXPECT_EQ(playList->pos(), QPoint(W - 156 - 3, top));
  MoveTo({W / 2, top + 100});
  EXPECT_FALSE(playList->isVisible());

  QTest::mouseDClick(box, Qt::LeftButton, {}, box->rect().center());
  ASSERT_FALSE(box->m_bFullScreen);
  EXPECT_TRUE(playList->isVisible());
  EXPECT_EQ(playList->pos(), QPoint(dlg->frameGeometry().right() + 1, dlg->frameGeometry().top()));
}

// The time-shift length, or a file's, never runs into the bar, on the window
// or on the full-screen pane.
TEST_F(FilesInFullScreen, TheLengthTextKeepsClearOfTheBar) {
  bar->setGeometry(0, Screen().height() - 53, Screen().width(), 53);
  bar->show();
  for (const char* text : {"10min", "30min", "60min", "1min", "02:05"}) {
    dlg->SetBarLabels(QString::fromLatin1(text));
    const std::pair<QWidget*, QWidget*> pairs[] = {{dlg->m_sliderBuffer, dlg->m_lblBuffer},
                                                   {bar->m_sliderBuffer, bar->m_lblBuffer}};
    for (const auto& [slider, label] : pairs) {
      SCOPED_TRACE(std::string(text) + " on " + slider->window()->objectName().toStdString());
      EXPECT_FALSE(slider->geometry().intersects(label->geometry()))
          << "bar ends at " << slider->geometry().right() << ", the text begins at " << label->geometry().left();
      EXPECT_GT(slider->width(), slider->window()->width() / 2);
    }
  }
}

TEST_F(Files, BoxFileRequestEdges) {
  TZ_UI_Config& c = theApp.m_config;
  // Firmware too old: the version the box needs, nothing sent.
  c.m_nBoxVersionClass = 0;
  c.m_nBoxKind = 2;
  State(UI_STATE_TV_PLAY);
  Command(32940);
  ASSERT_EQ(prompter.messages().size(), 1u);
  EXPECT_NE(prompter.messages()[0].text.find(L"V1.3.0"), std::wstring::npos);
  EXPECT_TRUE(libs.DlCmds().empty());
  c.m_nBoxVersionClass = 1;
  Command(32940);
  ASSERT_EQ(libs.DlCmds().size(), 1u);
  EXPECT_EQ(libs.DlCmds()[0].type, 0u);
  EXPECT_EQ(theApp.m_nFileListTarget.load(), 1);

  BOX_FOLDER_LIST list{Folder("AV-100524-0800.mp4", {"AV-100524-0800_00.tzd", "AV-100524-0800_01.tzd"})};
  SendRecord<TZ_UI_MSG_DL_FILE_LIST>(dlg->hwnd(), 0, 16, list);
  dlg->m_nCurBoxFile = 0;

  // A request while a switch runs is refused at once.
  State(UI_STATE_BOX_FILE_SWITCH);
  EXPECT_EQ(Send(TZ_UI_MSG_PLAY_BOX_FILES), static_cast<LRESULT>(E_FAIL));
  EXPECT_TRUE(libs.PbCmds().empty());

  // A request that times out returns to the state before it.
  prompter.records.clear();
  State(UI_STATE_TV_PLAY);
  EXPECT_EQ(Send(TZ_UI_MSG_PLAY_BOX_FILES), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return theApp.m_nUIState == UI_STATE_BOX_FILE_SWITCH; }, 5000));
  EXPECT_EQ(dlg->m_nStateBeforeBoxFile, UI_STATE_TV_PLAY);
  // Sent, and its worker done: the user's next request comes after that (the
  // library records the command before the worker clears its busy flag).
  const auto sentAndDone = [&](std::size_t n) {
    return QTest::qWaitFor([&] { return libs.PbCmds().size() == n && !dlg->m_bBoxFileBusy; }, 5000);
  };
  ASSERT_TRUE(sentAndDone(1));
  Send(TZ_UI_MSG_PB_REQUEST_REPLY, 0, 2);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"Request File time out!"});

  // An accepted answer too short to read is a failure, nothing is started.
  EXPECT_EQ(Send(TZ_UI_MSG_PLAY_BOX_FILES), 1);
  ASSERT_TRUE(sentAndDone(2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return theApp.m_nUIState == UI_STATE_BOX_FILE_SWITCH; }, 5000));
  const std::uint8_t shortReply[40] = {};
  BOX_PB_FILE_REPLY unread;
  EXPECT_FALSE(NetRead(shortReply, sizeof shortReply, unread));
  Send(TZ_UI_MSG_PB_REQUEST_REPLY, 0, 1);  // as the bridge delivers it: no record
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  EXPECT_EQ(libs.PbCmds().size(), 2u);

  // An accepted answer starts the stream at the piece's size and length.
  const std::size_t seen = PlayerCalls().size();
  EXPECT_EQ(Send(TZ_UI_MSG_PLAY_BOX_FILES), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return libs.PbCmds().size() == 3 && theApp.m_nUIState == 26; }, 5000));
  std::uint8_t reply[128] = {};
  const std::pair<std::size_t, std::uint32_t> fields[] = {{54, 352}, {58, 240}, {66, 61000}};
  for (const auto& [off, v] : fields) std::memcpy(reply + off, &v, 4);
  BOX_PB_FILE_REPLY accepted;
  ASSERT_TRUE(NetRead(reply, sizeof reply, accepted));
  SendRecord<TZ_UI_MSG_PB_REQUEST_REPLY>(dlg->hwnd(), 0, 1, accepted);
  ASSERT_EQ(libs.PbCmds().size(), 4u);
  EXPECT_EQ(libs.PbCmds()[3].type, 1u);
  const std::vector<std::string> calls = PlayerCalls();
  EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(seen), calls.end()),
            (std::vector<std::string>{"SetNetFileDuration(61000)", "SetResolution(1,1)", "OpenTimeShift(1,1)"}));
  EXPECT_EQ(dlg->m_bNetFileMode, 1);
  Send(TZ_UI_MSG_PB_PLAY_REPLY, 0, 1);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_BOX_FILE_PLAY);

  // Its end plays the next piece: the worker first moves the box on.
  Send(TZ_UI_MSG_FILE_LIVE_DECODE_OVER);
  EXPECT_EQ(dlg->m_nCurBoxFile, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return libs.PbCmds().size() == 6; }, 5000));
  EXPECT_EQ(libs.PbCmds()[4].type, 2u);
  EXPECT_EQ(libs.PbCmds()[4].stop, 0);
  EXPECT_EQ(libs.PbCmds()[5].type, 0u);
  EXPECT_STREQ(libs.PbCmds()[5].file.name, "AV-100524-0800_01.tzd");
}

// After a local file the player still holds the file's graph: an accepted
// box recording first gets the link's graph back, which the recording's
// graph then replaces. When that graph cannot be built, the player's error
// is shown, the box is not told to start and the window stays with its file.
TEST_F(Files, ABoxRecordingAfterALocalFileTakesThePlayerBackFirst) {
  State(UI_STATE_TV_PLAY);
  BOX_FOLDER_LIST list{Folder("AV-100524-0800.mp4", {"AV-100524-0800_00.tzd"})};
  SendRecord<TZ_UI_MSG_DL_FILE_LIST>(dlg->hwnd(), 0, 16, list);
  std::uint8_t reply[128] = {};
  const std::pair<std::size_t, std::uint32_t> fields[] = {{54, 720}, {58, 576}, {66, 30000}};
  for (const auto& [off, v] : fields) std::memcpy(reply + off, &v, 4);
  BOX_PB_FILE_REPLY accepted;
  ASSERT_TRUE(NetRead(reply, sizeof reply, accepted));
  int errorShown = 0;
  struct KeepOpener {
    decltype(TZ_UI_DialogOpeners::errorInfo) real = DialogOpeners().errorInfo;
    ~KeepOpener() { DialogOpeners().errorInfo = real; }
  } keep;
  DialogOpeners().errorInfo = [&](QWidget*, int code) {
    errorShown = code;
    return IDOK;
  };
  const struct {
    const char* road;
    long built;
    std::vector<std::string> calls;
    int state;
  } roads[] = {
      {"the link's graph is built",
       0,
       {"CreateNetSource", "SetNetFileDuration(30000)", "SetResolution(4,0)", "OpenTimeShift(1,1)"},
       UI_STATE_BOX_FILE_SWITCH},
      {"it cannot be built", -5, {"CreateNetSource"}, UI_STATE_FILE_STOP_L},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    State(UI_STATE_FILE_STOP_L);
    libs.avSourceType = 3;  // the file's graph
    libs.Answer("CreateNetSource", r.built);
    libs.Clear();
    dlg->m_nCurBoxFile = 0;
    EXPECT_EQ(Send(TZ_UI_MSG_PLAY_BOX_FILES), 1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return libs.PbCmds().size() == 1 && !dlg->m_bBoxFileBusy; }, 5000));
    ASSERT_EQ(theApp.m_nUIState, UI_STATE_BOX_FILE_SWITCH);
    EXPECT_EQ(dlg->m_nStateBeforeBoxFile, UI_STATE_FILE_STOP_L);
    SendRecord<TZ_UI_MSG_PB_REQUEST_REPLY>(dlg->hwnd(), 0, 1, accepted);
    EXPECT_EQ(PlayerCalls(), r.calls);
    EXPECT_EQ(libs.PbCmds().size(), r.built < 0 ? 1u : 2u) << "the box told to start";
    EXPECT_EQ(errorShown, r.built < 0 ? r.built : 0);
    EXPECT_EQ(theApp.m_nUIState, r.state);
  }
}

}  // namespace

// The main window's panes on their own: the on-screen display on the
// virtual clock, the TV keypad's entry and stepping, the DVB-T pad's codes,
// the country table, and the right panel's tuning, renaming, favourites and
// idle limit. Commands are read where the network library would take them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "controls/skin_loader.h"
#include "core/app.h"
#include "core/channel_table.h"
#include "core/dvbt_pad.h"
#include "core/event_bridge.h"
#include "core/recording_libraries.h"
#include "core/full_screen_pane.h"
#include "core/login_dialog.h"
#include "core/main_window.h"
#include "core/osd.h"
#include "core/right_panel.h"
#include "core/tv_pane.h"
#include "core/user_data.h"
#include "core/video_box.h"
#include "platform/base/ini.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"
#include "program_folder.h"

namespace {

// The channel ids of the tune commands sent, as "7,12" ("-" for none).
std::string Tuned(const RecordingLibraries& libs) {
  std::string s;
  for (const tv_cmd& c : libs.TvCmds()) {
    // Other command types are left out: a DVB-T pad key goes out as type 6, for example, and must
    // not show up as a tuned channel.
    if (c.type != 0) continue;
    if (!s.empty()) s += ",";
    s += std::to_string(c.channel_id);
  }
  // The dash gives "nothing sent" a visible form, so a script can check for it with "=-" and a
  // failure message still has something to print.
  return s.empty() ? "-" : s;
}

// Fills a skin layout the way the panes need it before they are built. The paths are relative to
// the program folder, so SetUp calls this after it has copied skins and res there.
void LoadSkin(SkinLayout& skin) {
  const std::string ini = ".\\skins\\skin.ini";
  LoadSkinWindowRects(skin, ini);
  LoadSkinButtonRects(skin, ini);
  LoadSkinTvKeyRects(skin, ini);
  LoadSkinDvbtKeyRects(skin, ini);
  LoadSkinWindowImages(skin, ini);
  LoadSkinExtButtonImages(skin, ini);
  // This picture comes from a bitmap of its own and not through skin.ini. It is set last so that
  // none of the loaders above can replace it.
  skin.m_extImages[SKIN_EXT_KEYPAD] = LoadSkinImageFile(".\\res\\183.bmp");
}

// Fixture that stands up a right panel without a main window. Its prompter, virtual clock and
// recording libraries are installed through global setters, so tests read dialogs, timers and
// commands from these members. theApp is shared by all tests in the process: SetUp therefore
// writes the state the tests start from, and TearDown takes back the pointers that would otherwise
// outlive their objects.
class Panes : public ::testing::Test {
 protected:
  ProgramFolderFixture folder;
  ScriptedPrompter prompter;
  VirtualTimerService timers;
  RecordingLibraries libs;
  std::unique_ptr<CRightPanel> panel;

  void SetUp() override {
    // QApplication keeps references to argc and argv for its whole life, which is longer than one
    // test, so these are static.
    static int argc = 1;
    static char arg0[] = "panes_test";
    static char* argv[] = {arg0, nullptr};
    // A process may hold one application object. The first test that needs it makes it, and it is
    // left alive for those that follow.
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    for (const char* sub : {"skins", "res"}) {
      const std::filesystem::path from = std::filesystem::path(CORVANE_BIN_DIR) / sub;
      // A folder absent from the build's output is skipped, since copying from a path that does
      // not exist would throw.
      if (std::filesystem::exists(from))
        std::filesystem::copy(from, folder.dir() / sub, std::filesystem::copy_options::recursive);
    }
    // An empty settings file: whatever a test later reads from it was written during that test.
    folder.write(folder.setup("property.ini"), "");
    // The three services go in before the panel is built and come out after it is destroyed, so
    // the panel never lives without them.
    SetPrompter(&prompter);
    SetTimerService(&timers);
    SetLibraries(&libs);
    TZ_UI_Config& c = theApp.m_config;
    c.m_strlanguage = L"English";
    c.m_nBoxKind = 1;
    c.m_bRelayID = 0;
    c.m_OSDEnable = 0;
    c.m_bFavoritesOnly = 0;
    c.m_nCurChannel = 0;
    c.m_nPrevChannel = 0;
    // Minus one stands for "no tuning pending"; no channel in the table below has that id.
    c.m_nPendingChannelId = -1;
    c.m_nSelectedSource = 0;
    c.m_bVideoPageShown = 0;
    theApp.m_nUIState = 2;
    theApp.m_strLoginID = L"AB12CD34";
    CreateUserDataFolder(theApp.m_strLoginID);
    // The path is built from the login id, so the id must be set and the user's folder created
    // before this.
    c.m_strTableFile = GetUserDataFolder(theApp.m_strLoginID) + L"default.tlb";
    LoadSkin(c.m_skin);
    // The ids have gaps on purpose, so that an entry's index and its id differ from the fourth
    // entry on: id 7 is entry 3 and id 12 is entry 4. m_nCurChannel and m_nPrevChannel hold
    // indexes, while the lists and the tune commands hold ids; mixing them up makes a test fail.
    SetChannels({{1, "One"}, {2, "Two"}, {3, "Three"}, {7, "Seven"}, {12, "Twelve"}, {100, "Hundred"},
                 {102, "HundredTwo"}, {125, "Last"}});
    panel = std::make_unique<CRightPanel>();
    theApp.m_pRightPanel = panel.get();
    // Changing the config does not by itself refresh the lists. Tests that set isFav directly
    // afterwards call this again before they look at the lists.
    panel->FillChannelLists();
  }
  // The app's pointer is cleared before the panel goes, so nothing can reach a dying panel through
  // theApp. The services are removed after that, when the panel can no longer call them.
  void TearDown() override {
    theApp.m_pRightPanel = nullptr;
    panel.reset();
    SetLibraries(nullptr);
    SetTimerService(nullptr);
    SetPrompter(nullptr);
    theApp.m_nUIState = -1;
    theApp.m_strLoginID.clear();
    theApp.m_config.m_arrChannels.clear();
    theApp.m_config.m_arrScanTable.clear();
    theApp.m_config.m_bRelayID = 0;
  }

  // Replaces both channel tables with the given ids and names. Entry i is the same channel in
  // both, which RenameInPlace relies on when it checks index 3 in each.
  static void SetChannels(std::initializer_list<std::pair<int, const char*>> list) {
    TZ_UI_Config& c = theApp.m_config;
    c.m_arrChannels.clear();
    c.m_arrScanTable.clear();
    for (auto [id, name] : list) {
      TZ_UI_FRQ_TABLE_ITEM item;
      item.id = id;
      // The frequency is derived from the id (7 gives 1007), so a test can tell from a command
      // alone whether it carries the frequency of the channel it names.
      item.freq = 1000 + id;
      item.name = QString::fromLatin1(name).toStdWString();
      c.m_arrChannels.push_back(item);
      TZ_UI_FRQ_TABLE_ITEM2 s;
      s.id = id;
      s.freq = item.freq;
      // The scan table holds the name as narrow text and the channel table as wide text, so the
      // name is converted and not assigned.
      CopyChannelName(s.name, item.name);
      c.m_arrScanTable.push_back(s);
    }
  }
  TZ_UI_TVPaneDlg& Pad() { return *panel->m_tvPane; }
  // The resource keys of the messages shown, in order. Comparing keys keeps the tests independent
  // of the wording and the language.
  std::vector<std::string> MessageKeys() const {
    std::vector<std::string> keys;
    for (const PromptRecord& r : prompter.messages()) keys.push_back(r.key);
    return keys;
  }
  // Reads the history file afresh on each call, so it shows what was saved and not what is in
  // memory. A missing key gives an empty string.
  std::wstring History(const wchar_t* section, const wchar_t* key) {
    std::wstring v;
    theApp.m_config.GetString(section, key, &v, L"", GetHistoryIniPath(theApp.m_strLoginID));
    return v;
  }
};

// ---- the on-screen display ---------------------------------------------------------

class Osd : public Panes {
 protected:
  // Declared before osd, so it is destroyed after it: the manager goes while the window it was
  // created on still exists.
  std::unique_ptr<QWidget> window;
  TZ_UI_OSDMgr osd;
  void SetUp() override {
    Panes::SetUp();
    window = std::make_unique<QWidget>();
    window->setGeometry(100, 100, 500, 448);
    ASSERT_EQ(1, osd.Create(window.get()));
    osd.PlaceAll(window->geometry());
    // This has to follow Panes::SetUp, which sets state 2.
    theApp.m_nUIState = 3;  // nothing brings the channel name back by itself
  }
  // A window that does not exist counts as not shown, so callers need no null check of their own.
  static bool Up(const TZ_UI_OSDEXT* w) { return w && w->isVisible(); }
};

// The volume runs from 0 to 1000 and is shown in whole percent, rounded down: 5 gives 00 and 999
// gives 99. Below 100 two spaces stand before the two digits; at 1000 the three digits follow the
// colon directly.
TEST_F(Osd, VolumeTexts) {
  const std::pair<int, const wchar_t*> rows[] = {
      {0, L"VOL:  00%"}, {5, L"VOL:  00%"}, {999, L"VOL:  99%"}, {1000, L"VOL:100%"}};
  for (auto [v, text] : rows) {
    osd.ShowVolume(v, 0);
    EXPECT_EQ(osd.m_pVolumeWnd->m_strText, text) << v;
    EXPECT_EQ(osd.m_pVolumeWnd->m_crText, 0xFFFFFFu) << v;
  }
  // The second argument is the mute flag, and it wins over the value: 640 would read 64% but the
  // text is "Mute".
  osd.ShowVolume(640, 1);
  EXPECT_EQ(osd.m_pVolumeWnd->m_strText, L"Mute");
  // Colours are in COLORREF order, with red in the lowest byte.
  EXPECT_EQ(osd.m_pVolumeWnd->m_crText, 0x0000FFu);  // red
  EXPECT_EQ(osd.m_pVolumeWnd->m_nMode, TZ_UI_OSDEXT::MODE_POPUP);
}

// The width does not follow from the length alone: CH7TV and A-B.C both have five characters, yet
// take 60 and 90. In each row full screen adds 30. The last name has thirteen characters and is
// cut to twelve when shown.
TEST_F(Osd, ChannelWidthFollowsTheName) {
  struct Row {
    const wchar_t* name;
    int normal, large;
    const wchar_t* shown;
  };
  const Row rows[] = {
      {L"12", 60, 90, L"12"},
      {L"CH7TV", 60, 90, L"CH7TV"},
      {L"A-B.C", 90, 120, L"A-B.C"},
      {L"News24", 90, 120, L"News24"},
      {L"Channel-One", 210, 240, L"Channel-One"},
      {L"ABCDEFGHIJKLM", 130, 160, L"ABCDEFGHIJKL"},
  };
  // The rectangle FullScreenRect gives for a 1280 by 800 screen, as FullScreenRoundTrip checks.
  const QRect fullScreen(-3, -36, 1290, 889);
  for (const Row& r : rows) {
    for (int large : {0, 1}) {
      // The size mode is set before the text, because ShowChannelText works out its width for the
      // mode in force.
      osd.FollowWindow(large, large ? fullScreen : window->geometry());
      osd.ShowChannelText(r.name, 1);
      const int want = large ? r.large : r.normal;
      EXPECT_EQ(osd.m_nChannelWidth, want) << QString::fromWCharArray(r.name).toStdString() << " large " << large;
      EXPECT_EQ(osd.m_pChannelWnd->width(), want);
      EXPECT_EQ(osd.m_pChannelWnd->m_strText, r.shown);
      // The window sits in the picture's top-right corner.
      const QRect video = TZ_UI_OSDMgr::VideoRectOf(large ? fullScreen : window->geometry());
      // QRect::right() is the last column inside the rectangle. Both sides use it, so the
      // difference is exactly the margin.
      EXPECT_EQ(osd.m_pChannelWnd->geometry().right(), video.right() - osd.m_nMargin);
      EXPECT_EQ(osd.m_pChannelWnd->geometry().top(), video.top() + osd.m_nTop);
    }
  }
  // Leaving full screen with a window 80 wide gives 60, never less.
  osd.FollowWindow(1, fullScreen);
  // The rows above put 30 between the two sizes, which would turn 80 into 50; the 60 expected
  // below is therefore the lower bound at work.
  osd.m_pChannelWnd->Place(0, 0, 80, 40);
  osd.FollowWindow(0, window->geometry());
  EXPECT_EQ(osd.m_nChannelWidth, 60);
}

// A channel name in Chinese keeps its shape: the font's stretch to the
// width asked for (Arial's Latin average) applies to its Latin letters, and
// wide characters are drawn at their face's own width, however much the
// Latin letters are squeezed.
TEST_F(Osd, ACjkNameKeepsItsShape) {
  osd.ShowChannelText(L"CCTV 中央一台", 1);
  TZ_UI_OSDEXT* w = osd.m_pChannelWnd;
  ASSERT_TRUE(Up(w));
  w->m_font.setStretch(50);  // Latin letters squeezed hard
  // Copied after the squeeze, so the two fonts differ in their stretch and in nothing else.
  QFont plain = w->m_font;
  plain.setStretch(QFont::Unstretched);
  const std::vector<OsdTextRun> runs = OsdTextRuns(w->m_font, QStringLiteral("CCTV 中央一台"));
  // The space after CCTV belongs to the Latin run, so the text splits in two: five narrow
  // characters, then four wide ones.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FALSE(runs[0].wide);
  EXPECT_EQ(runs[0].width, QFontMetrics(w->m_font).horizontalAdvance(QStringLiteral("CCTV ")));
  EXPECT_TRUE(runs[1].wide);
  const int own = QFontMetrics(plain).horizontalAdvance(QStringLiteral("中央一台"));
  EXPECT_EQ(runs[1].width, own);

  // What the window draws: the ink of the four characters is as wide as
  // they are.
  w->SetText(L"中央一台");
  // Forty pixels wider than the text needs, so that the window's edge cannot cut a character and
  // make the ink look narrow.
  w->Place(0, 0, own + 40, w->height());
  const QImage shot = w->grab().toImage();
  const QColor back = ColorFromRef(w->m_crBack);
  // Start values for an empty picture: if no pixel counts as ink, right stays below left and the
  // assertion after the loops reports it.
  int left = shot.width(), right = -1;
  // Four pixels along each edge are left out, so that nothing drawn at the window's border counts
  // as ink.
  for (int y = 4; y < shot.height() - 4; ++y)
    for (int x = 4; x < shot.width() - 4; ++x) {
      const QColor c = shot.pixelColor(x, y);
      // The three colour differences are added up (765 at most). A threshold of 96 ignores faint
      // smoothing at the edges of the strokes.
      if (std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) + std::abs(c.blue() - back.blue()) > 96) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  ASSERT_GE(right, left) << "nothing drawn";
  // Ink is a little narrower than the advance width, because characters have blank space at their
  // sides; hence 80 %. With an advance of 80 pixels the ink must span 64, while characters
  // squeezed to half would span about 40 and fail.
  EXPECT_GE(right - left + 1, own * 8 / 10) << "the characters are squeezed";
}

// An empty name still counts as showing the channel: the source text goes away and the state
// becomes CHANNEL for both kinds of box. The difference is that kind 1 shows "TV" and kind 3, the
// DVB-T one, shows nothing.
TEST_F(Osd, EmptyChannelShowsTvOrNothing) {
  for (int kind : {1, 3}) {
    theApp.m_config.m_nBoxKind = kind;
    osd.ShowSourceText(L"AV", 1);
    osd.ShowChannelText(L"", 1);
    EXPECT_FALSE(Up(osd.m_pSourceWnd));
    EXPECT_EQ(Up(osd.m_pChannelWnd), kind != 3);
    if (kind != 3) {
      EXPECT_EQ(osd.m_pChannelWnd->m_strText, L"TV");
    }
    EXPECT_EQ(osd.m_nState, TZ_UI_OSDMgr::OSD_STATE_CHANNEL);
    osd.Reset();
  }
}

// Each text is checked on both sides of its limit: a source text is still up at 4999 ms and gone
// at 5000. For source and channel the second argument 0 means "timed" and 1 means "lasting"; for
// the volume it is the mute flag, and the text is always a pop-up here.
TEST_F(Osd, TimedTextsHideOnTheDot) {
  struct Row {
    const char* what;
    std::function<TZ_UI_OSDEXT*()> show;
    std::uint64_t ms;
  };
  const Row rows[] = {
      {"source", [&] { osd.ShowSourceText(L"AV", 0); return osd.m_pSourceWnd; }, 5000},
      {"channel", [&] { osd.ShowChannelText(L"Seven", 0); return osd.m_pChannelWnd; }, 5000},
      {"volume", [&] { osd.ShowVolume(300, 0); return osd.m_pVolumeWnd; }, 2500},
  };
  for (const Row& r : rows) {
    TZ_UI_OSDEXT* w = r.show();
    timers.advance(r.ms - 1);
    EXPECT_TRUE(Up(w)) << r.what << " hid 1 ms early";
    timers.advance(1);
    EXPECT_FALSE(Up(w)) << r.what << " still shown";
  }
  // A lasting text stays.
  osd.ShowSourceText(L"TV", 1);
  // Twelve times the 5 s a timed source text gets.
  timers.advance(60000);
  EXPECT_TRUE(Up(osd.m_pSourceWnd));
}

// Three layers in turn: a lasting channel name, the recording indicator over it, and a volume
// pop-up over that. Each one that ends must uncover the one below, with the recording time as it
// was last set and not back at zero.
TEST_F(Osd, RecordingIndicatorComesBackAfterAPopUp) {
  osd.ShowChannelText(L"Seven", 1);
  osd.ShowRecordIndicator(1);
  EXPECT_TRUE(Up(osd.m_pRecordWnd));
  EXPECT_FALSE(Up(osd.m_pChannelWnd));
  EXPECT_EQ(osd.m_pRecordWnd->m_strText, L"00:00:00");
  osd.SetRecordTime(L"00:01:02");
  osd.ShowVolume(500, 0);
  EXPECT_FALSE(Up(osd.m_pRecordWnd));
  // One step of the clock does both: the pop-up's 2.5 s run out, and the indicator returns in the
  // same moment.
  timers.advance(2500);
  EXPECT_FALSE(Up(osd.m_pVolumeWnd));
  EXPECT_TRUE(Up(osd.m_pRecordWnd));
  EXPECT_EQ(osd.m_pRecordWnd->m_strText, L"00:01:02");
  // Off: the channel name that was there before comes back.
  osd.ShowRecordIndicator(0);
  EXPECT_FALSE(Up(osd.m_pRecordWnd));
  EXPECT_TRUE(Up(osd.m_pChannelWnd));
  EXPECT_EQ(osd.m_nState, TZ_UI_OSDMgr::OSD_STATE_CHANNEL);
}

// The counterpart of the test before it: with no text up when the indicator starts, turning it off
// must leave the state at NONE. The later pop-up then finds nothing to bring back when it ends.
TEST_F(Osd, IndicatorOffFromAnotherStateStaysOff) {
  osd.Reset();  // lasting state 5
  osd.ShowRecordIndicator(1);
  osd.ShowRecordIndicator(0);
  EXPECT_EQ(osd.m_nState, TZ_UI_OSDMgr::OSD_STATE_NONE);
  osd.ShowVolume(500, 0);
  timers.advance(2500);
  EXPECT_FALSE(Up(osd.m_pRecordWnd)) << "the indicator came back after it was turned off";
}

TEST_F(Osd, RestartKeepsTheModesOwnTimer) {
  // A timed source text restarted when the indicator goes off: 5 s again.
  osd.ShowSourceText(L"AV", 0);
  osd.ShowRecordIndicator(1);
  // Twice the source text's 5 s pass while the indicator covers it. The text still comes back, and
  // with its full time: it is up at 4999 ms after that and gone at 5000.
  timers.advance(10000);
  osd.ShowRecordIndicator(0);
  EXPECT_TRUE(Up(osd.m_pSourceWnd));
  timers.advance(4999);
  EXPECT_TRUE(Up(osd.m_pSourceWnd));
  timers.advance(1);
  EXPECT_FALSE(Up(osd.m_pSourceWnd));
  // A pop-up restarted keeps its 2.5 s.
  osd.ShowVolume(100, 0);
  // Restart must choose the timer by the window's mode. A pop-up gets the pop-up timer again and
  // no hide timer beside it.
  osd.m_pVolumeWnd->Restart();
  EXPECT_EQ(timers.period(osd.m_pVolumeWnd->hwnd(), TZ_UI_OSDEXT::IDT_POPUP), TZ_UI_OSDEXT::kPopupMs);
  EXPECT_FALSE(timers.IsSet(osd.m_pVolumeWnd->hwnd(), TZ_UI_OSDEXT::IDT_HIDE));
}

// The reverse of the fixture's state 3. No channel name was on screen before the pop-up; with
// state 2 and the display enabled, the name is taken from the config when the pop-up ends.
TEST_F(Osd, TvViewBringsTheNameBackAfterAPopUp) {
  theApp.m_nUIState = 2;
  theApp.m_config.m_OSDEnable = 1;
  theApp.m_config.SetCurChannelName(L"Seven");
  osd.ShowVolume(500, 0);
  timers.advance(2500);
  EXPECT_TRUE(Up(osd.m_pChannelWnd));
  EXPECT_EQ(osd.m_pChannelWnd->m_strText, L"Seven");
}

// ---- the TV keypad --------------------------------------------------------------------

// A sequence of keypad input on the virtual clock, with checkpoints:
// "0"-"9" digit keys, "+" +100, "E" Enter, "U"/"D" channel up/down,
// "L" last channel, "w<ms>" wait, "=<ids>" the tune commands sent so far.
void Play(TZ_UI_TVPaneDlg& pad, VirtualTimerService& timers, const RecordingLibraries& libs, const std::string& script) {
  // Tokens are separated by blanks and run in order. An ASSERT that fails in here leaves this
  // function but not the test that called it.
  std::istringstream in(script);
  std::string t;
  while (in >> t) {
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') {
      // Keys 1 to 9 have the ids 4028 to 4036, and 0 comes after them at 4037, so it needs a case
      // of its own.
      ASSERT_TRUE(ClickControl(&pad, t[0] == '0' ? 4037 : 4027 + (t[0] - '0'))) << t;
    } else if (t == "+") {
      ClickControl(&pad, 4044);
    } else if (t == "E") {
      ClickControl(&pad, 4039);
    } else if (t == "U") {
      ClickControl(&pad, 4041);
    } else if (t == "D") {
      ClickControl(&pad, 4040);
    } else if (t == "L") {
      ClickControl(&pad, 4038);
    } else if (t[0] == 'w') {
      timers.advance(std::stoull(t.substr(1)));
    } else if (t[0] == '=') {
      // The list holds all tune commands since libs.Clear(), not just those since the last
      // checkpoint. That is why a second commit of the same channel reads "=12,12".
      ASSERT_EQ(Tuned(libs), t.substr(1)) << "at \"" << t << "\" of \"" << script << "\"";
    }
  }
}

TEST_F(Panes, KeypadSequences) {
  // One script with the state it starts from. cur, prev and favs are entry indexes, with -1 for no
  // channel; the script and its checkpoints use channel ids.
  struct Row {
    const char* script;
    int cur = 0, prev = 0;
    std::vector<int> favs = {};
    int favOnly = 0;
    const char* message = "";
  };
  // Entries: 0 id 1, 1 id 2, 2 id 3, 3 id 7, 4 id 12, 5 id 100, 6 id 102, 7 id 125.
  const Row rows[] = {
      {"7 w2999 =- w1 =7"},
      {"1 2 =12"},
      {"1 2 =12 3 =12 w2999 =12 w1 =12,12"},  // a third digit commits the same again
      {"+ 2 5 =125"},
      {"+ 2 w2999 =- w1 =102"},
      {"+ w3000 =100"},
      {"7 E =7 w3000 =7"},
      {"9 9 =-", 0, 0, {}, 0, "TZ_S_TV_NO_CHANNEL"},
      {"U =1", 7},            // wraps from the last entry to the first
      {"D =125", 0},          // and from the first to the last
      {"U =1", -1},
      {"U =3", 5, 0, {2, 5}, 1},  // favourites only: from entry 5 up to entry 2
      {"D =100", 7, 0, {2, 5}, 1},
      {"U =-", 0, 0, {}, 1, "TZ_S_TV_CHN_NO_FAV"},
      {"L =12", 0, 4},
      {"L =-", 0, -1, {}, 0, "TZ_S_TV_NO_CHANNEL"},
  };
  // How the entries commit: a single digit waits 3000 ms for another, two digits tune at once, and
  // "+" adds 100 and leaves room for more. So "+ 2" waits as 102, and "+ 2 5" is 125 immediately.
  // With entries 2 and 5 as favourites, up from entry 5 wraps to entry 2, which is id 3.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    TZ_UI_Config& c = theApp.m_config;
    libs.Clear();
    prompter.records.clear();
    // Digits left from the row before would join this row's first ones.
    Pad().ClearEntry();
    c.m_nCurChannel = r.cur;
    c.m_nPrevChannel = r.prev;
    c.m_bFavoritesOnly = r.favOnly;
    for (std::size_t i = 0; i < c.m_arrChannels.size(); ++i)
      c.m_arrChannels[i].isFav = std::count(r.favs.begin(), r.favs.end(), int(i)) ? 1 : 0;
    Play(Pad(), timers, libs, r.script);
    // Longer than the 3 s an entry waits, so a late commit or message happens here and is caught
    // by the checks below.
    timers.advance(10000);  // nothing left pending
    const auto keys = MessageKeys();
    if (*r.message) {
      EXPECT_EQ(keys, std::vector<std::string>{r.message});
    } else {
      // The text after << is evaluated only when the check fails, so front() is never called on an
      // empty list.
      EXPECT_TRUE(keys.empty()) << keys.front();
    }
    for (const tv_cmd& cmd : libs.TvCmds()) {
      EXPECT_EQ(cmd.type, 0u);
      EXPECT_EQ(cmd.freq, 1000 + cmd.channel_id) << "frequency of another channel";
    }
  }
}

// Tuning has two steps. Sending the command already changes the current channel's name; the index,
// the previous channel, the history and the marks in the lists are checked after the box's answer,
// which this test hands over itself.
TEST_F(Panes, KeypadConfirmationRecordsTheChannel) {
  TZ_UI_Config& c = theApp.m_config;
  c.m_nCurChannel = 1;
  Play(Pad(), timers, libs, "1 2 =12");
  EXPECT_EQ(c.CurChannelName(), L"Twelve");
  Pad().OnSetChannelOk();  // as the main window hands on the box's answer
  EXPECT_EQ(c.m_nCurChannel, 4);
  EXPECT_EQ(c.m_nPrevChannel, 1);
  // The history keeps the channel's id (12), not its index in the table (4).
  EXPECT_EQ(History(L"Last Channel", L"channel"), L"12");
  EXPECT_EQ(Pad().m_lblNumber->m_strText, QStringLiteral("12"));
  EXPECT_EQ(Pad().m_lblNumber->m_crText, TZ_UI_TVPaneDlg::kSettled);
  EXPECT_EQ(Pad().m_szChannelNo[0], 0);
  EXPECT_EQ(CRightPanel::MarkedId(panel->m_chList->m_list), 12);
  EXPECT_EQ(panel->m_nCurChannelId, 12);

  // A refusal: the message, the entry and the label empty.
  Play(Pad(), timers, libs, "3");
  // The refusal arrives before the 3 s wait for another digit is over, so the 3 is still in the
  // entry and has to be cleared with the label.
  Pad().OnRefused();
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"TZ_S_TV_SET_CHN_FAIL"});
  EXPECT_EQ(Pad().m_szChannelNo[0], 0);
  EXPECT_TRUE(Pad().m_lblNumber->m_strText.isEmpty());
}

TEST_F(Panes, FavouriteKeysAndSwitch) {
  TZ_UI_Config& c = theApp.m_config;
  c.m_nCurChannel = 3;  // id 7
  ASSERT_TRUE(ClickControl(&Pad(), 4043));
  EXPECT_EQ(c.m_arrChannels[3].isFav, 1);
  EXPECT_EQ(panel->m_favorite->m_list->m_mapItems.count(7), 1u);
  EXPECT_EQ(panel->m_chList->m_list->m_mapItems.count(7), 1u);
  // m_keys starts at control id 4028, so the index is the id minus that: 14 for the key that
  // removes a favourite and 15 for the one that adds it. Just one of them is enabled, depending on
  // whether the current channel is marked.
  EXPECT_TRUE(Pad().m_keys[4042 - 4028]->isEnabled());
  EXPECT_FALSE(Pad().m_keys[4043 - 4028]->isEnabled());
  // The table file keeps the mark.
  TZ_UI_Config copy;
  // A fresh config is loaded from the file, so the mark it shows was really saved.
  // LoadChannelTable returns 0 on success.
  ASSERT_EQ(0, copy.LoadChannelTable(c.m_strTableFile));
  EXPECT_EQ(copy.m_arrChannels[3].isFav, 1);

  ASSERT_TRUE(ClickControl(&Pad(), 4042));
  EXPECT_EQ(c.m_arrChannels[3].isFav, 0);
  EXPECT_EQ(panel->m_favorite->m_list->m_mapItems.count(7), 0u);
  EXPECT_TRUE(Pad().m_keys[4043 - 4028]->isEnabled());

  // No current channel: the message, nothing marked.
  c.m_nCurChannel = -1;
  ClickControl(&Pad(), 4043);
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"TZ_S_TV_NO_CHANNEL"});

  // The switch: favourites only on shows row 0; the file keeps the opposite.
  ASSERT_TRUE(ClickControl(&Pad(), 4045));
  EXPECT_EQ(c.m_bFavoritesOnly, 1);
  EXPECT_EQ(Pad().m_btnFavorites->m_nPosition, 0);
  std::wstring use;
  // The default is empty, so a "0" can only come from the file.
  c.GetString(L"Favorite", L"Use", &use, L"", L".\\Setup\\property.ini");
  EXPECT_EQ(use, L"0");
}

// ---- the DVB-T pad and the country table --------------------------------------------------

TEST_F(Panes, DvbtKeysSendTheirCodes) {
  // The code at index i belongs to the control with id 40010 + i, so the last one is 40037.
  const int codes[28] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                         0x0B, 0x43, 0x15, 0x17, 0x1B, 0x1F, 0x1E, 0x1A, 0x10, 0x1C,
                         0x13, 0x40, 0x14, 0x19, 0x0E, 0x1D, 0x41, 0x42};
  CDvbtTVDlg pad;
  for (int i = 0; i < 28; ++i) {
    libs.Clear();
    ASSERT_TRUE(ClickControl(&pad, 40010 + i)) << 40010 + i;
    ASSERT_EQ(libs.TvCmds().size(), 1u);
    EXPECT_EQ(libs.TvCmds()[0].type, 6u);
    EXPECT_EQ(libs.TvCmds()[0].key_code, static_cast<unsigned>(codes[i])) << 40010 + i;
  }
  libs.Clear();
  // The first id past the pad's range: it is refused and nothing is sent.
  EXPECT_FALSE(pad.SendKey(40038));
  EXPECT_TRUE(libs.TvCmds().empty());
}

TEST(CountryTable, EveryCode) {
  struct Band {
    int lower, upper;
    std::vector<int> codes;
  };
  const Band bands[] = {
      {1394, 14098, {1, 2, 4, 11, 12, 13, 15, 18, 19, 21, 22, 25, 26, 27, 28, 30, 31, 32, 35, 36, 37, 38, 40, 41}},
      {1418, 14434, {7, 9, 10, 17, 33}},
      {1307, 14306, {14}},
      {1354, 10338, {16}},
      {1354, 14304, {20, 34, 42}},
      {1600, 13552, {0, 3, 5, 6, 8, 23, 24, 29, 39, 43, 44}},
  };
  // Counts the codes in the bands above, so that a code dropped from this table is noticed. The
  // codes run from 0 to 44, which makes 45.
  int seen = 0;
  for (const Band& b : bands)
    for (int code : b.codes) {
      int lower = -1, upper = -1;
      EXPECT_TRUE(LookupCountry(code, &lower, &upper)) << code;
      EXPECT_EQ(lower, b.lower) << code;
      EXPECT_EQ(upper, b.upper) << code;
      ++seen;
    }
  EXPECT_EQ(seen, 45);
  for (int code : {-1, 45, 99}) {
    // Values no band has, set beforehand to show that a failed lookup leaves both outputs
    // untouched.
    int lower = 7, upper = 8;
    EXPECT_FALSE(LookupCountry(code, &lower, &upper));
    EXPECT_EQ(lower, 7);
    EXPECT_EQ(upper, 8);
  }
}

// ---- the right panel -----------------------------------------------------------------------

TEST_F(Panes, TuneByIdThroughTheRelayMapping) {
  // Plays the relay's mapping of ids: 3 has no counterpart (0), 7 maps to 55, which is not in the
  // channel table, and 12 maps to channel 1.
  libs.channelIds = [](int id) {
    const std::pair<int, int> map[] = {{3, 0}, {7, 55}, {12, 1}};
    for (auto [from, to] : map)
      if (from == id) return to;
    return 0;
  };
  // The tune commands sent, as (frequency, channel id).
  auto sent = [this] {
    std::vector<std::pair<int, int>> out;
    for (const tv_cmd& c : libs.TvCmds()) out.emplace_back(static_cast<int>(c.freq), static_cast<int>(c.channel_id));
    return out;
  };
  // The result is 0 only for an id missing from the table, and that is the one case with a
  // message. When the relay's id is 0 or unknown, the call still gives 1 but sends nothing. With
  // id 12 the command carries the mapped channel, (1001, 1).
  struct Row {
    const char* what;
    int relay, id;
    int result;
    std::vector<std::pair<int, int>> sent;
    const char* message;
  };
  const Row rows[] = {
      {"unknown id", 0, 9, 0, {}, "TZ_S_TV_NO_CHANNEL"},
      {"good id", 0, 7, 1, {{1007, 7}}, ""},
      {"relay maps to 0", 1, 3, 1, {}, ""},
      {"mapped id missing", 1, 7, 1, {}, ""},
      {"relay maps to a channel", 1, 12, 1, {{1001, 1}}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    libs.Clear();
    prompter.records.clear();
    theApp.m_config.m_bRelayID = r.relay;
    theApp.m_config.m_nPendingChannelId = -1;
    EXPECT_EQ(panel->TuneChannel(r.id), r.result);
    EXPECT_EQ(sent(), r.sent);
    if (*r.message) {
      EXPECT_EQ(MessageKeys(), std::vector<std::string>{r.message});
    } else {
      EXPECT_TRUE(MessageKeys().empty());
    }
    // Through a relay the command names the mapped channel, so the id the user asked for is kept
    // here: 12 stays pending although 1 was sent.
    if (!r.sent.empty() && r.relay) {
      EXPECT_EQ(theApp.m_config.m_nPendingChannelId, r.id);
    }
  }
}

TEST_F(Panes, ListsShowTheTableAndFavourites) {
  theApp.m_config.m_arrChannels[2].isFav = 1;
  panel->FillChannelLists();
  EXPECT_EQ(panel->m_chList->m_list->GetCount(), 8);
  ASSERT_EQ(panel->m_favorite->m_list->GetCount(), 1);
  // Item data is the channel's id: entry 2 of the table has id 3.
  EXPECT_EQ(panel->m_favorite->m_list->GetItemData(0), 3);
  // Marking the favourite marks it in both lists and offers its removal.
  panel->SelectChannel(3);
  EXPECT_EQ(CRightPanel::MarkedId(panel->m_chList->m_list), 3);
  EXPECT_EQ(CRightPanel::MarkedId(panel->m_favorite->m_list), 3);
  EXPECT_TRUE(Pad().m_keys[4042 - 4028]->isEnabled());
  EXPECT_FALSE(Pad().m_keys[4043 - 4028]->isEnabled());
  panel->SelectChannel(2);
  EXPECT_FALSE(Pad().m_keys[4042 - 4028]->isEnabled());
  // The tabs show their pages.
  panel->m_tab->setCurrentIndex(1);
  // The panel itself is not shown yet, so isVisible() would be false for both pages. isVisibleTo()
  // tells which one would appear with it.
  EXPECT_TRUE(panel->m_chList->isVisibleTo(panel.get()));
  EXPECT_FALSE(Pad().isVisibleTo(panel.get()));
  // Enter tunes the selected channel and clears the selection.
  panel->show();
  CAdvListBoxBase* list = panel->m_chList->m_list;
  list->SetCurSel(3);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(Tuned(libs), "7");
  EXPECT_EQ(list->GetCurSel(), -1);
  // A double click tunes too.
  libs.Clear();
  list->SetCurSel(1);
  // visualItemRect gives viewport coordinates, and the viewport is also what receives a list's
  // mouse events, so the double click goes there.
  const QRect row = list->visualItemRect(list->item(1));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(Tuned(libs), "2");
}

TEST_F(Panes, RenameInPlace) {
  CChList& page = *panel->m_chList;
  panel->ShowPage(1);
  panel->show();
  theApp.m_config.m_arrChannels[3].isFav = 1;  // id 7 in both lists
  panel->FillChannelLists();
  theApp.m_config.m_nCurChannel = 3;
  // Runs one rename from start to end: select the row, press the button, type, send the message
  // that ends the edit. Whatever becomes of the name, the edit must be closed afterwards. The
  // edit's length limit is put back for the next call.
  auto rename = [&](int row, const QString& text) {
    page.m_list->SetCurSel(row);
    ASSERT_TRUE(ClickControl(&page, CChList::ID_RENAME));
    ASSERT_TRUE(page.m_bRenaming);
    page.m_edit->setMaxLength(100);  // past the edit's own limit, as a paste could
    page.m_edit->setText(text);
    SendMessage(page.hwnd(), TZ_UI_MSG_EDIT_CH_NAME_END, 0, 0);
    EXPECT_FALSE(page.m_bRenaming);
    EXPECT_FALSE(page.m_edit->isVisible());
    page.m_edit->setMaxLength(CChList::kNameLimit);
  };
  // The stored path is written with backslashes, which std::filesystem would take as part of a
  // name here, so they are turned round first.
  const auto tlb = std::filesystem::path(QString::fromStdWString(theApp.m_config.m_strTableFile)
                                             .replace('\\', '/').toStdString());
  // With the file gone, its reappearance is the sign that a rename was saved. Neither the same
  // name nor an empty one may bring it back.
  std::filesystem::remove(tlb);
  rename(3, QStringLiteral("Seven"));
  rename(3, QString());
  EXPECT_FALSE(std::filesystem::exists(tlb)) << "an unchanged name was saved";
  rename(3, QStringLiteral("Thirteen-long"));
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"TZ_S_CHN_NAME_TOOL_LEN"});
  EXPECT_EQ(theApp.m_config.m_arrChannels[3].name, L"Seven");

  rename(3, QStringLiteral("Sport"));
  // A valid name has to reach each place that holds a copy: both tables, the current channel's
  // name (entry 3 is current), both lists and the file.
  EXPECT_EQ(theApp.m_config.m_arrChannels[3].name, L"Sport");
  EXPECT_EQ(std::string(theApp.m_config.m_arrScanTable[3].name), "Sport");
  EXPECT_EQ(theApp.m_config.CurChannelName(), L"Sport");
  for (auto* list : {page.m_list, panel->m_favorite->m_list}) {
    std::wstring name;
    ASSERT_TRUE(list->GetItemName(7, name));
    EXPECT_EQ(name, L"Sport");
  }
  TZ_UI_Config copy;
  ASSERT_EQ(0, copy.LoadChannelTable(theApp.m_config.m_strTableFile));
  EXPECT_EQ(copy.m_arrChannels[3].name, L"Sport");

  // Enter while the edit is open ends the rename and tunes nothing.
  libs.Clear();
  page.m_list->SetCurSel(1);
  ASSERT_TRUE(ClickControl(&page, CChList::ID_RENAME));
  page.m_edit->setText(QStringLiteral("Deux"));
  // In ListsShowTheTableAndFavourites the same key on the same list tunes the selected channel.
  // While a rename is open it must end the rename instead.
  QTest::keyClick(page.m_list, Qt::Key_Return);
  EXPECT_FALSE(page.m_bRenaming);
  EXPECT_EQ(theApp.m_config.m_arrChannels[1].name, L"Deux");
  EXPECT_EQ(Tuned(libs), "-");
}

// The limit is two hours without input, and it applies to relay links alone. The direct link runs
// through the same steps to show that no timer starts and no notice comes.
TEST_F(Panes, IdleLimitOfRelayLinks) {
  panel->ShowPage(1);
  panel->show();
  CChList& page = *panel->m_chList;
  for (int relay : {0, 1}) {
    SCOPED_TRACE(relay);
    prompter.records.clear();
    theApp.m_config.m_bRelayID = relay;
    QTest::mouseClick(page.m_list->viewport(), Qt::LeftButton, {}, QPoint(5, 500));
    EXPECT_EQ(timers.IsSet(page.hwnd(), TZ_UI_IdleWatch::IDT_IDLE), relay == 1);
    // 119 minutes, then one more below: the notice must not come before the 120th. After it the
    // timer is gone, so it does not come again.
    timers.advance(119ull * 60000);
    auto notices = [&] {
      int n = 0;
      for (const PromptRecord& r : prompter.records) n += r.dialog == "TZ_UI_NotifyWait";
      return n;
    };
    EXPECT_EQ(notices(), 0);
    timers.advance(60000);
    EXPECT_EQ(notices(), relay);
    EXPECT_FALSE(timers.IsSet(page.hwnd(), TZ_UI_IdleWatch::IDT_IDLE));
  }
  // Input on one pane stops the others' timers.
  QTest::mouseClick(page.m_list->viewport(), Qt::LeftButton, {}, QPoint(5, 500));
  // The loop ended with relay set to 1, so the clicks here do start idle timers.
  panel->ShowPage(0);
  QTest::mouseClick(&Pad(), Qt::LeftButton, {}, QPoint(5, 400));
  EXPECT_FALSE(timers.IsSet(page.hwnd(), TZ_UI_IdleWatch::IDT_IDLE));
  EXPECT_TRUE(timers.IsSet(Pad().hwnd(), TZ_UI_IdleWatch::IDT_IDLE));
}

// ---- the panes in the main window ---------------------------------------------------------

class MainPanes : public Panes {
 protected:
  // Adds the main window and the panes around it to the base fixture. The window finds these panes
  // through theApp, not through its constructor, which decides the order in SetUp and TearDown.
  std::unique_ptr<TZ_UI_OSDMgr> osd;
  std::unique_ptr<TZ_UI_FullScreenPane> bar;
  std::unique_ptr<CDvbtTVDlg> dvbt;
  std::unique_ptr<TZ_UI_RavavPlayDlg> dlg;

  void SetUp() override {
    Panes::SetUp();
    osd = std::make_unique<TZ_UI_OSDMgr>();
    bar = std::make_unique<TZ_UI_FullScreenPane>();
    dvbt = std::make_unique<CDvbtTVDlg>();
    // The pointers are set before the main window is built, so it finds the panes from the start.
    theApp.m_pOSDMgr = osd.get();
    theApp.m_pFullScreenPane = bar.get();
    theApp.m_pDvbtDlg = dvbt.get();
    theApp.m_config.m_Volume = 500;
    theApp.m_config.m_mute = 0;
    theApp.m_nUIState = 0;
    dlg = std::make_unique<TZ_UI_RavavPlayDlg>();
    theApp.m_pMainWnd = dlg.get();
    dlg->setGeometry(120, 80, 640, 480);
    dlg->show();
    State(2);
  }
  void TearDown() override {
    // The window goes first, while the panes it may still reach through theApp exist. Then the
    // pointers are cleared, and after that the panes themselves are destroyed.
    dlg.reset();
    theApp.m_pMainWnd = nullptr;
    theApp.m_pOSDMgr = nullptr;
    theApp.m_pFullScreenPane = nullptr;
    theApp.m_pDvbtDlg = nullptr;
    dvbt.reset();
    bar.reset();
    osd.reset();
    Panes::TearDown();
  }
  // Changes the state the way the program does, with the window's controls brought up to date.
  // Setting theApp.m_nUIState alone would not call on the window at all.
  void State(int s) {
    theApp.m_nUIState = s;
    dlg->UpdateControls(0x1111);
  }
  TZ_UI_VideoBox& Box() { return *dlg->m_videoBox; }
  static QSize Screen() { return QGuiApplication::primaryScreen()->geometry().size(); }
  // Builds the mouse move by hand and sends it straight to the picture. The real pointer stays
  // where it is, so the result does not depend on the desktop.
  void MoveTo(QPoint global) {
    QMouseEvent e(QEvent::MouseMove, Box().mapFromGlobal(QPointF(global)), QPointF(global), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Box(), &e);
  }
};

TEST_F(MainPanes, FullScreenRoundTrip) {
  const QRect before = dlg->geometry();
  State(1);
  QTest::mouseDClick(&Box(), Qt::LeftButton);
  EXPECT_FALSE(Box().m_bFullScreen) << "full screen while logging in";
  State(2);
  QTest::mouseDClick(&Box(), Qt::LeftButton);
  ASSERT_TRUE(Box().m_bFullScreen);
  EXPECT_TRUE(dlg->isFullScreen());
  EXPECT_EQ(Box().geometry(), dlg->rect()) << "the picture does not cover the screen";
  EXPECT_EQ(osd->m_bLarge, 1);
  QTest::mouseDClick(&Box(), Qt::LeftButton);
  EXPECT_FALSE(Box().m_bFullScreen);
  EXPECT_FALSE(dlg->isFullScreen());
  EXPECT_EQ(dlg->geometry(), before);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(osd->m_bLarge, 0);
  // For the 640 by 480 window this is 636 by 391 at (2, 36). Of the 89 rows taken off the height,
  // 36 are the band above and 53 the band below.
  EXPECT_EQ(Box().geometry(), QRect(2, 36, before.width() - 4, before.height() - 89));

  // The window's place in full screen: its bands off the screen, the
  // picture area on it.
  const QRect full = TZ_UI_VideoBox::FullScreenRect(QSize(1280, 800));
  // The same layout applied to this rectangle puts the picture on the screen: its top is -36 + 36
  // = 0 and its height 889 - 89 = 800, so the last row is 799. Sideways it reaches slightly past
  // both edges.
  EXPECT_EQ(full, QRect(-3, -36, 1290, 889));
  const QRect video = TZ_UI_OSDMgr::VideoRectOf(full);
  EXPECT_EQ(video.top(), 0);
  EXPECT_EQ(video.bottom(), 799);
  EXPECT_LE(video.left(), 0);
  EXPECT_GE(video.right(), 1279);
}

TEST_F(MainPanes, EdgeTriggers) {
  const QSize s = Screen();
  const int W = s.width(), H = s.height();
  // The panel is 448 high and centred on the screen: on one 800 high its top is at 176. The DVB-T
  // pad, 445 high, uses the same top.
  const int top = (H - 448) / 2;
  struct Row {
    const char* what;
    int state, kind;
    QPoint at;
    QWidget* shown;
    QRect where;
  };
  // The panel's zone is as wide as the panel, 155. So 100 from the right edge opens it and 200
  // does not, and neither does a point 5 above its top.
  const Row rows[] = {
      {"bottom band", 2, 1, {W / 2, H - 10}, bar.get(), {0, H - 53, W, 53}},
      {"right edge, TV", 2, 1, {W - 100, top + 200}, panel.get(), {W - 155, top, 155, 448}},
      {"right edge, recording", 3, 1, {W - 20, top + 10}, panel.get(), {W - 155, top, 155, 448}},
      {"right edge, DVB-T", 2, 3, {W - 100, top + 200}, dvbt.get(), {W - 138, top, 138, 445}},
      {"left of the zone", 2, 1, {W - 200, top + 200}, nullptr, {}},
      {"above the zone", 2, 1, {W - 100, top - 5}, nullptr, {}},
  };
  QTest::mouseDClick(&Box(), Qt::LeftButton);
  ASSERT_TRUE(Box().m_bFullScreen);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    theApp.m_config.m_nBoxKind = r.kind;
    State(r.state);
    MoveTo({W / 2, H / 2});  // away: everything hidden first
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(dvbt->isVisible());
    MoveTo(r.at);
    // Each of the three must be visible exactly when it is the row's own. With nullptr all three
    // have to stay hidden.
    for (QWidget* w : {static_cast<QWidget*>(bar.get()), static_cast<QWidget*>(panel.get()),
                       static_cast<QWidget*>(dvbt.get())})
      EXPECT_EQ(w->isVisible(), w == r.shown) << w->objectName().toStdString();
    if (r.shown) {
      EXPECT_EQ(r.shown->geometry(), r.where);
    }
  }
  MoveTo({W / 2, H / 2});
  EXPECT_FALSE(panel->isVisible());
  // Nothing happens in the normal window.
  QTest::mouseDClick(&Box(), Qt::LeftButton);
  // The point that opened the panel in full screen.
  MoveTo({W - 100, top + 200});
  EXPECT_FALSE(panel->isVisible());
}

TEST_F(MainPanes, BarWheelStepsTheVolume) {
  TZ_UI_New_Slider* slider = bar->m_sliderVolume;
  struct Row {
    int from, direction, to;
  };
  // A step is 100 and the result is held within 0 and 1000: 950 goes up to 1000, 50 goes down to
  // 0, and at either end the value stays.
  for (const Row r : {Row{950, 1, 1000}, Row{1000, 1, 1000}, Row{50, -1, 0}, Row{0, -1, 0}, Row{500, 1, 600}}) {
    slider->m_nState = 0;
    slider->SetPos(r.from);
    bar->WheelVolume(r.direction);
    // The pane's slider, the config, the main window's slider and the on-screen text must agree
    // after each step.
    EXPECT_EQ(slider->m_nPos, r.to) << r.from;
    EXPECT_EQ(theApp.m_config.m_Volume, r.to);
    EXPECT_EQ(dlg->m_sliderVolume->m_nPos, r.to);
    EXPECT_EQ(osd->m_pVolumeWnd->m_strText, TZ_UI_OSDMgr::VolumeText(r.to));
  }
  slider->m_nState = 3;  // muted look: the wheel does nothing
  bar->WheelVolume(-1);
  // 600 is where the last row above left the slider.
  EXPECT_EQ(slider->m_nPos, 600);
}

TEST_F(MainPanes, BarButtonsAndMute) {
  // The pane's table: the main window's rule with the pane's differences.
  const int table[26][4] = {
      {1, 0, 1, 0}, {0, 0, 0, 0}, {1, 0, 1, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 1}, {1, 0, 0, 0},
      {0, 0, 1, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}, {1, 0, 1, 0}, {0, 0, 1, 0},
      {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 1, 1}, {1, 0, 1, 1}, {1, 0, 1, 1}, {1, 0, 1, 1},
      {1, 0, 1, 1}, {0, 0, 0, 0}, {1, 0, 1, 1}, {0, 0, 0, 0}, {0, 0, 1, 0}};
  for (int s = 0; s < 26; ++s) {
    // The table's four columns stand for buttons 5002, 5003, 5004 and 5006; its rows are the
    // states 0 to 25.
    const int i[4] = {2, 3, 4, 6};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(FullScreenButtonRule(s, i[k]), table[s][k]) << "state " << s << " button " << 5000 + i[k];
  }
  // The pane's buttons are cut from the main window's pictures.
  EXPECT_EQ(bar->m_buttons[2]->Strip(), dlg->TitleButton(2)->Strip());
  // Mute from the pane mutes the window, and both show it.
  QTest::mouseDClick(&Box(), Qt::LeftButton);
  // Five pixels from the bottom lies within the 53-high band that brings up the bar, so its mute
  // button can be clicked.
  MoveTo({Screen().width() / 2, Screen().height() - 5});
  ASSERT_TRUE(bar->isVisible());
  ASSERT_TRUE(ClickControl(bar.get(), TZ_UI_FullScreenPane::ID_MUTE));
  EXPECT_EQ(theApp.m_config.m_mute, 1);
  EXPECT_EQ(bar->m_btnMute->m_nPosition, 1);
  EXPECT_EQ(dlg->m_btnMute->m_nPosition, 1);
  EXPECT_EQ(osd->m_pVolumeWnd->m_strText, L"Mute");
  QTest::mouseDClick(&Box(), Qt::LeftButton);
  EXPECT_FALSE(bar->isVisible());
}

// The target is kept at least 15 s before the end: with 100 s, 90 becomes 85 and 85 stays. The
// lower bound of 1 is stronger, so a file of 10 s gives 1 and not -5, and so does a length of zero
// or less.
TEST(BoxFileSeek, NeverBeforeTheStartOrPastTheEnd) {
  struct Row {
    unsigned p;
    int ms;
    unsigned to;
  };
  for (const Row r : {Row{0, 100000, 1}, Row{50, 100000, 50}, Row{90, 100000, 85}, Row{85, 100000, 85},
                      Row{5, 10000, 1}, Row{0, 0, 1}, Row{7, -5, 1}})
    EXPECT_EQ(BoxFileSeekSeconds(r.p, r.ms), r.to) << r.p << " of " << r.ms;
}

TEST_F(MainPanes, IdlePictureShowsTheLogo) {
  Box().ShowLogo(true);
  // Comparing two QImages also compares their formats, so the grab and the logo are both converted
  // to the same one.
  const QImage grab = Box().grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage& logo = Box().m_logo;
  ASSERT_FALSE(logo.isNull());
  const QPoint at((grab.width() - logo.width()) / 2, (grab.height() - logo.height()) / 2);
  EXPECT_EQ(grab.copy(QRect(at, logo.size())), logo.convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(grab.pixel(2, 2), qRgb(0, 0, 0));
  // Only the flag is changed, so the second grab shows what is painted without the logo, at the
  // centre where it was.
  Box().m_bLogo = 0;
  Box().update();
  const QImage black = Box().grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(black.pixel(black.width() / 2, black.height() / 2), qRgb(0, 0, 0));
}

TEST_F(MainPanes, OsdQuietWhileTheSettingsSheetRuns) {
  // The flag stands in for an open sheet. While it is set, each Show call returns 0 and puts up no
  // window.
  dlg->m_bSettingsOpen = 1;
  EXPECT_EQ(osd->ShowSourceText(L"AV", 1), 0);
  EXPECT_EQ(osd->ShowChannelText(L"Seven", 1), 0);
  EXPECT_EQ(osd->ShowVolume(300, 0), 0);
  EXPECT_EQ(osd->ShowRecordIndicator(1), 0);
  for (TZ_UI_OSDEXT* w : {osd->m_pSourceWnd, osd->m_pChannelWnd, osd->m_pVolumeWnd, osd->m_pRecordWnd})
    EXPECT_FALSE(w->isVisible());
  // Changing the name is not held back by the settings sheet alone; it takes the video page as
  // well to refuse it.
  EXPECT_EQ(osd->SetChannelName(L"Seven"), 1);
  theApp.m_config.m_bVideoPageShown = 1;
  EXPECT_EQ(osd->SetChannelName(L"Eight"), 0) << "the video page holds the picture";
  dlg->m_bSettingsOpen = 0;
  theApp.m_config.m_bVideoPageShown = 0;
  EXPECT_EQ(osd->ShowSourceText(L"AV", 1), 1);
}

// The texts over the picture are the main window's own windows: above it,
// never above every other window.
TEST_F(MainPanes, OsdWindowsBelongToTheMainWindow) {
  // The fixture never calls Create, so this also shows that the main window did it.
  ASSERT_EQ(osd->m_bCreated, 1);
  ASSERT_EQ(osd->ShowChannelText(L"Seven", 1), 1);
  for (TZ_UI_OSDEXT* w : {osd->m_pSourceWnd, osd->m_pChannelWnd, osd->m_pVolumeWnd, osd->m_pRecordWnd}) {
    SCOPED_TRACE(w->objectName().toStdString());
    // A parent and a window of its own at once: such a window stays above its parent, with no need
    // to be above all others.
    EXPECT_EQ(w->parentWidget(), dlg.get());
    EXPECT_TRUE(w->isWindow());
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  }
  EXPECT_TRUE(osd->m_pChannelWnd->isVisible());
  Box().ShowLogo(false);
  dlg->ShowLogo(true);
  EXPECT_FALSE(osd->m_pChannelWnd->isVisible()) << "a text over the idle picture";
}

// The same window keys go to different pads by the kind of box. With kind 1 the digit is an entry,
// and Return commits it without the 3 s wait. With kind 3 each key sends a DVB-T code at once, so
// two keys make two commands.
TEST_F(MainPanes, WindowKeysReachThePads) {
  QTest::keyClick(dlg.get(), Qt::Key_7);
  QTest::keyClick(dlg.get(), Qt::Key_Return);
  EXPECT_EQ(Tuned(libs), "7");
  libs.Clear();
  theApp.m_config.m_nBoxKind = 3;
  QTest::keyClick(dlg.get(), Qt::Key_3, Qt::KeypadModifier);
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  ASSERT_EQ(libs.TvCmds().size(), 2u);
  EXPECT_EQ(libs.TvCmds()[0].key_code, 0x03u);
  EXPECT_EQ(libs.TvCmds()[1].key_code, 0x17u);
  QTest::keyClick(dlg.get(), Qt::Key_W);
  EXPECT_TRUE(Box().m_bFullScreen);
  QTest::keyClick(dlg.get(), Qt::Key_W);
  EXPECT_FALSE(Box().m_bFullScreen);
}

}  // namespace

namespace {

// The connecting animation turns on the login pane's own face: no square of
// another colour around it.
TEST_F(Panes, TheConnectingSpinnerHasNoSquareOfItsOwn) {
  TZ_UI_CLoginDialog pane;
  pane.OnInitDialog();
  // The pane without the animation, taken first as the picture to compare with.
  const QImage face = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
  pane.ShowConnecting(true);
  const QRect spin = pane.m_spinner->geometry();
  ASSERT_FALSE(spin.isEmpty());
  const QImage turning = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Only the corners are compared, since the animation itself may paint inside. QRect's corner
  // points lie within the rectangle, so all four pixels belong to the spinner's area.
  for (const QPoint corner : {spin.topLeft(), spin.topRight(), spin.bottomLeft(), spin.bottomRight()})
    EXPECT_EQ(turning.pixel(corner), face.pixel(corner)) << corner.x() << "," << corner.y();
  pane.ShowConnecting(false);
}

}  // namespace

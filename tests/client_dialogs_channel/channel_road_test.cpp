// The Channel page in the settings sheet over the real network and player
// libraries and the simulated box on loopback: a scan lists the channels on
// air as they arrive while the sheet stays put, stop ends it at once, Apply
// stores what it found and a quit keeps the table the program had, a row
// click tunes, a table uploaded comes back the same, a refusal ends the scan;
// the right panel follows the page's table; the band fields follow the
// country chosen, and the sheet waits for the box to take it; a table saved
// to a file asks before it replaces one.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "../net/loopback_settings.h"
#include "controls/property_sheet.h"
#include "core/country_table.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/right_panel.h"
#include "core/ui_state.h"
#include "dialogs/channel_page.h"
#include "dialogs/set_sheet.h"
#include "controls/name_edits.h"
#include "net/boxid.h"
#include "platform/base/code_page.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "sim/box_names.h"
#include "testmedia/testmedia.h"
#include "channel_sheet.h"
#include "windows_over_libraries.h"

namespace {

// Scripted prompts, but the program's own file dialogs.
struct QtFileDialogs : ScriptedPrompter {
  static Prompter& Qt() {
    Prompter* scripted = &CurrentPrompter();
    SetPrompter(nullptr);
    Prompter& qt = CurrentPrompter();
    SetPrompter(scripted);
    return qt;
  }
  std::optional<std::wstring> OpenFile(QWidget* parent, const std::wstring& title, const std::wstring& folder,
                                       const std::wstring& filter) override {
    return Qt().OpenFile(parent, title, folder, filter);
  }
  std::optional<std::wstring> SaveFile(QWidget* parent, const std::wstring& title, const std::wstring& path,
                                       const std::wstring& filter, const std::wstring& suffix) override {
    return Qt().SaveFile(parent, title, path, filter, suffix);
  }
};

// Runs `step` once on the next modal window of type T to come up.
template <class T>
void OnNextModal(std::function<void(T*)> step) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    step(w);
  });
  timer->start();
}

// The program's own event callback, counting what it has passed on: once an
// event is counted, only the bridge's two posts (to its window, then the
// receiver) are left to run.
std::atomic<int> g_scanEnds{0}, g_tuneOks{0}, g_channelOnAir{0};
int CountingCallBack(int code, int subcode, char* data, int len) {
  const int r = OnNetUICallBack(code, subcode, data, len);
  if (subcode == NET_EVT_TV_SCAN_END) ++g_scanEnds;
  if (subcode == NET_EVT_TV_SET_CHANNEL_OK) ++g_tuneOks;
  if (subcode == NET_EVT_STATE_TV_CHANNEL) g_channelOnAir = len;
  return r;
}
void RunPosted() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class ChannelRoad : public WindowsOverLibraries, public ChannelSheet {
 protected:
  void SetUp() override {
    StartApp();
    SetLibraries(nullptr);
    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.11";
    opt.boxId = "qxVchn";
    ASSERT_TRUE(sim_.Start(opt));
    boxsim::AvMedia media;
    media.video = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideo720));
    media.audio = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
    sim_.av.StartStream(media, boxsim::AvStreamOptions{});
    StartManagers(LoopbackNetSettings());

    TZ_UI_Config& c = theApp.m_config;
    c.m_strIniPath = L".\\Setup\\property.ini";
    c.m_strlanguage = L"English";
    c.m_arrChannels.clear();
    c.m_arrScanTable.clear();
    c.m_strTableFile.clear();
    c.m_DLink = 0;
    c.m_nVideoSource = 2;
    c.m_Signal = 1;
    c.m_AutoLogin = 1;
    c.WriteString(L"Country", L"value", L"15");
    theApp.m_nUIState = UI_STATE_INIT;
    id_ = BoxIdCheckSymbols(L"qxVchn");
    boxDir_ = folder_.dir() / "UserData" / QString::fromStdWString(id_).toStdString();
    std::filesystem::create_directories(boxDir_);
    folder_.write(boxDir_ / "history.ini", "[Last Config]\nLinkTypeFlag=1\nIP=127.0.0.11\nPort=" +
                                               std::to_string(sim_.RtspPort()) + "\nFlag=1\n");
    OpenWindows();
    g_scanEnds = g_tuneOks = g_channelOnAir = 0;
    net_->AddUICallBack(CountingCallBack);
  }
  void TearDown() override {
    CloseSheet();
    WindowsOverLibraries::TearDown();
    sim_.Stop();
  }
  // What the table holds, and what the right panel's channel list shows.
  static std::vector<std::pair<int, std::wstring>> TableChannels() {
    std::vector<std::pair<int, std::wstring>> out;
    for (const TZ_UI_FRQ_TABLE_ITEM& ch : theApp.m_config.m_arrChannels) out.emplace_back(ch.id, ch.name);
    return out;
  }
  static std::vector<std::pair<int, std::wstring>> PanelChannels() {
    std::vector<std::pair<int, std::wstring>> out;
    const Chn_list<Data_Info>* list = theApp.m_pRightPanel->m_chList->m_list;
    for (int row = 0; row < list->count(); ++row) {
      std::wstring name;
      list->GetItemName(int(list->GetItemData(row)), name);
      out.emplace_back(int(list->GetItemData(row)), name);
    }
    return out;
  }
  static bool SameFolder(const QString& shown, const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::equivalent(shown.toStdString(), dir, ec);
  }
  QString Field(int id) const { return FindControlAs<QLineEdit>(page_, id)->text(); }
  // The channels {id, name} of the box's table file.
  std::vector<std::pair<int, std::string>> StoredChannels() const {
    const std::string file = (boxDir_ / "default.tlb").string();
    std::vector<std::pair<int, std::string>> out;
    const int n = IniReadInt("Table Info", "Count", 0, file);
    for (int i = 0; i < n; ++i) {
      const std::string sec = "C" + std::to_string(i);
      out.emplace_back(IniReadInt(sec, "Id", 0, file), IniReadString(sec, "Name", "", file));
    }
    return out;
  }
  std::vector<std::pair<int, int>> Channels() const {
    std::vector<std::pair<int, int>> out;
    for (const TZ_UI_FRQ_TABLE_ITEM& ch : theApp.m_config.m_arrChannels) out.emplace_back(ch.id, ch.freq);
    return out;
  }
  std::vector<std::uint32_t> Scans() const {
    std::vector<std::uint32_t> regions;
    for (const auto& f : sim_.cmd.Frames())
      if (f.header.cmd == DUD_TV_STOP_SCAN) {
        std::uint32_t v;
        std::memcpy(&v, f.header.body + 8, 4);
        regions.push_back(v);
      }
    return regions;
  }

  boxsim::BoxSim sim_;
  std::filesystem::path boxDir_;
};

TEST_F(ChannelRoad, ScanListsTheChannelsOnAirThenARowClickTunes) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return !c.m_arrChannels.empty(); })) << "no table at login";
  // The box's country (7, 88.6 to 902.1 MHz) holds the middle three.
  sim_.firmware.tv.SetChannelsOnAir({{2, 1300}, {4, 1500}, {6, 2858}, {9, 3500}, {70, 14500}});
  sim_.firmware.tv.SetScanGap(20);
  OpenPage();
  // The click itself locks everything; no reply has been read yet.
  FindControlAs<QAbstractButton>(page_, P::IDC_SCAN)->click();
  ASSERT_TRUE(page_->Scanning());
  EXPECT_TRUE(sheet_->IsLocked(0));
  EXPECT_FALSE(sheet_->IsLocked(1));
  EXPECT_FALSE(sheet_->GetButton(IDOK)->isEnabled());
  EXPECT_FALSE(sheet_->GetButton(IDCANCEL)->isEnabled());
  EXPECT_FALSE(sheet_->close());  // the close box
  QTest::keyClick(sheet_.get(), Qt::Key_Escape);
  EXPECT_TRUE(sheet_->isVisible()) << "the sheet closed during a scan";

  const auto before = Channels();
  const auto stored = StoredChannels();
  ASSERT_TRUE(WaitFor([&] { return !page_->Scanning(); })) << "the scan did not end";
  EXPECT_EQ(List()->topLevelItem(2)->text(2), QStringLiteral("218.75 MHz"));
  EXPECT_FALSE(sheet_->IsLocked(0));
  EXPECT_TRUE(sheet_->GetButton(IDOK)->isEnabled());
  // What was found is shown, and stored only by Apply.
  EXPECT_EQ(Channels(), before);
  EXPECT_EQ(StoredChannels(), stored);
  EXPECT_EQ(PanelChannels(), TableChannels());
  ASSERT_TRUE(sheet_->GetButton(ID_APPLY_NOW)->isEnabled());
  ClickSheet(ID_APPLY_NOW);
  EXPECT_EQ(Channels(), (std::vector<std::pair<int, int>>{{4, 1500}, {6, 2858}, {9, 3500}}));
  EXPECT_EQ(c.m_arrChannels[2].name, L"C9");
  EXPECT_EQ(StoredChannels(), (std::vector<std::pair<int, std::string>>{{4, "C4"}, {6, "C6"}, {9, "C9"}}));
  EXPECT_EQ(PanelChannels(), TableChannels());
  // The scan went out for the stored country; the first channel is tuned.
  EXPECT_EQ(CountFrames(sim_, DUD_TV_SCAN), 1u);
  EXPECT_TRUE(WaitFor([&] { return CountFrames(sim_, DUD_TV_SET_CHANNEL, 4) > 0; }));

  // A row click: the box sees the channel, the right panel marks it.
  const QRect r = List()->visualItemRect(List()->topLevelItem(1));
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_TRUE(WaitFor([&] { return CountFrames(sim_, DUD_TV_SET_CHANNEL, 6) > 0; }));
  EXPECT_EQ(theApp.m_pRightPanel->m_nCurChannelId, 6);
}

// The box refuses a tune: the user is told once and the keypad's number
// goes, whether the keypad asked or the Channel page did.
TEST_F(ChannelRoad, ARefusedTuneIsToldOnce) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return c.m_arrChannels.size() == 2; })) << "no table at login";
  // The login's own tune has settled: its answer and the stream's report of
  // the channel each show the number on air, and would show it again over
  // the refusal if they came late.
  const int tuned = c.m_arrChannels[static_cast<std::size_t>(c.m_nCurChannel)].id;
  ASSERT_TRUE(WaitFor([&] { return g_tuneOks > 0 && g_channelOnAir == tuned; }));
  RunPosted();
  sim_.firmware.SetAnswer(DUD_TV_SET_CHANNEL, 204);
  TZ_UI_TVPaneDlg* pad = theApp.m_pRightPanel->m_tvPane;
  auto told = [&] {
    const std::vector<PromptRecord> shown = prompter_.messages();
    return std::count_if(shown.begin(), shown.end(), [](const PromptRecord& r) { return r.key == "TZ_S_TV_SET_CHN_FAIL"; });
  };
  const std::function<void()> asks[] = {
      [&] {
        ASSERT_TRUE(ClickControl(pad, 4029));  // "2"
        ASSERT_TRUE(ClickControl(pad, 4039));  // Enter
      },
      [&] {
        OpenPage();
        const QRect r = List()->visualItemRect(List()->topLevelItem(1));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, r.center());
      },
  };
  for (std::size_t i = 0; i < std::size(asks); ++i) {
    SCOPED_TRACE(i);
    prompter_.records.clear();
    asks[i]();
    ASSERT_TRUE(WaitFor([&] { return told() > 0; })) << "no refusal told";
    // Whatever else the refusal brought is queued by now.
    RunPosted();
    EXPECT_EQ(told(), 1);
    EXPECT_TRUE(pad->m_lblNumber->m_strText.isEmpty());
  }
}

TEST_F(ChannelRoad, AnUploadedTableLoadsBackTheSame) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return !c.m_arrChannels.empty(); })) << "no table at login";
  sim_.firmware.tv.SetChannelsOnAir({{3, 1700}, {5, 2868}, {21, 7684}});
  OpenPage();
  Click(P::IDC_SCAN);
  ASSERT_TRUE(WaitFor([&] { return !page_->Scanning() && List()->topLevelItemCount() == 3; }));
  ClickSheet(ID_APPLY_NOW);
  ASSERT_EQ(c.m_arrChannels.size(), 3u);
  const auto scanned = Channels();

  // Save menu, upload: the box keeps the table.
  prompter_.answers.push_back(int(P::ID_UPLOAD_TO_BOX));
  Click(P::IDC_SAVE);
  ASSERT_TRUE(WaitFor([&] { return CountFrames(sim_, DUD_TV_PUT_TABLE) > 0; }));
  ASSERT_TRUE(WaitFor([&] { return Shown("IDS_TIP_UPLOAD_OK"); })) << Messages();
  EXPECT_EQ(sim_.firmware.tv.Table().size(), 36u + 40u * 3);

  // Another table in between, then Load menu, from the box: the same
  // channels, each named by its number.
  c.m_arrChannels.assign(1, {0, L"Other", 99, 4000});
  c.m_arrScanTable.resize(1);
  prompter_.answers.push_back(int(P::ID_LOAD_FROM_BOX));
  Click(P::IDC_LOAD);
  ASSERT_TRUE(WaitFor([&] { return Channels() == scanned; })) << "the box's table did not come back";
  for (const TZ_UI_FRQ_TABLE_ITEM& ch : c.m_arrChannels) EXPECT_EQ(ch.name, L"C" + std::to_wstring(ch.id));
  ASSERT_EQ(c.m_arrScanTable.size(), 3u);
  EXPECT_EQ(c.m_arrScanTable[2].freq, 7684);
  EXPECT_EQ(List()->topLevelItemCount(), 3);
}

// The world's names in the box's table, each in the code page configure.ini
// names: the lists show what the box means, a channel renamed goes in that
// code page, and the table uploaded carries every name the user did not
// change exactly as the box sent it (a character cut by its field and a
// field with no terminator included). No upload puts U+FFFD where the box's
// bytes were.
TEST_F(ChannelRoad, TheBoxsNamesShowReadableAndGoBackAsTheyCame) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return !c.m_arrChannels.empty(); })) << "no table at login";
  struct Restore {
    ~Restore() { SetAnsiCodePage("UTF-8"); }
  } restore;
  auto field = [](const std::vector<std::uint8_t>& t, std::size_t at) {
    return at + 32 <= t.size() ? std::string(t.begin() + static_cast<long>(at), t.begin() + static_cast<long>(at) + 32)
                               : std::string();
  };
  auto padded = [](std::string s) {
    s.resize(32, '\0');
    return s;
  };
  for (const boxsim::BoxNames& names : boxsim::BoxNameSet()) {
    SCOPED_TRACE(names.label);
    folder_.write(folder_.dir() / "configure.ini", std::string("[Box Texts]\nCodePage=") + names.codePage + "\n");
    ASSERT_TRUE(UseConfiguredCodePage(L".\\configure.ini", nullptr));
    boxsim::UseBoxNames(sim_, names);
    // The box's table, as the main window takes it.
    tv_cmd ask;
    ask.type = 3;
    ASSERT_TRUE(Libraries().NetSndTVCmd(ask));
    ASSERT_TRUE(WaitFor([&] { return c.m_boxTableName == names.bytes && c.m_arrChannels.size() == 2; }));
    EXPECT_EQ(c.m_strTableName, names.meant);
    EXPECT_EQ(TableChannels(), (std::vector<std::pair<int, std::wstring>>{{1, names.meant}, {2, L"News"}}));
    EXPECT_EQ(PanelChannels(), TableChannels());

    // The second channel renamed on the Channel page, then the table sent.
    OpenPage();
    EXPECT_EQ(List()->topLevelItem(0)->text(1).toStdWString(), names.meant);
    ASSERT_NO_FATAL_FAILURE(RenameInPlace(1, QStringLiteral("新聞")));
    const std::size_t told = prompter_.messages().size();
    prompter_.answers.push_back(int(P::ID_UPLOAD_TO_BOX));
    Click(P::IDC_SAVE);
    // The box counts an upload before it keeps it, so what it got is read
    // off the wire; the next row starts once the user has the box's answer.
    ASSERT_TRUE(WaitFor([&] { return prompter_.messages().size() > told; }));
    EXPECT_EQ(prompter_.messages().back().key, "IDS_TIP_UPLOAD_OK") << Messages();
    std::vector<std::uint8_t> put;
    for (const boxsim::SimFrame& f : sim_.cmd.Frames())
      if (f.header.cmd == DUD_TV_PUT_TABLE) put = f.payload;
    ASSERT_EQ(put.size(), 36u + 40u * 2);
    EXPECT_EQ(field(put, 4), padded(names.bytes)) << "the table's name did not go back as it came";
    EXPECT_EQ(field(put, 36 + 8), padded(names.bytes));
    const BoxTextFit renamed = FitBoxText(L"新聞", 31);
    ASSERT_TRUE(renamed.Fits());
    EXPECT_EQ(field(put, 76 + 8), padded(renamed.bytes));
    sheet_.reset();
  }
}

TEST_F(ChannelRoad, StopEndsTheScanAtOnceAndTheLateEndChangesNothing) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return !c.m_arrChannels.empty(); })) << "no table at login";
  // One channel, then a long quiet stretch before the end.
  sim_.firmware.SetScan({{2, 7, 1500, 0}, {4, 0, 0, 3000}});
  OpenPage();
  Click(P::IDC_SCAN);
  EXPECT_FALSE(sheet_->GetButton(IDOK)->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return List()->topLevelItemCount() == 1; }));
  Click(P::IDC_SCAN);
  EXPECT_FALSE(page_->Scanning());
  EXPECT_TRUE(sheet_->GetButton(IDOK)->isEnabled());
  ClickSheet(ID_APPLY_NOW);
  EXPECT_EQ(c.m_arrChannels.size(), 1u);
  // The stop carries the country list's index (the login took the box's country).
  const auto index = static_cast<std::uint32_t>(FindControlAs<QComboBox>(page_, P::IDC_COUNTRY)->currentIndex());
  EXPECT_TRUE(WaitFor([&] { return Scans() == std::vector<std::uint32_t>{index}; }));
  EXPECT_TRUE(WaitFor([&] { return CountFrames(sim_, DUD_TV_SET_CHANNEL, 7) > 0; }));
  const auto frames = sim_.cmd.Frames().size();
  // The box's own end arrives later and changes nothing.
  ASSERT_TRUE(WaitFor([] { return g_scanEnds > 0; }));
  RunPosted();
  EXPECT_EQ(c.m_arrChannels.size(), 1u);
  EXPECT_EQ(sim_.cmd.Frames().size(), frames);
}

// The session ends (SIGTERM asks the program to quit) while the sheet runs
// its own loop and refuses to close because a scan is under way: the loop
// ends all the same, the main window closes after it, and nothing asks
// anything any more. The half-finished scan is not the table: the table the
// program had stays, in memory and in its file after the save at exit.
TEST_F(ChannelRoad, AQuitEndsTheSheetThatAScanKeepsOpenAndKeepsTheTable) {
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return !theApp.m_config.m_arrChannels.empty() && !StoredChannels().empty(); }))
      << "no table at login";
  const auto before = Channels();
  const auto stored = StoredChannels();
  sim_.firmware.SetScan({{2, 7, 1500, 0}, {4, 0, 0, 60000}});  // a scan that runs on
  OpenPage();
  Click(P::IDC_SCAN);
  ASSERT_TRUE(page_->Scanning());
  ASSERT_TRUE(WaitFor([&] { return List()->topLevelItemCount() == 1; })) << "the scan found nothing";
  bool hung = false;
  QTimer::singleShot(0, [] { theApp.RequestQuit(); });
  // Only for the fault: a loop that never ends is ended here, and told.
  QTimer::singleShot(20000, sheet_.get(), [&] {
    hung = true;
    sheet_->QDialog::done(0);
  });
  sheet_->exec();  // the loop the program runs the sheet in
  EXPECT_FALSE(hung) << "the quit waited on the sheet";
  EXPECT_FALSE(sheet_->isVisible());
  EXPECT_TRUE(WaitFor([&] { return !dlg_->isVisible(); })) << "the main window stayed";
  if (!hung) {
    // A handler that goes on after its prompt asks nothing more.
    SetPrompter(nullptr);
    EXPECT_EQ(ShowMessage(nullptr, L"Delete it?", L"Message", MB_YESNO), IDNO);
    SetPrompter(&prompter_);
  }
  theApp.m_bQuitRequested = false;
  ResumePrompts();
  EXPECT_EQ(Channels(), before);
  EXPECT_EQ(PanelChannels(), TableChannels());
  // The save at exit, as the program makes it.
  theApp.m_config.m_bLoaded = true;
  theApp.m_config.Save();
  theApp.m_config.m_bLoaded = false;
  EXPECT_EQ(StoredChannels(), stored);
}

TEST_F(ChannelRoad, ARefusedScanEndsAndAsksForTheTable) {
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([] { return !theApp.m_config.m_arrChannels.empty(); })) << "no table at login";
  sim_.firmware.SetAnswer(DUD_TV_SCAN, DUD_STATUS_PERMISSION_DENIED);
  OpenPage();
  const size_t asked = CountFrames(sim_, DUD_TV_GET_TABLE);
  Click(P::IDC_SCAN);
  ASSERT_TRUE(WaitFor([&] { return !page_->Scanning(); }));
  EXPECT_TRUE(WaitFor([&] { return CountFrames(sim_, DUD_TV_GET_TABLE) > asked; }));
  bool said = false;
  for (const PromptRecord& m : prompter_.messages()) said |= m.key == "TZ_S_PERMISSION_DENIED";
  EXPECT_TRUE(said);
}

TEST_F(ChannelRoad, TheRightPanelFollowsEveryDeleteRenameAndLoad) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return c.m_arrChannels.size() >= 2; })) << "no table at login";
  OpenPage();
  ASSERT_EQ(PanelChannels(), TableChannels());

  // Delete the row chosen.
  const int gone = c.m_arrChannels[0].id;
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(List()->topLevelItem(0)).center());
  Click(P::IDC_DELETE);
  ASSERT_EQ(std::count_if(c.m_arrChannels.begin(), c.m_arrChannels.end(), [&](auto& ch) { return ch.id == gone; }), 0);
  EXPECT_EQ(PanelChannels(), TableChannels());

  // Rename in place.
  ASSERT_NO_FATAL_FAILURE(RenameInPlace(0, QStringLiteral("News")));
  EXPECT_EQ(c.m_arrChannels[0].name, L"News");
  EXPECT_EQ(PanelChannels(), TableChannels());

  // Load a table file.
  folder_.write(boxDir_ / "mine.tlb",
                "[Table Info]\nCount=2\nTable Name=Mine\n[C0]\nName=One\nId=31\nFreq=1800\nIs_fav=0\n"
                "[C1]\nName=Two\nId=32\nFreq=1900\nIs_fav=1\n");
  prompter_.answers.push_back(int(P::ID_LOAD_FROM_FILE));
  prompter_.paths.push_back(WideFromPath(boxDir_ / "mine.tlb"));
  Click(P::IDC_LOAD);
  ASSERT_EQ(c.m_arrChannels.size(), 2u);
  EXPECT_EQ(PanelChannels(), TableChannels());
}

TEST_F(ChannelRoad, TheBandFieldsShowTheChosenCountrysBand) {
  TZ_UI_Config& c = theApp.m_config;
  // The stored country is another than the box's (Taiwan, 100.0 to 847.0 MHz).
  c.m_CountryID = 39;
  LookupCountry(c.m_CountryID, &c.m_nMinFreq, &c.m_nMaxFreq);
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  OpenPage();
  auto* countries = FindControlAs<QComboBox>(page_, P::IDC_COUNTRY);
  const TZ_UI_Country* shown = FindCountry(countries->currentData().toInt());
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->code, 39);
  FindControlAs<QRadioButton>(page_, P::IDC_FREQ)->click();
  EXPECT_EQ(Field(P::IDC_HIGH), QString::asprintf("%.1f", shown->high * 0.0625));
  EXPECT_EQ(Field(P::IDC_LOW), QString::asprintf("%.1f", shown->low * 0.0625));
  // Germany chosen: its band at once, before the box has answered.
  countries->setCurrentIndex(countries->findData(15));
  emit countries->activated(countries->currentIndex());
  EXPECT_EQ(Field(P::IDC_HIGH), QStringLiteral("881.1"));
  EXPECT_EQ(Field(P::IDC_LOW), QStringLiteral("87.1"));
  ASSERT_TRUE(WaitFor([&] { return c.m_CountryID == 15; })) << "the box did not take the country";
  EXPECT_EQ(Field(P::IDC_HIGH), QStringLiteral("881.1"));
}

// The box takes a country only after a while. Until it has answered, Esc
// and the close box leave the sheet open and Apply and OK are off: the
// country the box takes is also the one stored.
TEST_F(ChannelRoad, TheSheetWaitsForTheBoxToTakeACountry) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  // The box holds its answer to the country until `answer` is set.
  std::atomic<bool> answer{false};
  const boxsim::CmdScript box = sim_.firmware.Script();
  sim_.cmd.SetScript([box, &answer](const boxsim::SimFrame& f) {
    while (f.header.cmd == DUD_TV_CMD05 && !answer) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return box(f);
  });
  struct Release {
    std::atomic<bool>& answer;
    boxsim::BoxSim& sim;
    ~Release() {
      answer = true;
      sim.cmd.SetScript(sim.firmware.Script());
    }
  } release{answer, sim_};
  OpenPage();
  auto* countries = FindControlAs<QComboBox>(page_, P::IDC_COUNTRY);
  ASSERT_NE(countries->currentData().toInt(), 15) << "the box's country is already Germany";
  countries->setCurrentIndex(countries->findData(15));
  emit countries->activated(countries->currentIndex());
  ASSERT_TRUE(WaitFor([&] { return CountFrames(sim_, DUD_TV_CMD05) > 0; })) << "the country did not go out";
  EXPECT_TRUE(page_->Waiting());
  EXPECT_FALSE(sheet_->GetButton(ID_APPLY_NOW)->isEnabled());
  EXPECT_FALSE(sheet_->GetButton(IDOK)->isEnabled());
  QTest::keyClick(sheet_.get(), Qt::Key_Escape);
  EXPECT_FALSE(sheet_->close());  // the close box
  EXPECT_TRUE(sheet_->isVisible()) << "the sheet closed before the box answered";

  answer = true;
  ASSERT_TRUE(WaitFor([&] { return !page_->Waiting(); })) << "the box's answer did not end the wait";
  EXPECT_EQ(c.m_CountryID, 15);
  EXPECT_EQ(IniReadInt("Country", "value", -1, folder_.setup("property.ini").string()), 15);
  EXPECT_TRUE(countries->isEnabled());
  EXPECT_TRUE(sheet_->GetButton(ID_APPLY_NOW)->isEnabled());
  QTest::keyClick(sheet_.get(), Qt::Key_Escape);
  EXPECT_FALSE(sheet_->isVisible());
}

TEST_F(ChannelRoad, SavingATableAsksBeforeReplacingAFile) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return !c.m_arrChannels.empty(); })) << "no table at login";
  QtFileDialogs dialogs;
  SetPrompter(&dialogs);
  struct Restore {
    ScriptedPrompter* scripted;
    ~Restore() { SetPrompter(scripted); }
  } restore{&prompter_};
  OpenPage();
  const std::filesystem::path kept = boxDir_ / "MyTV_Freq.tlb";
  folder_.write(kept, "[Table Info]\nCount=1\nTable Name=Kept\n[C0]\nName=K\nId=1\nFreq=900\nIs_fav=0\n");

  // The user types the offered name without its ending and is asked first.
  auto save = [&](QMessageBox::StandardButton answer, QString* folder, QString* question) {
    OnNextModal<QFileDialog>([=](QFileDialog* d) {
      *folder = d->directory().absolutePath();
      OnNextModal<QMessageBox>([=](QMessageBox* box) {
        *question = box->text();
        box->button(answer)->click();
        if (answer == QMessageBox::No) OnNextModal<QFileDialog>([](QFileDialog* again) { again->reject(); });
      });
      d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("MyTV_Freq"));
      static_cast<QDialog*>(d)->accept();  // as the Save button does
    });
    dialogs.answers.push_back(int(P::ID_SAVE_TO_FILE));
    Click(P::IDC_SAVE);
  };
  QString folder, question;
  save(QMessageBox::No, &folder, &question);
  EXPECT_TRUE(SameFolder(folder, boxDir_)) << folder.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral("MyTV_Freq.tlb"))) << question.toStdString();
  EXPECT_NE(ProgramFolderFixture::read(kept).find("Table Name=Kept"), std::string::npos);
  question.clear();
  save(QMessageBox::Yes, &folder, &question);
  EXPECT_FALSE(question.isEmpty());
  EXPECT_EQ(ProgramFolderFixture::read(kept).find("Table Name=Kept"), std::string::npos);
  char count[16] = {};
  GetPrivateProfileString("Table Info", "Count", "", count, sizeof count, kept.string().c_str());
  EXPECT_EQ(std::string(count), std::to_string(c.m_arrChannels.size()));
  EXPECT_FALSE(std::filesystem::exists(boxDir_ / "MyTV_Freq"));

  // The load dialog opens in the box's folder too.
  OnNextModal<QFileDialog>([&](QFileDialog* d) {
    folder = d->directory().absolutePath();
    d->reject();
  });
  dialogs.answers.push_back(int(P::ID_LOAD_FROM_FILE));
  Click(P::IDC_LOAD);
  EXPECT_TRUE(SameFolder(folder, boxDir_)) << folder.toStdString();
}

}  // namespace

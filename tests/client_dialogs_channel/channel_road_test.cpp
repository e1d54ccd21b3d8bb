// The Channel page over the real network and player libraries and the
// simulated box on loopback: a scan lists the box's channels as they arrive,
// stop ends it at once, a row click tunes, a refusal ends the scan.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "../net/loopback_settings.h"
#include "controls/property_sheet.h"
#include "core/event_bridge_links.h"
#include "core/ui_state.h"
#include "dialogs/channel_page.h"
#include "net/boxid.h"
#include "platform/ui/commands.h"
#include "testmedia/testmedia.h"
#include "windows_over_libraries.h"

namespace {

using P = TZ_UI_Channel_Page;

class ChannelRoad : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    StartApp();
    SetPlayerLink(nullptr);
    SetNetLink(nullptr);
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
  }
  void TearDown() override {
    page_.reset();
    sheet_.reset();
    WindowsOverLibraries::TearDown();
    sim_.Stop();
  }
  void OpenPage() {
    sheet_ = std::make_unique<CPropertySheet>(QStringLiteral("Settings"));
    page_ = std::make_unique<P>();
    sheet_->AddPage(page_.get());
    sheet_->Create();
    sheet_->SetActivePage(0);
    sheet_->show();
  }
  QTreeWidget* List() const { return FindControlAs<QTreeWidget>(page_.get(), P::IDC_LIST); }
  void Click(int id) { QTest::mouseClick(FindControlAs<QAbstractButton>(page_.get(), id), Qt::LeftButton); }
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
  std::unique_ptr<CPropertySheet> sheet_;
  std::unique_ptr<P> page_;
};

TEST_F(ChannelRoad, ScanListsTheBoxChannelsThenARowClickTunes) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return !c.m_arrChannels.empty(); })) << "no table at login";
  sim_.firmware.SetScan({{1, 0, 0, 0}, {2, 4, 1099, 0}, {1, 0, 0, 0}, {2, 6, 2858, 0}, {2, 9, 3500, 0}, {4, 0, 0, 0}});
  OpenPage();
  Click(P::IDC_SCAN);
  ASSERT_TRUE(WaitFor([&] { return !page_->Scanning(); })) << "the scan did not end";
  ASSERT_EQ(c.m_arrChannels.size(), 3u);
  EXPECT_EQ(c.m_arrChannels[0].id, 4);
  EXPECT_EQ(c.m_arrChannels[1].freq, 2858);
  EXPECT_EQ(c.m_arrChannels[2].name, L"C9");
  EXPECT_EQ(List()->topLevelItem(2)->text(2), QStringLiteral("218.75 MHz"));
  EXPECT_TRUE(std::filesystem::exists(boxDir_ / "default.tlb"));
  // The first channel is tuned, and the box says so.
  EXPECT_TRUE(WaitFor([&] { return CountFrames(sim_, DUD_TV_SET_CHANNEL, 4) > 0; }));

  // A row click: the box sees the channel, the right panel marks it.
  const QRect r = List()->visualItemRect(List()->topLevelItem(1));
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_TRUE(WaitFor([&] { return CountFrames(sim_, DUD_TV_SET_CHANNEL, 6) > 0; }));
  EXPECT_EQ(theApp.m_pRightPanel->m_nCurChannelId, 6);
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
  ASSERT_TRUE(WaitFor([&] { return c.m_arrChannels.size() == 1; }));
  Click(P::IDC_SCAN);
  EXPECT_FALSE(page_->Scanning());
  EXPECT_TRUE(sheet_->GetButton(IDOK)->isEnabled());
  // The stop carries the country list's index (the login took the box's country).
  const auto index = static_cast<std::uint32_t>(FindControlAs<QComboBox>(page_.get(), P::IDC_COUNTRY)->currentIndex());
  EXPECT_TRUE(WaitFor([&] { return Scans() == std::vector<std::uint32_t>{index}; }));
  EXPECT_TRUE(WaitFor([&] { return CountFrames(sim_, DUD_TV_SET_CHANNEL, 7) > 0; }));
  const auto frames = sim_.cmd.Frames().size();
  // The box's own end arrives later and changes nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  QCoreApplication::processEvents();
  EXPECT_EQ(c.m_arrChannels.size(), 1u);
  EXPECT_EQ(sim_.cmd.Frames().size(), frames);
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

}  // namespace

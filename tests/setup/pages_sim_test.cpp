// The wizard's pages against simulated boxes on 127.0.0.x, through the real
// set-up client: the LAN search at its fixed ports (the test runs in a
// network namespace of its own), the login and the reads before each jump,
// what the box receives from the network, router help and region pages,
// and the static address and PPPoE pages' background set-up.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QHelpEvent>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>

#include <net/if.h>

#include <cstring>
#include <functional>

#include "../support/far_lan.h"
#include "dlg_input_pwd.h"
#include "net/boxid.h"
#include "platform/base/code_page.h"
#include "platform/base/text.h"
#include "setup/ip_address_ctrl.h"
#include "setup/report_ctrl.h"
#include "sim/box_names.h"
#include "sim/box_sim.h"
#include "wizard_fixture.h"

namespace {

class SimWizard : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    settings = LoopbackSetupSettings();
    settings.acceptWaitMs = 2000;
    theApp.m_settings = settings;
    pcNet = std::make_shared<FakeNetInfo>(std::vector<SetupAdapter>{FakeAdapter("127.0.0.1", "255.0.0.0")});
    real = std::make_unique<CBoxSetupClient>(settings, pcNet);
    theApp.m_pClient = real.get();
  }
  void TearDown() override {
    frame.reset();
    theApp.m_pClient = nullptr;
    real.reset();
    theApp.m_settings = DozariSettings{};
    WizardTest::TearDown();
  }
  // A box at 127.0.0.(2 + n) answering the search at the fixed port, after
  // delayMs.
  boxsim::BoxSim& AddBox(int n, int delayMs = 0) {
    static const char* const ids[] = {"HAmy2F", "w7Kq3Z", "aNYxUk"};
    auto sim = std::make_unique<boxsim::BoxSim>();
    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0." + std::to_string(2 + n);
    opt.lanPort = settings.searchBoxPort;
    opt.boxId = ids[n % 3];
    EXPECT_TRUE(sim->Start(opt));
    // The PLAY reply names the box's configured ports too.
    boxsim::RtspConfig rc = sim->rtsp.Config();
    rc.dudTokens = 5;
    rc.cfgCmdPort = sim->CmdPort();
    rc.cfgAvPort = sim->AvPort();
    rc.cfgRtspPort = sim->RtspPort();
    sim->rtsp.SetConfig(rc);
    if (delayMs) {
      boxsim::LanConfig c;
      boxsim::LanBox b;
      b.id = opt.boxId;
      b.rtspPort = sim->RtspPort();
      b.lanAddress = opt.address;
      b.mac = boxsim::DefaultLanMac(opt.address);
      c.boxes.push_back(b);
      c.delayMs = delayMs;
      sim->lan.SetConfig(c);
    }
    boxes.push_back(std::move(sim));
    return *boxes.back();
  }
  static bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    Pump();
    return done();
  }
  // The sheet on the login page with its search ended.
  RecordingFrame& AtLogin(int choice) {
    RecordingFrame& f = Open();
    f.m_SwitchInitPage.m_radios[choice]->setChecked(true);
    EXPECT_TRUE(Click(ID_WIZNEXT));
    EXPECT_TRUE(PumpUntil([&] { return f.m_LoginPage.m_search->isEnabled(); }));
    return f;
  }
  // Linked and logged in to the first box, the sheet on the page.
  RecordingFrame& OnPage(CPropertyPage& (*page)(RecordingFrame&)) {
    boxsim::BoxSim& box = *boxes.front();
    EXPECT_EQ(real->ConnectAndLogin(box.RtspPort(), box.Options().boxId, settings.setupLogin.user,
                                    settings.setupLogin.password, box.Options().address, "127.0.0.1"),
              1);
    RecordingFrame& f = Open();
    f.SetActivePage(&page(f));
    Pump();
    return f;
  }
  // The PPPoE page with an account filled in, its Finish clicked: the
  // background set-up runs.
  RecordingFrame& StartPPPoESetUp(const QString& account) {
    RecordingFrame& f = Open();
    f.SetActivePage(&f.m_PPPoEPage);
    f.m_PPPoEPage.m_account->setText(account);
    f.m_PPPoEPage.m_password->setText(QStringLiteral("pw"));
    f.m_PPPoEPage.m_repeat->setText(QStringLiteral("pw"));
    Pump();
    EXPECT_TRUE(Click(ID_WIZFINISH));
    return f;
  }
  // The commands the box received after the first `from` frames.
  static std::vector<DUD_CMD> Commands(const boxsim::BoxSim& box, std::size_t from = 0) {
    std::vector<DUD_CMD> out;
    const auto frames = box.cmd.Frames();
    // A copy: the packed header field cannot be bound to a reference.
    for (std::size_t i = from; i < frames.size(); ++i) out.push_back(DUD_CMD{frames[i].header.cmd});
    return out;
  }

  DozariSettings settings;
  std::shared_ptr<FakeNetInfo> pcNet;
  std::unique_ptr<CBoxSetupClient> real;
  std::vector<std::unique_ptr<boxsim::BoxSim>> boxes;
};

// Typed into the edit key by key, any character, as the keyboard sends it.
void Type(QWidget* edit, const QString& text) {
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

std::string Field(const std::vector<std::uint8_t>& r, std::size_t off, std::size_t width) {
  return ReadField(reinterpret_cast<const char*>(r.data() + off), width);
}

// ---- login page ---------------------------------------------------------------------

TEST_F(SimWizard, TheLoginPageListsBoxesInReplyOrder) {
  // A wide margin between the two answers, well inside one receive wait.
  settings.searchWaitMs = 3000;
  real = std::make_unique<CBoxSetupClient>(settings, pcNet);
  theApp.m_pClient = real.get();
  AddBox(0, 800);
  AddBox(1);
  RecordingFrame& f = AtLogin(CHOICE_SETUP);
  QTableWidget* list = f.m_LoginPage.m_list;
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("127.0.0.3"));  // it answered first
  EXPECT_EQ(list->item(0, 0)->text().toStdString(), BoxIdCheckSymbols(std::string("w7Kq3Z")));
  EXPECT_EQ(list->item(1, 0)->text().toStdString(), BoxIdCheckSymbols(std::string("HAmy2F")));
  EXPECT_EQ(list->item(1, 2)->text().toStdString(), boxsim::DefaultLanMac("127.0.0.2"));
  EXPECT_TRUE(list->item(0, 0)->isSelected());
  EXPECT_TRUE(Button(ID_WIZNEXT)->isEnabled());
  EXPECT_TRUE(prompter.messages().empty());
}

TEST_F(SimWizard, EachTaskReadsWhatItsPageNeedsBeforeTheJump) {
  struct Row {
    int choice;
    DUD_CMD read;
    int page;
  };
  const Row rows[] = {{CHOICE_SETUP, DUD_SETUP_CMD03, 2},
                      {CHOICE_ASSIST, DUD_OTHER_GET_HELP_INFO, 3},
                      {CHOICE_REGION, DUD_OTHER_CMD0E, 8}};
  boxsim::BoxSim& box = AddBox(0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.choice);
    const std::size_t mark = box.cmd.Frames().size();
    RecordingFrame& f = AtLogin(r.choice);
    ASSERT_TRUE(Click(ID_WIZNEXT));
    EXPECT_EQ(f.GetActiveIndex(), r.page);
    const auto cmds = Commands(box, mark);
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[0], DUD_LOGIN);
    EXPECT_EQ(cmds[1], r.read);
    frame.reset();
  }
  // The box list's login used the set-up account.
  const auto logins = box.cmd.Frames();
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(Field(logins[0].payload, 2, 33), settings.setupLogin.user);
}

// The address helper ran out of time during the search, or was refused
// taking the search's temporary address away: the user is told once the
// search has ended (what stays, and why), and the found box is listed as
// ever.
TEST_F(SimWizard, AnAddressHelperThatRanOutOfTimeOrWasRefusedIsToldAfterTheSearch) {
  const struct {
    const char* name;
    std::function<void(FakeNetInfo&)> helper;
    const char* key;
    std::vector<std::wstring> said;
  } rows[] = {
      {"out of time", [](FakeNetInfo& n) { n.SetHelperLate(); }, "IDS_ADDRESS_HELPER_LATE", {}},
      {"refused",
       [](FakeNetInfo& n) { n.SetHelperRefused({"its record is too long", {"192.168.1.200 on eth1"}}); },
       "IDS_ADDRESS_HELPER_REFUSED", {L"its record is too long", L"192.168.1.200 on eth1"}},
  };
  AddBox(0);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    prompter.records.clear();
    r.helper(*pcNet);
    RecordingFrame& f = AtLogin(CHOICE_SETUP);
    EXPECT_EQ(f.m_LoginPage.m_list->rowCount(), 1);
    ASSERT_EQ(MessageKeys(), std::vector<std::string>{r.key});
    for (const std::wstring& part : r.said)
      EXPECT_NE(prompter.messages().back().text.find(part), std::wstring::npos) << WideToUtf8(part);
    frame.reset();
  }
}

// The wizard on a LAN of the test's own: a veth pair to a second namespace
// where the simulated box serves, with real MACs. What comes after the
// connects (the login, then the Wi-Fi key or the PPPoE account) goes only
// to the device with the MAC that the search's answer gave.
class SimWizardOnALan : public SimWizard {
 protected:
  static constexpr char kBoxMac[] = "02:44:00:00:00:0a";
  // As the box writes it in its answer: any separators, any case.
  static constexpr char kBoxMacText[] = "02 44 00-00.00:0A";
  static constexpr char kOtherMac[] = "02:44:00:00:00:02";
  void SetUp() override {
    if (const farlan::Ran pair = farlan::MakePair(); !pair)
      GTEST_SKIP() << "no veth pair can be made in the test's network namespace: " << pair;
    SimWizard::SetUp();
    pcNet->SetAdapters({FakeAdapter(farlan::kLanPc, "255.255.255.0", if_nametoindex("im0"))});
    ASSERT_TRUE(far.Make(kBoxMac)) << "no second network namespace can be made";
  }
  void TearDown() override {
    SimWizard::TearDown();
    impostor.Stop();
    box.Stop();
    farlan::DropPair();
  }
  // A box at the far end that answers the search with `mac`; at a fixed
  // RTSP port, so that another one there is reached as the first was.
  bool StartAtTheFarEnd(boxsim::BoxSim& sim, const std::string& mac) {
    boxsim::BoxSimOptions opt;
    opt.address = farlan::kLanBox;
    opt.rtspPort = 18554;
    opt.lanListenAddress = farlan::kLanBroadcast;
    opt.lanPort = settings.searchBoxPort;
    opt.boxId = "HAmy2F";
    opt.mac = mac;
    return far.In([&] { return sim.Start(opt); });
  }
  bool AskedAboutTheMac() const {
    const auto keys = MessageKeys();
    return keys == std::vector<std::string>{"IDS_BOX_MAC_CHANGED"};
  }
  farlan::FarLan far;
  boxsim::BoxSim box, impostor;
};

TEST_F(SimWizardOnALan, AnotherDeviceThatTakesTheBoxsAddressAfterTheSearchGetsNothing) {
  ASSERT_TRUE(StartAtTheFarEnd(box, kBoxMacText));
  // The box itself: logged in, on to the network page.
  RecordingFrame& f = AtLogin(CHOICE_SETUP);
  ASSERT_EQ(f.m_LoginPage.m_list->rowCount(), 1);
  EXPECT_EQ(f.m_LoginPage.m_list->item(0, 2)->text().toStdString(), kBoxMacText);
  ASSERT_TRUE(Click(ID_WIZNEXT));
  EXPECT_EQ(f.GetActiveIndex(), 2);
  ASSERT_FALSE(box.cmd.Frames().empty());
  EXPECT_EQ(DUD_CMD{box.cmd.Frames()[0].header.cmd}, DUD_LOGIN);
  EXPECT_TRUE(prompter.messages().empty());
  frame.reset();

  // Found again; then another device takes the address, and the PC has
  // forgotten the box's MAC.
  RecordingFrame& g = AtLogin(CHOICE_SETUP);
  ASSERT_EQ(g.m_LoginPage.m_list->rowCount(), 1);
  box.Stop();
  ASSERT_TRUE(far.SetMac(kOtherMac));
  ASSERT_TRUE(StartAtTheFarEnd(impostor, kOtherMac));
  ASSERT_TRUE(PumpUntil(farlan::PairUp));
  ASSERT_TRUE(farlan::Sh("ip neigh flush dev im0"));
  ASSERT_TRUE(Click(ID_WIZNEXT));
  EXPECT_EQ(g.GetActiveIndex(), 1);  // still the login page
  EXPECT_TRUE(impostor.cmd.Frames().empty()) << "the other device got the login";
  EXPECT_TRUE(AskedAboutTheMac());
}

// The box writes its MAC in any usual form: the wizard reads it, holds the
// link to the device with that MAC and logs in. Another device's MAC, in any
// form, and a text that is no MAC get no login, and the user is asked.
TEST_F(SimWizardOnALan, TheBoxsMacIsReadInEveryUsualForm) {
  const struct Row {
    const char* text;
    bool logsIn;
  } rows[] = {
      {"2:44:0:0:0:a", true},  // as ether_ntoa prints it
      {"02:44:00:00:00:0a", true},
      {"02-44-00-00-00-0A", true},
      {"2-44-0-0-0-A", true},
      {"2 44 0 0 0 a", true},
      {"0244.0000.000a", true},
      {"02440000000A", true},
      {"2:44:0:0:0:2", false},  // another device's
      {"2:44:0:0:a", false},
      {"2:44:0:0:0:a:0", false},
      {"2:44:0:0:0:a0a", false},
      {"2:44:0:0:0:g", false},
      {"244.0.a", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    boxsim::BoxSim sim;
    ASSERT_TRUE(StartAtTheFarEnd(sim, r.text));
    prompter.records.clear();
    RecordingFrame& f = AtLogin(CHOICE_SETUP);
    ASSERT_EQ(f.m_LoginPage.m_list->rowCount(), 1);
    ASSERT_TRUE(Click(ID_WIZNEXT));
    EXPECT_EQ(f.GetActiveIndex(), r.logsIn ? 2 : 1);
    EXPECT_EQ(sim.cmd.Frames().empty(), !r.logsIn) << "the login went to the wrong device";
    EXPECT_EQ(AskedAboutTheMac(), !r.logsIn);
    frame.reset();
    sim.Stop();
  }
}

// A device that answers the search with a MAC that is not its own is not
// the box that answered: the PPPoE page's set-up sends it no login, and no
// account, and says why.
TEST_F(SimWizardOnALan, TheBackgroundSetUpSendsNothingToADeviceWithAnotherMac) {
  ASSERT_TRUE(StartAtTheFarEnd(box, kOtherMac));
  RecordingFrame& f = StartPPPoESetUp(QStringLiteral("user@isp"));
  ASSERT_TRUE(PumpUntil([&] { return !prompter.messages().empty() && !f.m_PPPoEPage.m_worker.Running(); }));
  EXPECT_TRUE(AskedAboutTheMac());
  EXPECT_TRUE(box.cmd.Frames().empty()) << "the device got the login";
  EXPECT_TRUE(box.firmware.settings.NetSettings().empty());
}

// ---- network page -------------------------------------------------------------------

TEST_F(SimWizard, TheBoxReceivesTheSettingOfEachModeThenThePorts) {
  boxsim::BoxSim& box = AddBox(0);
  box.firmware.setup.SetWifiTable(boxsim::BoxSetup::MakeWifiTable({{"80", "HomeNet", "WPA2PSK"}, {"40", "Café", "NONE"}}));
  struct Row {
    int choice;
    std::function<void(CNetworkPage&)> fill;
    std::function<void(const std::vector<std::uint8_t>&)> check;
  };
  const Row rows[] = {
      {NET_CHOICE_AUTO, [](CNetworkPage&) {},
       [](const std::vector<std::uint8_t>& r) { EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + 4, r.end()), std::vector<std::uint8_t>(296)); }},
      {NET_CHOICE_STATIC,
       [](CNetworkPage& p) {
         const char* a[4] = {"192.168.7.20", "255.255.255.0", "192.168.7.1", "9.9.9.9"};
         for (int i = 0; i < 4; ++i) p.m_addresses[i]->SetText(QString::fromLatin1(a[i]));
       },
       [](const std::vector<std::uint8_t>& r) {
         EXPECT_EQ(Field(r, 68, 16), "192.168.7.20");
         EXPECT_EQ(Field(r, 84, 16), "255.255.255.0");
         EXPECT_EQ(Field(r, 100, 16), "192.168.7.1");
         EXPECT_EQ(Field(r, 116, 16), "9.9.9.9");
         EXPECT_EQ(Field(r, 4, 32), "");
       }},
      {NET_CHOICE_PPPOE,
       [](CNetworkPage& p) {
         p.m_account->setText(QStringLiteral("jürgen@isp"));
         p.m_password->setText(QStringLiteral("pässword"));
       },
       [](const std::vector<std::uint8_t>& r) {
         boxsim::NetSettingView v;
         ASSERT_TRUE(boxsim::ReadNetSetting(r, v));
         EXPECT_EQ(v.account, "jürgen@isp");
         EXPECT_EQ(v.password, "pässword");
         EXPECT_EQ(Field(r, 68, 16), "");
       }},
      {NET_CHOICE_WIFI,
       [this](CNetworkPage& p) {
         p.m_wifi->selectRow(0);  // Café, the table's last
         prompter.onModal = [](QDialog*) -> std::optional<int> { return IDCANCEL; };
       },
       [](const std::vector<std::uint8_t>& r) {
         boxsim::NetSettingView v;
         ASSERT_TRUE(boxsim::ReadNetSetting(r, v));
         EXPECT_EQ(v.wifiName, "Café");
         EXPECT_EQ(v.wifiSecurity, "NONE");
         EXPECT_EQ(Field(r, 148, 8), "40");
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.choice);
    // Logged in with the box's Wi-Fi list read, as the login page leaves it.
    ASSERT_EQ(real->ConnectAndLogin(box.RtspPort(), "HAmy2F", settings.setupLogin.user,
                                    settings.setupLogin.password, "127.0.0.2", "127.0.0.1"),
              1);
    ASSERT_TRUE(real->GetWifiList());
    RecordingFrame& g = Open();
    g.SetActivePage(&g.m_NetworkPage);
    Pump();
    CNetworkPage& page = g.m_NetworkPage;
    page.m_modes[r.choice]->click();
    r.fill(page);
    page.m_upnpManual->click();
    page.m_manualAv->setText(QStringLiteral("7001"));
    const std::size_t mark = box.cmd.Frames().size();
    const std::size_t ports = box.firmware.settings.PortRequests().size();
    ASSERT_TRUE(Click(ID_WIZFINISH));
    EXPECT_TRUE(g.Ended());
    ASSERT_TRUE(box.cmd.WaitFrames(mark + 2, 10000));
    // The box stores the ports only after it has counted the frame.
    ASSERT_TRUE(PumpUntil([&] { return box.firmware.settings.PortRequests().size() > ports; }));
    EXPECT_EQ(Commands(box, mark), (std::vector<DUD_CMD>{DUD_OTHER_BOX_NET_SETTING, DUD_OTHER_SET_PORT}));
    const auto record = box.firmware.settings.NetSettings().back();
    ASSERT_EQ(record.size(), 300u);
    EXPECT_EQ(record[0], RecordModeOfChoice(r.choice));
    r.check(record);
    const boxsim::PortRequest port = box.firmware.settings.PortRequests().back();
    EXPECT_EQ(port.mode, 1u);
    EXPECT_EQ(port.cmdPort, 9201u);
    EXPECT_EQ(port.rtspPort, 9001u);
    EXPECT_EQ(port.avPort, 7001u);
    EXPECT_EQ(port.flag, 0u);
    frame.reset();
    // The box now reports the mode, and the page shows it checked.
    RecordingFrame& h = OnPage([](RecordingFrame& fr) -> CPropertyPage& { return fr.m_NetworkPage; });
    EXPECT_TRUE(h.m_NetworkPage.m_modes[r.choice]->isChecked());
    frame.reset();
  }
}

// The world's Wi-Fi names, each in the code page configure.ini names: the
// list shows what the box means (a name its column cuts shows whole in a
// tip), and the network chosen goes back to the box byte for byte, a name
// cut by its field or filling it included.
TEST_F(SimWizard, TheBoxsWifiNamesShowReadableAndGoBackAsTheyCame) {
  struct Restore {
    ~Restore() { SetAnsiCodePage("UTF-8"); }
  } restore;
  boxsim::BoxSim& box = AddBox(0);
  for (const boxsim::BoxNames& names : boxsim::BoxNameSet()) {
    SCOPED_TRACE(names.label);
    WriteFile(dir_ / "configure.ini", std::string("[Box Texts]\nCodePage=") + names.codePage + "\n");
    ASSERT_TRUE(UseConfiguredCodePage(kConfigureIni.name, nullptr));
    boxsim::UseBoxNames(box, names);
    ASSERT_EQ(real->ConnectAndLogin(box.RtspPort(), "HAmy2F", settings.setupLogin.user,
                                    settings.setupLogin.password, "127.0.0.2", "127.0.0.1"),
              1);
    ASSERT_TRUE(real->GetWifiList());
    RecordingFrame& f = Open();
    f.SetActivePage(&f.m_NetworkPage);
    Pump();
    CNetworkPage& page = f.m_NetworkPage;
    page.m_modes[NET_CHOICE_WIFI]->click();
    Pump();
    // The box's second network, first in the list.
    ASSERT_EQ(page.m_wifi->GetItemData(0), 1u);
    const QString shown = page.m_wifi->GetItemText(0, 1);
    EXPECT_EQ(shown.toStdWString(), names.meant);
    const QRect cell = page.m_wifi->visualRect(page.m_wifi->model()->index(0, 1));
    const bool cut = page.m_wifi->fontMetrics().horizontalAdvance(shown) > cell.width() - 8;
    QToolTip::hideText();
    QHelpEvent tip(QEvent::ToolTip, cell.center(), page.m_wifi->viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(page.m_wifi->viewport(), &tip);
    QCoreApplication::processEvents();
    EXPECT_EQ(QToolTip::isVisible(), cut) << QToolTip::text().toStdString();
    if (cut) EXPECT_EQ(QToolTip::text(), shown);
    QToolTip::hideText();

    page.m_wifi->selectRow(0);
    const std::size_t mark = box.cmd.Frames().size();
    const std::size_t ports = box.firmware.settings.PortRequests().size();
    ASSERT_TRUE(Click(ID_WIZFINISH));
    ASSERT_TRUE(box.cmd.WaitFrames(mark + 2, 10000));
    ASSERT_TRUE(PumpUntil([&] { return box.firmware.settings.PortRequests().size() > ports; }));
    const auto record = box.firmware.settings.NetSettings().back();
    ASSERT_EQ(record.size(), 300u);
    std::string field(32, '\0');
    field.replace(0, names.bytes.size(), names.bytes);
    EXPECT_EQ(std::string(record.begin() + 148 + 8, record.begin() + 148 + 40), field);
    frame.reset();
  }
}

TEST_F(SimWizard, TheSetPortBytesOfEachPortChoice) {
  boxsim::BoxSim& box = AddBox(0);
  // The box reads (port-mapping mode, command, RTSP, A/V, UPnP-automatic
  // flag), each a little-endian word from byte 0 of the body.
  auto le = [](std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t w : words)
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return out;
  };
  struct Row {
    const char* name;
    std::function<void(CNetworkPage&)> choose;
    std::vector<std::uint8_t> body;
  };
  const Row rows[] = {
      {"UPnP automatic", [](CNetworkPage& p) { p.m_upnpAuto->click(); },
       le({1, box.CmdPort(), box.RtspPort(), box.AvPort(), 1})},
      {"UPnP with A/V port 7001",
       [](CNetworkPage& p) {
         p.m_upnpManual->click();
         p.m_manualAv->setText(QStringLiteral("7001"));
       },
       {0x01, 0x00, 0x00, 0x00, 0xF1, 0x23, 0x00, 0x00, 0x29, 0x23, 0x00, 0x00, 0x59, 0x1B, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00}},
      {"virtual server 7100, 7200, 7300",
       [](CNetworkPage& p) {
         p.m_virtual->click();
         p.m_cmdPort->setText(QStringLiteral("7100"));
         p.m_avPort->setText(QStringLiteral("7200"));
         p.m_rtspPort->setText(QStringLiteral("7300"));
       },
       {0x02, 0x00, 0x00, 0x00, 0xBC, 0x1B, 0x00, 0x00, 0x84, 0x1C, 0x00, 0x00, 0x20, 0x1C, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RecordingFrame& f = OnPage([](RecordingFrame& fr) -> CPropertyPage& { return fr.m_NetworkPage; });
    f.m_NetworkPage.m_modes[NET_CHOICE_AUTO]->click();
    r.choose(f.m_NetworkPage);
    const std::size_t mark = box.cmd.Frames().size();
    ASSERT_TRUE(Click(ID_WIZFINISH));
    ASSERT_TRUE(box.cmd.WaitFrames(mark + 2, 10000));
    const boxsim::SimFrame sent = box.cmd.Frames()[mark + 1];
    // Packed fields are copied out first: gtest takes its values by reference.
    EXPECT_EQ(DUD_CMD{sent.header.cmd}, DUD_OTHER_SET_PORT);
    EXPECT_EQ(std::uint32_t{sent.header.seq}, 2u);
    EXPECT_EQ(std::uint32_t{sent.header.payloadLen}, 0u);
    std::vector<std::uint8_t> body = r.body;
    body.resize(sizeof sent.header.body);  // zero after the five words
    EXPECT_EQ(std::vector<std::uint8_t>(sent.header.body, sent.header.body + sizeof sent.header.body), body);
    frame.reset();
  }
}

TEST_F(SimWizard, ASecuredNetworksTypedPasswordGoesInItsEntry) {
  boxsim::BoxSim& box = AddBox(0);
  RecordingFrame& f = AtLogin(CHOICE_SETUP);
  ASSERT_TRUE(Click(ID_WIZNEXT));
  ASSERT_EQ(f.GetActiveIndex(), 2);
  CNetworkPage& page = f.m_NetworkPage;
  page.m_modes[NET_CHOICE_WIFI]->click();
  // The box's table: HomeNet (secured), CornerCafe; the list the other way round.
  page.m_wifi->selectRow(1);
  prompter.onModal = [](QDialog* d) -> std::optional<int> {
    auto* dlg = dynamic_cast<CDlgInputPwd*>(d);
    dlg->m_edit->setText(QStringLiteral("ключ-1234"));
    dlg->OnOK();
    return dlg->result();
  };
  const std::size_t mark = box.cmd.Frames().size();
  const std::size_t ports = box.firmware.settings.PortRequests().size();
  ASSERT_TRUE(Click(ID_WIZFINISH));
  ASSERT_TRUE(box.cmd.WaitFrames(mark + 2, 10000));
  // The box stores the ports, its last command, only after it has counted the frame.
  ASSERT_TRUE(PumpUntil([&] { return box.firmware.settings.PortRequests().size() > ports; }));
  ASSERT_FALSE(box.firmware.settings.NetSettings().empty());
  boxsim::NetSettingView v;
  ASSERT_TRUE(boxsim::ReadNetSetting(box.firmware.settings.NetSettings().back(), v));
  EXPECT_EQ(v.mode, BOX_NET_MODE_WIFI);
  EXPECT_EQ(v.wifiName, "HomeNet");
  EXPECT_EQ(v.wifiPassword, "ключ-1234");
  // UPnP automatic, as the login reported: the announced ports.
  const boxsim::PortRequest port = box.firmware.settings.PortRequests().back();
  EXPECT_EQ(port.mode, 1u);
  EXPECT_EQ(port.flag, 1u);
  EXPECT_EQ(port.cmdPort, box.CmdPort());
  EXPECT_EQ(port.avPort, box.AvPort());
  EXPECT_EQ(port.rtspPort, box.RtspPort());
}

// ---- router help and region -----------------------------------------------------------

TEST_F(SimWizard, TheRouterHelpRecordAsTheBoxReceivesIt) {
  boxsim::BoxSim& box = AddBox(0);
  struct Row {
    const char* name;
    bool serviceOn, noAccount;
    QString account, password;
    std::array<std::uint8_t, 120> expected;
  };
  auto record = [](std::uint32_t service, std::uint32_t flag, const std::string& id, const std::string& account,
                   const std::string& password, const std::string& phone) {
    std::array<std::uint8_t, 120> r{};
    std::memcpy(r.data(), &service, 4);
    std::memcpy(r.data() + 4, &flag, 4);
    std::memcpy(r.data() + 8, id.data(), std::min<std::size_t>(id.size(), 16));
    std::memcpy(r.data() + 24, account.data(), std::min<std::size_t>(account.size(), 32));
    std::memcpy(r.data() + 56, password.data(), std::min<std::size_t>(password.size(), 32));
    std::memcpy(r.data() + 88, phone.data(), std::min<std::size_t>(phone.size(), 32));
    return r;
  };
  const std::string id = BoxIdCheckSymbols(std::string("HAmy2F"));
  std::string umlauts, euros, tenEuros;
  for (int i = 0; i < 16; ++i) umlauts += "ü", euros += "€";
  for (int i = 0; i < 10; ++i) tenEuros += "€";
  const Row rows[] = {
      {"no account known", true, true, "typed", "typed", record(1, 1, id, "NuLL", "NuLL", "5551234")},
      {"service off", false, false, "", "", record(0, 1, id, "NuLL", "NuLL", "5551234")},
      // Sixteen typed characters each: the umlauts fill the 32 bytes of
      // their field; of the three-byte euros the edit takes the ten that
      // fit, and no character goes out cut.
      {"long texts", true, false, QString::fromStdString(umlauts), QString::fromStdString(euros),
       record(1, 0, id, umlauts, tenEuros, "5551234")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::array<std::uint8_t, 120> start{};
    start[0] = 1;
    box.firmware.setup.SetHelpRecord(start);
    ASSERT_EQ(real->ConnectAndLogin(box.RtspPort(), "HAmy2F", settings.setupLogin.user, settings.setupLogin.password,
                                    "127.0.0.2", "127.0.0.1"),
              1);
    ASSERT_TRUE(real->GetHelpInfo());
    RecordingFrame& f = Open();
    f.SetActivePage(&f.m_HelpSetPage);
    Pump();
    CHelpSetPage& page = f.m_HelpSetPage;
    page.m_id->setText(QString::fromStdString(id));
    page.m_phone->setText(QStringLiteral("5551234"));
    // Typed, as the user does, through the edits' own checks.
    page.m_account->clear();
    page.m_password->clear();
    Type(page.m_account, r.account);
    Type(page.m_password, r.password);
    if (r.noAccount) page.m_noAccount->click();
    if (!r.serviceOn) page.m_off->click();
    const std::size_t mark = box.cmd.Frames().size();
    ASSERT_TRUE(Click(ID_WIZFINISH));
    ASSERT_TRUE(box.cmd.WaitFrames(mark + 1, 10000));
    EXPECT_EQ(Commands(box, mark), std::vector<DUD_CMD>{DUD_OTHER_SET_HELP_INFO});
    // The box stores the record only after it has counted the frame.
    PumpUntil([&] { return box.firmware.setup.HelpRecord() == r.expected; });
    EXPECT_EQ(box.firmware.setup.HelpRecord(), r.expected);
    EXPECT_TRUE(f.Ended());
    frame.reset();
  }
}

TEST_F(SimWizard, TheRouterHelpPageProposesTheBoxLoggedInTo) {
  boxsim::BoxSim& box = AddBox(0);
  const std::string self = BoxIdCheckSymbols(std::string("HAmy2F"));
  const std::string other = BoxIdCheckSymbols(std::string("w7Kq3Z"));
  struct Row {
    const char* recordId;
    std::string shown;
  } rows[] = {{"", self}, {"NuLL", self}, {other.c_str(), other}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.recordId);
    std::array<std::uint8_t, 120> record{};
    record[0] = 1;
    std::memcpy(record.data() + 8, r.recordId, std::strlen(r.recordId));
    box.firmware.setup.SetHelpRecord(record);
    RecordingFrame& f = AtLogin(CHOICE_ASSIST);
    ASSERT_TRUE(Click(ID_WIZNEXT));
    ASSERT_EQ(f.GetActiveIndex(), 3);
    CHelpSetPage& page = f.m_HelpSetPage;
    EXPECT_EQ(page.m_id->text().toStdString(), r.shown);
    Type(page.m_phone, QStringLiteral("5551234"));
    page.m_noAccount->click();
    const std::size_t mark = box.cmd.Frames().size();
    ASSERT_TRUE(Click(ID_WIZFINISH));
    ASSERT_TRUE(box.cmd.WaitFrames(mark + 1, 10000));
    // The box stores the record only after it has counted the frame.
    auto sentId = [&] {
      const std::array<std::uint8_t, 120> sent = box.firmware.setup.HelpRecord();
      return Field(std::vector<std::uint8_t>(sent.begin(), sent.end()), 8, 16);
    };
    PumpUntil([&] { return sentId() == r.shown; });
    EXPECT_EQ(sentId(), r.shown);
    EXPECT_TRUE(f.Ended());
    frame.reset();
  }
}

TEST_F(SimWizard, TheRegionGoesOutAsTwoWords) {
  boxsim::BoxSim& box = AddBox(0);
  box.firmware.setup.SetRegion(4, 8);
  RecordingFrame& f = AtLogin(CHOICE_REGION);
  ASSERT_TRUE(Click(ID_WIZNEXT));
  ASSERT_EQ(f.GetActiveIndex(), 8);
  EXPECT_EQ(f.m_ChSelectPage.m_regions->currentRow(), 4);
  EXPECT_EQ(f.m_ChSelectPage.m_operators->currentRow(), 8);
  f.m_ChSelectPage.m_regions->setCurrentRow(6);
  f.m_ChSelectPage.m_operators->setCurrentRow(2);
  const std::size_t mark = box.cmd.Frames().size();
  ASSERT_TRUE(Click(ID_WIZFINISH));
  ASSERT_TRUE(box.cmd.WaitFrames(mark + 1, 10000));
  const boxsim::SimFrame sent = box.cmd.Frames()[mark];
  EXPECT_EQ(DUD_CMD{sent.header.cmd}, DUD_OTHER_SET_CHANNEL_REGION);
  std::uint32_t words[2];
  std::memcpy(words, sent.header.body, 8);
  EXPECT_EQ(words[0], 6u);
  EXPECT_EQ(words[1], 2u);
  // The box stores the region only after it has counted the frame.
  const std::pair<std::uint32_t, std::uint32_t> region{6, 2};
  PumpUntil([&] { return box.firmware.setup.Region() == region; });
  EXPECT_EQ(box.firmware.setup.Region(), region);
  EXPECT_TRUE(f.Ended());
}

// ---- static address and PPPoE ---------------------------------------------------------

TEST_F(SimWizard, TheBackgroundSetUpEndsInOneMessageEachTime) {
  enum Box { None, Refuses, Ignores, Takes };
  struct Row {
    const char* name;
    bool pppoe;
    Box box;
    QString password, repeat;      // PPPoE
    bool completeAddress;          // static
    std::vector<int> answers;      // to the message boxes
    std::vector<std::string> keys;
    bool ended;
  };
  const Row rows[] = {
      {"PPPoE incomplete", true, Takes, "", "", true, {}, {"IDS_FILL_ACCOUNT_PWD_FULL"}, false},
      {"PPPoE repetition differs in case only", true, Takes, "Secret", "secret", true, {}, {"IDS_FILL_PWD_ERROR_GD"}, false},
      {"PPPoE no box", true, None, "pw", "pw", true, {}, {"IDS_SEARCH_COMPLETE"}, false},
      {"PPPoE login refused", true, Refuses, "pw", "pw", true, {}, {"IDS_DEVICE_LOGIN_FAIL"}, false},
      {"PPPoE setting refused", true, Ignores, "pw", "pw", true, {}, {"IDS_SET_FAIL_RETRY"}, false},
      {"PPPoE accepted, Yes", true, Takes, "pw", "pw", true, {IDYES}, {"IDS_SET_OK_EXIT_PROMPT", "IDS_SET_OK_EXIT_PPPOE"}, true},
      {"PPPoE accepted, No", true, Takes, "pw", "pw", true, {IDNO}, {"IDS_SET_OK_EXIT_PROMPT"}, false},
      {"static incomplete", false, Takes, "", "", false, {}, {"IDS_FILL_IP_FULL"}, false},
      {"static no box", false, None, "", "", true, {}, {"IDS_SEARCH_COMPLETE"}, false},
      {"static login refused", false, Refuses, "", "", true, {}, {"IDS_DEVICE_LOGIN_FAIL"}, false},
      {"static setting refused", false, Ignores, "", "", true, {}, {"IDS_SET_FAIL_RETRY"}, false},
      {"static accepted, Yes", false, Takes, "", "", true, {IDYES}, {"IDS_SET_OK_EXIT_PROMPT", "IDS_SET_OK_EXIT_PPPOE"}, true},
      {"static accepted, No", false, Takes, "", "", true, {IDNO}, {"IDS_SET_OK_EXIT_PROMPT"}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    boxes.clear();
    prompter.records.clear();
    prompter.answers.assign(r.answers.begin(), r.answers.end());
    if (r.box != None) {
      boxsim::BoxSim& box = AddBox(0);
      if (r.box == Refuses) box.firmware.setup.SetAccounts({{"someone", "else"}});
      if (r.box == Ignores) box.firmware.SetAnswer(DUD_OTHER_BOX_NET_SETTING, DUD_STATUS_DONE_SPECIAL);
    }
    RecordingFrame& f = Open();
    CBackgroundSetupPage* page = nullptr;
    if (r.pppoe) {
      f.SetActivePage(&f.m_PPPoEPage);
      f.m_PPPoEPage.m_account->setText(QStringLiteral("user@isp"));
      f.m_PPPoEPage.m_password->setText(r.password);
      f.m_PPPoEPage.m_repeat->setText(r.repeat);
      page = &f.m_PPPoEPage;
    } else {
      f.SetActivePage(&f.m_StaticIPpage);
      const char* a[4] = {"192.168.3.9", "255.255.255.0", "192.168.3.1", "192.168.3.1"};
      for (int i = 0; i < 4; ++i) f.m_StaticIPpage.m_addresses[i]->SetText(QString::fromLatin1(a[i]));
      if (!r.completeAddress) f.m_StaticIPpage.m_addresses[2]->Part(0)->clear();
      page = &f.m_StaticIPpage;
    }
    Pump();
    ASSERT_TRUE(Click(ID_WIZFINISH));
    ASSERT_TRUE(PumpUntil([&] { return prompter.messages().size() >= r.keys.size(); }));
    Pump();
    EXPECT_EQ(MessageKeys(), r.keys);
    const std::wstring caption = r.keys[0] == "IDS_SEARCH_COMPLETE" ? L"Dozari" : L"Zira Guide";
    EXPECT_EQ(prompter.messages()[0].caption, caption);
    EXPECT_EQ(f.Ended(), r.ended);
    EXPECT_FALSE(page->m_worker.Running());
    if (!r.ended) {
      EXPECT_TRUE(Button(ID_WIZFINISH)->isEnabled());
      EXPECT_FALSE(Button(ID_WIZBACK)->isEnabled());
    }
    if (r.keys[0] == "IDS_SET_OK_EXIT_PROMPT") {
      EXPECT_EQ(prompter.messages()[0].type & MB_YESNO, MB_YESNO);
      EXPECT_EQ(page->m_nProgress, 150);
      boxsim::NetSettingView v;
      ASSERT_TRUE(boxsim::ReadNetSetting(boxes[0]->firmware.settings.NetSettings().back(), v));
      if (r.pppoe) {
        EXPECT_EQ(v.mode, BOX_NET_MODE_PPPOE);
        EXPECT_EQ(v.account, "user@isp");
        EXPECT_EQ(v.password, "pw");
      } else {
        EXPECT_EQ(v.mode, BOX_NET_MODE_STATIC);
        EXPECT_EQ(v.address, "192.168.3.9");
        EXPECT_EQ(v.dns, "192.168.3.1");
      }
      // The box's factory account logged in.
      EXPECT_EQ(Field(boxes[0]->cmd.Frames()[0].payload, 2, 33), settings.factoryLogin.user);
      if (!r.ended) {
        EXPECT_FALSE(real->m_hCmdSock.valid());  // No closed the link
      }
    }
    frame.reset();
  }
}

TEST_F(SimWizard, CancelDuringTheBackgroundSetUpWakesTheWorker) {
  boxsim::BoxSim& box = AddBox(0);
  box.firmware.SetAnswer(DUD_LOGIN, 0, true);  // the login is never answered
  RecordingFrame& f = StartPPPoESetUp(QStringLiteral("user"));
  ASSERT_TRUE(PumpUntil([&] { return box.cmd.Frames().size() == 1; }));
  EXPECT_TRUE(f.m_PPPoEPage.m_worker.Running());
  ASSERT_TRUE(Click(IDCANCEL));
  EXPECT_TRUE(f.Ended());
  EXPECT_EQ(f.Result(), IDCANCEL);
  EXPECT_FALSE(f.m_PPPoEPage.m_worker.Running());
  EXPECT_EQ(f.m_PPPoEPage.m_worker.Outcome(), UINT(WM_SETUP_LOGIN_FAILED));
  EXPECT_FALSE(real->m_hCmdSock.valid());
  Pump();
  EXPECT_TRUE(prompter.messages().empty());  // the late outcome finds no page to tell
}

}  // namespace

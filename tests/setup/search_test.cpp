// The LAN search against simulated boxes on 127.0.0.x, at the fixed ports
// (the test runs in a network namespace of its own).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_net_info.h"
#include "setup/box_setup_client.h"
#include "sim/box_sim.h"

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "setup_search_test";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);
  return *app;
}

// The window the search reports to.
class SearchWindow {
 public:
  SearchWindow() {
    App();
    hwnd = RegisterWindow(&object_, [this](UINT msg, WPARAM, LPARAM) {
      if (msg == WM_SEARCH_DONE) ++done;
      if (msg == WM_SEARCH_PROGRESS) ++progress;
      return LRESULT{0};
    });
  }
  bool WaitDone() {
    QElapsedTimer t;
    t.start();
    while (done == 0 && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return done == 1;
  }
  HWND hwnd = nullptr;
  int done = 0, progress = 0;

 private:
  QObject object_;
};

// Six identifying symbols of the box-ID alphabet, one set per box.
std::string BoxId(int n) {
  static const char* ids[] = {"HAmy2F", "w7Kq3Z", "aNYxUk", "is7KvV", "8QtZW3", "nREbuG", "9qhXSM",
                              "6r4CDf", "cpJ5Pz", "gLedTB", "jwHAmy", "2FaNYx", "UkisKv"};
  return ids[n % 13];
}

class Search : public ::testing::Test {
 protected:
  // A box at 127.0.0.(2 + n) on the fixed LAN port.
  boxsim::BoxSim& AddBox(int n, const std::string& address = {}) {
    auto sim = std::make_unique<boxsim::BoxSim>();
    boxsim::BoxSimOptions opt;
    opt.address = address.empty() ? "127.0.0." + std::to_string(2 + n) : address;
    opt.lanPort = settings.searchBoxPort;
    opt.lanLimitedBroadcast = true;
    opt.boxId = BoxId(n);
    EXPECT_TRUE(sim->Start(opt)) << opt.address;
    boxes.push_back(std::move(sim));
    return *boxes.back();
  }
  // The box's own LAN answer with the given knobs.
  static void Knobs(boxsim::BoxSim& box, const std::function<void(boxsim::LanConfig&)>& change) {
    boxsim::LanConfig c;
    boxsim::LanBox b;
    b.id = box.Options().boxId;
    b.rtspPort = box.RtspPort();
    b.lanAddress = box.Options().address;
    b.mac = boxsim::DefaultLanMac(box.Options().address);
    c.boxes.push_back(b);
    change(c);
    box.lan.SetConfig(c);
  }
  void Run(const std::vector<SetupAdapter>& adapters = {FakeAdapter("127.0.0.1", "255.0.0.0")}) {
    net = std::make_shared<FakeNetInfo>(adapters);
    client = std::make_unique<CBoxSetupClient>(settings, net);
    Again();
  }
  void Again() {
    window.done = window.progress = 0;
    client->ClearBoxes();
    client->StartSearch(window.hwnd);
    ASSERT_TRUE(window.WaitDone());
  }
  std::vector<std::string> Addresses() const {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < client->m_nBoxCount; ++i) out.push_back(client->m_Boxes[i].lanAddress);
    return out;
  }

  DozariSettings settings = LoopbackSetupSettings();
  std::vector<std::unique_ptr<boxsim::BoxSim>> boxes;
  SearchWindow window;
  std::shared_ptr<FakeNetInfo> net;
  std::unique_ptr<CBoxSetupClient> client;
};

TEST_F(Search, ListAllQueryGoesFromPort8900ToTheSubnetBroadcast) {
  boxsim::BoxSim& box = AddBox(0);
  Run();
  const std::uint8_t golden[16] = {1, 'v', 'k', 'w', 'x', 'v', 'm', 'k', 'q', 'u', 0, 0, 0, 0, 0, 0};
  const auto queries = box.lan.Queries();
  ASSERT_EQ(queries.size(), 2u);  // one per pass
  for (const auto& q : queries) {
    EXPECT_EQ(q.bytes, std::vector<std::uint8_t>(golden, golden + 16));
    EXPECT_EQ(q.fromAddress, "127.0.0.1");
    EXPECT_EQ(q.fromPort, 8900);
    EXPECT_EQ(q.toAddress, "127.255.255.255");
  }
  ASSERT_EQ(client->m_nBoxCount, 1u);
  const BOX_LIST_ENTRY& e = client->m_Boxes[0];
  EXPECT_STREQ(e.shortId, "HAmy2F");
  EXPECT_STREQ(e.lanAddress, "127.0.0.2");
  EXPECT_STREQ(e.mac, "02:00:7f:00:00:02");
  EXPECT_EQ(e.rtspPort, box.RtspPort());
  EXPECT_EQ(e.ifIndex, 1u);
  EXPECT_STREQ(e.adapterAddress, "127.0.0.1");
  EXPECT_GT(window.progress, 0);
  EXPECT_TRUE(net->Added().empty());  // found without a temporary address
}

TEST_F(Search, TheLoopbackStandInTakesThePlaceOfTheAdapters) {
  AddBox(0);
  settings.loopbackAdapter = true;
  client = std::make_unique<CBoxSetupClient>(settings);
  Again();
  ASSERT_EQ(client->m_nAdapterCount, 1u);
  EXPECT_STREQ(client->m_Adapters[0].address, "127.0.0.1");
  EXPECT_STREQ(client->m_Adapters[0].mask, "255.0.0.0");
  EXPECT_STREQ(client->m_Adapters[0].deviceName, "\\Device\\NPF_lo");
  EXPECT_EQ(Addresses(), std::vector<std::string>{"127.0.0.2"});
}

TEST_F(Search, BoxesAreListedInReplyOrderOncePerMacAndAtMostTen) {
  // The box at .2 stays quiet in the first pass, so .3 answers first; .4
  // answers with the MAC of .3.
  Knobs(AddBox(0), [](boxsim::LanConfig& c) { c.ignoreQueries = 1; });
  AddBox(1);
  Knobs(AddBox(2), [](boxsim::LanConfig& c) {
    c.ignoreQueries = 1;
    c.boxes[0].mac = "02:00:7f:00:00:03";
  });
  Run();
  EXPECT_EQ(Addresses(), (std::vector<std::string>{"127.0.0.3", "127.0.0.2"}));
  EXPECT_EQ(client->m_nBoxWrite, 2u);

  // Thirteen boxes of their own, each with its own MAC: ten are kept
  // whichever answer first. None of the boxes above stays, as a duplicate
  // MAC would use up one of a pass's ten reads, and a pass that reads the
  // same ten answers as the one before lists nine.
  boxes.clear();
  for (int n = 0; n < 13; ++n) AddBox(n);
  // Thirteen boxes answer at once: on a loaded machine (ASan) a second can
  // pass between two answers, which would end the pass early.
  settings.searchWaitMs = 5000;
  Run();
  EXPECT_EQ(client->m_nBoxCount, 10u);
  EXPECT_EQ(client->m_nBoxWrite, 10u);
}

TEST_F(Search, HostileRepliesAddNoBoxOrOnlyWhatTheFieldsHold) {
  struct Case {
    const char* name;
    std::function<void(boxsim::LanConfig&)> knobs;
    bool added;
    const char* mac;
  } cases[] = {
      {"1 byte", [](auto& c) { c.replyLength = 1; }, false, nullptr},
      {"65 bytes", [](auto& c) { c.replyLength = 65; }, false, nullptr},
      {"257 bytes", [](auto& c) { c.replyLength = 257; }, false, nullptr},
      {"256 bytes, padded", [](auto& c) { c.replyLength = 256; }, true, "02:00:7f:00:00:02"},
      {"66 bytes, texts without NUL", [](auto& c) { c.textsWithoutNul = true; }, true, "02:00:7f:00:00:02"},
      {"ID with a foreign symbol", [](auto& c) { c.idOverride = "HAmy20"; }, false, nullptr},
      {"ID of five symbols", [](auto& c) { c.idOverride = "HAmy2"; }, false, nullptr},
      {"address text unlike the sender", [](auto& c) { c.addressText = "10.1.2.3"; }, true,
       "02:00:7f:00:00:02"},
  };
  boxsim::BoxSim& box = AddBox(0);
  Run();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Knobs(box, c.knobs);
    Again();
    ASSERT_EQ(client->m_nBoxCount, c.added ? 1u : 0u);
    if (!c.added) continue;
    const BOX_LIST_ENTRY& e = client->m_Boxes[0];
    EXPECT_STREQ(e.mac, c.mac);
    EXPECT_STREQ(e.lanAddress, "127.0.0.2");  // the sender, never the text
    EXPECT_STREQ(e.shortId, "HAmy2F");
    EXPECT_LT(std::strlen(e.text), sizeof e.text);
  }
}

TEST_F(Search, ABoxOnItsFactoryAddressIsFoundThroughATemporaryAddress) {
  settings.factoryAddress = "127.0.1.100";
  settings.tempAddresses[0] = "127.0.1.200";
  AddBox(0, "127.0.1.100");
  // The adapter's own search reaches no box (its broadcast is its address).
  const SetupAdapter adapter = FakeAdapter("127.0.0.1", "255.255.255.255", 3);
  Run({adapter});
  ASSERT_EQ(client->m_nBoxCount, 1u);
  EXPECT_STREQ(client->m_Boxes[0].lanAddress, "127.0.1.100");
  EXPECT_STREQ(client->m_Boxes[0].adapterAddress, "127.0.1.200");
  EXPECT_EQ(net->Added(), std::vector<std::string>{"127.0.1.200/255.255.255.0@3"});
  EXPECT_EQ(net->Live(), 1u);  // stays for the link

  // The next search takes it off first; Close takes the new one off.
  Again();
  EXPECT_EQ(net->Removed(), std::vector<std::string>{"127.0.1.200"});
  EXPECT_EQ(net->Live(), 1u);
  client->Close();
  EXPECT_EQ(net->Live(), 0u);
  EXPECT_EQ(net->Removed().size(), 2u);
}

TEST_F(Search, NoTemporaryAddressWhereTheFactorySubnetIsPresentOrNoneCanBeAdded) {
  settings.factoryAddress = "127.0.1.100";
  settings.tempAddresses[0] = "127.0.1.200";
  settings.tempAddresses[1] = "127.0.1.201";
  AddBox(0, "127.0.1.100");
  Run({FakeAdapter("127.0.0.1", "255.255.255.255", 3), FakeAdapter("127.0.1.5", "255.255.255.0", 4)});
  EXPECT_TRUE(net->Added().empty());
  EXPECT_EQ(client->m_nBoxCount, 0u);

  // The system's side adds none: the search moves on at once.
  net = std::make_shared<FakeNetInfo>(std::vector<SetupAdapter>{FakeAdapter("127.0.0.1", "255.255.255.255", 3)});
  net->SetAddResult(TempAddressResult::Failed);
  client = std::make_unique<CBoxSetupClient>(settings, net);
  Again();
  EXPECT_EQ(net->Added().size(), 1u);
  EXPECT_EQ(client->m_nBoxCount, 0u);
  EXPECT_EQ(net->Live(), 0u);
}

TEST_F(Search, NoAdaptersOrOnlyUnaddressedOnesEndTheSearchEmpty) {
  for (const auto& adapters : {std::vector<SetupAdapter>{},
                               std::vector<SetupAdapter>{FakeAdapter("0.0.0.0", "0.0.0.0")}}) {
    AddBox(0);
    Run(adapters);
    EXPECT_EQ(client->m_nBoxCount, 0u);
    EXPECT_EQ(window.progress, 0);
    EXPECT_TRUE(boxes.back()->lan.Queries().empty());
    boxes.clear();
  }
}

}  // namespace

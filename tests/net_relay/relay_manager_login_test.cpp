// A relay-ID login through the manager and its own relay client: the
// simulated lookup servers name the simulated box, the login reaches it and
// the lookup servers hear how the login went. Every server, resolve host and
// relay host is a loopback address.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "../net/closed_port.h"
#include "../net/loopback_settings.h"
#include "../net/manager_fixture.h"
#include "configure.h"
#include "net/boxid.h"
#include "relay_fixture.h"

namespace relaytest {
namespace {

constexpr const char* kBoxAddress = "127.0.0.10";
constexpr const char* kMain = "127.0.0.2";
constexpr const char* kBack = "127.0.0.3";
constexpr const char* kResolve1 = "127.0.0.4";
constexpr const char* kResolve2 = "127.0.0.5";
constexpr const char* kBoxId = "miHHWm";

class RelayManagerLogin : public RelayFixture {
 protected:
  std::vector<std::string> Addresses() const override { return {kMain, kBack, kResolve1, kResolve2}; }

  void SetUp() override {
    RelayFixture::SetUp();
    Recorder::Current() = &rec;
    boxsim::BoxSimOptions opt;
    opt.address = kBoxAddress;
    opt.lan = false;
    ASSERT_TRUE(box.Start(opt));
    net = LoopbackNetSettings();
    net.relayConnectTimeoutMs = 3000;
    net.relayHost1 = kMain;
    net.relayHost2 = kBack;
    net.relayHost3 = kResolve1;
    const char* servers[4] = {kMain, kBack, kResolve1, kResolve2};
    const wchar_t* sections[4] = {CONFIGURE_SECTION_MAIN_QHUB, CONFIGURE_SECTION_BACK_QHUB,
                                  CONFIGURE_SECTION_IP1, CONFIGURE_SECTION_IP2};
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(WriteServerAddress(sections[i], AnsiToWide(servers[i]), settings.configureIni));
  }
  void TearDown() override {
    mgr.reset();
    Recorder::Current() = nullptr;
    box.Stop();
    RelayFixture::TearDown();
  }

  // The relay settings of the fixture reach the manager through its own record.
  void MakeManager() {
    net.relay = settings;
    net.relayLookupPort = settings.lookupPort;
    net.relayNoticePauseMs = settings.noticePauseMs;
    net.configureIni = settings.configureIni;
    mgr = std::make_unique<TZ_NET_Manager>(net);
    mgr->AddUICallBack(&Recorder::OnEvent);
    mgr->AddUICallAVBack(&Recorder::OnAv);
  }

  RelayAnswer Found() const {
    RelayAnswer a = Answer(CMS_ACK_FOUND);
    a.address = kBoxAddress;
    a.port = box.RtspPort();
    a.passwordText = "box-pass";
    a.text = "session";
    a.relayValue = 77;
    a.channels = {5, 9, 7};
    return a;
  }

  LOGIN_PM Record() const {
    LOGIN_PM pm{};
    std::strcpy(pm.boxId, kBoxId);
    std::strcpy(pm.userName, "admin");
    std::strcpy(pm.password, "user-pass");
    pm.relayLookup = 1;
    pm.videoSource = 2;
    pm.videoQuality = 9;
    return pm;
  }

  std::vector<std::uint32_t> NoticeCodes(std::size_t server) {
    std::vector<std::uint32_t> codes;
    for (const auto& r : Server(server).Requests(RelayRole::Notice)) codes.push_back(r.code);
    return codes;
  }

  boxsim::BoxSim box;
  TZ_NET_Settings net;
  Recorder rec;
  std::unique_ptr<TZ_NET_Manager> mgr;
};

TEST_F(RelayManagerLogin, RelayIdReachesTheBoxLivesAndTellsTheServers) {
  Server(0).Script(RelayRole::Lookup, {Found()});
  Server(0).Script(RelayRole::Notice, {}, Answer(CMS_ACK_FOUND));
  // The box knows the relay's login: the user's password becomes the user
  // name and the lookup's password text the password.
  boxsim::LoginAnswer expect;
  expect.user = "user-pass";
  expect.password = "box-pass";
  box.firmware.SetLogin(expect);
  // configure.ini keeps its other sections when the servers are saved.
  IniWriteString("Other", "key", "kept", settings.configureIni);

  MakeManager();
  ASSERT_TRUE(mgr->NetLogin(Record()));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_OK, 20000)) << "no login";
  EXPECT_TRUE(rec.With(NET_EVT_LOGIN_CMS_FAIL).empty());
  EXPECT_EQ(mgr->NetGetNetStat(), NET_STAT_WAN);
  const LOGIN_PM now = TZ_NET_Testing::LoginRecord(*mgr);
  EXPECT_EQ(std::string(now.address), kBoxAddress);
  EXPECT_EQ(now.rtspPort, box.RtspPort());
  EXPECT_EQ(now.videoQuality, 1);
  EXPECT_EQ(mgr->GetChgTvChid(1), 9);
  EXPECT_EQ(mgr->GetChgTvChid(256), 0);
  EXPECT_EQ(Ini("MainQhubIP"), kMain);
  EXPECT_EQ(Ini("BackQhubIP"), kBack);
  EXPECT_EQ(Ini("Other", "key"), "kept");

  const auto lookups = Server(0).Requests(RelayRole::Lookup);
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].fullId, BoxIdCheckSymbols(kBoxId));
  EXPECT_EQ(lookups[0].password, "user-pass");
  ASSERT_TRUE(Server(0).WaitRequests(RelayRole::Notice, 1, 10000));
  EXPECT_EQ(NoticeCodes(0), std::vector<std::uint32_t>{CMS_REQ_LOGIN_ACCEPTED});

  // Live frames from the box reach the A/V callback.
  ASSERT_TRUE(mgr->NetPlayLive());
  ASSERT_TRUE(box.av.WaitConnections(1, 10000));
  const char picture[] = "\x00\x00\x00\x01\x65picture";
  ASSERT_TRUE(rec.Wait([&] {
    box.av.SendFrame({}, picture, sizeof picture - 1);
    return !rec.Video().empty();
  }, 10000));

  // Logging out tells the servers once.
  mgr->NetTearDown();
  ASSERT_TRUE(Server(0).WaitRequests(RelayRole::Notice, 2, 10000));
  mgr.reset();
  EXPECT_EQ(NoticeCodes(0),
            (std::vector<std::uint32_t>{CMS_REQ_LOGIN_ACCEPTED, CMS_REQ_LOGGED_OUT}));
  EXPECT_TRUE(Server(1).Requests().empty());
  EXPECT_TRUE(Server(2).Requests().empty());
  EXPECT_TRUE(Server(3).Requests().empty());
}

// The lookup finding the box does not make a link: NET_STAT keeps its idle
// value when the box it names cannot be reached.
TEST_F(RelayManagerLogin, NetStatChangesOnlyWithTheLink) {
  RelayAnswer unreachable = Found();
  unreachable.port = ClosedPort();
  Server(0).Script(RelayRole::Lookup, {unreachable});
  Server(0).Script(RelayRole::Notice, {}, Answer(CMS_ACK_FOUND));
  MakeManager();
  ASSERT_TRUE(mgr->NetLogin(Record()));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_FAIL, 20000));
  EXPECT_TRUE(rec.With(NET_EVT_STATE_CONNECTED).empty());
  EXPECT_EQ(mgr->NetGetNetStat(), NET_STAT_IDLE);
  mgr->NetTearDown();
}

TEST_F(RelayManagerLogin, RefusalStatusIsTheLoginsOnlyEvent) {
  const int statuses[] = {CMS_ACK_REFUSED_16, CMS_ACK_DISABLED, CMS_ACK_PASSWORD, CMS_ACK_NO_FREE};
  MakeManager();
  std::size_t seen = 0;
  for (const int status : statuses) {
    SCOPED_TRACE(status);
    Server(0).Script(RelayRole::Lookup, {Answer(status)});
    ASSERT_TRUE(mgr->NetLogin(Record()));
    ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_CMS_FAIL, 10000, ++seen));
    mgr->NetTearDown();
    const auto events = rec.Events();
    ASSERT_EQ(events.size(), seen);
    EXPECT_EQ(events.back().code, static_cast<int>(NET_EVT_LOGIN));
    EXPECT_EQ(events.back().len, status);
  }
  EXPECT_TRUE(box.rtsp.Requests().empty());
  EXPECT_TRUE(Server(0).Requests(RelayRole::Notice).empty());
}

TEST_F(RelayManagerLogin, BadIdIsRefusedBeforeAnythingIsSent) {
  MakeManager();
  LOGIN_PM pm = Record();
  std::strcpy(pm.boxId, "mi!!!!");
  ASSERT_TRUE(mgr->NetLogin(pm));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_CMS_FAIL, 10000));
  EXPECT_EQ(rec.Events().back().len, CMS_ACK_BAD_ID);
  EXPECT_TRUE(Server(0).Requests().empty());
}

TEST_F(RelayManagerLogin, SilentMainFailsOverToTheBackup) {
  SetWaitMs(400);
  Server(1).Script(RelayRole::Lookup, {}, Found());
  Server(1).Script(RelayRole::Notice, {}, Answer(CMS_ACK_FOUND));
  MakeManager();
  ASSERT_TRUE(mgr->NetLogin(Record()));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_OK, 20000)) << "no login";
  EXPECT_EQ(Server(0).Requests(RelayRole::Lookup).size(), 3u);
  EXPECT_EQ(Server(1).Requests(RelayRole::Lookup).size(), 1u);
  ASSERT_TRUE(Server(1).WaitRequests(RelayRole::Notice, 1, 10000));
  EXPECT_EQ(NoticeCodes(1), std::vector<std::uint32_t>{CMS_REQ_LOGIN_ACCEPTED});
}

// A tear-down does not wait for the notices, nor stop them: with the main
// lookup server silent to them, the acceptance and the logout reach the
// backup once the main's three tries are spent, long after the tear-down
// has returned. The manager's end gives the ones still running a bounded
// time.
TEST_F(RelayManagerLogin, NoticesLiveOnAfterTheTearDownAndReachTheBackup) {
  SetWaitMs(1000);
  settings.noticePauseMs = 500;
  settings.noticeJoinMs = 1000;
  Server(0).Script(RelayRole::Lookup, {Found(), Found()});
  Server(1).Script(RelayRole::Notice, {Answer(CMS_ACK_FOUND), Answer(CMS_ACK_FOUND)});
  MakeManager();
  ASSERT_TRUE(mgr->NetLogin(Record()));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_OK, 20000)) << "no login";
  auto t0 = std::chrono::steady_clock::now();
  mgr->NetTearDown();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  ASSERT_TRUE(Server(1).WaitRequests(RelayRole::Notice, 2, 20000)) << "the notices were stopped";
  EXPECT_EQ(NoticeCodes(1), (std::vector<std::uint32_t>{CMS_REQ_LOGIN_ACCEPTED, CMS_REQ_LOGGED_OUT}));
  EXPECT_EQ(Server(0).Requests(RelayRole::Notice).size(), 6u);

  // Both servers silent now: the program ends with two notices on their
  // way, and the manager's end waits about its bound for them.
  ASSERT_TRUE(mgr->NetLogin(Record()));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_OK, 20000, 2)) << "no second login";
  mgr->NetTearDown();
  ASSERT_TRUE(Server(0).WaitRequests(RelayRole::Notice, 8, 5000));
  t0 = std::chrono::steady_clock::now();
  mgr.reset();
  const auto ended = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(ended, std::chrono::milliseconds(900));
  EXPECT_LT(ended, std::chrono::milliseconds(3000));
}

TEST_F(RelayManagerLogin, RefusedByTheBoxTellsTheServersOnce) {
  Server(0).Script(RelayRole::Lookup, {Found()});
  Server(0).Script(RelayRole::Notice, {}, Answer(CMS_ACK_FOUND));
  boxsim::LoginAnswer refuse;
  refuse.status = 201;
  box.firmware.SetLogin(refuse);
  MakeManager();
  ASSERT_TRUE(mgr->NetLogin(Record()));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_FAIL, 20000));
  ASSERT_TRUE(Server(0).WaitRequests(RelayRole::Notice, 1, 10000));
  mgr->NetTearDown();
  mgr.reset();
  EXPECT_EQ(NoticeCodes(0), std::vector<std::uint32_t>{CMS_REQ_LOGIN_FAILED});
}

// A found reply naming no address is taken as the service gave it: the
// link to it fails at once, with no second lookup and no resolve step.
TEST_F(RelayManagerLogin, FoundWithoutAnAddressFailsTheLinkAtOnce) {
  RelayAnswer nowhere = Found();
  nowhere.address.clear();
  Server(0).Script(RelayRole::Lookup, {}, nowhere);
  Server(0).Script(RelayRole::Notice, {}, Answer(CMS_ACK_FOUND));
  MakeManager();
  ASSERT_TRUE(mgr->NetLogin(Record()));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_FAIL, 20000));
  EXPECT_EQ(rec.With(NET_EVT_LOGIN_FAIL).back().len, NET_ERROR_RTSP);
  EXPECT_TRUE(rec.With(NET_EVT_LOGIN_CMS_FAIL).empty());
  EXPECT_EQ(Server(0).Requests(RelayRole::Lookup).size(), 1u);
  EXPECT_TRUE(Server(2).Requests().empty());
  EXPECT_TRUE(box.rtsp.Requests().empty());
  ASSERT_TRUE(Server(0).WaitRequests(RelayRole::Notice, 1, 10000));
  mgr->NetTearDown();
  mgr.reset();
  EXPECT_EQ(NoticeCodes(0), std::vector<std::uint32_t>{CMS_REQ_LOGIN_FAILED});
}

// The other way through the relay servers: a box ID that is no relay ID,
// neither remembered nor on the LAN, is found by the relay link's box query
// and logged in to.
TEST_F(RelayManagerLogin, RelayLinkLogsInToTheBox) {
  RelayAnswer known = Answer(RELAY_BOX_FOUND);
  known.text = "srv";
  known.address = kBoxAddress;
  known.port = box.RtspPort();
  Server(0).Script(RelayRole::BoxQuery, {known});
  MakeManager();
  mgr->SetDirectConnet(0, LINK_TYPE_RELAY);
  LOGIN_PM pm = Record();
  std::strcpy(pm.boxId, "HAmy2F");
  pm.relayLookup = 0;
  ASSERT_TRUE(mgr->NetLogin(pm));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_OK, 20000)) << "no login";
  EXPECT_EQ(mgr->NetGetNetStat(), NET_STAT_WAN);
  const LOGIN_PM now = TZ_NET_Testing::LoginRecord(*mgr);
  EXPECT_EQ(std::string(now.boxId), "HAmy2F");
  const auto q = Server(0).Requests(RelayRole::BoxQuery);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].id, BoxIdCheckSymbols("HAmy2F"));
  EXPECT_TRUE(Server(0).Requests(RelayRole::Lookup).empty());
  EXPECT_TRUE(Server(0).Requests(RelayRole::Register).empty());
  mgr->NetTearDown();
}

}  // namespace
}  // namespace relaytest

// The manager's login against the simulated box: the direct and LAN paths
// end to end, the login body the box received, every failure of the login,
// tear-down while a login runs, and the manager's state handlers.
#include "closed_port.h"
#include "manager_fixture.h"

#include "cmd.h"
#include "relay_service.h"

namespace {

using namespace std::chrono_literals;


// Keeps the order of the events, so a comparison with an expected list checks the sequence as well
// as the set.
std::vector<int> Subcodes(const std::vector<Ev>& events) {
  std::vector<int> out;
  for (const auto& e : events) out.push_back(e.subcode);
  return out;
}

// Three logins run one after another on the same manager, each ended by a tear-down, so state left
// behind by one case would show up in the next. Every case checks the events raised, the login
// body the box received, the remembered address and the logout.
TEST_F(ManagerTest, LoginEndToEndDirectAndLan) {
  struct Case {
    const char* name;
    int direct;
    std::uint32_t linkType;
    std::uint32_t lock;
    int stat;
    std::uint8_t quality, notLan;
  };
  // The record asks for quality 9, but that value reaches the box only when the lock is set.
  // Unlocked, the direct case sends 1 and the LAN case sends 4.
  const Case cases[] = {
      {"direct", 1, LINK_TYPE_LAST_DIRECT, 0, NET_STAT_WAN, 1, 1},
      {"lan", 0, LINK_TYPE_RELAY, 0, NET_STAT_LAN, 4, 0},
      {"lan, quality locked", 0, LINK_TYPE_RELAY, 1, NET_STAT_LAN, 9, 0},
  };
  MakeManager();
  std::size_t logins = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder is not cleared between cases, so this mark separates the events of this login
    // from those of earlier ones.
    const std::size_t before = rec.Events().size();
    LOGIN_PM pm = Record();
    pm.videoQualityLock = c.lock;
    pm.boxFullResend = 1;
    mgr->SetDirectConnet(c.direct, c.linkType);
    ASSERT_TRUE(mgr->NetLogin(pm));
    // The count grows with each case because earlier LOGIN_OK events are still recorded. In the
    // second case, waiting for just one would return at once, before that login had finished.
    ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_OK, 10000, ++logins));
    EXPECT_EQ(mgr->NetGetNetStat(), c.stat);

    auto events = rec.Events();
    events.erase(events.begin(), events.begin() + static_cast<long>(before));
    EXPECT_EQ(Subcodes(events),
              (std::vector<int>{NET_EVT_STATE_CONNECTED, NET_EVT_STATE_USER_TYPE,
                                NET_EVT_STATE_USER_MASK, NET_EVT_LOGIN_OK}));
    // The recorder copies the text of this event by strlen, without its terminator, so the bytes
    // must be exactly the address.
    EXPECT_EQ(std::string(events[0].data.begin(), events[0].data.end()), kBox);
    EXPECT_EQ(events[0].len, 4);
    EXPECT_EQ(events[1].len, 0);
    EXPECT_EQ(events[3].len, 128);
    EXPECT_EQ(events[3].data[69], 2);  // the reply body as the box sent it
    EXPECT_EQ(mgr->NetGetCurVideoSourceState(), 2u);

    // The expected values below come from Record() plus the two fields set above: boxFullResend
    // arrives as boxFull, while channel 12 and frequency 1234 pass through unchanged.
    const auto body = sim.firmware.Logins().back();
    EXPECT_EQ(body.user, "admin");
    EXPECT_EQ(body.password, "s3cret");
    EXPECT_EQ(body.notLan, c.notLan);
    EXPECT_EQ(body.source, 2);
    EXPECT_EQ(body.clientKind, 1);
    EXPECT_EQ(body.quality, c.quality);
    EXPECT_EQ(body.channelId, 12u);
    EXPECT_EQ(body.channelFreq, 1234u);
    EXPECT_EQ(body.boxFull, 1);
    EXPECT_EQ(body.one, 1u);
    EXPECT_EQ(body.relayValue, 0);
    EXPECT_TRUE(body.bodyMatchesPayload);

    // Only a direct Internet link is remembered.
    EXPECT_EQ(std::wstring(mgr->GetRtspIp()), c.stat == NET_STAT_WAN ? L"127.0.0.9" : L"");
    // After a LAN login the port still reads 554, the standard RTSP port, which is also what a new
    // manager and a torn-down one report.
    EXPECT_EQ(mgr->GetRtspPort(), c.stat == NET_STAT_WAN ? sim.RtspPort() : 554u);

    // Taken before the tear-down so that waiting for one more frame means waiting for the logout.
    // The keep-alive period of 60 s keeps other periodic traffic from becoming the last frame.
    const std::size_t framesBefore = sim.cmd.Frames().size();
    ASSERT_TRUE(mgr->NetTearDown());
    EXPECT_EQ(mgr->NetGetNetStat(), NET_STAT_IDLE);
    EXPECT_EQ(mgr->GetRtspPort(), 554u);
    EXPECT_EQ(std::wstring(mgr->GetRtspIp()), L"");
    EXPECT_EQ(TZ_NET_Testing::LoginRecord(*mgr).password[0], 0);  // the copy is wiped
    ASSERT_TRUE(sim.cmd.WaitFrames(framesBefore + 1, 5000));
    const auto logout = sim.cmd.Frames().back();
    // The unary plus yields a promoted temporary, so EXPECT_EQ does not bind a reference to the
    // header field itself.
    EXPECT_EQ(+logout.header.cmd, DUD_LOGOUT);
    EXPECT_EQ(logout.header.body[68], c.notLan);
    EXPECT_EQ(logout.header.body[70], 1);
    // TEARDOWN reaches the RTSP side separately from the logout frame and raises no event here, so
    // it is polled through the recorder's 20 ms re-check.
    EXPECT_TRUE(rec.Wait([&] { return sim.rtsp.Requests().back().method == "TEARDOWN"; }, 5000))
        << sim.rtsp.Requests().back().method << " " << sim.rtsp.Requests().size();
  }
}

// Each case breaks one step of a direct login and expects LOGIN_FAIL as the last event. The
// event's len and NetGetNetError() must carry the same code.
TEST_F(ManagerTest, LoginFailures) {
  struct Case {
    const char* name;
    std::function<void(ManagerTest&)> arrange;
    int len;
    bool record;  // data = the refusal record
  };
  // Builds a step that makes the box refuse with this status. The body is filled with 1 to 128, so
  // checking byte 0 for 1 and byte 127 for 128 shows that the record was delivered whole and
  // unshifted.
  const auto answer = [](std::uint32_t status) {
    return [status](ManagerTest& t) {
      boxsim::LoginAnswer a;
      a.status = status;
      for (int i = 0; i < 128; ++i) a.body[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
      t.sim.firmware.SetLogin(a);
    };
  };
  // A command port that cannot be reached and a missing port header both count as
  // NET_ERROR_CONNECT, while a refused DESCRIBE counts as NET_ERROR_RTSP. Of the refusal statuses,
  // only 205 hands the reply body to the callback; 201, 202 and a wrong password share code 6.
  const Case cases[] = {
      {"connect refused", [](ManagerTest& t) {
         auto c = t.sim.rtsp.Config();
         c.cmdPort = ClosedPort();
         t.sim.rtsp.SetConfig(c);
       }, NET_ERROR_CONNECT, false},
      {"no dud_ports header", [](ManagerTest& t) {
         auto c = t.sim.rtsp.Config();
         c.dudTokens = 0;
         t.sim.rtsp.SetConfig(c);
       }, NET_ERROR_CONNECT, false},
      {"rtsp refused", [](ManagerTest& t) {
         auto c = t.sim.rtsp.Config();
         c.describeOk = false;
         t.sim.rtsp.SetConfig(c);
       }, NET_ERROR_RTSP, false},
      {"201", answer(201), 6, false},
      {"202", answer(202), 6, false},
      {"205", answer(205), 10, true},
      {"206", answer(206), 11, false},
      {"208", answer(208), 13, false},
      {"wrong password", [](ManagerTest& t) {
         boxsim::LoginAnswer a;
         a.user = "admin";
         a.password = "other";
         t.sim.firmware.SetLogin(a);
       }, 6, false},
      {"silence", [](ManagerTest& t) {
         boxsim::LoginAnswer a;
         a.silence = true;
         t.sim.firmware.SetLogin(a);
       }, NET_ERROR_LOGIN_TIMEOUT, false},
      {"send fails", [](ManagerTest& t) {
         t.sim.cmd.SetResetOnAccept(true);
         t.settings.loginPauseMs = 1500;  // the reset has arrived before the send
       }, NET_ERROR_LOGIN_SEND, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old manager goes first, so none is still attached when the box stops.
    mgr.reset();
    sim.Stop();
    boxsim::BoxSimOptions opt;
    opt.address = kBox;
    ASSERT_TRUE(sim.Start(opt));
    // Undoes what an earlier case may have arranged, as the box and the settings are shared by all
    // cases.
    sim.firmware.SetLogin({});
    sim.cmd.SetResetOnAccept(false);
    settings.loginPauseMs = 50;
    // Replaces the 5 s of SetUp so that the silent case times out quickly.
    settings.loginReplyTimeoutMs = 400;
    // Must come after the defaults above, which would overwrite its changes, and before
    // MakeManager(), which builds the manager from the settings.
    c.arrange(*this);
    MakeManager();
    const std::size_t before = rec.Events().size();
    mgr->SetDirectConnet(1, LINK_TYPE_CUSTOM_DIRECT);
    mgr->NetLogin(Record());
    // The size check is needed because the last event of the previous case is also a LOGIN_FAIL
    // and would satisfy the second condition immediately.
    ASSERT_TRUE(rec.Wait([&] { return rec.Events().size() > before &&
                                      rec.Events().back().subcode == NET_EVT_LOGIN_FAIL; }));
    const Ev fail = rec.Events().back();
    EXPECT_EQ(fail.code, static_cast<int>(NET_EVT_LOGIN));
    EXPECT_EQ(fail.len, c.len);
    EXPECT_EQ(mgr->NetGetNetError(), c.len);
    EXPECT_EQ(fail.hasData, c.record);
    if (c.record) {
      ASSERT_EQ(fail.data.size(), 128u);
      EXPECT_EQ(fail.data[0], 1);
      EXPECT_EQ(fail.data[127], 128);
    }
    // Covers all cases so far, since the recorder keeps their events.
    EXPECT_TRUE(rec.With(NET_EVT_LOGIN_OK).empty());
  }
}

// Status 209 has no code of its own: the event reports 0 and the value stored beforehand, 42,
// survives, unlike the refusals above, which overwrite it.
TEST_F(ManagerTest, UnknownRefusalKeepsTheNetError) {
  MakeManager();
  mgr->NetSetNetError(42);
  boxsim::LoginAnswer a;
  a.status = 209;
  sim.firmware.SetLogin(a);
  mgr->SetDirectConnet(1, LINK_TYPE_LAST_DIRECT);
  mgr->NetLogin(Record());
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_FAIL));
  EXPECT_EQ(rec.With(NET_EVT_LOGIN_FAIL)[0].len, 0);
  EXPECT_EQ(mgr->NetGetNetError(), 42);
}

TEST_F(ManagerTest, ReplyRangesAreCheckedBeforeTheyAreStored) {
  boxsim::LoginAnswer a;
  a.body = boxsim::MakeLoginReplyBody(1, 0x7F, 0xF0);  // source 127, resolution -16
  sim.firmware.SetLogin(a);
  MakeManager();
  // Known values are stored first so that rejected ones can be told from accepted ones. The source
  // must stay 1, neither the 127 of the reply nor the 2 of the login record, while user type 1
  // from the same body is accepted.
  mgr->NetSetCurResolution(3);
  mgr->NetSetCurVideoSourceState(1);
  LoginDirect();
  EXPECT_EQ(rec.With(NET_EVT_STATE_USER_TYPE)[0].len, 1);
  EXPECT_EQ(mgr->NetGetUserType(), 1);
  EXPECT_EQ(mgr->NetGetCurResolution(), 3u);
  EXPECT_EQ(mgr->NetGetCurVideoSourceState(), 1u);
}

// Tear-down while the login is at each of its waits: it returns, nothing is
// reported afterwards, and a new login works at once.
TEST_F(ManagerTest, TearDownDuringLogin) {
  struct Case {
    const char* name;
    std::function<void(ManagerTest&)> arrange;
    // Blocks until the login has come to the wait under test, so that the tear-down does not run
    // too early.
    std::function<bool(ManagerTest&)> reached;
  };
  const Case cases[] = {
      {"rtsp unanswered",
       [](ManagerTest& t) {
         auto c = t.sim.rtsp.Config();
         c.silentOn = "PLAY";
         t.sim.rtsp.SetConfig(c);
       },
       [](ManagerTest& t) { return t.sim.rtsp.WaitRequests(3, 5000); }},
      {"pause after the link",
       [](ManagerTest& t) { t.settings.loginPauseMs = 30000; },
       [](ManagerTest&) { return Recorder::Current()->WaitEvent(NET_EVT_STATE_CONNECTED); }},
      {"login unanswered",
       [](ManagerTest& t) {
         boxsim::LoginAnswer a;
         a.silence = true;
         t.sim.firmware.SetLogin(a);
       },
       [](ManagerTest& t) { return t.sim.cmd.WaitFrames(1, 5000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mgr.reset();
    sim.Stop();
    boxsim::BoxSimOptions opt;
    opt.address = kBox;
    ASSERT_TRUE(sim.Start(opt));
    settings.loginPauseMs = 50;
    settings.loginReplyTimeoutMs = 700;
    // Makes an unanswered RTSP request last 30 s, well beyond the 10 s allowed for the tear-down
    // below, so a tear-down that sat out the wait would fail.
    settings.rtspReplyTimeoutMs = 30000;
    c.arrange(*this);
    // A fresh recorder for each case, because Close() cannot be undone and the late count must
    // start at zero.
    Recorder local;
    Recorder::Current() = &local;
    MakeManager();
    mgr->SetDirectConnet(1, LINK_TYPE_LAST_DIRECT);
    mgr->NetLogin(Record());
    ASSERT_TRUE(c.reached(*this));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(mgr->NetTearDown());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    // Closed only once NetTearDown() has returned, so callbacks made during the tear-down itself
    // are not counted as late.
    local.Close();
    std::this_thread::sleep_for(1000ms);  // past the login's reply time-out
    EXPECT_EQ(local.Late(), 0);
    EXPECT_TRUE(local.With(NET_EVT_LOGIN_FAIL).empty());
    // Destroyed while Current() still points to local, so callbacks from the destructor are
    // counted too. The pointer must then move back to rec before local goes out of scope.
    mgr.reset();
    EXPECT_EQ(local.Late(), 0);
    Recorder::Current() = &rec;
  }
  // A login after all that is served normally.
  sim.Stop();
  boxsim::BoxSimOptions opt;
  opt.address = kBox;
  ASSERT_TRUE(sim.Start(opt));
  // Restored before LoginDirect(), which finds no manager and builds one from these settings.
  settings.rtspReplyTimeoutMs = 1500;
  LoginDirect();
}

// The first manager is destroyed during its 30 s pause and a second one logs in. A single LOGIN_OK
// shows that the first login was given up and did not complete.
TEST_F(ManagerTest, SecondLoginWithoutTearDownCancelsTheFirst) {
  settings.loginPauseMs = 30000;
  MakeManager();
  mgr->SetDirectConnet(1, LINK_TYPE_LAST_DIRECT);
  mgr->NetLogin(Record());
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_STATE_CONNECTED));
  mgr.reset();  // destruction joins the waiting login thread
  // Has to precede LoginDirect(), or the new manager would pause for 30 s as well and the wait for
  // LOGIN_OK would run out.
  settings.loginPauseMs = 50;
  LoginDirect();
  EXPECT_EQ(rec.With(NET_EVT_LOGIN_OK).size(), 1u);
}

// Stands in for the relay client: Lookup() notes the box id and returns a preset status, and the
// remaining calls do no network work. The lists have no lock, so the test reads ids only after
// NetTearDown().
class FakeRelay : public TZ_NET_RelayService {
 public:
  int Lookup(const std::string& boxId, const std::string&, const std::string[4], std::string&,
             std::string&, unsigned&, unsigned&) override {
    ids.push_back(boxId);
    return status;
  }
  void LookupServers(std::string&, std::string&) override {}
  void Notify(int outcome) override { notices.push_back(outcome); }
  int Link(const std::string&, const TZ_NET_RelayHosts&, std::string&, unsigned&) override {
    return 0xDF8010;
  }
  void LinkFailureNotice() override {}
  int GetChgTvChid(int) override { return 0; }
  void Cancel() override {}
  void ResetCancel() override {}
  int status = 0xED17;
  std::vector<std::string> ids;
  std::vector<int> notices;
};

TEST_F(ManagerTest, RelayLookupRefusalIsTheOnlyEvent) {
  // Local to the test body, so it is gone before TearDown() resets the manager; that is why the
  // test resets the manager itself at the end.
  FakeRelay relay;
  MakeManager();
  TZ_NET_Testing::SetRelayService(*mgr, &relay);
  LOGIN_PM pm = Record();
  std::strcpy(pm.boxId, "miHAmy2F");
  pm.relayLookup = 1;
  mgr->NetLogin(pm);
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_CMS_FAIL));
  // Ends the login before the events are counted, so that a second one could not still be on its
  // way.
  mgr->NetTearDown();
  const auto events = rec.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].len, 0xED17);
  EXPECT_EQ(relay.ids, std::vector<std::string>{"miHAmy2F"});
  // The refusal stops the login before any contact with the box.
  EXPECT_EQ(sim.rtsp.Requests().size(), 0u);
  mgr.reset();  // the relay client must outlive the manager
}

// Needs no box: the handlers raise their events before returning, so the recorder can be read
// without waiting. The inner block destroys the manager while the recorder is still registered.
TEST(ManagerState, HandlersAndSetters) {
  Recorder rec;
  Recorder::Current() = &rec;
  {
    TZ_NET_Manager m;
    EXPECT_EQ(m.GetRtspPort(), 554u);
    EXPECT_EQ(m.NetGetNetStat(), NET_STAT_IDLE);
    EXPECT_EQ(m.AddUICallBack(nullptr), 0);
    EXPECT_EQ(m.AddUICallBack(&Recorder::OnEvent), 1);
    EXPECT_EQ(m.AddUICallBack(nullptr), 0);  // the registered one stays

    // Resolution 10 is refused and 9 accepted. Handling the current value, 4, succeeds without an
    // event, so only the change to 9 is reported.
    EXPECT_FALSE(m.NetHandleResolution(10));
    m.NetSetCurResolution(4);
    EXPECT_TRUE(m.NetHandleResolution(4));
    EXPECT_TRUE(rec.Events().empty());
    EXPECT_TRUE(m.NetHandleResolution(9));

    m.NetSetCurVideoSourceState(7);
    // Returns false, yet the state reads 2 afterwards and an event carries that 2, a value neither
    // call passed in.
    EXPECT_FALSE(m.NetHandleVideoSourceState(1));
    EXPECT_EQ(m.NetGetCurVideoSourceState(), 2u);
    // 256 is the highest channel id accepted here; the refused 257 raises no event.
    EXPECT_FALSE(m.NetHandleTVChannelID(257));
    EXPECT_TRUE(m.NetHandleTVChannelID(256));
    // The event carries thousands: 2500000 is reported as 2500.
    m.NetSetUIBitrateValue(2500000.0f);

    unsigned char v = 0, a = 0;
    m.NetGetLastAVType(v, a);
    EXPECT_EQ(v, 15);
    EXPECT_EQ(a, 10);
    // 0x80004005 is the Windows code E_FAIL; the cast gives it the type and sign of the long
    // result.
    EXPECT_EQ(m.NetSetResolution(1, 2), static_cast<long>(0x80004005L));

    const auto ev = rec.Events();
    // An exact count, which also proves that the refused calls and the unchanged resolution raised
    // nothing.
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].subcode, static_cast<int>(NET_EVT_STATE_RESOLUTION));
    EXPECT_EQ(ev[0].len, 9);
    EXPECT_EQ(ev[1].subcode, static_cast<int>(NET_EVT_STATE_VIDEO_SOURCE));
    EXPECT_EQ(ev[1].len, 2);
    EXPECT_EQ(ev[2].subcode, static_cast<int>(NET_EVT_STATE_TV_CHANNEL));
    EXPECT_EQ(ev[2].len, 256);
    EXPECT_EQ(ev[3].subcode, static_cast<int>(NET_EVT_STATE_BITRATE));
    EXPECT_EQ(ev[3].len, 2500);

    // Records reach the A/V callback only when both callbacks are set.
    unsigned char record[8] = {};
    EXPECT_EQ(m.NetVideoWriteRingBuffer(record, sizeof record, nullptr), 0);
    m.AddUICallAVBack(&Recorder::OnAv);
    EXPECT_EQ(m.NetAudioWriteRingBuffer(record, sizeof record), 1);
    EXPECT_EQ(rec.Audio().size(), 1u);

    // The update image must leave room for its terminator.
    std::vector<char> image(5242880, 'x');
    m.CopyUpdateFile(image.data(), static_cast<int>(image.size()));
    EXPECT_EQ(TZ_NET_Testing::UpdateImageLen(m), 0u);
    m.CopyUpdateFile(image.data(), 100);
    EXPECT_EQ(TZ_NET_Testing::UpdateImageLen(m), 100u);
    EXPECT_EQ(TZ_NET_Testing::UpdateImage(m)[100], 0);
  }
  Recorder::Current() = nullptr;
}

}  // namespace

// The TV, IR and account commands of a logged-in manager against the
// simulated box: what goes on the wire, and which events each answer and
// each silence raise. Also the IR table upload outside the framing.
#include "manager_fixture.h"

#include "cmd.h"

namespace {

using namespace std::chrono_literals;

// Copies instead of casting, since off need not be aligned. There is no range test: off + 4 must
// stay inside the body.
std::uint32_t BodyU32(const DUD_HEADER& h, std::size_t off) {
  std::uint32_t v;
  std::memcpy(&v, h.body + off, 4);
  return v;
}

class Commands : public ManagerTest {
 public:
  // The shortened time-outs must be in place before LoginDirect brings the manager online. The
  // scan re-arm of 1500 ms stays above the 600 ms between the scan replies used below.
  void SetUp() override {
    ManagerTest::SetUp();
    settings.replyTimeoutMs = 500;
    settings.learnKeyTimeoutMs = 500;
    settings.scanRearmMs = 1500;
    LoginDirect();
  }
};

const int kDenied = static_cast<int>(NET_EVT_PERMISSION_DENIED);

// Each row names a sender, the command it must put on the wire, the status the box answers with or
// silence, and the events expected. Status 219 becomes the general denied event for tuning, the
// channel table upload, key sending and passwords, but the region command reports it as its own
// failure, and beginning to learn raises nothing at all.
TEST_F(Commands, AnswersToEvents) {
  auto tv = [](std::uint32_t type) {
    return [type](TZ_NET_Manager& m) { tv_cmd c; c.type = type; return m.NetSndTVCmd(c); };
  };
  auto rm = [](std::uint32_t type) {
    return [type](TZ_NET_Manager& m) {
      rm_cmd c;
      c.type = type;
      c.remote_name = L"Living room";
      c.key_no = 7;
      return m.NetSndRMCmd(c);
    };
  };
  auto acct = [](std::uint32_t type) {
    return [type](TZ_NET_Manager& m) {
      account_cmd c;
      c.type = type;
      c.user_name = L"admin";
      c.password = L"n3w";
      return m.NetSndAccountCmd(c);
    };
  };
  // Learning a key raises the same event for success, refusal and silence; only the last number of
  // the row tells them apart, 1 for learned and 0 otherwise. Key sending and the type 6 TV command
  // work the other way round: 203 raises nothing and 204 raises an event.
  const std::vector<AnswerCase> cases = {
      {"tune ok", tv(0), DUD_TV_SET_CHANNEL, 203, false, {NET_EVT_TV_SET_CHANNEL_OK}, 0},
      {"tune 204", tv(0), DUD_TV_SET_CHANNEL, 204, false, {NET_EVT_TV_SET_CHANNEL_FAIL}, 0},
      {"tune denied", tv(0), DUD_TV_SET_CHANNEL, 219, false, {kDenied}, 0},
      {"tune silent", tv(0), DUD_TV_SET_CHANNEL, 0, true, {NET_EVT_TV_SET_CHANNEL_FAIL}, 0},
      {"region 219", tv(4), DUD_TV_CMD05, 219, false, {NET_EVT_TV_CMD05_FAIL}, 0},
      {"region ok", tv(4), DUD_TV_CMD05, 203, false, {NET_EVT_TV_CMD05_OK}, 0},
      {"put table ok", tv(5), DUD_TV_PUT_TABLE, 203, false, {NET_EVT_TV_PUT_TABLE_OK}, 0},
      {"put table denied", tv(5), DUD_TV_PUT_TABLE, 219, false, {kDenied}, 0},
      {"dvb-t key ok", tv(6), DUD_TV_CMD30, 203, false, {}, 0},
      {"dvb-t key 204", tv(6), DUD_TV_CMD30, 204, false, {NET_EVT_TV_CMD30_DONE}, 0},
      {"learn begin", rm(0), DUD_RM_LEARN_BEGIN, 219, false, {}, 0},
      {"learn key ok", rm(2), DUD_RM_LEARN_KEY, 203, false, {NET_EVT_RM_LEARN_KEY}, 1},
      {"learn key 204", rm(2), DUD_RM_LEARN_KEY, 204, false, {NET_EVT_RM_LEARN_KEY}, 0},
      {"learn key silent", rm(2), DUD_RM_LEARN_KEY, 0, true, {NET_EVT_RM_LEARN_KEY}, 0},
      {"send key ok", rm(3), DUD_RM_CMD04, 203, false, {}, 0},
      {"send key 204", rm(3), DUD_RM_CMD04, 204, false, {NET_EVT_RM_CMD04_DONE}, 0},
      {"send key denied", rm(3), DUD_RM_CMD04, 219, false, {kDenied}, 0},
      {"ir table without payload", rm(4), DUD_RM_GET_TABLE, 203, false, {NET_EVT_RM_TABLE_FAIL}, 0},
      {"password ok", acct(4), DUD_ACCOUNT_SET_PASSWORD, 203, false, {NET_EVT_ACCOUNT_SET_PASSWORD_OK}, 0},
      {"password 204", acct(5), DUD_ACCOUNT_SET_PASSWORD, 204, false, {NET_EVT_ACCOUNT_SET_PASSWORD_FAIL}, 0},
      {"password denied", acct(4), DUD_ACCOUNT_SET_PASSWORD, 219, false, {kDenied}, 0},
      {"password silent", acct(4), DUD_ACCOUNT_SET_PASSWORD, 0, true, {NET_EVT_ACCOUNT_SET_PASSWORD_FAIL}, 0},
      {"account 02", acct(6), DUD_ACCOUNT_CMD02, 203, false, {NET_EVT_ACCOUNT_CMD02_OK}, 0},
  };
  // Replies the simulated box gives by itself are left to it.
  CheckAnswers(cases, [](const AnswerCase& c) {
    // True for the rows whose answer has to be set. The IR table is among them in spite of its
    // 203, because the box would send its table by itself and the row needs an answer without a
    // payload.
    return c.silence || c.status != 203 || c.cmd == DUD_RM_GET_TABLE;
  });
}

TEST_F(Commands, RequestBodies) {
  tv_cmd scan;
  scan.type = 1;
  scan.region = 9;
  scan.air = 1;
  sim.firmware.SetAnswer(DUD_TV_SCAN, 204);
  ASSERT_TRUE(mgr->NetSndTVCmd(scan));
  auto f = Last(DUD_TV_SCAN);
  // With freq_mode untouched the word at offset 4 is 0x43 and the frequency limits at 16 and 20
  // stay zero; the scan test further down sets freq_mode and expects 0x46 and the limits there.
  EXPECT_EQ(BodyU32(f.header, 4), 0x43u);
  EXPECT_EQ(BodyU32(f.header, 8), 9u);
  EXPECT_EQ(BodyU32(f.header, 12), 0x41u);
  EXPECT_EQ(BodyU32(f.header, 16), 0u);
  EXPECT_EQ(BodyU32(f.header, 20), 0u);

  tv_cmd tune;
  tune.type = 0;
  tune.freq = 3000;
  tune.channel_id = 44;
  ASSERT_TRUE(mgr->NetSndTVCmd(tune));
  f = Last(DUD_TV_SET_CHANNEL);
  EXPECT_EQ(BodyU32(f.header, 0), 3000u);
  EXPECT_EQ(BodyU32(f.header, 28), 44u);

  rm_cmd learn;
  learn.type = 2;
  learn.key_no = 17;
  learn.remote_name = L"TV";
  ASSERT_TRUE(mgr->NetSndRMCmd(learn));
  f = Last(DUD_RM_LEARN_KEY);
  EXPECT_EQ(BodyU32(f.header, 0), 17u);
  EXPECT_STREQ(reinterpret_cast<const char*>(f.header.body + 4), "TV");

  account_cmd pw;
  pw.type = 5;
  pw.user_name = L"admin";
  pw.password = L"n3w";
  ASSERT_TRUE(mgr->NetSndAccountCmd(pw));
  f = Last(DUD_ACCOUNT_SET_PASSWORD);
  // 133 bytes: 67 up to the user name, then two text fields of 33 each, starting at 67 and 100. A
  // field holds 32 characters and the closing zero, which is why the password of 33 characters
  // below is refused.
  ASSERT_EQ(f.payload.size(), 133u);
  EXPECT_EQ(f.payload[0], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(f.payload.data() + 67), "admin");
  EXPECT_STREQ(reinterpret_cast<const char*>(f.payload.data() + 100), "n3w");

  // Known types that send nothing, unknown types, texts too long for the wire.
  const std::size_t frames = sim.cmd.Frames().size();
  account_cmd none;
  none.type = 2;
  // An account command of type 2 succeeds without a frame, whereas type 7 is refused, so a true
  // result does not tell that anything was sent.
  EXPECT_TRUE(mgr->NetSndAccountCmd(none));
  none.type = 7;
  EXPECT_FALSE(mgr->NetSndAccountCmd(none));
  tv_cmd badTv;
  badTv.type = 7;
  EXPECT_FALSE(mgr->NetSndTVCmd(badTv));
  rm_cmd badRm;
  badRm.type = 6;
  EXPECT_FALSE(mgr->NetSndRMCmd(badRm));
  pw.password = std::wstring(33, L'p');
  EXPECT_FALSE(mgr->NetSndAccountCmd(pw));
  learn.remote_name = std::wstring(68, L'n');
  EXPECT_FALSE(mgr->NetSndRMCmd(learn));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sim.cmd.Frames().size(), frames);
}

TEST_F(Commands, ScanProgressUntilTheBoxEndsOrFallsSilent) {
  // Each step is a kind, a channel number, a frequency and a delay in ms. Kind 1 is progress, 2 a
  // found channel, 5 the end, and 3 raises no event. The delays add up to 2400 ms, more than the
  // re-arm time of 1500 ms, and each gap of 600 ms is more than the plain time-out of 500 ms, so
  // the scan survives only through re-arming.
  sim.firmware.SetScan({{1, 0, 0, 0}, {2, 5, 777, 600}, {3, 0, 0, 600}, {1, 0, 0, 600}, {5, 0, 0, 600}});
  tv_cmd scan;
  scan.type = 1;
  scan.freq_mode = 1;
  scan.freq_low = 100;
  scan.freq_high = 200;
  const std::size_t before = rec.Events().size();
  ASSERT_TRUE(mgr->NetSndTVCmd(scan));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_TV_SCAN_END));
  // Each reply came well inside the re-armed time-out, though the scan as a
  // whole took longer than one.
  EXPECT_EQ(After(before), (std::vector<int>{NET_EVT_TV_SCAN_PROGRESS, NET_EVT_TV_SCAN_FOUND,
                                             NET_EVT_TV_SCAN_PROGRESS, NET_EVT_TV_SCAN_END}));
  const auto found = rec.With(NET_EVT_TV_SCAN_FOUND)[0];
  std::uint32_t number, freq;
  std::memcpy(&number, found.data.data() + 28, 4);
  std::memcpy(&freq, found.data.data() + 32, 4);
  EXPECT_EQ(number, 5u);
  EXPECT_EQ(freq, 777u);
  const auto body = Last(DUD_TV_SCAN);
  EXPECT_EQ(BodyU32(body.header, 4), 0x46u);
  EXPECT_EQ(BodyU32(body.header, 16), 100u);
  EXPECT_EQ(BodyU32(body.header, 20), 200u);

  // A box that stops answering ends the scan after the time-out.
  sim.firmware.SetScan({{1, 0, 0, 0}});
  const std::size_t again = rec.Events().size();
  ASSERT_TRUE(mgr->NetSndTVCmd(scan));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_TV_SCAN_END, 5000, 2));
  EXPECT_EQ(After(again), (std::vector<int>{NET_EVT_TV_SCAN_PROGRESS, NET_EVT_TV_SCAN_END}));

  // A stop ends a scan in progress without any event, time-out included.
  const std::size_t stop = rec.Events().size();
  ASSERT_TRUE(mgr->NetSndTVCmd(scan));
  // The fourth progress event of the test: two from the first scan, one from the second, one from
  // this.
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_TV_SCAN_PROGRESS, 5000, 4));
  sim.firmware.SetAnswer(DUD_TV_STOP_SCAN, 204);
  tv_cmd halt;
  halt.type = 2;
  ASSERT_TRUE(mgr->NetSndTVCmd(halt));
  std::this_thread::sleep_for(2500ms);  // past the scan's time-out
  EXPECT_EQ(After(stop), (std::vector<int>{NET_EVT_TV_SCAN_PROGRESS}));
  EXPECT_EQ(TZ_NET_Testing::Cmd(*mgr).Pending().Count(), 0u);
}

TEST_F(Commands, ChannelTables) {
  // Layout: a 4-byte count, a 32-byte name and 40 bytes per record, so 128 records take 5156
  // bytes. count and records are separate so that the count can claim more than the payload holds.
  auto table = [](std::uint32_t count, std::size_t records) {
    std::vector<std::uint8_t> t(4 + 32 + 40 * records, 0);
    std::memcpy(t.data(), &count, 4);
    std::memcpy(t.data() + 4, "Mine", 4);
    return t;
  };
  struct Case {
    const char* name;
    std::uint32_t status;
    std::vector<std::uint8_t> payload;
    int subcode;
    int len;
  };
  // len carries the count in the upper 16 bits and the status in the lower, so 3 entries with 219
  // give 196,827. A 219 still delivers its table, whereas 129 entries, a count of 50 over 2
  // records, an empty payload or a 204 raise the end event instead.
  const Case cases[] = {
      {"128 entries", 203, table(128, 128), NET_EVT_TV_TABLE, (128 << 16) | 203},
      {"denied with a table", 219, table(3, 3), NET_EVT_TV_TABLE, (3 << 16) | 219},
      {"129 entries", 203, table(129, 129), NET_EVT_TV_TABLE_END, 0},
      {"count beyond the payload", 203, table(50, 2), NET_EVT_TV_TABLE_END, 0},
      {"no payload", 203, {}, NET_EVT_TV_TABLE_END, 0},
      {"refused", 204, table(3, 3), NET_EVT_TV_TABLE_END, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.firmware.SetAnswer(DUD_TV_GET_TABLE, c.status, false, c.payload);
    const std::size_t before = rec.Events().size();
    tv_cmd get;
    get.type = 3;
    ASSERT_TRUE(mgr->NetSndTVCmd(get));
    ASSERT_TRUE(rec.Wait([&] { return rec.Events().size() > before; }));
    const Ev e = rec.Events().back();
    EXPECT_EQ(e.subcode, c.subcode);
    EXPECT_EQ(e.len, c.len);
    if (c.subcode == NET_EVT_TV_TABLE) {
      EXPECT_EQ(std::string(e.data.begin(), e.data.begin() + 4), "Mine");
    }
  }
}

TEST_F(Commands, IrTableReadBack) {
  std::vector<std::uint8_t> table(5000);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i * 13);
  sim.firmware.SetIrTable(table);
  rm_cmd get;
  get.type = 4;
  ASSERT_TRUE(mgr->NetSndRMCmd(get));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_RM_TABLE));
  const Ev e = rec.With(NET_EVT_RM_TABLE)[0];
  EXPECT_EQ(e.len, 5000);
  EXPECT_EQ(e.data, table);
}

// The table is announced by a framed command with its length at body offset 68, and its bytes then
// follow raw, outside the framing.
TEST_F(Commands, IrUploadGoesOutWholeAfterTheAnnouncement) {
  std::vector<std::uint8_t> table(3000);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i * 31 + 7);
  sim.firmware.SetUploadPacing(1000, 20);  // a box that reads slowly
  rm_cmd put;
  put.type = 5;
  put.table_data = table.data();
  put.table_len = static_cast<std::uint32_t>(table.size());
  ASSERT_TRUE(mgr->NetSndRMCmd(put));
  std::fill(table.begin(), table.end(), 0);  // the library keeps its own copy
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i * 31 + 7);
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_RM_PUT_TABLE_OK));
  ASSERT_TRUE(sim.cmd.WaitRawUploads(1, 5000));
  const auto up = sim.cmd.RawUploads()[0];
  EXPECT_TRUE(up.complete);
  EXPECT_EQ(up.bytes, table);
  EXPECT_EQ(sim.firmware.IrAnnouncements(), std::vector<std::uint32_t>{3000});
  EXPECT_EQ(BodyU32(Last(DUD_RM_PUT_TABLE).header, 68), 3000u);
  // 1 means that keep-alives may go out. Sending a table sets this to 0, and each way the exchange
  // can end has to bring back the 1.
  EXPECT_EQ(TZ_NET_Testing::Cmd(*mgr).m_keepAlive.load(), 1);

  // Refused, silent and oversize announcements leave the keep-alive on.
  for (std::uint32_t status : {204u, 219u}) {
    sim.firmware.SetAnswer(DUD_RM_PUT_TABLE, status);
    const std::size_t before = rec.Events().size();
    ASSERT_TRUE(mgr->NetSndRMCmd(put));
    ASSERT_TRUE(rec.Wait([&] { return rec.Events().size() > before; }));
    EXPECT_EQ(rec.Events().back().subcode, status == 219 ? kDenied : static_cast<int>(NET_EVT_RM_PUT_TABLE_FAIL));
    EXPECT_EQ(TZ_NET_Testing::Cmd(*mgr).m_keepAlive.load(), 1);
  }
  sim.firmware.SetAnswer(DUD_RM_PUT_TABLE, 0, true);
  ASSERT_TRUE(mgr->NetSndRMCmd(put));
  EXPECT_EQ(TZ_NET_Testing::Cmd(*mgr).m_keepAlive.load(), 0);  // held until the answer or the time-out
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_RM_PUT_TABLE_FAIL, 5000, 2));
  EXPECT_EQ(TZ_NET_Testing::Cmd(*mgr).m_keepAlive.load(), 1);
  put.table_len = IR_TABLE_MAX_BYTES + 1;
  EXPECT_FALSE(mgr->NetSndRMCmd(put));
}

// A large table to a slow box: the upload holds the connection, so a
// command from another thread and the keep-alives wait until it has ended.
TEST_F(Commands, UploadHoldsTheConnectionAgainstOtherSenders) {
  // SetUp has already logged in a manager with the old keep-alive period, so it is replaced by one
  // made with 50 ms. The wait below is for a second login event because the first belongs to the
  // old manager.
  mgr.reset();
  settings.keepAliveMs = 50;
  MakeManager();
  mgr->SetDirectConnet(1, LINK_TYPE_LAST_DIRECT);
  ASSERT_TRUE(mgr->NetLogin(Record()));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_OK, 10000, 2));
  ASSERT_TRUE(mgr->NetPlayLive());
  std::vector<std::uint8_t> table(IR_TABLE_MAX_BYTES);
  // i * 131 alone repeats every 256 bytes. The added i >> 9 changes the pattern from one 512-byte
  // stretch to the next, so a lost or swapped block is noticed.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  sim.firmware.SetUploadPacing(4096, 4);
  rm_cmd put;
  put.type = 5;
  put.table_data = table.data();
  put.table_len = static_cast<std::uint32_t>(table.size());
  ASSERT_TRUE(mgr->NetSndRMCmd(put));
  std::thread other([&] {
    // Once the box is receiving the table.
    rec.Wait([&] { return sim.cmd.RawReceiving() > 0; }, 10000);
    tv_cmd get;
    get.type = 3;
    mgr->NetSndTVCmd(get);
  });
  other.join();
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_RM_PUT_TABLE_OK));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_TV_TABLE));
  ASSERT_TRUE(sim.cmd.WaitRawUploads(1, 5000));
  const auto up = sim.cmd.RawUploads()[0];
  EXPECT_TRUE(up.bytes == table);
  EXPECT_EQ(sim.cmd.BadFrames(), 0);
  // Keep-alives are set to every 50 ms; none may fall between the start and the end of the raw
  // bytes, where it would become part of the table.
  for (const auto& t : sim.firmware.KeepAlives()) EXPECT_FALSE(t > up.begin && t < up.end);
  const auto frames = sim.cmd.Frames();
  std::size_t tableAt = 0;
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (frames[i].header.cmd == DUD_TV_GET_TABLE) tableAt = i;
  // framesBefore is the number of framed commands received ahead of the upload, so an index at or
  // above it places the table request after the raw bytes.
  EXPECT_GE(tableAt, up.framesBefore);
  ASSERT_TRUE(rec.Wait([&] { return sim.firmware.KeepAlives().size() >= 2; }));
}

TEST(CommandsOffline, SendersFailWithoutALink) {
  TZ_NET_Manager m;
  tv_cmd get;
  get.type = 3;
  EXPECT_FALSE(m.NetSndTVCmd(get));
  rm_cmd put;
  // A single byte is within the size limit, so the refusal comes from the absent link.
  std::uint8_t byte = 1;
  put.type = 5;
  put.table_data = &byte;
  put.table_len = 1;
  EXPECT_FALSE(m.NetSndRMCmd(put));
  EXPECT_EQ(TZ_NET_Testing::Cmd(m).m_keepAlive.load(), 1);  // a failed announcement gives it back
  EXPECT_EQ(TZ_NET_Testing::Cmd(m).Pending().Count(), 0u);
  EXPECT_FALSE(m.NetSndOtherKeepLiveCmd());
}

}  // namespace

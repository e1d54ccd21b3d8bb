// Recording tasks, box files and playback of a logged-in manager against
// the simulated box over loopback: what goes on the wire, the events each
// answer, refusal and silence raise, a whole download and a playback.
#include "../net/manager_fixture.h"
#include "../support/pattern.h"

#include <map>

#include "cmd.h"
#include "net/box_records.h"
#include "sim/box_store.h"
#include "testmedia/testmedia.h"

namespace {

using namespace std::chrono_literals;

const int kDenied = static_cast<int>(NET_EVT_PERMISSION_DENIED);

// Copies of what events point at, taken during the call (the library's
// buffers and the folder list are valid only then).
struct Captured {
  std::mutex m;
  std::vector<BOX_FOLDER_LIST> lists;
  std::map<int, std::vector<std::uint8_t>> data;  // last data per subcode
};
// A plain function pointer carries no context, so the callback reaches the current test's captures
// through this global. BoxCmds sets it in SetUp and clears it in TearDown.
Captured* g_cap = nullptr;

// Copies first and forwards to the recorder afterwards. The order matters: a test waits on the
// recorder and then reads the capture, so the copy must be there before the event is visible.
int CaptureEvent(int code, int subcode, char* data, int len) {
  if (g_cap && data) {
    std::lock_guard lk(g_cap->m);
    switch (static_cast<std::uint32_t>(subcode)) {
      case NET_EVT_DL_LIST:
        // For this subcode data points at a list object, not at raw bytes, so it is copied as an
        // object with its folders and pieces.
        g_cap->lists.push_back(*reinterpret_cast<const BOX_FOLDER_LIST*>(data));
        break;
      case NET_EVT_RC_CLOCK_OK:
        g_cap->data[subcode].assign(data, data + 32);
        break;
      case NET_EVT_RC_TASKS:
        // The task table has a varying length, given by len. For a playback request len is 1 or 0
        // and not a byte count, which is why the group below copies a fixed 128 bytes.
        g_cap->data[subcode].assign(data, data + len);
        break;
      case NET_EVT_RC_MOD_OK:
      case NET_EVT_RC_WARNING:
      case NET_EVT_PB_FILE_OK:
      case NET_EVT_PB_FILE_FAIL:
        g_cap->data[subcode].assign(data, data + 128);
        break;
      default:
        break;
    }
  }
  return Recorder::OnEvent(code, subcode, data, len);
}

// Waits for a condition that no event announces.
bool Poll(const std::function<bool()>& pred, int ms = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The offsets used by the tests, such as 42 and 50, need not be aligned for a 32-bit value, hence
// the copy. The caller must keep off + 4 within the body.
std::uint32_t BodyU32(const DUD_HEADER& h, std::size_t off) {
  std::uint32_t v;
  std::memcpy(&v, h.body + off, 4);
  return v;
}

// Three recordings of 2, 1 and 3 pieces; the first piece is the generated
// MP4 file, the others patterned bytes.
std::vector<boxsim::BoxRecording> SampleRecordings() {
  std::vector<boxsim::BoxRecording> recs(3);
  const int sizes[] = {2, 1, 3};
  std::uint16_t id = 100;
  for (int r = 0; r < 3; ++r)
    for (int p = 0; p < sizes[r]; ++p) {
      boxsim::BoxPiece piece;
      // Recording 1, piece 0 becomes CH12_20261211_00.tzd. The list test relies on this form when
      // it expects the folder names.
      piece.name = "CH12_2026121" + std::to_string(r) + "_0" + std::to_string(p) + ".tzd";
      piece.fileId = id++;
      piece.flag = static_cast<std::uint8_t>(r);
      // The id has already moved on, so the pattern seed is one above the piece's own id, and no
      // two pieces share a seed. Sizes are 1000, 1777 and 2554 bytes.
      piece.bytes = Pattern(1000 + 777 * p, id);
      recs[r].pieces.push_back(std::move(piece));
    }
  recs[0].pieces[0].bytes = testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kMp4));
  return recs;
}

BOX_FILE_RECORD RecordOf(const boxsim::BoxPiece& p, std::uint16_t folder, std::uint32_t count) {
  BOX_FILE_RECORD r;
  r.folder = folder;
  r.flag = p.flag;
  std::memcpy(r.name, p.name.data(), std::min(p.name.size(), sizeof r.name));
  r.fileId = p.fileId;
  r.pieceCount = count;
  return r;
}

// Logs a manager in to the simulated box and records what it reports. Tests send through mgr, look
// at the frames in sim, count events in rec and read the copied event data from cap.
class BoxCmds : public ManagerTest {
 public:
  void SetUp() override {
    ManagerTest::SetUp();
    g_cap = &cap;
    // Short time-outs let the silent answers end within the waits of the tests, whose default is
    // 10 seconds. They are set before the login.
    settings.replyTimeoutMs = 1500;
    settings.pbRequestTimeoutMs = 1500;
    LoginDirect();
    mgr->AddUICallBack(&CaptureEvent);
  }
  void TearDown() override {
    // The base goes first, so an event raised while it takes things down still finds the capture
    // through g_cap.
    ManagerTest::TearDown();
    g_cap = nullptr;
  }
  // A failed ASSERT leaves only this helper, and the calling test runs on with the failure
  // recorded.
  void StartAv() {
    ASSERT_TRUE(mgr->NetPlayLive());
    ASSERT_TRUE(sim.av.WaitConnections(1, 5000));
  }
  boxsim::BoxStore& Store() { return sim.firmware.store; }
  // Polled: the shared recorder's own wait can miss a wake-up that lands
  // while it evaluates its condition.
  bool WaitEv(int subcode, int ms = 10000, std::size_t count = 1) {
    // count is the total the recorder holds, not the number of new events, so a test that repeats
    // a request passes the old total plus one.
    return Poll([&] { return rec.With(subcode).size() >= count; }, ms);
  }
  Ev LastOf(int subcode) {
    auto ev = rec.With(subcode);
    return ev.empty() ? Ev{} : ev.back();
  }
  std::vector<std::uint8_t> DataOf(int subcode) {
    std::lock_guard lk(cap.m);
    // Indexing creates an empty entry when nothing was captured, so the caller gets an empty
    // vector. The copy is made under the lock.
    return cap.data[subcode];
  }
  BOX_FOLDER_LIST ListNow() {
    // Counting first means that an earlier list cannot be taken for the answer to this request.
    const std::size_t n = rec.With(NET_EVT_DL_LIST).size();
    dl_cmd c;
    c.type = 0;
    EXPECT_TRUE(mgr->NetSndDLCmd(c));
    EXPECT_TRUE(WaitEv(NET_EVT_DL_LIST, 5000, n + 1));
    std::lock_guard lk(cap.m);
    return cap.lists.empty() ? BOX_FOLDER_LIST{} : cap.lists.back();
  }

  Captured cap;
};

// ---- box files ---------------------------------------------------------------------

TEST_F(BoxCmds, FileListFromTheBox) {
  dl_cmd c;
  c.type = 0;
  ASSERT_TRUE(mgr->NetSndDLCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_DL_LIST_EMPTY));  // nothing recorded yet: 204
  EXPECT_EQ(LastOf(NET_EVT_DL_LIST_EMPTY).code, static_cast<int>(NET_EVT_DL));
  EXPECT_EQ(LastOf(NET_EVT_DL_LIST_EMPTY).len, 2);  // an empty disk

  const auto recs = SampleRecordings();
  Store().SetRecordings(recs);
  const BOX_FOLDER_LIST list = ListNow();
  EXPECT_EQ(LastOf(NET_EVT_DL_LIST).len, 16);
  ASSERT_EQ(list.size(), 3u);
  for (std::size_t f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(list[f].folder, f);
    ASSERT_EQ(list[f].pieces.size(), recs[f].pieces.size());
    for (std::size_t p = 0; p < list[f].pieces.size(); ++p) {
      EXPECT_EQ(list[f].pieces[p].folder, f);
      EXPECT_EQ(std::string(list[f].pieces[p].name), recs[f].pieces[p].name);
      EXPECT_EQ(list[f].pieces[p].fileId, recs[f].pieces[p].fileId);
    }
    // The folder takes the name of its pieces without the piece number, with .mp4 in place of
    // .tzd: CH12_20261210_00.tzd gives CH12_20261210.mp4.
    EXPECT_EQ(std::string(list[f].name), "CH12_2026121" + std::to_string(f) + ".mp4");
  }

  // An answer without a list keeps nothing but says so; the next list
  // replaces the previous one.
  Store().SetRecordings({recs[2]});
  const BOX_FOLDER_LIST second = ListNow();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].pieces.size(), 3u);
  // Folder numbers count positions in the new list, so the recording that was folder 2 is now
  // folder 0.
  EXPECT_EQ(second[0].folder, 0);
}

TEST_F(BoxCmds, HostileListFromTheBoxEndsAtTheBadEntry) {
  auto recs = SampleRecordings();
  auto payload = boxsim::BuildFileListPayload(recs);
  // The third recording's first piece claims 40 pieces; the count claims more.
  const std::size_t third = 5 + 3 * sizeof(BOX_FILE_ENTRY);
  const std::uint16_t lie = 40;
  std::memcpy(payload.data() + third + 35, &lie, 2);
  const std::uint32_t count = 1000;
  std::memcpy(payload.data() + 1, &count, 4);
  sim.firmware.SetAnswer(DUD_DL_LIST, DUD_STATUS_DONE, false, payload);
  const BOX_FOLDER_LIST list = ListNow();
  // The two recordings before the false entry are kept; the list ends there and neither false
  // count is followed past the data.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].pieces.size(), 1u);

  // 204 passes on the value at the start of its body.
  sim.firmware.SetAnswer(DUD_DL_LIST, 0, true);
  dl_cmd ask;
  ask.type = 0;
  const std::size_t frames = sim.cmd.Frames().size();
  ASSERT_TRUE(mgr->NetSndDLCmd(ask));
  ASSERT_TRUE(sim.cmd.WaitFrames(frames + 1, 5000));
  const std::uint32_t askSeq = Last(DUD_DL_LIST).header.seq;
  boxsim::SimReply empty;
  empty.seq = askSeq;
  empty.cmd = DUD_DL_LIST;
  empty.status = DUD_STATUS_DONE_SPECIAL;
  empty.body[0] = 5;
  ASSERT_TRUE(sim.cmd.Push(empty));
  ASSERT_TRUE(WaitEv(NET_EVT_DL_LIST_EMPTY));
  EXPECT_EQ(LastOf(NET_EVT_DL_LIST_EMPTY).len, 5);

  // Too short for its count: no list, and the one before stays.
  sim.firmware.SetAnswer(DUD_DL_LIST, DUD_STATUS_DONE, false, {0, 1});
  dl_cmd c;
  c.type = 0;
  ASSERT_TRUE(mgr->NetSndDLCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_DL_LIST_EMPTY, 10000, 2));
  EXPECT_EQ(rec.With(NET_EVT_DL_LIST).size(), 1u);
}

// A download takes three requests: type 1 asks for the piece and learns its size, type 2 starts
// the transfer over the AV connection, and type 3 ends it. The loop does this twice, so a second
// download must work on the same connections.
TEST_F(BoxCmds, DownloadEndToEnd) {
  StartAv();
  auto recs = SampleRecordings();
  // A piece larger than two blocks, so blocks and a shorter end both come.
  recs[1].pieces[0].bytes = Pattern(2500000, 7);
  Store().SetRecordings(recs);
  Store().SetTransferPieceBytes(60000);
  const BOX_FOLDER_LIST list = ListNow();
  ASSERT_EQ(list.size(), 3u);

  for (const BOX_FILE_RECORD& piece : {list[1].pieces[0], list[0].pieces[0]}) {
    SCOPED_TRACE(piece.name);
    const auto& src = piece.folder == 1 ? recs[1].pieces[0].bytes : recs[0].pieces[0].bytes;
    // The recorder keeps everything from earlier rounds, so the checks below count from the totals
    // taken here.
    const std::size_t before = rec.Events().size();
    const std::size_t endsBefore = rec.With(NET_EVT_STATE_FILE_END).size();
    const std::size_t sizesBefore = rec.With(NET_EVT_DL_FILE_SIZE).size();
    const std::size_t fileBefore = rec.File().size();
    dl_cmd c;
    c.type = 1;
    c.file = piece;
    ASSERT_TRUE(mgr->NetSndDLCmd(c));
    ASSERT_TRUE(WaitEv(NET_EVT_DL_FILE_SIZE, 5000, sizesBefore + 1));
    EXPECT_EQ(static_cast<std::size_t>(LastOf(NET_EVT_DL_FILE_SIZE).len), src.size());
    c.type = 2;
    ASSERT_TRUE(mgr->NetSndDLCmd(c));
    // Each file raises this event twice, once with its last block and once as the end.
    ASSERT_TRUE(WaitEv(NET_EVT_STATE_FILE_END, 20000, endsBefore + 2));
    const auto file = rec.File();
    ASSERT_EQ(file.size() - fileBefore, src.size());
    EXPECT_TRUE(std::equal(src.begin(), src.end(), file.begin() + static_cast<std::ptrdiff_t>(fileBefore)));
    const Ev begin = LastOf(NET_EVT_STATE_FILE_BEGIN);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(begin.data.data())), std::string(piece.name));
    c.type = 3;
    c.ui_state = 2;
    c.channel_id = 1234;
    ASSERT_TRUE(mgr->NetSndDLCmd(c));
    ASSERT_TRUE(WaitEv(NET_EVT_DL_END_OK, 5000, piece.folder == 1 ? 1 : 2));
    // Order: size, begin, blocks, the last block, the end.
    // Only the transfer's own events (bit-rate reports may come between).
    std::vector<int> order;
    for (int s : After(before)) {
      const bool transfer = (s & 0xFF000000) == static_cast<int>(NET_EVT_DL) ||
                            s == static_cast<int>(NET_EVT_STATE_FILE_BEGIN) ||
                            s == static_cast<int>(NET_EVT_STATE_FILE_BLOCK) ||
                            s == static_cast<int>(NET_EVT_STATE_FILE_END);
      // Runs of one event are folded to a single entry, so the order does not depend on how many
      // blocks arrive, and the two end events count as one.
      if (transfer && (order.empty() || order.back() != s)) order.push_back(s);
    }
    // A piece no larger than one block raises no block event: its data comes with the first end
    // event.
    const std::vector<int> want = src.size() > AV_FILE_BLOCK_BYTES
        ? std::vector<int>{NET_EVT_DL_FILE_SIZE, NET_EVT_STATE_FILE_BEGIN, NET_EVT_STATE_FILE_BLOCK,
                           NET_EVT_STATE_FILE_END, NET_EVT_DL_END_OK}
        : std::vector<int>{NET_EVT_DL_FILE_SIZE, NET_EVT_STATE_FILE_BEGIN, NET_EVT_STATE_FILE_END,
                           NET_EVT_DL_END_OK};
    EXPECT_EQ(order, want);
  }
  const auto end = Last(DUD_DL_END);
  EXPECT_EQ(BodyU32(end.header, 42), 2u);
  EXPECT_EQ(BodyU32(end.header, 46), 1234u);
}

TEST_F(BoxCmds, RequestRefusedWhileTheBoxRecordsThenDeleted) {
  const auto recs = SampleRecordings();
  Store().SetRecordings(recs);
  Store().SetRecordingNow(true);
  dl_cmd c;
  c.type = 1;
  c.file = RecordOf(recs[2].pieces[1], 2, 1);
  ASSERT_TRUE(mgr->NetSndDLCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_DL_REFUSED));
  // The length field holds the reason for the refusal, here 1 because the box is recording.
  EXPECT_EQ(LastOf(NET_EVT_DL_REFUSED).len, 1);
  c.request_flag = 2;  // let the box stop its recording
  ASSERT_TRUE(mgr->NetSndDLCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_DL_FILE_SIZE));
  EXPECT_EQ(LastOf(NET_EVT_DL_FILE_SIZE).len, static_cast<int>(recs[2].pieces[1].bytes.size()));
  EXPECT_EQ(BodyU32(Last(DUD_DL_REQUEST).header, 50), 2u);

  c.type = 4;
  ASSERT_TRUE(mgr->NetSndDLCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_DL_DELETE_OK));
  ASSERT_TRUE(mgr->NetSndDLCmd(c));  // gone now
  ASSERT_TRUE(WaitEv(NET_EVT_DL_DELETE_FAIL));
  const BOX_FOLDER_LIST list = ListNow();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].pieces.size(), 2u);
}

// ---- playback ------------------------------------------------------------------------

boxsim::AvMedia LoadMedia() {
  boxsim::AvMedia media;
  media.video = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideo720));
  media.audio = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
  return media;
}

TEST_F(BoxCmds, PlaybackBeginDataEnd) {
  StartAv();
  const auto recs = SampleRecordings();
  Store().SetRecordings(recs);
  const boxsim::AvMedia media = LoadMedia();
  ASSERT_FALSE(media.video.empty());
  ASSERT_FALSE(media.audio.empty());
  boxsim::BoxPlayOptions po;
  po.videoPieceBytes = 4000;  // frames in several pieces
  Store().SetPlayMedia(media, po);

  pb_cmd c;
  c.type = 0;
  c.file = RecordOf(recs[0].pieces[1], 0, 1);
  c.play_flag = 2;
  ASSERT_TRUE(mgr->NetSndPBCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_PB_FILE_OK));
  EXPECT_EQ(LastOf(NET_EVT_PB_FILE_OK).len, 1);
  EXPECT_EQ(std::memcmp(DataOf(NET_EVT_PB_FILE_OK).data(), c.file.name, 32), 0);
  EXPECT_EQ(BodyU32(Last(DUD_PB_REQUEST_FILE).header, 74), 2u);

  // The answer tells the piece's picture size and playing time.
  BOX_PB_FILE_REPLY reply;
  const auto body = DataOf(NET_EVT_PB_FILE_OK);
  ASSERT_TRUE(BoxReadPBFileReply(body.data(), body.size(), reply));
  EXPECT_EQ(reply.width, 720u);
  EXPECT_EQ(reply.height, 576u);
  EXPECT_EQ(reply.durationMs, media.video.size() * 40);
  EXPECT_EQ(reply.reason, 0u);

  c.type = 1;
  ASSERT_TRUE(mgr->NetSndPBCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_PB_LIVE_OK));
  EXPECT_EQ(LastOf(NET_EVT_PB_LIVE_OK).len, 1);
  // Three waits, each for a later stage: the box has sent all, the manager has noted the end, and
  // the callbacks have delivered every picture and audio frame. Comparing after the first alone
  // could find data still on its way.
  ASSERT_TRUE(Store().WaitJobDone(20000));
  ASSERT_TRUE(Poll([&] { return mgr->GetNetFileIsDone() == 1; }));
  ASSERT_TRUE(Poll([&] {
    return rec.Video().size() == media.video.size() && rec.Audio().size() == media.audio.size();
  }, 10000));
  // Every picture whole, in order, behind its time stamp.
  const auto video = rec.Video();
  for (std::size_t i = 0; i < video.size(); ++i) {
    ASSERT_EQ(video[i].size(), media.video[i].size() + 4) << i;
    std::uint32_t ts;
    std::memcpy(&ts, video[i].data(), 4);
    // Picture 3 must carry 120 ms; a lost or swapped picture would break the sequence.
    EXPECT_EQ(ts, i * 40) << i;
    EXPECT_TRUE(std::equal(media.video[i].begin(), media.video[i].end(), video[i].begin() + 4)) << i;
  }
  const auto audio = rec.Audio();
  EXPECT_TRUE(std::equal(media.audio[3].begin(), media.audio[3].end(), audio[3].begin() + 4));

  c.type = 2;
  // With stop at 1 this type sends DUD_PB_STOP; with 0 it sends DUD_PB_CMD05, as the seek test
  // shows.
  c.stop = 1;
  c.ui_state = 2;
  c.channel_id = 12;
  ASSERT_TRUE(mgr->NetSndPBCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_PB_STOP_OK));
  const auto stop = Last(DUD_PB_STOP);
  EXPECT_EQ(BodyU32(stop.header, 42), 2u);
  EXPECT_EQ(BodyU32(stop.header, 46), 12u);
}

TEST_F(BoxCmds, SeekAndStopWhilePlaying) {
  StartAv();
  const auto recs = SampleRecordings();
  Store().SetRecordings(recs);
  boxsim::BoxPlayOptions po;
  // Sending at playing speed keeps the job running long enough for a seek and a stop to meet it.
  po.realTime = true;
  Store().SetPlayMedia(LoadMedia(), po);
  pb_cmd c;
  c.type = 0;
  c.file = RecordOf(recs[1].pieces[0], 1, 1);
  ASSERT_TRUE(mgr->NetSndPBCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_PB_FILE_OK));
  c.type = 1;
  ASSERT_TRUE(mgr->NetSndPBCmd(c));
  ASSERT_TRUE(Poll([&] { return !rec.Video().empty(); }, 5000));
  EXPECT_EQ(mgr->GetNetFileIsDone(), 0);

  c.type = 3;
  c.seek_ms = 2000;
  ASSERT_TRUE(mgr->NetSndPBCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_PB_CMD04_OK));
  EXPECT_EQ(Store().Seeks(), std::vector<std::uint32_t>{2000});
  // Pictures from the new position arrive.
  ASSERT_TRUE(Poll([&] {
    for (const auto& v : rec.Video()) {
      std::uint32_t ts;
      std::memcpy(&ts, v.data(), 4);
      if (ts >= 2000) return true;
    }
    return false;
  }, 5000));

  // Moving to the next recording: its reply is not acted on.
  c.type = 2;
  c.stop = 0;
  const std::size_t before = rec.Events().size();
  ASSERT_TRUE(mgr->NetSndPBCmd(c));
  const DUD_CMD next = Last(DUD_PB_CMD05).header.cmd;  // packed field: copied first
  EXPECT_EQ(next, 0x0705003Fu);
  ASSERT_TRUE(Poll([&] { return Store().PlaybackStops() == 1; }));
  // Waiting until no request is pending gives the check below its meaning: by then even a time-out
  // has had its chance to raise an event.
  ASSERT_TRUE(Poll([&] { return TZ_NET_Testing::Cmd(*mgr).Pending().Count() == 0; }));  // its time-out
  for (int s : After(before)) EXPECT_NE(s & 0xFF000000, static_cast<int>(NET_EVT_PB)) << std::hex << s;
  EXPECT_FALSE(Store().JobRunning());
}

TEST_F(BoxCmds, PlaybackRefusedWhileTheBoxRecordsThenAllowed) {
  const auto recs = SampleRecordings();
  Store().SetRecordings(recs);
  Store().SetPlayMedia(LoadMedia());
  Store().SetRecordingNow(true);
  pb_cmd c;
  c.type = 0;
  c.file = RecordOf(recs[0].pieces[0], 0, 1);
  ASSERT_TRUE(mgr->NetSndPBCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_PB_FILE_FAIL));
  BOX_PB_FILE_REPLY reply;
  const auto refused = DataOf(NET_EVT_PB_FILE_FAIL);
  // A refusal comes with the same 128-byte body as an acceptance, so one reader serves both and
  // the reason field tells why.
  ASSERT_TRUE(BoxReadPBFileReply(refused.data(), refused.size(), reply));
  EXPECT_EQ(reply.reason, 1u);  // the box is recording
  c.play_flag = 2;              // stop it first
  ASSERT_TRUE(mgr->NetSndPBCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_PB_FILE_OK));
}

TEST_F(BoxCmds, PlaybackOfAFileTheBoxDoesNotHave) {
  Store().SetRecordings(SampleRecordings());
  pb_cmd c;
  c.type = 0;
  std::strcpy(c.file.name, "NOPE_20261214_p00.tzd");
  ASSERT_TRUE(mgr->NetSndPBCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_PB_FILE_FAIL));
  const Ev e = LastOf(NET_EVT_PB_FILE_FAIL);
  // A length of 0 does not mean that there is no data: the event still brings a body that begins
  // with the name asked for.
  EXPECT_EQ(e.len, 0);
  EXPECT_TRUE(e.hasData);
  EXPECT_EQ(std::memcmp(DataOf(NET_EVT_PB_FILE_FAIL).data(), c.file.name, 32), 0);
  c.type = 1;  // not requested: refused
  ASSERT_TRUE(mgr->NetSndPBCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_PB_LIVE_FAIL));
  EXPECT_EQ(LastOf(NET_EVT_PB_LIVE_FAIL).len, 0);
}

// ---- recording tasks -------------------------------------------------------------------

boxsim::BoxTask Task(const char* name) {
  // Starting from zeros ends the two 16-character times and the name with a zero. The name begins
  // at 42 and byte 75 is set on its own, so a name may have up to 32 characters before its
  // terminator is lost.
  boxsim::BoxTask t{};
  t[0] = 0xFF;
  std::memcpy(t.data() + 1, "2026:12:24:20:00", 16);
  std::memcpy(t.data() + 21, "2026:12:24:21:30", 16);
  t[41] = 1;
  std::memcpy(t.data() + 42, name, std::strlen(name));
  t[75] = 4;
  t[76] = 2;
  t[77] = 12;
  t[85] = 1;
  return t;
}

TEST_F(BoxCmds, ClockZoneAndTasks) {
  rc_cmd c;
  c.type = 0;
  c.data = "2026:12:24:19:58";
  ASSERT_TRUE(mgr->NetSndRCCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_RC_CLOCK_OK));
  EXPECT_EQ(LastOf(NET_EVT_RC_CLOCK_OK).len, 32);
  EXPECT_STREQ(reinterpret_cast<const char*>(DataOf(NET_EVT_RC_CLOCK_OK).data()), "2026:12:24:19:58");
  EXPECT_EQ(Store().Clock(), "2026:12:24:19:58");
  EXPECT_EQ(Last(DUD_RC_SET_CLOCK).payload.size(), 190u);

  c = {};
  c.type = 5;
  c.zone = 20;
  c.data = "GMT+06:00";
  ASSERT_TRUE(mgr->NetSndRCCmd(c));
  // Setting the zone answers with the same event as setting the clock, so this is the second one.
  ASSERT_TRUE(WaitEv(NET_EVT_RC_CLOCK_OK, 5000, 2));
  EXPECT_EQ(Store().Zone(), 20u);
  EXPECT_EQ(Store().ZoneText(), "GMT+06:00");

  auto task = Task("News");
  c = {};
  c.type = 4;
  c.data = task.data();
  c.data_len = 86;
  ASSERT_TRUE(mgr->NetSndRCCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_RC_ADD_OK));
  EXPECT_EQ(LastOf(NET_EVT_RC_ADD_OK).len, 1);
  // c.data still points into task, so the next request sends the new content without being changed
  // itself.
  task = Task("Film");
  ASSERT_TRUE(mgr->NetSndRCCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_RC_ADD_OK, 5000, 2));
  EXPECT_EQ(LastOf(NET_EVT_RC_ADD_OK).len, 2);

  // The number in byte 0 picks the task to change, here the second one, Film.
  task[0] = 2;
  task[75] = 1;
  c.type = 3;
  ASSERT_TRUE(mgr->NetSndRCCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_RC_MOD_OK));
  EXPECT_EQ(LastOf(NET_EVT_RC_MOD_OK).len, 128);
  const auto mod = DataOf(NET_EVT_RC_MOD_OK);
  EXPECT_EQ(mod[0], 2);
  // The answer holds the number in its first four bytes and zeros behind it, not the task itself.
  EXPECT_TRUE(std::all_of(mod.begin() + 4, mod.end(), [](std::uint8_t b) { return b == 0; }));

  c = {};
  c.type = 1;
  ASSERT_TRUE(mgr->NetSndRCCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_RC_TASKS));
  EXPECT_EQ(LastOf(NET_EVT_RC_TASKS).len, static_cast<int>(BOX_REC_INFO_SIZE));
  const auto info = DataOf(NET_EVT_RC_TASKS);
  ASSERT_EQ(info.size(), BOX_REC_INFO_SIZE);
  EXPECT_EQ(info[0], 0x0D);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.data() + 1)), "2026:12:24:19:58");
  EXPECT_EQ(info[41], 20);
  // Byte 243 holds the number of tasks and the 86-byte records follow from 244, so the second
  // begins at 330.
  EXPECT_EQ(info[243], 2);
  EXPECT_TRUE(std::equal(task.begin(), task.end(), info.begin() + 244 + 86));

  c = {};
  c.type = 2;
  c.task_id = 1;
  ASSERT_TRUE(mgr->NetSndRCCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_RC_DEL_OK));
  EXPECT_EQ(LastOf(NET_EVT_RC_DEL_OK).len, 1);
  ASSERT_TRUE(mgr->NetSndRCCmd(c));  // gone
  ASSERT_TRUE(WaitEv(NET_EVT_RC_DEL_FAIL));
  // 200 is not a task number but the request to delete all tasks, which has its own success event.
  c.task_id = 200;
  ASSERT_TRUE(mgr->NetSndRCCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_RC_DEL_ALL_OK));
  EXPECT_EQ(LastOf(NET_EVT_RC_DEL_ALL_OK).len, 0);
  EXPECT_TRUE(Store().Tasks().empty());
}

TEST_F(BoxCmds, TaskRecordOfAnotherLengthIsNotSent) {
  auto task = Task("News");
  const std::size_t frames = sim.cmd.Frames().size();
  // A task record must be exactly 86 bytes; one byte either way is refused. The request is turned
  // down before it is sent, and the call returns false.
  for (std::uint32_t len : {0u, 85u, 87u, 190u}) {
    rc_cmd c;
    c.type = 4;
    c.data = task.data();
    c.data_len = len;
    EXPECT_FALSE(mgr->NetSndRCCmd(c)) << len;
    c.type = 3;
    EXPECT_FALSE(mgr->NetSndRCCmd(c)) << len;
  }
  // The highest types used by the other tests are 6, 4 and 3 for the three command kinds, so 7 is
  // past the end of each.
  for (std::uint32_t type : {7u, 100u}) {
    rc_cmd c;
    c.type = type;
    EXPECT_FALSE(mgr->NetSndRCCmd(c));
    dl_cmd d;
    d.type = type;
    EXPECT_FALSE(mgr->NetSndDLCmd(d));
    pb_cmd p;
    p.type = type;
    EXPECT_FALSE(mgr->NetSndPBCmd(p));
  }
  // Nothing announces a frame that is not sent, so the test gives a wrong one time to arrive
  // before counting.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(sim.cmd.Frames().size(), frames);
  EXPECT_EQ(TZ_NET_Testing::Cmd(*mgr).Pending().Count(), 0u);
}

TEST_F(BoxCmds, TaskTableLongerThanTheBufferIsCut) {
  const auto big = Pattern(3000, 3);
  sim.firmware.SetAnswer(DUD_RC_GET_TASKS, DUD_STATUS_DONE, false, big);
  rc_cmd c;
  c.type = 1;
  ASSERT_TRUE(mgr->NetSndRCCmd(c));
  ASSERT_TRUE(WaitEv(NET_EVT_RC_TASKS));
  // Of the 3000 bytes the first 2048 are kept, and the length field tells the length after the
  // cut.
  EXPECT_EQ(LastOf(NET_EVT_RC_TASKS).len, 2048);
  const auto got = DataOf(NET_EVT_RC_TASKS);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), big.begin()));
}

TEST_F(BoxCmds, RecordingWarningAndItsAnswer) {
  const auto task = Task("Match");
  // Unasked: no request is pending.
  ASSERT_TRUE(boxsim::PushRecordingWarning(sim.cmd, task));
  ASSERT_TRUE(WaitEv(NET_EVT_RC_WARNING));
  const Ev e = LastOf(NET_EVT_RC_WARNING);
  EXPECT_EQ(e.code, static_cast<int>(NET_EVT_RC));
  EXPECT_EQ(e.len, 128);
  const auto body = DataOf(NET_EVT_RC_WARNING);
  EXPECT_TRUE(std::equal(task.begin(), task.end(), body.begin()));

  rc_cmd c;
  c.type = 6;
  c.answer = 2;
  const std::size_t frames = sim.cmd.Frames().size();
  ASSERT_TRUE(mgr->NetSndRCCmd(c));
  ASSERT_TRUE(sim.cmd.WaitFrames(frames + 1, 5000));
  const auto f = Last(DUD_RC_WARN_ANSWER);
  EXPECT_EQ(BodyU32(f.header, 0), 2u);
  const std::uint32_t payloadLen = f.header.payloadLen;
  EXPECT_EQ(payloadLen, 0u);
  // The frame has arrived but the box may not have handled it yet, hence the poll.
  ASSERT_TRUE(Poll([&] { return !Store().WarningAnswers().empty(); }));
  EXPECT_EQ(Store().WarningAnswers(), std::vector<std::uint32_t>{2});
  EXPECT_EQ(TZ_NET_Testing::Cmd(*mgr).Pending().Count(), 0u);  // no reply awaited
}

// ---- refusals, failures and time-outs ---------------------------------------------------

TEST_F(BoxCmds, AnswersToEvents) {
  // Static, so that it outlives the call to rc and can be used by the returned lambda without a
  // capture.
  static const std::uint8_t kTask[86] = {1};
  auto rc = [](std::uint32_t type) {
    return [type](TZ_NET_Manager& m) {
      rc_cmd c;
      c.type = type;
      // Types 0 and 5 take a text, add and modify take a task record. The length of 86 is needed
      // for those two, which would otherwise be refused before sending.
      c.data = type == 0 || type == 5 ? static_cast<const void*>("2026:12:24:19:58") : kTask;
      c.data_len = 86;
      return m.NetSndRCCmd(c);
    };
  };
  auto dl = [](std::uint32_t type) {
    return [type](TZ_NET_Manager& m) { dl_cmd c; c.type = type; return m.NetSndDLCmd(c); };
  };
  auto pb = [](std::uint32_t type) {
    // Setting stop makes type 2 go out as DUD_PB_STOP, the command that the stop rows answer.
    return [type](TZ_NET_Manager& m) { pb_cmd c; c.type = type; c.stop = 1; return m.NetSndPBCmd(c); };
  };
  // Each row fixes the box's answer to one command, either a status or silence, and lists the
  // events that must follow; an empty list means that none may. Status 219 raises the denial event
  // in most rows, but a denied download end raises nothing. Silence and 204 tend to share one
  // failure event, though the download start is quiet in both cases.
  const std::vector<AnswerCase> cases = {
      {"clock without payload", rc(0), DUD_RC_SET_CLOCK, 203, false, {NET_EVT_RC_CLOCK_FAIL}, 0},
      {"clock 204", rc(0), DUD_RC_SET_CLOCK, 204, false, {NET_EVT_RC_CLOCK_FAIL}, 0},
      {"clock denied", rc(0), DUD_RC_SET_CLOCK, 219, false, {kDenied}, 0},
      {"clock other", rc(0), DUD_RC_SET_CLOCK, 500, false, {NET_EVT_RC_CLOCK_FAIL}, 0},
      {"clock silent", rc(0), DUD_RC_SET_CLOCK, 0, true, {NET_EVT_RC_CLOCK_FAIL}, 0},
      {"zone silent", rc(5), DUD_RC_CMD02, 0, true, {NET_EVT_RC_CLOCK_FAIL}, 0},
      {"tasks 204", rc(1), DUD_RC_GET_TASKS, 204, false, {NET_EVT_RC_TASKS_FAIL}, 0},
      {"tasks silent", rc(1), DUD_RC_GET_TASKS, 0, true, {NET_EVT_RC_TASKS_FAIL}, 0},
      {"delete denied", rc(2), DUD_RC_DEL_TASK, 219, false, {kDenied}, 0},
      {"delete silent", rc(2), DUD_RC_DEL_TASK, 0, true, {NET_EVT_RC_DEL_FAIL}, 0},
      {"modify without payload", rc(3), DUD_RC_MOD_TASK, 203, false, {NET_EVT_RC_MOD_FAIL}, 0},
      {"add silent", rc(4), DUD_RC_ADD_TASK, 0, true, {NET_EVT_RC_ADD_FAIL}, 0},
      {"add denied", rc(4), DUD_RC_ADD_TASK, 219, false, {kDenied}, 0},
      {"list without payload", dl(0), DUD_DL_LIST, 203, false, {NET_EVT_DL_LIST_EMPTY}, 0},
      {"list denied", dl(0), DUD_DL_LIST, 219, false, {kDenied}, 0},
      {"list silent", dl(0), DUD_DL_LIST, 0, true, {NET_EVT_DL_LIST_EMPTY}, 0},
      {"request denied", dl(1), DUD_DL_REQUEST, 219, false, {kDenied}, 0},
      {"request other", dl(1), DUD_DL_REQUEST, 206, false, {NET_EVT_DL_REFUSED}, 0},
      {"request silent", dl(1), DUD_DL_REQUEST, 0, true, {NET_EVT_DL_REFUSED}, 0},
      {"start ok", dl(2), DUD_DL_START, 203, false, {}, 0},
      {"start 204", dl(2), DUD_DL_START, 204, false, {}, 0},
      {"start denied", dl(2), DUD_DL_START, 219, false, {kDenied}, 0},
      {"start silent", dl(2), DUD_DL_START, 0, true, {}, 0},
      {"end 204", dl(3), DUD_DL_END, 204, false, {NET_EVT_DL_END_FAIL}, 0},
      {"end denied", dl(3), DUD_DL_END, 219, false, {}, 0},
      {"end silent", dl(3), DUD_DL_END, 0, true, {NET_EVT_DL_END_FAIL}, 0},
      {"delete file denied", dl(4), DUD_DL_DELETE, 219, false, {kDenied}, 0},
      {"delete file silent", dl(4), DUD_DL_DELETE, 0, true, {NET_EVT_DL_DELETE_FAIL}, 0},
      {"pb request denied", pb(0), DUD_PB_REQUEST_FILE, 219, false, {kDenied}, 0},
      {"pb request other", pb(0), DUD_PB_REQUEST_FILE, 206, false, {NET_EVT_PB_FILE_FAIL}, 0},
      {"pb request silent", pb(0), DUD_PB_REQUEST_FILE, 0, true, {NET_EVT_PB_FILE_FAIL}, 2},
      {"pb begin other", pb(1), DUD_PB_LIVE_BEGIN, 206, false, {}, 0},
      {"pb begin denied", pb(1), DUD_PB_LIVE_BEGIN, 219, false, {kDenied}, 0},
      {"pb begin silent", pb(1), DUD_PB_LIVE_BEGIN, 0, true, {NET_EVT_PB_LIVE_FAIL}, 2},
      {"pb stop 204", pb(2), DUD_PB_STOP, 204, false, {NET_EVT_PB_STOP_FAIL}, 0},
      {"pb stop silent", pb(2), DUD_PB_STOP, 0, true, {NET_EVT_PB_STOP_FAIL}, 2},
      {"pb seek 204", pb(3), DUD_PB_CMD04, 204, false, {NET_EVT_PB_CMD04_FAIL}, 0},
      {"pb seek denied", pb(3), DUD_PB_CMD04, 219, false, {kDenied}, 0},
      {"pb seek silent", pb(3), DUD_PB_CMD04, 0, true, {NET_EVT_PB_CMD04_FAIL}, 2},
  };
  CheckAnswers(cases);
}

// A reply that names another family's request leaves that request alone.
TEST_F(BoxCmds, ReplyOfTheWrongFamilyIsNotTaken) {
  // The tune gets no answer from the box, so it is still pending when the foreign reply comes.
  sim.firmware.SetAnswer(DUD_TV_SET_CHANNEL, 0, true);
  tv_cmd t;
  t.type = 0;
  ASSERT_TRUE(mgr->NetSndTVCmd(t));
  const auto tune = Last(DUD_TV_SET_CHANNEL);
  boxsim::SimReply r;
  r.cmd = DUD_DL_LIST;
  const std::uint32_t tuneSeq = tune.header.seq;  // packed field: copied first
  r.seq = tuneSeq;
  // The sequence number fits and the list is well formed, so only the command's family can keep
  // this reply from being taken.
  r.payload = boxsim::BuildFileListPayload(SampleRecordings());
  ASSERT_TRUE(sim.cmd.Push(r));
  // The tune still ends by its own time-out.
  ASSERT_TRUE(WaitEv(NET_EVT_TV_SET_CHANNEL_FAIL));
  EXPECT_TRUE(rec.With(NET_EVT_DL_LIST).empty());
}

}  // namespace

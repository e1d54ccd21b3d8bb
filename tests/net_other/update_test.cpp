// The software update: the chunking of the image (with short sends and
// failures) and the whole exchange against the simulated box, which checks
// the chunk heads, the length and the content of what it received.
#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "net/upload.h"
#include "other_fixture.h"

namespace {

std::vector<std::uint8_t> Image(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return v;
}

// A sender that takes what `take` allows per call (0: all) and fails at
// call `failAt` (counted from 0; -1: never).
struct FakeSend {
  std::vector<std::size_t> take;
  int failAt = -1;
  std::vector<std::vector<std::uint8_t>> calls;
  std::vector<std::uint8_t> wire;

  long operator()(const std::uint8_t* d, std::size_t n) {
    const std::size_t i = calls.size();
    calls.emplace_back(d, d + n);
    if (static_cast<int>(i) == failAt) return -1;
    const std::size_t t = i < take.size() && take[i] ? std::min(take[i], n) : n;
    wire.insert(wire.end(), d, d + t);
    return static_cast<long>(t);
  }
};

struct ChunkRun {
  bool ok;
  std::vector<std::uint32_t> progress;
};

ChunkRun RunChunks(const std::vector<std::uint8_t>& image, FakeSend& send) {
  ChunkRun r{};
  r.ok = UploadImageChunks(
      image.data(), static_cast<std::uint32_t>(image.size()),
      [&](const std::uint8_t* d, std::size_t n) { return send(d, n); },
      [&](std::uint32_t sent) { r.progress.push_back(sent); }, 0);
  return r;
}

TEST(UploadChunks, HeadsLengthsAndProgress) {
  const struct {
    std::size_t size;
    std::vector<std::uint16_t> lens;
  } cases[] = {
      {3000, {1436, 1436, 128}},
      {2872, {1436, 1436}},
      {1, {1}},
      {1436, {1436}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const auto image = Image(c.size);
    FakeSend send;
    const ChunkRun run = RunChunks(image, send);
    ASSERT_TRUE(run.ok);
    const boxsim::FirmwareCheck check = boxsim::CheckFirmwareUpload(send.wire, image.size());
    ASSERT_TRUE(check.ok) << check.error;
    EXPECT_EQ(check.chunkLens, c.lens);
    EXPECT_EQ(check.image, image);
    std::vector<std::uint32_t> progress;
    std::uint32_t sum = 0;
    for (auto n : c.lens) progress.push_back(sum += n);
    EXPECT_EQ(run.progress, progress);
    EXPECT_EQ(send.wire.size(), UploadWireBytes(static_cast<std::uint32_t>(c.size)));
  }
  FakeSend none;
  EXPECT_TRUE(RunChunks({}, none).ok);
  EXPECT_TRUE(none.calls.empty());
}

TEST(UploadChunks, ShortSendIsCompletedBeforeTheNextChunk) {
  const auto image = Image(3000);
  FakeSend send;
  send.take = {1000};
  const ChunkRun run = RunChunks(image, send);
  ASSERT_TRUE(run.ok);
  ASSERT_GE(send.calls.size(), 3u);
  EXPECT_EQ(send.calls[0].size(), 1440u);
  // The rest of the first chunk: its last 440 bytes.
  ASSERT_EQ(send.calls[1].size(), 440u);
  EXPECT_TRUE(std::equal(send.calls[1].begin(), send.calls[1].end(), image.begin() + 1436 - 440));
  // The next chunk starts at image byte 1436.
  const std::vector<std::uint8_t> head = {9, 0, 0x9C, 0x05};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), send.calls[2].begin()));
  EXPECT_EQ(send.calls[2][4], image[1436]);
  EXPECT_EQ(run.progress, (std::vector<std::uint32_t>{1436, 2872, 3000}));
  EXPECT_TRUE(boxsim::CheckFirmwareUpload(send.wire, 3000).ok);
}

TEST(UploadChunks, FailedSendEndsTheUpload) {
  const auto image = Image(5000);
  FakeSend send;
  send.failAt = 1;
  const ChunkRun run = RunChunks(image, send);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(send.calls.size(), 2u);
  EXPECT_EQ(run.progress, (std::vector<std::uint32_t>{1436}));
}

TEST(UpdateImageStore, CopiesRefusalsAndTheUnsentAnnouncement) {
  TZ_NET_Manager m;
  auto image = Image(100);
  // Nothing given: nothing held, and nothing to announce.
  m.CopyUpdateFile(nullptr, 10);
  m.CopyUpdateFile(reinterpret_cast<char*>(image.data()), 0);
  EXPECT_EQ(TZ_NET_Testing::UpdateImageLen(m), 0u);
  EXPECT_FALSE(m.NetSndOtherUpdateVSCmd(100));

  m.CopyUpdateFile(reinterpret_cast<char*>(image.data()), 100);
  EXPECT_EQ(TZ_NET_Testing::UpdateImageLen(m), 100u);
  EXPECT_EQ(TZ_NET_Testing::UpdateImage(m)[99], image[99]);
  EXPECT_EQ(TZ_NET_Testing::UpdateImage(m)[100], 0);

  // Without a link the announcement cannot go out; the keep-alive stays on.
  EXPECT_FALSE(m.NetSndOtherUpdateVSCmd(100));
  EXPECT_EQ(TZ_NET_Testing::Cmd(m).m_keepAlive.load(), 1);

  // The largest image that fits with its terminator, then one too big: the
  // refused copy leaves no older image behind to be sent in its place.
  std::vector<char> big(UPDATE_IMAGE_MAX_BYTES, 'x');
  m.CopyUpdateFile(big.data(), static_cast<int>(UPDATE_IMAGE_MAX_BYTES - 1));
  EXPECT_EQ(TZ_NET_Testing::UpdateImageLen(m), UPDATE_IMAGE_MAX_BYTES - 1);
  m.CopyUpdateFile(big.data(), static_cast<int>(UPDATE_IMAGE_MAX_BYTES));
  EXPECT_EQ(TZ_NET_Testing::UpdateImageLen(m), 0u);
  EXPECT_FALSE(m.NetSndOtherUpdateVSCmd(UPDATE_IMAGE_MAX_BYTES));
}

TEST_F(OtherTest, UpdateUploadsTheHeldImageInChunks) {
  Login();
  auto image = Image(3000);
  mgr->CopyUpdateFile(reinterpret_cast<char*>(image.data()), 3000);
  ASSERT_TRUE(mgr->NetSndOtherUpdateVSCmd(3000));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_UPDATE_OK));
  EXPECT_EQ(U32At(FramesOf(DUD_OTHER_UPDATE)[0].header.body, 0), 3000u);

  ASSERT_TRUE(sim.cmd.WaitRawUploads(1, 10000));
  const boxsim::FirmwareCheck check = sim.firmware.settings.LastFirmware(sim.cmd);
  ASSERT_TRUE(check.ok) << check.error;
  EXPECT_EQ(check.chunkLens, (std::vector<std::uint16_t>{1436, 1436, 128}));
  EXPECT_EQ(check.chunkMarks, (std::vector<std::uint16_t>{9, 9, 9}));
  EXPECT_EQ(check.hash, boxsim::FirmwareHash(image.data(), image.size()));

  // Progress after each chunk, then success.
  std::vector<std::pair<std::uint32_t, int>> seen;
  for (const Ev& e : rec.Events())
    seen.emplace_back(static_cast<std::uint32_t>(e.subcode), e.len);
  const std::vector<std::pair<std::uint32_t, int>> want = {
      {NET_EVT_STATE_UPLOAD_PROGRESS, 1436},
      {NET_EVT_STATE_UPLOAD_PROGRESS, 2872},
      {NET_EVT_STATE_UPLOAD_PROGRESS, 3000},
      {NET_EVT_OTHER_UPDATE_OK, 0}};
  EXPECT_EQ(seen, want);
  for (const Ev& e : rec.With(NET_EVT_STATE_UPLOAD_PROGRESS)) {
    EXPECT_EQ(static_cast<std::uint32_t>(e.code), NET_EVT_STATE);
    EXPECT_FALSE(e.hasData);
  }
  // The keep-alive is back.
  EXPECT_TRUE(mgr->NetSndOtherKeepLiveCmd());

  // The box is told the length of the image held, whatever the caller says.
  rec.Clear();
  auto second = Image(2000);
  second[0] = 0xEE;
  mgr->CopyUpdateFile(reinterpret_cast<char*>(second.data()), 2000);
  ASSERT_TRUE(mgr->NetSndOtherUpdateVSCmd(9999));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_UPDATE_OK));
  EXPECT_EQ(sim.firmware.settings.UpdateAnnouncements(), (std::vector<std::uint32_t>{3000, 2000}));
  ASSERT_TRUE(sim.cmd.WaitRawUploads(2, 10000));
  const boxsim::FirmwareCheck again = sim.firmware.settings.LastFirmware(sim.cmd);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.image, second);
}

TEST_F(OtherTest, UpdateRefusedOrDeniedSendsNoImage) {
  Login();
  auto image = Image(500);
  mgr->CopyUpdateFile(reinterpret_cast<char*>(image.data()), 500);
  // A refusal that takes a while: no keep-alive goes out meanwhile.
  boxsim::SimReply refused;
  refused.status = DUD_STATUS_DONE_SPECIAL;
  refused.delayMs = 1000;
  AnswerWith(DUD_OTHER_UPDATE, refused);
  ASSERT_TRUE(mgr->NetSndOtherUpdateVSCmd(500));
  EXPECT_FALSE(mgr->NetSndOtherKeepLiveCmd());
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_UPDATE_FAIL));
  // No byte of the image went out: the box keeps what it runs.
  EXPECT_EQ(rec.With(NET_EVT_OTHER_UPDATE_FAIL)[0].len, 0);
  EXPECT_TRUE(mgr->NetSndOtherKeepLiveCmd());

  refused.status = DUD_STATUS_PERMISSION_DENIED;
  refused.delayMs = 0;
  AnswerWith(DUD_OTHER_UPDATE, refused);
  ASSERT_TRUE(mgr->NetSndOtherUpdateVSCmd(500));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_PERMISSION_DENIED));
  EXPECT_EQ(static_cast<std::uint32_t>(rec.With(NET_EVT_PERMISSION_DENIED)[0].code), NET_EVT_OTHER);
  EXPECT_EQ(rec.With(NET_EVT_OTHER_UPDATE_FAIL).size(), 1u);
  EXPECT_TRUE(mgr->NetSndOtherKeepLiveCmd());
  EXPECT_TRUE(rec.With(NET_EVT_STATE_UPLOAD_PROGRESS).empty());
  EXPECT_TRUE(sim.cmd.RawUploads().empty());
  // Only the keep-alive sent after each answer reached the box.
  ASSERT_TRUE(sim.cmd.WaitFrames(5, 10000));  // login, two updates, two keep-alives
  for (int i = 0; i < 500 && sim.firmware.KeepAlives().size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(sim.firmware.KeepAlives().size(), 2u);
}

TEST_F(OtherTest, NothingInterleavesWithTheUpload) {
  // Keep-alives from the A/V thread as often as it can.
  settings.keepAliveMs = 5;
  settings.avRecvWaitMs = 5;
  Login();
  ASSERT_TRUE(mgr->NetPlayLive());
  ASSERT_TRUE(sim.av.WaitConnections(1, 10000));
  auto image = Image(300000);
  mgr->CopyUpdateFile(reinterpret_cast<char*>(image.data()), static_cast<int>(image.size()));
  // The box reads slowly, so the upload lasts.
  sim.firmware.settings.SetUpdatePacing(1440, 1);
  ASSERT_TRUE(mgr->NetSndOtherUpdateVSCmd(static_cast<unsigned>(image.size())));
  for (int i = 0; i < 1000 && sim.cmd.RawReceiving() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_GT(sim.cmd.RawReceiving(), 0u);
  // Requests from other threads in the middle of it wait for its end.
  std::thread other([&] { EXPECT_TRUE(mgr->NetSndOtherGetBoxInfoCmd()); });
  EXPECT_TRUE(mgr->NetSndOtherSetVPParamCmd(1, 2, 3, 4));
  other.join();
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_UPDATE_OK, 60000));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_BOX_INFO));
  ASSERT_TRUE(sim.cmd.WaitRawUploads(1, 10000));

  const boxsim::FirmwareCheck check = sim.firmware.settings.LastFirmware(sim.cmd);
  ASSERT_TRUE(check.ok) << check.error;
  EXPECT_EQ(check.hash, boxsim::FirmwareHash(image.data(), image.size()));
  EXPECT_EQ(check.chunkLens.size(), (image.size() + 1435) / 1436);
  const auto uploads = sim.cmd.RawUploads();
  ASSERT_EQ(uploads.size(), 1u);
  // The other requests reached the box after the image.
  std::size_t pos = 0, boxInfoAt = 0;
  for (const auto& f : sim.cmd.Frames()) {
    if (f.header.cmd == DUD_OTHER_GET_BOX_INFO) boxInfoAt = pos;
    ++pos;
  }
  EXPECT_GE(boxInfoAt, uploads[0].framesBefore);
  // Keep-alives go out again after it.
  const std::size_t keepAlives = sim.firmware.KeepAlives().size();
  EXPECT_TRUE(rec.WaitEvent(NET_EVT_OTHER_BOX_INFO));
  for (int i = 0; i < 500 && sim.firmware.KeepAlives().size() == keepAlives; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(sim.firmware.KeepAlives().size(), keepAlives);
}

TEST_F(OtherTest, LinkLostDuringTheUploadReportsFailure) {
  Login();
  auto image = Image(2 * 1024 * 1024);
  mgr->CopyUpdateFile(reinterpret_cast<char*>(image.data()), static_cast<int>(image.size()));
  boxsim::SimReply agreeAndClose;
  agreeAndClose.close = true;
  AnswerWith(DUD_OTHER_UPDATE, agreeAndClose);
  ASSERT_TRUE(mgr->NetSndOtherUpdateVSCmd(static_cast<unsigned>(image.size())));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_UPDATE_FAIL, 60000));
  // The image had begun to go out: the box may hold part of it.
  EXPECT_EQ(rec.With(NET_EVT_OTHER_UPDATE_FAIL)[0].len, NET_UPDATE_BROKE_OFF);
  EXPECT_TRUE(rec.With(NET_EVT_OTHER_UPDATE_OK).empty());
  const auto progress = rec.With(NET_EVT_STATE_UPLOAD_PROGRESS);
  if (!progress.empty()) {
    EXPECT_LT(progress.back().len, static_cast<int>(image.size()));
  }
  EXPECT_EQ(TZ_NET_Testing::Cmd(*mgr).m_keepAlive.load(), 1);
}

// The box streams live while a 5 MiB image and then a 256 KiB IR table go
// out on the command connection. The A/V thread's keep-alive (tried every
// 20 ms here) never waits for an upload: pictures keep arriving between the
// first and the last byte of each upload at the box, and a keep-alive asked
// for meanwhile is skipped at once. A tear-down in the middle of an upload
// ends it there.
TEST_F(OtherTest, LiveFlowsDuringUploadsAndTearDownEndsOne) {
  settings.keepAliveMs = 20;
  settings.avRecvWaitMs = 5;
  Login();
  boxsim::AvMedia media;
  media.videoFps = 50;
  for (int i = 0; i < 50; ++i) {
    std::vector<std::uint8_t> au(3000, static_cast<std::uint8_t>(i));
    au[0] = au[1] = au[2] = 0;
    au[3] = 1;
    au[4] = 0x65;
    media.video.push_back(au);
  }
  media.audio.assign(31, std::vector<std::uint8_t>(300, 0x11));
  sim.av.StartStream(media, boxsim::AvStreamOptions{});
  ASSERT_TRUE(mgr->NetPlayLive());
  ASSERT_TRUE(rec.Wait([&] { return rec.VideoCount() >= 5; })) << "no live pictures";

  const auto image = Image(UPDATE_IMAGE_MAX_BYTES - 1);  // 5 MiB less the terminator's byte
  mgr->CopyUpdateFile(reinterpret_cast<char*>(const_cast<std::uint8_t*>(image.data())),
                      static_cast<int>(image.size()));
  ASSERT_TRUE(mgr->NetSndOtherUpdateVSCmd(static_cast<unsigned>(image.size())));
  ASSERT_TRUE(rec.Wait([&] { return !rec.With(NET_EVT_STATE_UPLOAD_PROGRESS).empty(); }));
  EXPECT_FALSE(mgr->NetSndOtherKeepLiveCmd());
  EXPECT_TRUE(rec.With(NET_EVT_OTHER_UPDATE_OK).empty()) << "the keep-alive waited for the upload";
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_UPDATE_OK, 120000));
  ASSERT_TRUE(sim.cmd.WaitRawUploads(1, 10000));
  const boxsim::FirmwareCheck check = sim.firmware.settings.LastFirmware(sim.cmd);
  ASSERT_TRUE(check.ok) << check.error;
  EXPECT_EQ(check.hash, boxsim::FirmwareHash(image.data(), image.size()));
  const boxsim::RawUpload imageAtBox = sim.cmd.RawUploads()[0];
  // About 4 s of upload at 50 pictures a second.
  EXPECT_GE(rec.VideoBetween(imageAtBox.begin, imageAtBox.end), 20u) << "pictures stopped while the image went out";

  std::vector<std::uint8_t> table(IR_TABLE_MAX_BYTES);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i * 13 + 5);
  rm_cmd put;
  put.type = 5;
  put.table_data = table.data();
  put.table_len = static_cast<std::uint32_t>(table.size());
  ASSERT_TRUE(mgr->NetSndRMCmd(put));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_RM_PUT_TABLE_OK, 120000));
  ASSERT_TRUE(sim.cmd.WaitRawUploads(2, 10000));
  const boxsim::RawUpload tableAtBox = sim.cmd.RawUploads()[1];
  EXPECT_TRUE(tableAtBox.complete);
  // 182 pieces with a pause after each: a fifth of a second or more.
  EXPECT_GE(rec.VideoBetween(tableAtBox.begin, tableAtBox.end), 4u) << "pictures stopped while the table went out";
  // A keep-alive skips a turn while the send lock is busy (the receive
  // thread's own keep-alive may hold it just then): it goes out at a later one.
  EXPECT_TRUE(rec.Wait([&] { return mgr->NetSndOtherKeepLiveCmd(); })) << "the keep-alive is back after the uploads";

  // The image again, and a tear-down once it is under way.
  rec.Clear();
  ASSERT_TRUE(mgr->NetSndOtherUpdateVSCmd(static_cast<unsigned>(image.size())));
  ASSERT_TRUE(rec.Wait([&] { return !rec.With(NET_EVT_STATE_UPLOAD_PROGRESS).empty(); }));
  mgr->NetTearDown();
  EXPECT_TRUE(rec.With(NET_EVT_OTHER_UPDATE_OK).empty());
  const auto progress = rec.With(NET_EVT_STATE_UPLOAD_PROGRESS);
  ASSERT_FALSE(progress.empty());
  EXPECT_LT(progress.back().len, static_cast<int>(image.size())) << "the tear-down waited for the whole image";
}

}  // namespace

// A box told to restart after a checked image: the library's upload ends
// well, the box drops the link (the library says so), refuses a login while
// it boots, then takes one and reports its new version.
TEST_F(OtherTest, CheckedImageRestartsTheBoxWithItsNewVersion) {
  boxsim::FirmwareRestart restart;
  restart.on = true;
  restart.downMs = 4000;
  restart.projectVersion = "CORVANE-SIM 9.9";
  sim.firmware.settings.SetRestart(restart);
  Login();
  auto image = Image(3000);
  mgr->CopyUpdateFile(reinterpret_cast<char*>(image.data()), 3000);
  ASSERT_TRUE(mgr->NetSndOtherUpdateVSCmd(3000));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_UPDATE_OK));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_STATE_NO_AV_DATA)) << "the lost link was not reported";
  EXPECT_EQ(sim.firmware.settings.Restarts(), 1);
  // The box restarts before it files the upload away: wait for the record.
  ASSERT_TRUE(sim.cmd.WaitRawUploads(1, 10000));
  const boxsim::FirmwareCheck check = sim.firmware.settings.LastFirmware(sim.cmd);
  EXPECT_TRUE(check.ok) << check.error;

  mgr->NetTearDown();
  rec.Clear();
  const int connections = sim.cmd.Connections();
  mgr->SetDirectConnet(1, LINK_TYPE_LAST_DIRECT);
  mgr->NetLogin(Record());
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_FAIL)) << "a booting box took a login";
  EXPECT_TRUE(sim.cmd.Down());
  EXPECT_EQ(sim.cmd.Connections(), connections);

  ASSERT_TRUE(rec.Wait([&] { return !sim.cmd.Down(); }, 20000));
  mgr->NetTearDown();
  rec.Clear();
  LoginDirect();
  ASSERT_TRUE(mgr->NetSndOtherGetBoxInfoCmd());
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_BOX_INFO));
  const Ev info = rec.With(NET_EVT_OTHER_BOX_INFO)[0];
  ASSERT_EQ(info.data.size(), boxsim::SIM_BOX_INFO_SIZE);
  EXPECT_STREQ(reinterpret_cast<const char*>(info.data.data() + 628), "CORVANE-SIM 9.9");
}

// The box reads everything after its agreement as the image: a request made
// between the announcement and the box's answer waits until the upload is
// over (or refused), and then goes out whole.
TEST_F(OtherTest, RequestsAfterTheAnnouncementWaitForTheUpload) {
  Login();
  auto image = Image(3000);
  mgr->CopyUpdateFile(reinterpret_cast<char*>(image.data()), 3000);
  sim.firmware.settings.SetUpdateReplyDelay(300);
  ASSERT_TRUE(mgr->NetSndOtherUpdateVSCmd(3000));
  std::thread other([&] { EXPECT_TRUE(mgr->NetSndOtherSetVPParamCmd(1, 2, 3, 4)); });
  EXPECT_TRUE(mgr->NetSndOtherGetBoxInfoCmd());
  other.join();
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_UPDATE_OK));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_BOX_INFO));
  ASSERT_TRUE(sim.cmd.WaitRawUploads(1, 10000));
  const boxsim::FirmwareCheck check = sim.firmware.settings.LastFirmware(sim.cmd);
  ASSERT_TRUE(check.ok) << check.error;
  EXPECT_EQ(check.hash, boxsim::FirmwareHash(image.data(), image.size()));
  const auto uploads = sim.cmd.RawUploads();
  ASSERT_EQ(uploads.size(), 1u);
  const auto frames = sim.cmd.Frames();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const DUD_CMD c = frames[i].header.cmd;
    if (c == DUD_OTHER_GET_BOX_INFO || c == DUD_OTHER_SET_VP_PARAM)
      EXPECT_GE(i, uploads[0].framesBefore) << std::hex << c << " reached the box before the image";
  }
  EXPECT_EQ(sim.cmd.BadFrames(), 0);

  // A refusal lets the waiting request go at once after it.
  boxsim::SimReply refused;
  refused.status = DUD_STATUS_DONE_SPECIAL;
  refused.delayMs = 300;
  AnswerWith(DUD_OTHER_UPDATE, refused);
  rec.Clear();
  ASSERT_TRUE(mgr->NetSndOtherUpdateVSCmd(3000));
  EXPECT_TRUE(mgr->NetSndOtherGetBoxInfoCmd());
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_UPDATE_FAIL));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_BOX_INFO));
  EXPECT_EQ(sim.cmd.RawUploads().size(), 1u);
}

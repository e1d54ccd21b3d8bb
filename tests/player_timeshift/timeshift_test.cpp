// The time-shift store between input rings written like the network library
// writes them and a stand-in for the decode threads.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TZ_AV_TimeShift.h"
#include "avfeed.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "testmedia/testmedia.h"

namespace fs = std::filesystem;

namespace {

class Host : public TZ_AV_TimeShiftHost {
 public:
  void TSGraphRun() override {
    ++runs;
    running = true;
  }
  void TSGraphStop() override {
    ++stops;
    running = false;
  }
  void TSLog(const char*) override {}
  std::atomic<int> runs{0}, stops{0};
  std::atomic<bool> running{true};
};

bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 60000) {
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (pred()) return true;
    Sleep(5);
  }
  return pred();
}

// Fast settings: no per-record sleeps, so tests press seconds of stream
// through in a fraction of the time.
TZ_AV_TimeShiftSettings Fast() {
  TZ_AV_TimeShiftSettings s;
  s.recordSleepMs = 0;
  s.nodeSleepMs = 2;
  s.brokenNodeSleepMs = 50;
  return s;
}

struct Store {
  fs::path dir;
  TZ_AV_RingBuffer videoIn, audioIn;
  Host host;
  std::unique_ptr<TZ_AV_TimeShift> ts;

  explicit Store(const TZ_AV_TimeShiftSettings& s = Fast(), int state = 1, int netDurationMs = 0) {
    dir = fs::temp_directory_path() / ("timeshift-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    SetProgramFolder(dir);
    videoIn.Create(0x600000);
    audioIn.Create(0x300000);
    ts = std::make_unique<TZ_AV_TimeShift>(&host, &videoIn, &audioIn, s);
    ts->SetTimeShiftState(state);
    ts->Set625Lines(1);
    ts->SetNetFileDuration(netDurationMs);
    EXPECT_EQ(ts->OpenFiles(TZ_AV_TimeShift::DefaultPath()), 0);
    EXPECT_EQ(ts->CreateTimeShift(), 0);
  }
  ~Store() {
    ts->CloseTSMuxThread();
    ts->CloseTSDeMuxThread();
    EXPECT_EQ(ts->DeleteTimeShiftFile(), 0);
    EXPECT_FALSE(fs::exists(dir / "TimeShift.dat"));
    ts.reset();
    SetProgramFolder({});
    fs::remove_all(dir);
  }
  std::uint32_t W() const { return ts->WriterNote().noteid; }
};

// The network library's side: writes records into the input rings, waiting
// while a ring is full. paceMs 0 writes as fast as the rings take them;
// otherwise each record waits for its time stamp (real time).
void Feed(Store& st, const std::vector<avfeed::Record>& records, bool realTime = false) {
  const ULONGLONG t0 = GetTickCount64();
  const std::uint32_t first = records.empty() ? 0 : records.front().ts;
  for (const auto& r : records) {
    if (realTime)
      while (GetTickCount64() - t0 < r.ts - first) Sleep(1);
    TZ_AV_RingBuffer& ring = r.video ? st.videoIn : st.audioIn;
    while (ring.Write(r.bytes.data(), static_cast<unsigned>(r.bytes.size())) != 0) Sleep(1);
  }
}

// The decode threads' side, on the calling thread: the next video record's
// time stamp (the audio ring is read too, as the audio thread would).
struct Taken {
  bool ok = false;
  unsigned ts = 0;
  bool key = false;
};
Taken NextVideo(Store& st, std::vector<unsigned>* audio = nullptr, int timeoutMs = 20000) {
  std::vector<std::uint8_t> buf(262144);
  unsigned len = 0;
  Taken t;
  WaitFor(
      [&] {
        while (st.ts->ReadAudio(buf.data(), static_cast<unsigned>(buf.size()), &len) == 0)
          if (audio) audio->push_back(avfeed::TimeStamp(buf.data()));
        if (st.ts->ReadVideo(buf.data(), static_cast<unsigned>(buf.size()), &len) != 0) return false;
        t = {true, avfeed::TimeStamp(buf.data()), IsKeyRecord(buf.data(), len)};
        return true;
      },
      timeoutMs);
  return t;
}

// A decode stand-in on its own thread: takes every record while the graph
// runs and keeps the video time stamps.
class Consumer {
 public:
  explicit Consumer(Store& st) : st_(st), thread_([this] { Run(); }) {}
  ~Consumer() {
    run_ = false;
    thread_.join();
  }
  std::vector<unsigned> Video() {
    std::lock_guard<std::mutex> l(m_);
    return video_;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> l(m_);
    return video_.size();
  }

 private:
  void Run() {
    std::vector<std::uint8_t> buf(262144);
    unsigned len = 0;
    while (run_) {
      if (!st_.host.running) {
        Sleep(2);
        continue;
      }
      while (st_.ts->ReadAudio(buf.data(), static_cast<unsigned>(buf.size()), &len) == 0) {}
      if (st_.ts->ReadVideo(buf.data(), static_cast<unsigned>(buf.size()), &len) == 0) {
        st_.ts->AddFramePlayed();
        std::lock_guard<std::mutex> l(m_);
        video_.push_back(avfeed::TimeStamp(buf.data()));
      } else {
        Sleep(1);
      }
    }
  }
  Store& st_;
  std::atomic<bool> run_{true};
  std::mutex m_;
  std::vector<unsigned> video_;
  std::thread thread_;
};

// Every picture exactly once and in order, 40 ms apart, from first on.
void ExpectContiguous(const std::vector<unsigned>& ts, unsigned first, std::size_t count) {
  ASSERT_EQ(ts.size(), count);
  for (std::size_t i = 0; i < ts.size(); ++i)
    ASSERT_EQ(ts[i], first + 40 * i) << "picture " << i;
}

}  // namespace

TEST(TimeShift, NodeLayoutOfTheFile) {
  auto records = avfeed::Stream(3.0);
  std::vector<std::uint8_t> file;
  {
    Store st;
    EXPECT_EQ(TZ_AV_TimeShift::DefaultPath(), ProgramFolder() / "TimeShift.dat");
    Feed(st, records);
    ASSERT_TRUE(WaitFor([&] { return st.W() == 3; }));
    st.ts->CloseTSMuxThread();
    file = testmedia::ReadFileBytes((st.dir / "TimeShift.dat").string());
    const auto index = st.ts->NodeIndex();
    ASSERT_EQ(index.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(index[i].noteid, i + 1);
  }
  // Walk the nodes and compare every entry with what was fed.
  std::vector<const avfeed::Record*> video, audio;
  for (const auto& r : records) (r.video ? video : audio).push_back(&r);
  std::size_t pos = 0, vi = 0, ai = 0;
  for (std::uint32_t id = 1; id <= 3; ++id) {
    ASSERT_LE(pos + kTSFileNoteSize, file.size());
    const TSFileNote n = UnpackTSFileNote(file.data() + pos);
    EXPECT_EQ(n.noteid, id);
    EXPECT_EQ(n.fileOffSet, pos);
    EXPECT_EQ(n.nVideoFrames, 25u);
    EXPECT_EQ(n.nKeyFrame, 1u);  // every second begins with an IDR
    pos += kTSFileNoteSize;
    unsigned lastVideo = 0;
    for (std::uint32_t k = 0; k < n.nVideoFrames + n.nAudioFrames; ++k) {
      const bool isVideo = k < n.nVideoFrames;
      const avfeed::Record* want = isVideo ? video.at(vi++) : audio.at(ai++);
      ASSERT_LE(pos + 4, file.size());
      const std::uint32_t len = file[pos] | (file[pos + 1] << 8) | (file[pos + 2] << 16) |
                                (static_cast<std::uint32_t>(file[pos + 3]) << 24);
      pos += 4;
      ASSERT_EQ(len, want->bytes.size());
      ASSERT_TRUE(std::equal(want->bytes.begin(), want->bytes.end(), file.begin() + static_cast<long>(pos)));
      pos += len;
      if (isVideo) lastVideo = want->ts;
      // The audio part ends with the first entry not older than the last picture.
      if (!isVideo) {
        EXPECT_EQ(want->ts >= lastVideo, k + 1 == n.nVideoFrames + n.nAudioFrames);
      }
    }
  }
  // When the writer already began node 4, its placeholder header (a copy of
  // the last complete node's) ends the file.
  if (file.size() != pos) {
    ASSERT_EQ(file.size(), pos + kTSFileNoteSize);
    EXPECT_EQ(UnpackTSFileNote(file.data() + pos).noteid, 3u);
  }
}

TEST(TimeShift, PauseThreeSecondsThenResumeGivesThePausedFrames) {
  TZ_AV_TimeShiftSettings s;  // real pacing
  Store st(s);
  Consumer consumer(st);
  auto records = avfeed::Stream(7.0);
  std::thread feeder([&] { Feed(st, records, true); });
  Sleep(2500);
  ASSERT_EQ(st.ts->TimeShiftPasue(), 0);
  EXPECT_EQ(st.host.stops.load(), 1);
  const std::uint32_t wAtPause = st.W();
  Sleep(300);
  const std::uint32_t readerAtPause = st.ts->ReaderNote().noteid;
  Sleep(2700);
  EXPECT_GE(st.W(), wAtPause + 2);                          // the writer went on
  EXPECT_EQ(st.ts->ReaderNote().noteid, readerAtPause);     // the reader did not
  ASSERT_EQ(st.ts->TimeShiftPlay(), 0);
  EXPECT_EQ(st.host.runs.load(), 1);
  feeder.join();
  // Every picture once and in order: playing went on where it stopped.
  ASSERT_TRUE(WaitFor([&] { return consumer.Count() >= 175; }))
      << "played " << consumer.Count() << " writer " << st.W() << " reader " << st.ts->ReaderNote().noteid;
  ExpectContiguous(consumer.Video(), 0, 175);
}

TEST(TimeShift, SeekBackAndForward) {
  Store st;
  unsigned pos = 5;
  EXPECT_EQ(st.ts->SetTSPlayPos(pos), E_FAIL);  // nothing written yet
  Feed(st, avfeed::Stream(40.0));
  ASSERT_TRUE(WaitFor([&] { return st.W() == 40; }));
  const struct {
    unsigned pos;
    unsigned firstTs;
  } cases[] = {
      {5, 4000},     // back to node 5
      {20, 19000},   // forward to node 20
      {0, 0},        // 0 means the first node
      {38, 24000},   // stays 15 nodes behind the writer
      {3, 2000},
  };
  for (const auto& c : cases) {
    unsigned p = c.pos;
    ASSERT_EQ(st.ts->SetTSPlayPos(p), 0) << c.pos;
    unsigned played = 99;
    st.ts->GetTSPlayPos(played);
    EXPECT_EQ(played, c.pos);
    for (unsigned k = 0; k < 30; ++k) {
      const Taken t = NextVideo(st);
      ASSERT_TRUE(t.ok) << c.pos;
      ASSERT_EQ(t.ts, c.firstTs + 40 * k) << "seek to " << c.pos;
    }
  }
  unsigned size = 0;
  st.ts->GetTSBufSize(size);
  EXPECT_EQ(size, 40u);
}

TEST(TimeShift, SeekWithoutKeyNodeFailsAndPlaybackGoesOn) {
  Store st;
  // Pictures without key frames (every IDR and SPS left out) after the
  // first second.
  auto records = avfeed::Stream(20.0);
  std::vector<avfeed::Record> cut;
  for (auto& r : records)
    if (!r.video || r.ts < 1000 || !IsKeyRecord(r.bytes.data(), r.bytes.size())) cut.push_back(r);
  Feed(st, cut);
  ASSERT_TRUE(WaitFor([&] { return st.W() >= 19; }));
  const Taken before = NextVideo(st);
  ASSERT_TRUE(before.ok);
  unsigned p = 2;
  EXPECT_EQ(st.ts->SetTSPlayPos(p), E_FAIL);
  const Taken after = NextVideo(st);
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.ts, before.ts + 40);  // not moved
}

TEST(TimeShift, ChangeChannelJumpsToTheNewestNodeFromItsKeyFrame) {
  Store st;
  EXPECT_EQ(st.ts->ChangeChannel(), E_FAIL);  // not ready
  Feed(st, avfeed::Stream(3.0));
  ASSERT_TRUE(WaitFor([&] { return st.W() == 3; }));
  // Within the first 4 nodes nothing moves.
  const Taken first = NextVideo(st);
  ASSERT_EQ(st.ts->ChangeChannel(), 0);
  EXPECT_EQ(NextVideo(st).ts, first.ts + 40);

  Feed(st, avfeed::Stream(7.0, true, 3000));
  ASSERT_TRUE(WaitFor([&] { return st.W() == 10; }));
  ASSERT_EQ(st.ts->ChangeChannel(), 0);
  std::vector<unsigned> audio;
  const Taken key = NextVideo(st, &audio);
  ASSERT_TRUE(key.ok);
  EXPECT_TRUE(key.key);
  EXPECT_EQ(key.ts, 9000u);
  const Taken next = NextVideo(st, &audio);
  EXPECT_EQ(next.ts, 9040u);
  ASSERT_FALSE(audio.empty());
  for (unsigned a : audio) EXPECT_GT(a, 9000u);
  unsigned played = 0;
  st.ts->GetTSPlayPos(played);
  EXPECT_EQ(played, 10u);
}

TEST(TimeShift, WrapOfTheCircularFile) {
  TZ_AV_TimeShiftSettings s = Fast();
  s.lapNodes = 40;
  s.wrappedScaleEnd = 30;
  s.wrappedNewestFrom = 35;
  s.resumeMarginNodes = 2;
  s.resumeBackNodes = 35;
  s.overrunGuardBytes = 40000;  // about two nodes
  Store st(s);
  {
    Consumer consumer(st);
    Feed(st, avfeed::Stream(100.0));
    ASSERT_TRUE(WaitFor([&] { return consumer.Count() >= 2500; }, 120000));
    ExpectContiguous(consumer.Video(), 0, 2500);
  }
  EXPECT_EQ(st.W(), 100u);
  EXPECT_EQ(st.ts->WriteLap(), 3);
  const auto index = st.ts->NodeIndex();
  ASSERT_EQ(index.size(), 100u);
  EXPECT_EQ(index[40].fileOffSet, 0u);  // node 41 starts the second lap
  EXPECT_EQ(index[80].fileOffSet, 0u);
  std::uint64_t lapBytes = 0;
  for (const auto& n : index) lapBytes = std::max<std::uint64_t>(lapBytes, n.fileOffSet);
  EXPECT_LT(fs::file_size(st.dir / "TimeShift.dat"), lapBytes + 64 * 1024);

  // On the wrapped file a position near the lap's end means the newest data.
  unsigned p = 37;
  ASSERT_EQ(st.ts->SetTSPlayPos(p), 0);
  EXPECT_EQ(NextVideo(st).ts, 84000u);
  // Others count back from the newest end of the scale: 5 + 100 - 30.
  p = 5;
  ASSERT_EQ(st.ts->SetTSPlayPos(p), 0);
  EXPECT_EQ(NextVideo(st).ts, 74000u);
}

TEST(TimeShift, ResumeAfterTheWriterPassedTheReaderJumpsAhead) {
  TZ_AV_TimeShiftSettings s = Fast();
  s.lapNodes = 40;
  s.resumeMarginNodes = 2;
  s.resumeBackNodes = 35;
  s.resumeSettleMs = 10;
  Store st(s);
  Feed(st, avfeed::Stream(5.0));
  ASSERT_TRUE(WaitFor([&] { return st.W() == 5; }));
  ASSERT_TRUE(NextVideo(st).ok);
  ASSERT_TRUE(WaitFor([&] { return st.ts->ReaderNote().noteid == 5; }));
  st.ts->TimeShiftPasue();
  Feed(st, avfeed::Stream(45.0, true, 5000));  // more than a lap while paused
  ASSERT_TRUE(WaitFor([&] { return st.W() == 50; }));
  ASSERT_EQ(st.ts->TimeShiftPlay(), 0);
  // The reader restarts 35 nodes behind the newest: node 15.
  std::vector<unsigned> ignored;
  Taken t;
  do {
    t = NextVideo(st, &ignored);
    ASSERT_TRUE(t.ok);
  } while (t.ts < 5000);  // what was already in the output ring
  EXPECT_EQ(t.ts, 14000u);
}

TEST(TimeShift, CallsReturnWithin200msWhenTheStreamStalls) {
  TZ_AV_TimeShiftSettings s = Fast();
  s.videoOutRingBytes = 16384;  // fills at once: the reader waits for room
  Store st(s);
  Feed(st, avfeed::Stream(20.0));
  // Part of a node more: the writer waits for frames in the middle of it.
  Feed(st, avfeed::Stream(0.5, true, 20000));
  ASSERT_TRUE(WaitFor([&] { return st.W() == 20; }));
  Sleep(100);
  const std::function<int()> calls[] = {
      [&] {
        unsigned p = 3;
        return st.ts->SetTSPlayPos(p);
      },
      [&] { return st.ts->ChangeChannel(); },
      [&] { return st.ts->TimeShiftPasue(); },
      [&] { return st.ts->TimeShiftPlay(); },
      [&] {
        unsigned p = 8;
        return st.ts->SetTSPlayPos(p);
      },
      [&] {
        unsigned n = 0;
        return st.ts->GetTSBufSize(n);
      },
  };
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    const ULONGLONG t0 = GetTickCount64();
    EXPECT_EQ(calls[i](), 0) << "call " << i;
    EXPECT_LT(GetTickCount64() - t0, 200u) << "call " << i;
  }
}

TEST(TimeShift, NetFileSeekRestartsTheFileAtTheNewPosition) {
  Store st(Fast(), 2, 30000);
  Feed(st, avfeed::Stream(10.0));
  ASSERT_TRUE(WaitFor([&] { return st.W() >= 9 && st.videoIn.UsedBytes() == 0 && st.audioIn.UsedBytes() == 0; }));
  unsigned p = 20;
  ASSERT_EQ(st.ts->SetTSPlayPos(p), 0);
  EXPECT_EQ(st.host.stops.load(), 1);
  ASSERT_TRUE(WaitFor([&] { return !st.ts->InputDrainPending(); }));
  // The box streams again from a little before the position.
  Feed(st, avfeed::Stream(18.0, true, 12000));
  std::vector<unsigned> audio;
  const Taken key = NextVideo(st, &audio);
  ASSERT_TRUE(key.ok);
  // Video within 4 s of 20 s is kept; the picture shown first is its key frame.
  EXPECT_TRUE(key.key);
  EXPECT_EQ(key.ts, 17000u);
  for (unsigned a : audio) EXPECT_GT(a, 17000u);
  EXPECT_EQ(st.ts->NodeIndex().front().noteid, 1u);
  unsigned size = 0;
  st.ts->GetTSBufSize(size);
  EXPECT_GE(size, 21u);
  // The end of the recording completes the node early and holds the writer.
  ASSERT_TRUE(WaitFor([&] { return st.ts->GetNetFileMuxFinish() == 1; }));
}

// Without a file to write (no folder, a full disk) live view goes on
// without time-shift: the host is told once and every record reaches the
// decode side in order, from the first key frame on; nothing is stored, so
// there is nothing to seek in.
TEST(TimeShift, AFileThatCannotBeWrittenLetsLiveViewGoOnWithoutTheStore) {
  const fs::path dir = fs::temp_directory_path() / ("timeshift-missing-" + std::to_string(::getpid()));
  TZ_AV_RingBuffer videoIn, audioIn;
  videoIn.Create(0x10000);
  audioIn.Create(0x10000);
  struct Told : Host {
    void TSWriteFailed() override { ++failed; }
    std::atomic<int> failed{0};
  } host;
  TZ_AV_TimeShift ts(&host, &videoIn, &audioIn, Fast());
  EXPECT_EQ(ts.OpenFiles(dir / "no-such-folder" / "TimeShift.dat"), E_FAIL);
  ts.CreateTimeShift();
  auto records = avfeed::Stream(2.0);
  std::vector<unsigned> sent;
  for (const auto& r : records)
    if (r.video) sent.push_back(r.ts);
  std::vector<unsigned> got;
  std::vector<std::uint8_t> buf(262144);
  unsigned len = 0;
  std::size_t next = 0;
  // Written and taken as the network library and the decode threads do.
  ASSERT_TRUE(WaitFor([&] {
    for (int n = 0; n < 8 && next < records.size(); ++n) {
      const auto& r = records[next];
      if ((r.video ? videoIn : audioIn).Write(r.bytes.data(), static_cast<unsigned>(r.bytes.size())) != 0) break;
      ++next;
    }
    while (ts.ReadAudio(buf.data(), static_cast<unsigned>(buf.size()), &len) == 0) {}
    while (ts.ReadVideo(buf.data(), static_cast<unsigned>(buf.size()), &len) == 0) {
      if (got.empty()) {
        EXPECT_TRUE(IsKeyRecord(buf.data(), len));
      }
      got.push_back(avfeed::TimeStamp(buf.data()));
    }
    return got.size() == sent.size();
  }));
  EXPECT_EQ(got, sent);
  EXPECT_EQ(host.failed.load(), 1);
  EXPECT_EQ(ts.Bypassed(), 1);
  EXPECT_EQ(ts.StoreReady(), 0);
  unsigned pos = 20, size = 9;
  EXPECT_EQ(ts.SetTSPlayPos(pos), E_FAIL);
  EXPECT_EQ(ts.GetTSBufSize(size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ts.ChangeChannel(), 0);
  ts.TimeShiftPasue();
  EXPECT_EQ(ts.TimeShiftPlay(), 0);
  EXPECT_EQ(ts.Paused(), 0);
}

TEST(TimeShift, RebuildStartsAFreshFile) {
  Store st;
  Feed(st, avfeed::Stream(3.0));
  ASSERT_TRUE(WaitFor([&] { return st.W() == 3; }));
  // What the graph's rebuild does: stop both threads, empty the index,
  // open the file again and start anew.
  st.ts->CloseTSDeMuxThread();
  st.ts->CloseTSMuxThread();
  st.ts->ClearNodeIndex();
  ASSERT_EQ(st.ts->OpenFiles(TZ_AV_TimeShift::DefaultPath()), 0);
  ASSERT_EQ(st.ts->CreateTimeShift(), 0);
  Feed(st, avfeed::Stream(2.0, true, 3000));
  ASSERT_TRUE(WaitFor([&] { return st.W() == 2; }));
  const auto index = st.ts->NodeIndex();
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].fileOffSet, 0u);
  Taken t;
  do {
    t = NextVideo(st);
    ASSERT_TRUE(t.ok);
  } while (t.ts < 3000);  // pictures of the first build still in the output ring
  EXPECT_EQ(t.ts, 3000u);
}

TEST(TimeShift, WriterCopiesToTheRecorderFromTheNextSps) {
  Store st;
  TZ_AV_RingBuffer recVideo, recAudio;
  recVideo.Create(0x600000);
  recAudio.Create(0x200000);
  st.ts->SetRecordRings(&recVideo, &recAudio);
  // Start in the middle of a group of pictures.
  std::vector<avfeed::Record> late;
  for (auto& r : avfeed::Stream(3.0))
    if (r.ts >= 400) late.push_back(r);
  Feed(st, late);
  ASSERT_TRUE(WaitFor([&] { return st.videoIn.UsedBytes() == 0 && st.W() == 2; }));
  st.ts->SetRecordRings(nullptr, nullptr);
  Feed(st, avfeed::Stream(1.0, true, 3000));  // after the stop nothing more is copied
  ASSERT_TRUE(WaitFor([&] { return st.videoIn.UsedBytes() == 0; }));
  std::vector<std::uint8_t> buf(262144);
  unsigned len = 0;
  std::vector<unsigned> video;
  while (recVideo.Read(buf.data(), static_cast<unsigned>(buf.size()), &len) == 0) {
    if (video.empty()) {
      EXPECT_EQ(buf[8] & 0x1F, 7);  // begins with an SPS
    }
    video.push_back(avfeed::TimeStamp(buf.data()));
  }
  ExpectContiguous(video, 1000, 50);
  unsigned audio = 0;
  while (recAudio.Read(buf.data(), static_cast<unsigned>(buf.size()), &len) == 0) {
    EXPECT_LT(avfeed::TimeStamp(buf.data()), 3000u);
    ++audio;
  }
  EXPECT_GT(audio, 50u);
}

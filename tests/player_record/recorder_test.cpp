// The recorder fed with the generated stream as the live graph would feed it,
// judged by ffprobe and by reading the files back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TZ_AV_Recorder.h"
#include "av_sync.h"
#include "avfeed.h"
#include "file_sync.h"
#include "recorder_feed.h"
#include "platform/base/clock.h"
#include "probe.h"
#include "recorded_samples.h"
#include "shell.h"
#include "skips.h"
#include "no_rights.h"
#include "small_disk.h"
#include "platform/base/file_replace.h"
#include "platform/base/paths.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("recorder-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(path);
  }
  ~TempDir() { if (!getenv("KEEP_TMP")) fs::remove_all(path); }
};

}  // namespace

TEST(Recorder, PieceNames) {
  const struct {
    std::wstring base;
    int k;
    std::wstring want;
  } cases[] = {
      {L"C05-121113-143000_000.mp4", 1, L"C05-121113-143000_001.mp4"},
      {L".\\record\\C05-121113-143000_000.mp4", 2, L".\\record\\C05-121113-143000_002.mp4"},
      {L"/tmp/a.b/x_000.mp4", 12, L"/tmp/a.b/x_012.mp4"},
      {L"/tmp/a.b/noext", 1, L"/tmp/a.b/noext_001.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(TZ_AV_Recorder::PieceName(c.base, c.k), c.want);
}

TEST(Recorder, TenSecondsOfLiveStreamPassFfprobe) {
  TempDir dir;
  avfeed::MessageLog del;
  const fs::path file = dir.path / "C05-121113-143000_000.mp4";
  {
    TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720);
    ASSERT_EQ(rec.Start(WideFromPath(file).c_str(), 1, 120), 0);
    avfeed::Feed(rec, avfeed::Stream(10.0));
    EXPECT_EQ(rec.Stop(), 0);
    EXPECT_FALSE(rec.Failed());
  }
  auto v = probe::FfProbe(file.string());
  EXPECT_EQ(v.codecs, (std::vector<std::string>{"h264", "aac"}));
  EXPECT_NEAR(v.duration, 10.0, 0.5);
  auto f = probe::Read(file.string());
  ASSERT_TRUE(f.ok);
  ASSERT_FALSE(f.packets.empty());
  EXPECT_EQ(probe::NalTypes(f.packets[0].data).front(), 7);
  EXPECT_EQ(del.Count(TZ_UI_MSG_DISK_SPACE_LOW), 0);
}

TEST(Recorder, StartsAtTheFirstSpsAndDropsOlderAudio) {
  TempDir dir;
  avfeed::MessageLog del;
  const fs::path file = dir.path / "mid_000.mp4";
  {
    TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720);
    ASSERT_EQ(rec.Start(WideFromPath(file).c_str(), 1, 120), 0);
    auto records = avfeed::Stream(3.0);
    // Begin in the middle of the first group of pictures.
    std::vector<avfeed::Record> late;
    for (auto& r : records)
      if (r.ts >= 400) late.push_back(r);
    avfeed::Feed(rec, late);
    rec.Stop();
  }
  auto f = probe::Read(file.string());
  ASSERT_TRUE(f.ok);
  int video = -1;
  for (std::size_t i = 0; i < f.streams.size(); ++i)
    if (f.streams[i].codec == AV_CODEC_ID_H264) video = static_cast<int>(i);
  ASSERT_GE(video, 0);
  int nVideo = 0;
  for (const auto& p : f.packets)
    if (p.stream == video) {
      if (nVideo++ == 0) {
        EXPECT_EQ(probe::NalTypes(p.data).front(), 7);
      }
    }
  // Pictures from the second IDR (1 s) on, less the last one held back.
  EXPECT_EQ(nVideo, 49);
}

TEST(Recorder, SmallSplitSizeGivesNumberedPiecesThatEachPlay) {
  TempDir dir;
  avfeed::MessageLog del;
  TZ_AV_RecorderSettings s;
  s.splitBytes = 20000;
  {
    TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720, s);
    ASSERT_EQ(rec.Start(WideFromPath(dir.path / "C05_000.mp4").c_str(), 1, 120), 0);
    avfeed::Feed(rec, avfeed::Stream(6.0));
    rec.Stop();
    EXPECT_GE(rec.FileCounter(), 2);
  }
  int pieces = 0;
  for (int k = 0; fs::exists(dir.path / ("C05_00" + std::to_string(k) + ".mp4")); ++k, ++pieces) {
    const std::string name = (dir.path / ("C05_00" + std::to_string(k) + ".mp4")).string();
    auto v = probe::FfProbe(name);
    EXPECT_GT(v.duration, 0) << name;
    ASSERT_FALSE(v.codecs.empty()) << name;
    EXPECT_EQ(v.codecs.front(), "h264") << name;
    auto f = probe::Read(name);
    ASSERT_FALSE(f.packets.empty()) << name;
    EXPECT_EQ(probe::NalTypes(f.packets[0].data).front(), 7) << name;
  }
  EXPECT_GE(pieces, 3);
}

// A stream whose pictures after the first carry no SPS: a due split cannot
// wait for one, so the piece is cut once it is the slack past the split size.
TEST(Recorder, SplitWithoutAFurtherSpsCutsPastTheSlack) {
  // Drops the parameter sets in front of the slice of a record.
  auto slicesOnly = [](avfeed::Record r) {
    const auto& b = r.bytes;
    for (std::size_t i = 4; i + 4 < b.size(); ++i)
      if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && ((b[i + 3] & 0x1F) == 5 || (b[i + 3] & 0x1F) == 1)) {
        r.bytes.erase(r.bytes.begin() + 4, r.bytes.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    return r;
  };
  const struct {
    std::uint64_t slack;
    int pieces;
  } cases[] = {{10000, 2}, {TZ_AV_RecorderSettings{}.splitSlackBytes, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slack);
    TempDir dir;
    avfeed::MessageLog del;
    TZ_AV_RecorderSettings s;
    s.splitBytes = 20000;
    s.splitSlackBytes = c.slack;
    std::vector<avfeed::Record> records;
    for (auto& r : avfeed::Stream(6.0)) records.push_back(r.video && r.ts > 0 ? slicesOnly(r) : r);
    {
      TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720, s);
      ASSERT_EQ(rec.Start(WideFromPath(dir.path / "N_000.mp4").c_str(), 1, 120), 0);
      avfeed::Feed(rec, records);
      rec.Stop();
      EXPECT_FALSE(rec.Failed());
      EXPECT_EQ(rec.FileCounter(), c.pieces - 1);
    }
    auto f = probe::Read((dir.path / "N_000.mp4").string());
    ASSERT_TRUE(f.ok);
    int video = 0;
    for (const auto& p : f.packets) video += f.streams[p.stream].codec == AV_CODEC_ID_H264;
    // Cut after 30000 bytes, or the whole stream less the picture held back.
    if (c.pieces == 2) {
      EXPECT_GT(video, 10);
      EXPECT_LT(video, 149);
    } else {
      EXPECT_EQ(video, 149);
    }
  }
}

TEST(Recorder, LowDiskIsReportedOncePerRecording) {
  TempDir dir;
  avfeed::MessageLog del;
  TZ_AV_RecorderSettings s;
  s.lowDiskBytes = ~0ull;  // every drive is "low"
  for (int run = 1; run <= 2; ++run) {
    TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720, s);
    ASSERT_EQ(rec.Start(WideFromPath(dir.path / ("low" + std::to_string(run) + "_000.mp4")).c_str(),
                        1, 120),
              0);
    avfeed::Feed(rec, avfeed::Stream(2.0));
    rec.Stop();
    EXPECT_EQ(del.Count(TZ_UI_MSG_DISK_SPACE_LOW), run);
  }
}

// A drive that fills while the recording writes, with no warning first: the
// failure is reported once, and the file kept holds in its index only what
// reached the drive, each sample the bytes that were streamed. Two ways a
// write fails: the drive itself is full (a small tmpfs in a mount namespace
// of its own), or the file may grow no further (the size limit; small
// pictures, whose index outgrows the last one refused).
TEST(Recorder, AWriteThatFailsKeepsOnlyWholeSamples) {
  const std::string audio = testmedia::MediaPath(testmedia::kAudioAac);
  // Records until the writing fails; "" when the file kept is sound.
  auto record = [&](const fs::path& file, const char* media, double seconds) -> std::string {
    const std::string video = testmedia::MediaPath(media);
    avfeed::MessageLog del;
    TZ_AV_RecorderSettings s;
    s.lowDiskBytes = 0;  // the drive fills with no warning first
    bool failed = false;
    {
      TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720, s);
      if (rec.Start(WideFromPath(file).c_str(), 1, 120) != 0) return "the recording did not start";
      for (const auto& r : avfeed::Stream(seconds, true, 0, media)) {
        TZ_AV_RingBuffer* ring = r.video ? rec.VideoRing() : rec.AudioRing();
        for (int tries = 0; ring->Write(r.bytes.data(), static_cast<unsigned>(r.bytes.size())) != 0; ++tries) {
          if (tries > 20000) return "the recorder stopped taking records";
          Sleep(1);
        }
        if (rec.Failed()) break;
      }
      for (int i = 0; i < 20000 && !rec.Failed(); ++i) Sleep(1);
      failed = rec.Failed();
      rec.Stop();
    }
    if (!failed) return "the writing never failed";
    if (del.Count(TZ_UI_MSG_DISK_SPACE_LOW) != 1) return "not reported once";
    recorded_samples::Counts n;
    const std::string bad = recorded_samples::Check(file.string(), video, audio, &n);
    if (!bad.empty()) return file.filename().string() + ": " + bad;
    if (n.video < 25 || n.audio < 25)
      return "too little kept: " + std::to_string(n.video) + " pictures, " + std::to_string(n.audio) + " sound frames";
    const auto v = probe::FfProbe(file.string());
    if (v.codecs != std::vector<std::string>{"h264", "aac"} || v.duration < 1.0) return "ffprobe refuses the file: " + v.said;
    return {};
  };

  std::string notRun;
  {
    SCOPED_TRACE("the drive is full");
    TempDir dir;
    const small_disk::Outcome o = small_disk::Run(
        dir.path, 3u << 20, [&] { return record(dir.path / "full_000.mp4", testmedia::kVideoBusy, 20.0); });
    if (o.ran) EXPECT_EQ(o.failure, "");
    else notRun = "no mount namespace here (" + o.note + "); the full drive did not run";
  }
  {
    SCOPED_TRACE("the file may grow no further");
    TempDir dir;
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 600000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string failure = record(dir.path / "limit_000.mp4", testmedia::kVideo720, 120.0);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(failure, "");
  }
  if (!notRun.empty()) GTEST_SKIP() << notRun;
}

// Makes the drive (a program of /usr/sbin, by its full path).
constexpr char kMakeExt4[] = "/usr/sbin/mkfs.ext4";

// A drive that keeps blocks back for its administrator fills up for a user
// while it still counts them free: the warning comes before the writing
// fails, counted in what the user may write. An ext4 image keeping 30 % back,
// in a mount namespace of its own, written by an unprivileged user.
TEST(Recorder, LowDiskIsWarnedBeforeADriveThatKeepsBlocksBackRefusesTheUser) {
  if (!skips::RealRoot()) GTEST_SKIP() << skips::kNeedsRoot << "a loop device for the drive, and another user";
  if (!fs::exists(kMakeExt4)) GTEST_SKIP() << "no " << kMakeExt4 << " to make the drive";
  TempDir dir;
  static const std::string kNoDrive = "no drive: ";
  const small_disk::Outcome o = small_disk::Run(dir.path, 32u << 20, [&]() -> std::string {
    const fs::path image = dir.path / "drive.img", mount = dir.path / "drive";
    fs::create_directories(mount);
    const shell::Ran made = shell::Sh("truncate -s 16M '" + image.string() + "' && " + kMakeExt4 + " -q -F -m 30 '" +
                                      image.string() + "' && mount -o loop '" + image.string() + "' '" +
                                      mount.string() + "'");
    if (!made) return kNoDrive + made.Why();
    const uid_t nobody = 65534;
    if (::chown(mount.c_str(), nobody, nobody) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
        ::setresuid(nobody, nobody, nobody) != 0)
      return "could not become an unprivileged user";
    struct Order : Cv_GraphDelegate {
      std::mutex m;
      std::vector<int> what;  // wParam of each drive message
      void HandleMsg(int msg, int w, char*, int) override {
        std::lock_guard<std::mutex> l(m);
        if (msg == TZ_UI_MSG_DISK_SPACE_LOW) what.push_back(w);
      }
    } del;
    TZ_AV_RecorderSettings s;
    s.lowDiskBytes = 2u << 20;
    TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720, s);
    if (rec.Start(WideFromPath(mount / "low_000.mp4").c_str(), 1, 120) != 0)
      return "the recording did not start";
    for (const auto& r : avfeed::Stream(60.0, true, 0, testmedia::kVideoBusy)) {
      TZ_AV_RingBuffer* ring = r.video ? rec.VideoRing() : rec.AudioRing();
      for (int tries = 0; ring->Write(r.bytes.data(), static_cast<unsigned>(r.bytes.size())) != 0; ++tries) {
        if (tries > 20000) return "the recorder stopped taking records";
        Sleep(1);
      }
      if (rec.Failed()) break;
    }
    rec.Stop();
    std::lock_guard<std::mutex> l(del.m);
    if (del.what.empty()) return "the drive never filled";
    if (del.what[0] != 0) return "the writing failed with no warning first";
    return {};
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
  if (o.failure.rfind(kNoDrive, 0) == 0) GTEST_SKIP() << "no loop device here to make the drive (" << o.failure << ")";
  EXPECT_EQ(o.failure, "");
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The names a TZ_UI_MSG_RECORD_FILE_NAMED carries: the planned one, then
// the one the file has.
std::pair<fs::path, fs::path> NamesOf(const avfeed::MessageLog::Told& t) {
  const std::size_t end = t.data.find('\0');
  if (end == std::string::npos) return {};
  return {fs::path(t.data.substr(0, end)), fs::path(t.data.substr(end + 1, t.data.find('\0', end + 1) - end - 1))};
}

// A recording always ends under a name the user can see, or says why not.
// A name another file took while it recorded: the next free one ("-1"),
// and both names reported; a piece whose name is taken when it begins
// starts under the next free one, and is reported so at its end. A rename
// the folder refuses: the recording stays whole under its hidden working
// name, reported with the cause, and a start names it later.
TEST(Recorder, ARecordingEndsUnderAFreeNameOrSaysWhyNot) {
  TempDir dir;
  {
    SCOPED_TRACE("the name taken while it records");
    avfeed::MessageLog del;
    const fs::path file = dir.path / "AV-120131-203005_000.mp4";
    TZ_AV_RecorderSettings s;
    s.splitBytes = 20000;
    TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720, s);
    ASSERT_EQ(rec.Start(WideFromPath(file).c_str(), 1, 120), 0);
    {
      std::ofstream(file) << "another file";
      std::ofstream(dir.path / "AV-120131-203005_001.mp4") << "another file, too";
    }
    avfeed::Feed(rec, avfeed::Stream(6.0));
    rec.Stop();
    EXPECT_EQ(ReadAll(file), "another file");
    EXPECT_EQ(ReadAll(dir.path / "AV-120131-203005_001.mp4"), "another file, too");
    const auto told = del.Said(TZ_UI_MSG_RECORD_FILE_NAMED);
    ASSERT_GE(told.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      const fs::path planned = k == 0 ? file : dir.path / "AV-120131-203005_001.mp4";
      EXPECT_EQ(told[k].value, 0);
      EXPECT_EQ(NamesOf(told[k]).first, planned);
      EXPECT_EQ(NamesOf(told[k]).second, NumberedName(planned, 1));
      EXPECT_EQ(probe::Read(NumberedName(planned, 1).string()).ok, true) << NumberedName(planned, 1);
    }
    for (const auto& e : fs::directory_iterator(dir.path))
      EXPECT_FALSE(IsWorkingName(e.path(), kRecordingMark)) << e.path();
  }
  {
    SCOPED_TRACE("the rename refused");
    avfeed::MessageLog del;
    const fs::path folder = dir.path / "shut";
    fs::create_directories(folder);
    const fs::path file = folder / "C05-120131-203005_000.mp4";
    {
      TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720);
      ASSERT_EQ(rec.Start(WideFromPath(file).c_str(), 1, 120), 0);
      avfeed::Feed(rec, avfeed::Stream(3.0));
      NoRights shut(folder);
      if (!shut.why().empty()) GTEST_SKIP() << shut.why();
      rec.Stop();
    }
    const fs::path working = WorkingName(file, kRecordingMark);
    const auto told = del.Said(TZ_UI_MSG_RECORD_FILE_NAMED);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].value, EACCES) << std::strerror(told[0].value);
    EXPECT_EQ(NamesOf(told[0]).first, file);
    EXPECT_EQ(NamesOf(told[0]).second, working);
    EXPECT_FALSE(fs::exists(file));
    auto f = probe::Read(working.string());
    EXPECT_TRUE(f.ok) << "the recording is not whole under its working name";
    EXPECT_EQ(del.Count(TZ_UI_MSG_DISK_SPACE_LOW), 0) << "told as a failed write too";
  }
}

// A power cut while recording loses at most the last seconds: what the
// recorder wrote reaches the drive every two seconds of the recording, and
// the working file's name with the first of it. Ten seconds recorded onto
// an ext4 drive (a loop device, its own periodic commit put off), whose
// image is copied as a power cut would leave it once the recorder took the
// ten seconds: the copy holds the working file, and in it every sample of
// the first eight seconds where the whole recording has it, byte for byte.
TEST(Recorder, APowerCutLosesAtMostTheLastSecondsOfARecording) {
  if (!skips::RealRoot()) GTEST_SKIP() << skips::kNeedsRoot << "a loop device for the drive";
  if (!fs::exists("/usr/sbin/mkfs.ext4")) GTEST_SKIP() << "no /usr/sbin/mkfs.ext4 to make the drive";
  TempDir dir;
  static const std::string kNoDrive = "no drive: ";
  const small_disk::Outcome o = small_disk::Run(dir.path, 96u << 20, [&]() -> std::string {
    const fs::path image = dir.path / "drive.img", drive = dir.path / "drive", copy = dir.path / "cut.img",
                   next = dir.path / "next";
    fs::create_directories(drive);
    fs::create_directories(next);
    const shell::Ran made = shell::Sh("truncate -s 32M '" + image.string() + "' && /usr/sbin/mkfs.ext4 -q -F '" +
                                      image.string() + "' && mount -o loop,commit=600 '" + image.string() + "' '" +
                                      drive.string() + "'");
    if (!made) return kNoDrive + made.Why();
    ::sync();
    const fs::path file = drive / "C05-120131-203005_000.mp4";
    avfeed::MessageLog del;
    {
      TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720);
      if (rec.Start(WideFromPath(file).c_str(), 1, 120) != 0) return "the recording did not start";
      avfeed::Feed(rec, avfeed::Stream(10.0));
      fs::copy_file(image, copy);
      rec.Stop();
    }
    const probe::File whole = probe::Read(file.string());
    shell::Sh("umount '" + drive.string() + "'");
    if (!whole.ok) return "the recording does not play";
    const shell::Ran mounted = shell::Sh("mount -o loop '" + copy.string() + "' '" + next.string() + "'");
    if (!mounted) return "the drive as the power cut left it does not mount: " + mounted.Why();
    const std::string cut = ReadAll(next / WorkingName(file, kRecordingMark).filename());
    const std::string full = ReadAll(next / file.filename());  // none: the cut came first
    shell::Sh("umount '" + next.string() + "'");
    if (cut.empty()) return "no recording after the power cut";
    if (!full.empty()) return "the recording had its name before it ended";
    std::size_t lost = 0, kept = 0;
    for (const probe::Packet& p : whole.packets) {
      const AVRational tb = whole.streams[static_cast<std::size_t>(p.stream)].timeBase;
      if (p.dts * tb.num >= 8 * static_cast<std::int64_t>(tb.den)) continue;
      const std::size_t at = static_cast<std::size_t>(p.pos), n = p.data.size();
      if (p.pos < 0 || at + n > cut.size() || std::memcmp(cut.data() + at, p.data.data(), n) != 0) ++lost;
      else ++kept;
    }
    if (lost > 0)
      return std::to_string(lost) + " samples of the first eight seconds lost (" + std::to_string(kept) +
             " kept, " + std::to_string(cut.size()) + " bytes on the drive)";
    return {};
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
  if (o.failure.rfind(kNoDrive, 0) == 0) GTEST_SKIP() << "no loop device here to make the drive (" << o.failure << ")";
  EXPECT_EQ(o.failure, "");
}

TEST(Recorder, StartFailsWithoutAFileAndStopReturnsWithoutAudio) {
  avfeed::MessageLog del;
  TZ_AV_Recorder bad(&del, nullptr, 1, 576, 720);
  EXPECT_EQ(bad.Start(L"/nonexistent-folder-for-test/x_000.mp4", 1, 120), E_FAIL);
  EXPECT_EQ(bad.VideoRing(), nullptr);

  TempDir dir;
  const fs::path file = dir.path / "video_000.mp4";
  TZ_AV_RecorderSettings s;
  s.audioWaitMs = 200;
  s.videoOnlyWaitTicks = 90000;
  {
    TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720, s);
    ASSERT_EQ(rec.Start(WideFromPath(file).c_str(), 1, 120), 0);
    avfeed::Feed(rec, avfeed::Stream(3.0, false));
    const ULONGLONG t0 = GetTickCount64();
    EXPECT_EQ(rec.Stop(), 0);
    EXPECT_LT(GetTickCount64() - t0, 5000u);
  }
  auto v = probe::FfProbe(file.string());
  EXPECT_EQ(v.codecs, (std::vector<std::string>{"h264"}));
  EXPECT_GT(v.duration, 2.0);
}

// Each picture and each sound frame where its stamp puts it (the box stamps
// both on one clock), read in the file as any player reads it: the
// flash-and-beep stream at 25 and 30 pictures a second with sound at 32 and
// 48 kHz, and what a live stream loses or repeats on the way. Every flash is
// within 5 ms of its beep (ffmpeg's own files read within 2): a first sound
// frame a frame off its picture, sound counted at another rate, or a drift
// left alone within a dead band would all show.
TEST(Recorder, EachPictureGoesBesideItsSound) {
  using Records = std::vector<avfeed::Record>;
  // Stamps from 130 ms: the flashes and beeps come at 130 + 1000 k.
  const struct Case {
    const char* what;
    int fps, khz;
    std::function<Records(Records)> edit;
    unsigned pauseFrom = 0, pauseTo = 0;  // stamps
    unsigned audioWaitMs = 1000;
    std::uint32_t startMs = 130;
    std::size_t offsets = 11;  // flashes with their beep at least
    double seconds = 11.9;     // recorded, less the pause
    std::size_t alone = 0;     // records the recorder takes before the others come
  } cases[] = {
      {"25 pictures a second, 32 kHz", 25, 32, nullptr},
      {"30 pictures a second, 48 kHz", 30, 48, nullptr},
      {"25 pictures a second, 48 kHz", 25, 48, nullptr},
      {"30 pictures a second, 32 kHz", 30, 32, nullptr},
      {"pictures lost on the way", 25, 32, [](Records r) { return avfeed::Without(std::move(r), true, 2300, 3000); }},
      {"sound lost on the way", 25, 48, [](Records r) { return avfeed::Without(std::move(r), false, 3300, 3700); }},
      {"sound frames sent twice", 25, 32,
       [](Records r) {
         Records out;
         for (auto& x : r) {
           out.push_back(x);
           if (!x.video && x.ts >= 4300 && x.ts < 4700) out.push_back(std::move(x));
         }
         return out;
       }},
      {"no sound for 1.5 s, pictures written alone", 30, 48,
       [](Records r) { return avfeed::Without(std::move(r), false, 5000, 6500); }, 0, 0, 0, 130, 9},
      {"the box's clock steps an hour on", 25, 32,
       [](Records r) {
         for (auto& x : r)
           if (x.ts >= 7000) {
             x.ts += 3600000;
             for (int i = 0; i < 4; ++i) x.bytes[i] = static_cast<std::uint8_t>(x.ts >> (8 * i));
           }
         return r;
       },
       0, 0, 1000, 130, 10},
      {"stamps that wrap round", 30, 48, nullptr, 0, 0, 1000, 0xFFFFE000u + 130},
      {"paused for 3 s", 25, 32, nullptr, 4000, 7000, 1000, 130, 7},
      // Through the time-shift store the sound of each second comes after
      // its pictures; here the sound from before the first picture the
      // recording keeps (at 1130 ms) reaches the recorder only after it has
      // taken that picture and the next, as the live graph's copy can on a
      // busy machine.
      {"sound that comes after its pictures", 25, 32,
       [](Records r) {
         Records out;
         for (unsigned node = 1130; node < 13130; node += 1000) {
           for (auto& x : r)
             if (x.video && x.ts >= node && x.ts < node + 1000) out.push_back(x);
           for (auto& x : r)
             if (!x.video && x.ts >= (node == 1130 ? 700 : node) && x.ts < node + 1000) out.push_back(x);
         }
         return out;
       },
       0, 0, 1000, 130, 10, 10.9, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pictures = testmedia::FlashBeepPictures(c.fps);
    const auto sound = testmedia::FlashBeepSound(c.khz);
    if (pictures.empty() || sound.empty()) GTEST_SKIP() << "no flash-and-beep media (the build makes it with ffmpeg)";
    Records records = avfeed::StreamOf(11.9, pictures, sound, c.startMs, c.fps, c.khz * 1000);
    if (c.edit) records = c.edit(std::move(records));
    TempDir dir;
    avfeed::MessageLog del;
    TZ_AV_RecorderSettings s;
    s.audioWaitMs = c.audioWaitMs;
    const fs::path file = dir.path / "sync_000.mp4";
    {
      TZ_AV_Recorder rec(&del, nullptr, c.fps == 25, c.fps == 25 ? 576 : 480, 720, s);
      ASSERT_EQ(rec.Start(WideFromPath(file).c_str(), 1, 120), 0);
      if (c.pauseTo > c.pauseFrom) {
        auto part = [&](unsigned from, unsigned to) {
          Records out;
          for (auto& r : records)
            if (r.ts >= from && r.ts < to) out.push_back(r);
          return out;
        };
        avfeed::Feed(rec, part(0, c.pauseFrom));
        rec.SetPause(1);
        avfeed::Feed(rec, part(c.pauseFrom, c.pauseTo));
        rec.SetPause(0);
        avfeed::Feed(rec, part(c.pauseTo, ~0u));
      } else {
        avfeed::Feed(rec, Records(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(c.alone)));
        avfeed::Feed(rec, Records(records.begin() + static_cast<std::ptrdiff_t>(c.alone), records.end()));
      }
      EXPECT_EQ(rec.Stop(), 0);
      EXPECT_FALSE(rec.Failed());
    }
    const avsync::FileEvents e = avsync::FlashesAndBeepsInFile(file.string());
    ASSERT_EQ("", e.error);
    const auto offsets = avsync::Offsets(e.flashes, e.beeps);
    EXPECT_GE(offsets.size(), c.offsets) << avsync::Show(offsets);
    EXPECT_LE(avsync::Largest(offsets), 5.0) << "picture after its sound, ms: " << avsync::Show(offsets);
    // Pictures and sound of the same length, with nothing of a pause or of
    // the clock's step between them.
    EXPECT_NEAR(c.seconds - (c.pauseTo - c.pauseFrom) / 1000.0, probe::FfProbe(file.string()).duration, 0.5);
  }
}

TEST(Recorder, PausedTimeLeavesNoSamples) {
  TempDir dir;
  avfeed::MessageLog del;
  const fs::path file = dir.path / "pause_000.mp4";
  {
    TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720);
    ASSERT_EQ(rec.Start(WideFromPath(file).c_str(), 1, 120), 0);
    auto records = avfeed::Stream(6.0);
    auto part = [&](unsigned from, unsigned to) {
      std::vector<avfeed::Record> out;
      for (auto& r : records)
        if (r.ts >= from && r.ts < to) out.push_back(r);
      return out;
    };
    avfeed::Feed(rec, part(0, 2000));
    rec.SetPause(1);
    avfeed::Feed(rec, part(2000, 4000));
    rec.SetPause(0);
    avfeed::Feed(rec, part(4000, 6000));
    rec.Stop();
  }
  auto f = probe::Read(file.string());
  ASSERT_TRUE(f.ok);
  int video = 0;
  for (const auto& p : f.packets) video += f.streams[p.stream].codec == AV_CODEC_ID_H264;
  // 4 s of pictures, give or take the one held back and one at each edge.
  EXPECT_NEAR(video, 100, 3);
  EXPECT_NEAR(probe::FfProbe(file.string()).duration, 4.0, 0.5);
}

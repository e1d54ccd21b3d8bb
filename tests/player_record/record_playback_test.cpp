// Recordings of the live stream played back in the player's own file graph
// (MP4 DeMux Filter -> TZ Video Decode -> renderer), with stand-in renderers
// that count pictures, so no window system or sound server is needed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "TZ_AV_FileGraph.h"
#include "TZ_AV_Recorder.h"
#include "avfeed.h"
#include "recorder_feed.h"
#include "live_harness.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/com/com.h"
#include "probe.h"

namespace fs = std::filesystem;

namespace {

// What one run of Play gave. The defaults stand for a run that stopped early, so built tells a
// refused file from one that did not finish; duration is in seconds.
struct Playback {
  bool built = false, ended = false;
  double duration = 0;
  int pictures = 0;
};

// Counts the H.264 packets libavformat finds, leaving sound out. A file that cannot be opened has
// no packets and gives 0.
int VideoPackets(const std::string& path) {
  const auto f = probe::Read(path);
  int n = 0;
  for (const auto& p : f.packets) n += f.streams[p.stream].codec == AV_CODEC_ID_H264;
  return n;
}

class RecordPlayback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* m : {"TZVideoDecode.so", "MP4Splitter.so", "TZAudioDecode.so"}) {
      const std::string module = std::string(CORVANE_BIN_DIR) + "/" + m;
      ASSERT_EQ(S_OK, CallModuleEntry(module, "DllRegisterServer")) << m << ": " << GetLastErrorText();
    }
    live::UseStandInRenderers();
    // The graph's log goes to the current directory.
    dir_ = fs::temp_directory_path() / ("record_playback_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  static void TearDownTestSuite() {
    RegisterMediaPlatformClasses();
    std::error_code ec;
    // Steps out of the scratch directory before it is removed. The error code keeps a failure here
    // from throwing.
    fs::current_path(fs::temp_directory_path(), ec);
    if (!getenv("KEEP_TMP")) fs::remove_all(dir_, ec);
  }

  // Plays the file to its end in the file graph.
  static Playback Play(const fs::path& file) {
    Playback p;
    TZ_AV_FileGraph g(WideFromPath(file).c_str());
    if (FAILED(g.Build(nullptr, nullptr, FALSE, AV_RENDER_VMR9))) return p;
    p.built = true;
    g.GetDuration(p.duration);
    // The counter is shared by all runs, so it is cleared before Run; later, pictures already
    // shown would be lost from the count.
    live::CountingRenderer::g_rendered = 0;
    if (g.Run() != S_OK) return p;
    auto ev = QueryAs<IMediaEventEx>(g.GraphBuilder(), IID_IMediaEventEx);
    LONG code = 0;
    // Real-time playback: generous room over the file's length.
    const LONG limit = static_cast<LONG>(p.duration * 1000) + 30000;
    // Only EC_COMPLETE counts as the end: a timeout or another closing event leaves ended false. A
    // 10 s file is given 40 s.
    p.ended = ev && ev->WaitForCompletion(limit, &code) == S_OK && code == EC_COMPLETE;
    p.pictures = live::CountingRenderer::g_rendered.load();
    g.Stop();
    return p;
  }

  static inline fs::path dir_;
};

TEST_F(RecordPlayback, TenSecondRecordingPlaysToItsEnd) {
  avfeed::MessageLog del;
  const fs::path file = dir_ / "C05-121113-143000_000.mp4";
  {
    // The inner block destroys the recorder before the file is read back.
    TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720);
    ASSERT_EQ(0, rec.Start(WideFromPath(file).c_str(), 1, 120));
    avfeed::Feed(rec, avfeed::Stream(10.0));
    ASSERT_EQ(0, rec.Stop());
    ASSERT_FALSE(rec.Failed());
  }
  const int recorded = VideoPackets(file.string());
  // 10 s at 25 pictures a second are 250, of which the writer still holds one at the close.
  ASSERT_GT(recorded, 240);

  const Playback p = Play(file);
  ASSERT_TRUE(p.built) << "the file graph refused the recording";
  EXPECT_NEAR(10.0, p.duration, 0.5);
  EXPECT_TRUE(p.ended) << "no end of stream";
  EXPECT_NEAR(recorded, p.pictures, 2) << "pictures rendered against pictures recorded";
}

TEST_F(RecordPlayback, EveryPieceOfASplitRecordingPlaysToItsEnd) {
  avfeed::MessageLog del;
  TZ_AV_RecorderSettings s;
  // Small enough that 8 s of pictures and sound spread over several files.
  s.splitBytes = 20000;
  // Declared out here because the recorder is gone when the count is checked.
  int counter = 0;
  {
    TZ_AV_Recorder rec(&del, nullptr, 1, 576, 720, s);
    ASSERT_EQ(0, rec.Start(WideFromPath(dir_ / "S01_000.mp4").c_str(), 1, 120));
    // 8 s at 25 pictures a second make the 200 that the pieces are added up against: three pieces
    // should hold 197.
    avfeed::Feed(rec, avfeed::Stream(8.0));
    ASSERT_EQ(0, rec.Stop());
    ASSERT_FALSE(rec.Failed());
    counter = rec.FileCounter();
  }
  ASSERT_GE(counter, 2) << "the split size gave one file";

  int pieces = 0, recordedTotal = 0, playedTotal = 0;
  // Pieces are taken by number until one does not exist, so a gap in the numbering ends the loop
  // early and shows as missing pictures in the total.
  for (int k = 0;; ++k) {
    const fs::path piece =
        PathFromWide(TZ_AV_Recorder::PieceName(WideFromPath(dir_ / "S01_000.mp4"), k));
    if (!fs::exists(piece)) break;
    ++pieces;
    SCOPED_TRACE(piece.string());
    const int recorded = VideoPackets(piece.string());
    const Playback p = Play(piece);
    ASSERT_TRUE(p.built) << "the file graph refused the piece";
    EXPECT_GT(p.duration, 0.5);
    EXPECT_TRUE(p.ended) << "no end of stream";
    EXPECT_GT(p.pictures, 0);
    EXPECT_NEAR(recorded, p.pictures, 2);
    recordedTotal += recorded;
    playedTotal += p.pictures;
  }
  EXPECT_GE(pieces, 3);
  // The pieces together hold the whole stream, less the one picture each
  // piece's writer still holds when it is closed.
  EXPECT_EQ(200 - pieces, recordedTotal) << "pictures lost between the pieces";
  // Each piece may be off by 2 pictures as above, so the allowance grows with their number.
  EXPECT_NEAR(recordedTotal, playedTotal, 2 * pieces);
}

}  // namespace

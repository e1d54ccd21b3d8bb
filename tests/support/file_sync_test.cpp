// The file analyser against the flash-and-beep media, which ffmpeg made with
// each flash and its beep at the same moment (the beep's first sample, the
// flash's first picture): every second after the first (a beep counts after
// quiet, so not at the start of the sound) reads within a couple
// of milliseconds, whatever its sound rate, its priming (an edit list) or
// its B-frames. The same file with its sound moved later reads that much
// later, so the analyser does see an offset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "av_sync.h"
#include "file_sync.h"
#include "testmedia/testmedia.h"

namespace fs = std::filesystem;

namespace {

std::vector<double> Offsets(const avsync::FileEvents& e) { return avsync::Offsets(e.flashes, e.beeps); }
using avsync::Show;

// Copies the file with every sound packet `ms` later (the muxer writes the
// delay as an edit list); "" or why not.
std::string SoundLater(const std::string& from, const std::string& to, int ms) {
  AVFormatContext* in = nullptr;
  AVFormatContext* out = nullptr;
  std::string why;
  AVPacket* pkt = av_packet_alloc();
  if (avformat_open_input(&in, from.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(in, nullptr) < 0)
    why = "cannot read " + from;
  else if (avformat_alloc_output_context2(&out, nullptr, "mp4", to.c_str()) < 0 || !out)
    why = "no muxer";
  for (unsigned i = 0; why.empty() && i < in->nb_streams; ++i) {
    AVStream* st = avformat_new_stream(out, nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar) < 0) why = "no stream";
    else st->time_base = in->streams[i]->time_base;
  }
  if (why.empty() && (avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0))
    why = "cannot write " + to;
  while (why.empty() && av_read_frame(in, pkt) >= 0) {
    const AVStream* ist = in->streams[pkt->stream_index];
    if (ist->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      const std::int64_t shift = av_rescale_q(ms, AVRational{1, 1000}, ist->time_base);
      if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += shift;
      if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += shift;
    }
    av_packet_rescale_ts(pkt, ist->time_base, out->streams[pkt->stream_index]->time_base);
    if (av_interleaved_write_frame(out, pkt) < 0) why = "write failed";
    av_packet_unref(pkt);
  }
  if (why.empty() && av_write_trailer(out) < 0) why = "no trailer";
  av_packet_free(&pkt);
  if (out) {
    avio_closep(&out->pb);
    avformat_free_context(out);
  }
  avformat_close_input(&in);
  return why;
}

TEST(FileSync, TheFlashBeepMediaReadsInSyncEverySecond) {
  const struct {
    std::string file;
    int flashes, beeps;
  } cases[] = {
      {testmedia::FlashBeepMp4(32, false), 12, 11},
      {testmedia::FlashBeepMp4(32, true), 12, 11},
      {testmedia::FlashBeepMp4(44, false), 12, 11},
      {testmedia::FlashBeepMp4(44, true), 12, 11},
      {testmedia::FlashBeepMp4(48, false), 12, 11},
      {testmedia::FlashBeepMp4(48, true), 12, 11},
      {testmedia::MediaPath(testmedia::kFlashBeepBFramesMain), 12, 11},
      {testmedia::MediaPath(testmedia::kFlashBeepBFramesHigh), 12, 11},
      // Its sound starts at 3 s with the encoder's priming, which is heard.
      {testmedia::MediaPath(testmedia::kFlashBeepLateSound), 12, 8},
  };
  if (!fs::exists(cases[0].file)) GTEST_SKIP() << "no flash-and-beep media (the build makes it with ffmpeg)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const avsync::FileEvents e = avsync::FlashesAndBeepsInFile(c.file);
    ASSERT_EQ("", e.error);
    EXPECT_EQ(c.flashes, static_cast<int>(e.flashes.size()));
    EXPECT_EQ(c.beeps, static_cast<int>(e.beeps.size()));
    EXPECT_GE(e.pictures, 12 * 25);
    const auto offsets = Offsets(e);
    EXPECT_EQ(c.beeps, static_cast<int>(offsets.size())) << Show(offsets);
    for (double o : offsets) EXPECT_NEAR(0.0, o, 2.0) << Show(offsets);
    // On the file's own time line: the first flash at its start.
    ASSERT_FALSE(e.flashes.empty());
    EXPECT_NEAR(0.0, e.flashes.front() / 1e6, 2.0);
  }
}

TEST(FileSync, SoundMovedLaterReadsThatMuchLater) {
  const std::string from = testmedia::FlashBeepMp4(48, true);
  if (!fs::exists(from)) GTEST_SKIP() << "no flash-and-beep media (the build makes it with ffmpeg)";
  const fs::path to = fs::temp_directory_path() / ("file_sync_" + std::to_string(::getpid()) + ".mp4");
  ASSERT_EQ("", SoundLater(from, to.string(), 70));
  const avsync::FileEvents e = avsync::FlashesAndBeepsInFile(to.string());
  fs::remove(to);
  ASSERT_EQ("", e.error);
  const auto offsets = Offsets(e);
  ASSERT_EQ(11u, offsets.size()) << Show(offsets);
  for (double o : offsets) EXPECT_NEAR(-70.0, o, 2.0) << Show(offsets);
}

TEST(FileSync, AFileThatIsNoMediaSaysSo) {
  const fs::path p = fs::temp_directory_path() / ("file_sync_" + std::to_string(::getpid()) + ".txt");
  { FILE* f = std::fopen(p.c_str(), "w"); std::fputs("not a film", f); std::fclose(f); }
  const avsync::FileEvents e = avsync::FlashesAndBeepsInFile(p.string());
  fs::remove(p);
  EXPECT_NE("", e.error);
  EXPECT_TRUE(e.flashes.empty());
}

}  // namespace

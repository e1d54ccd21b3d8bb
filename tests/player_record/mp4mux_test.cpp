// The MP4 writer on the generated H.264 and hand-made ADTS and SEI units,
// read back with libavformat.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CMP4Mux.h"
#include "h264parse.h"
#include "platform/base/paths.h"
#include "platform/base/wintypes.h"
#include "probe.h"
#include "testmedia/testmedia.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("mp4mux-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(path);
  }
  ~TempDir() { if (!getenv("KEEP_TMP")) fs::remove_all(path); }
};

std::vector<testmedia::AccessUnit> VideoUnits() {
  return testmedia::SplitAnnexB(testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kVideo720)));
}

// A 7-byte ADTS header (MPEG-4, no CRC) with a payload of n bytes.
std::vector<std::uint8_t> Adts(int profile, int sfi, int channels, int n) {
  const int len = 7 + n;
  std::vector<std::uint8_t> f = {
      0xFF, 0xF1,
      static_cast<std::uint8_t>((profile << 6) | (sfi << 2) | ((channels >> 2) & 1)),
      static_cast<std::uint8_t>(((channels & 3) << 6) | ((len >> 11) & 3)),
      static_cast<std::uint8_t>((len >> 3) & 0xFF),
      static_cast<std::uint8_t>(((len & 7) << 5) | 0x1F),
      0xFC};
  for (int i = 0; i < n; ++i) f.push_back(static_cast<std::uint8_t>(0x21 + i));
  return f;
}

// Opens a writer on dir/name with a video track from the first unit.
void OpenWithVideo(CMP4Mux& mux, const fs::path& file, const testmedia::AccessUnit& first) {
  ASSERT_EQ(mux.Open(WideFromPath(file).c_str(), 576, 720), 0);
  ASSERT_EQ(mux.H264Creator(first.bytes.data(), static_cast<int>(first.bytes.size())), 0);
}

}  // namespace

TEST(Mp4Mux, SamplesAreWrittenOneCallLateWithSyncFlagsAndParameterSets) {
  TempDir dir;
  auto aus = VideoUnits();
  ASSERT_GE(aus.size(), 3u);
  ASSERT_EQ((aus[0].nalTypes), (std::vector<int>{7, 8, 6, 5}));
  const fs::path file = dir.path / "v.mp4";
  {
    CMP4Mux mux;
    OpenWithVideo(mux, file, aus[0]);
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(mux.WriteH264(mux.File(), aus[i].bytes.data(), static_cast<int>(aus[i].bytes.size()), 3600,
                              nullptr), 1);
    EXPECT_EQ(mux.SamplesWritten(), 2u);
    EXPECT_EQ(mux.Close(), 0);
  }
  auto f = probe::Read(file.string());
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.streams.size(), 1u);
  EXPECT_EQ(f.streams[0].codec, AV_CODEC_ID_H264);
  EXPECT_EQ(f.streams[0].width, 720);
  EXPECT_EQ(f.streams[0].height, 576);
  // avcC: one SPS and one PPS, each once.
  const auto& x = f.streams[0].extradata;
  ASSERT_GT(x.size(), 8u);
  EXPECT_EQ(x[0], 1);
  EXPECT_EQ(x[5] & 0x1F, 1);
  // The last unit before Close is not in the file.
  ASSERT_EQ(f.packets.size(), 2u);
  EXPECT_TRUE(f.packets[0].key);
  EXPECT_FALSE(f.packets[1].key);
  EXPECT_EQ(probe::NalTypes(f.packets[0].data), (std::vector<int>{7, 8, 6, 5}));
  EXPECT_EQ(probe::NalTypes(f.packets[1].data), (std::vector<int>{1}));
  // 90-kHz durations.
  EXPECT_EQ(av_rescale_q(f.packets[1].dts, f.streams[0].timeBase, AVRational{1, 90000}), 3600);
  // A new file carries the tool text.
  EXPECT_EQ(f.encoder, "mp4creator 1.6.1");
}

TEST(Mp4Mux, FillerDataNeverReachesTheFile) {
  TempDir dir;
  auto aus = VideoUnits();
  const fs::path file = dir.path / "filler.mp4";
  {
    CMP4Mux mux;
    OpenWithVideo(mux, file, aus[0]);
    auto withFiller = aus[1].bytes;
    const std::uint8_t filler[] = {0, 0, 0, 1, 0x0C, 0xFF, 0xFF, 0xFF, 0x80};
    withFiller.insert(withFiller.end(), filler, filler + sizeof filler);
    for (const auto* au : {&aus[0].bytes, &withFiller, &aus[2].bytes})
      ASSERT_EQ(mux.WriteH264(mux.File(), au->data(), static_cast<int>(au->size()), 3600, nullptr), 1);
    mux.Close();
  }
  auto f = probe::Read(file.string());
  ASSERT_EQ(f.packets.size(), 2u);
  EXPECT_EQ(probe::NalTypes(f.packets[1].data), (std::vector<int>{1}));
}

TEST(Mp4Mux, AdtsHeaderConfiguresTheAudioTrack) {
  struct Case {
    int profile, sfi, channels;
    int rate;
    std::vector<std::uint8_t> asc;
  };
  const Case cases[] = {
      {1, 3, 2, 48000, {0x11, 0x90}},  // 48 kHz stereo AAC LC
      {1, 5, 2, 32000, {0x12, 0x90}},  // the box's 32 kHz stereo
      {1, 8, 1, 16000, {0x14, 0x08}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path file = dir.path / "a.mp4";
    auto frame = Adts(c.profile, c.sfi, c.channels, 10);
    {
      CMP4Mux mux;
      ASSERT_EQ(mux.Open(WideFromPath(file).c_str(), 576, 720), 0);
      MP4TrackId id = mux.AddAACTrack(mux.File(), frame.data(), static_cast<int>(frame.size()));
      ASSERT_NE(id, MP4_INVALID_TRACK_ID);
      std::uint64_t type = 0;
      ASSERT_TRUE(MP4GetTrackIntegerProperty(mux.File(), id,
                                             "mdia.minf.stbl.stsd.*.esds.decConfigDescr.objectTypeId", &type));
      EXPECT_EQ(type, 0x40u);
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mux.WriteAAC(mux.File(), frame.data(), static_cast<int>(frame.size())), 2);
      EXPECT_EQ(mux.Close(), 0);
    }
    auto f = probe::Read(file.string());
    ASSERT_EQ(f.streams.size(), 1u) << c.rate;
    EXPECT_EQ(f.streams[0].codec, AV_CODEC_ID_AAC);
    EXPECT_EQ(f.streams[0].sampleRate, c.rate);
    EXPECT_EQ(f.streams[0].extradata, c.asc);
    ASSERT_EQ(f.packets.size(), 3u);
    EXPECT_EQ(f.packets[0].data.size(), 10u);  // the payload, header cut off
  }
}

// Sound placed by its time: a first frame after the file's start and a gap
// are left empty (the reader finds each frame at its time), and a frame
// placed before the end of the sound written is refused.
TEST(Mp4Mux, SoundFramesGoWherePlaced) {
  TempDir dir;
  const fs::path file = dir.path / "placed.mp4";
  auto frame = Adts(1, 3, 2, 10);  // 48 kHz
  {
    CMP4Mux mux;
    ASSERT_EQ(mux.Open(WideFromPath(file).c_str(), 576, 720), 0);
    EXPECT_EQ(mux.AudioRate(), 0u);
    EXPECT_FALSE(mux.PlaceNextAAC(0));
    ASSERT_NE(mux.AddAACTrack(mux.File(), frame.data(), static_cast<int>(frame.size())), MP4_INVALID_TRACK_ID);
    EXPECT_EQ(mux.AudioRate(), 48000u);
    for (const MP4Timestamp at : {2048, 0, 8000}) {
      if (at) EXPECT_TRUE(mux.PlaceNextAAC(at)) << at;
      EXPECT_EQ(mux.WriteAAC(mux.File(), frame.data(), static_cast<int>(frame.size())), 2);
    }
    EXPECT_FALSE(mux.PlaceNextAAC(8000)) << "before the end of the sound written";
    EXPECT_EQ(mux.Close(), 0);
  }
  const auto f = probe::Read(file.string());
  ASSERT_EQ(f.packets.size(), 3u);
  std::vector<std::int64_t> at;
  for (const auto& p : f.packets) at.push_back(av_rescale_q(p.dts, f.streams[0].timeBase, AVRational{1, 48000}));
  EXPECT_EQ(at, (std::vector<std::int64_t>{2048, 3072, 8000}));
}

TEST(Mp4Mux, BadAudioInputIsRefusedNotSearchedPast) {
  TempDir dir;
  CMP4Mux mux;
  ASSERT_EQ(mux.Open(WideFromPath(dir.path / "x.mp4").c_str(), 576, 720), 0);
  const std::uint8_t noHeader[] = {0x12, 0x34, 0xFF};
  EXPECT_EQ(mux.AddAACTrack(mux.File(), noHeader, sizeof noHeader), MP4_INVALID_TRACK_ID);
  auto frame = Adts(1, 5, 2, 10);
  ASSERT_NE(mux.AddAACTrack(mux.File(), frame.data(), static_cast<int>(frame.size())), MP4_INVALID_TRACK_ID);
  // A frame whose length field runs past the bytes given.
  auto cut = frame;
  cut.resize(12);
  EXPECT_EQ(mux.WriteAAC(mux.File(), cut.data(), static_cast<int>(cut.size())), 0);
  // MPEG-2 profile 3 has no audio type.
  CMP4Mux other;
  ASSERT_EQ(other.Open(WideFromPath(dir.path / "y.mp4").c_str(), 576, 720), 0);
  auto bad = Adts(3, 5, 2, 4);
  bad[1] |= 0x08;  // ID 1: MPEG-2
  EXPECT_EQ(other.AddAACTrack(other.File(), bad.data(), static_cast<int>(bad.size())), MP4_INVALID_TRACK_ID);
}

TEST(Mp4Mux, OpenFailsOnAFolderThatDoesNotExist) {
  CMP4Mux mux;
  EXPECT_EQ(mux.Open(L"/nonexistent-folder-for-test/x_000.mp4", 576, 720), E_FAIL);
  EXPECT_EQ(mux.H264Creator(nullptr, 0), E_FAIL);
}

TEST(H264Parse, SeiFilterKeepsOnlyUsefulMessages) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> in;
    bool keep;
    std::vector<std::uint8_t> out;
  };
  const Case cases[] = {
      {"filler payload cut, user data kept",
       {0x06, 0x03, 0x02, 0xFF, 0xFF, 0x05, 0x02, 0xAA, 0xBB, 0x80},
       true,
       {0x06, 0x05, 0x02, 0xAA, 0xBB, 0x80}},
      {"sub-sequence messages cut", {0x06, 0x0A, 0x01, 0x00, 0x0C, 0x01, 0x00, 0x80}, true, {0x06, 0x80}},
      {"a message running past the end rejects the unit", {0x06, 0x05, 0x09, 0x01, 0x02, 0x80}, false, {}},
      {"long type and size codes", {0x06, 0xFF, 0x01, 0x01, 0x77, 0x80}, true, {0x06, 0xFF, 0x01, 0x01, 0x77, 0x80}},
  };
  for (const auto& c : cases) {
    auto buf = c.in;
    std::size_t len = buf.size();
    EXPECT_EQ(remove_unused_sei_messages(buf.data(), len), c.keep) << c.what;
    if (c.keep) {
      buf.resize(len);
      EXPECT_EQ(buf, c.out) << c.what;
    }
  }
}

TEST(H264Parse, SequenceParameterSetOfTheGeneratedStream) {
  auto aus = VideoUnits();
  auto nals = testmedia::SplitNalUnits(aus[0].bytes.data(), aus[0].bytes.size());
  ASSERT_EQ(nals[0].type, 7);
  h264_stream_state s;
  const auto* sps = aus[0].bytes.data() + nals[0].offset + nals[0].startCode;
  ASSERT_EQ(h264_read_seq_info(sps, nals[0].size, s), 0);
  EXPECT_EQ(s.pic_width, 720u);
  EXPECT_EQ(s.pic_height, 576u);
  EXPECT_EQ(s.frame_mbs_only_flag, 1u);
  // Every cut of the set fails cleanly or parses; none reads past its end.
  for (std::size_t n = 0; n < nals[0].size; ++n) {
    h264_stream_state t;
    (void)h264_read_seq_info(sps, n, t);
  }
  // Found by the fuzz target: a High-profile set whose scaling list gives a
  // delta far outside -128..127 (it overflowed the running scale) is refused.
  const std::uint8_t bad[] = {0x05, 0x64, 0x00, 0x1f, 0x64, 0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00,
                              0x00, 0x01, 0xff, 0xff, 0xff, 0xe5, 0xe5, 0xe5, 0xe5, 0xe5, 0xe5, 0xe5};
  h264_stream_state before = s;
  EXPECT_EQ(h264_read_seq_info(bad, sizeof bad, s), -1);
  EXPECT_EQ(s.pic_width, before.pic_width);
}

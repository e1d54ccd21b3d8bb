/*
 * Checks the generated media files against the properties other tests rely on, then checks the
 * Annex B and ADTS splitters on small hand-built inputs. The media tests load a file, split it and
 * compare counts, types, times and sizes. Missing flash-and-beep media skips its tests, while the
 * other files are required and fail through Load. The splitter tests need no files and are
 * table-driven, with each case named in the failure trace.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testmedia/testmedia.h"

using namespace testmedia;

namespace {

// The expectation does not stop the test: an empty vector is still returned, and the caller's own
// assertions have to end the run before indexing into it.
std::vector<uint8_t> Load(const char* name) {
  auto b = ReadFileBytes(MediaPath(name));
  EXPECT_FALSE(b.empty()) << MediaPath(name) << " is missing or empty";
  return b;
}

}  // namespace

TEST(GeneratedMedia, H264StreamsSplitIntoOnePictureEach) {
  for (const char* name : {kVideo720, kVideoCif, kVideoBusy}) {
    SCOPED_TRACE(name);
    auto bytes = Load(name);
    auto aus = SplitAnnexB(bytes);
    // Fatal, because aus[0] is read next. 75 pictures make three groups of 25, each opened by an
    // IDR picture.
    ASSERT_EQ(aus.size(), 75u);

    // Parameter sets travel with the IDR picture they precede.
    const auto& first = aus[0].nalTypes;
    // The least that fits is SPS, PPS and one IDR slice; more units may sit between the PPS and
    // the last slice.
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0], kNalSps);
    EXPECT_EQ(first[1], kNalPps);
    EXPECT_EQ(first.back(), kNalIdr);
    EXPECT_TRUE(aus[0].idr);

    size_t total = 0;
    for (size_t i = 0; i < aus.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(aus[i].idr, i % 25 == 0);
      if (!aus[i].idr) {
        EXPECT_EQ(aus[i].nalTypes, std::vector<int>{kNalSlice});
      }
      total += aus[i].bytes.size();
    }
    // The sums match because each unit is copied with its start code. Zero padding between units
    // would be dropped by the splitter and show up here as a shortfall.
    EXPECT_EQ(total, bytes.size());  // nothing lost or duplicated

    for (const NalUnit& n : SplitNalUnits(bytes.data(), bytes.size())) EXPECT_EQ(n.startCode, 4u);
  }
}

TEST(GeneratedMedia, AacStreamIsAdtsStereo32k) {
  auto bytes = Load(kAudioAac);
  bool complete = false;
  auto frames = SplitAdts(bytes, &complete);
  EXPECT_TRUE(complete);
  // 3 s at 32 kHz is 93.75 frames of 1024 samples, plus encoder priming and flush.
  EXPECT_EQ(frames.size(), 95u);
  for (const auto& f : frames) {
    EXPECT_EQ(f.sampleRate, 32000);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.profile, 1);  // AAC LC
    EXPECT_EQ(f.headerSize, 7u);
  }
}

// Looped by the simulator, a sound longer than its pictures would drift off
// them by the difference at every loop.
TEST(GeneratedMedia, TheFlashBeepStreamIsOneLengthInBothStreams) {
  const auto pictures = FlashBeepPictures();
  const auto sound = FlashBeepSound();
  if (pictures.empty() || sound.empty()) GTEST_SKIP() << "no flash-and-beep media (the build makes it with ffmpeg)";
  // 300 pictures at 25 a second make 12000 ms; one picture fewer gives 11960.
  EXPECT_EQ(12000u, pictures.size() * 1000 / 25) << "ms of pictures";
  // 375 frames of 1024 samples are 384000 samples, exactly 12000 ms at 32 kHz. FlashBeepSound
  // already cuts any excess, so this catches a stream that is too short.
  EXPECT_EQ(12000u, sound.size() * 1024 * 1000 / 32000) << "ms of sound";
}

// The B-frame stream's times are its pictures' own: each 40 ms step once,
// and coded out of the order they show in.
TEST(GeneratedMedia, TheBFrameStreamCarriesEachPicturesOwnTime) {
  const auto units = FlashBeepBFramePictures();
  if (units.empty()) GTEST_SKIP() << "no flash-and-beep media (the build makes it with ffmpeg)";
  ASSERT_EQ(300u, units.size());
  std::vector<uint32_t> shown;
  bool reordered = false;
  for (size_t i = 0; i < units.size(); ++i) {
    shown.push_back(units[i].ms);
    if (i > 0 && units[i].ms < units[i - 1].ms) reordered = true;
  }
  EXPECT_TRUE(reordered) << "no unit shows before the one coded ahead of it";
  std::sort(shown.begin(), shown.end());
  // After sorting, the times must read 0, 40, 80 up to 11960, so a repeated or skipped time fails
  // at its own index.
  for (size_t i = 0; i < shown.size(); ++i) ASSERT_EQ(i * 40, shown[i]) << "picture " << i;
  // The first unit is split again to prove that it holds one whole picture and that decoding can
  // start there.
  const auto first = SplitAnnexB(units[0].bytes);
  ASSERT_EQ(1u, first.size());
  EXPECT_TRUE(first[0].idr);
}

TEST(GeneratedMedia, Mp4CarriesAvcConfiguration) {
  auto bytes = Load(kMp4);
  // Guards the range below: an MP4 box starts with a four-byte size, and its type is in bytes 4 to
  // 7.
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
  std::string text(bytes.begin(), bytes.end());
  // This searches the raw bytes and not the box tree, so it shows that the names occur, not that
  // they are nested correctly.
  for (const char* box : {"moov", "mdat", "avcC", "mp4a", "esds"})
    EXPECT_NE(text.find(box), std::string::npos) << box;
}

// Expected values are NAL types, the low five bits of the byte after the start code: 0x67 gives 7,
// 0x68 gives 8, 0x65 gives 5 and 0x41 gives 1.
TEST(AnnexBSplitter, GroupsNalUnitsIntoPictures) {
  struct Case {
    const char* what;
    std::vector<uint8_t> in;
    std::vector<std::vector<int>> pictures;
  };
  // Slice header byte 0x88 = first_mb_in_slice 0 (new picture); 0x40 = not 0.
  const std::vector<Case> cases = {
      {"3- and 4-byte start codes",
       {0, 0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 2, 0, 0, 1, 0x65, 0x88, 0, 0, 0, 1, 0x41, 0x88},
       {{7, 8, 5}, {1}}},
      {"second slice of one picture stays with it",
       {0, 0, 0, 1, 0x65, 0x88, 0, 0, 0, 1, 0x65, 0x40, 0, 0, 0, 1, 0x41, 0x88},
       {{5, 5}, {1}}},
      {"SEI starts the next picture", {0, 0, 1, 0x41, 0x88, 0, 0, 1, 0x06, 5, 0, 0, 1, 0x41, 0x88},
       {{1}, {6, 1}}},
      {"junk before the first start code is dropped", {9, 9, 9, 0, 0, 1, 0x41, 0x88}, {{1}}},
      {"no start code at all", {1, 2, 3, 0, 0}, {}},
      {"empty NAL units are skipped", {0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0x41, 0x88, 0, 0}, {{1}}},
      {"slice cut after its header byte", {0, 0, 1, 0x41, 0x88, 0, 0, 1, 0x41}, {{1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto aus = SplitAnnexB(c.in);
    std::vector<std::vector<int>> got;
    for (const auto& au : aus) got.push_back(au.nalTypes);
    EXPECT_EQ(got, c.pictures);
  }
  EXPECT_TRUE(SplitAnnexB(nullptr, 0).empty());
}

TEST(AdtsSplitter, StopsAtTheFirstBadHeader) {
  // A 9-byte frame: AAC LC, 32 kHz (index 5), 2 channels, no CRC.
  auto frame = [](size_t len) {
    std::vector<uint8_t> f(len, 0xAA);
    f[0] = 0xFF;
    f[1] = 0xF1;
    f[2] = (1 << 6) | (5 << 2);
    // The two channels go in the top bits and the length is spread over bytes 3 to 5. A length of
    // 9 gives f[4] = 1 and f[5] = 0x3F, read back as 8 + 1.
    f[3] = static_cast<uint8_t>((2 << 6) | ((len >> 11) & 3));
    f[4] = static_cast<uint8_t>(len >> 3);
    f[5] = static_cast<uint8_t>(((len & 7) << 5) | 0x1F);
    f[6] = 0xFC;
    return f;
  };
  auto two = frame(9);
  auto second = frame(12);
  two.insert(two.end(), second.begin(), second.end());

  struct Case {
    const char* what;
    std::vector<uint8_t> in;
    size_t frames;
    bool complete;
  };
  std::vector<uint8_t> longer = frame(20);
  longer.resize(15);  // header claims 20 bytes, 15 present
  std::vector<uint8_t> tooShort = frame(9);
  tooShort[4] = 0;  // frame_length 0..7, shorter than its header
  tooShort[5] &= 0x1F;
  std::vector<uint8_t> badRate = frame(9);
  // Index 13 maps to rate 0 in the splitter's table, which makes it stop.
  badRate[2] = (1 << 6) | (13 << 2);
  std::vector<uint8_t> trailing = two;
  // After 21 good bytes one is left, too few for a header, so both frames are kept but the input
  // is not complete.
  trailing.push_back(0xFF);

  const std::vector<Case> cases = {
      {"two frames", two, 2, true},
      {"frame longer than the input", longer, 0, false},
      {"frame length shorter than the header", tooShort, 0, false},
      {"reserved sample-rate index", badRate, 0, false},
      {"stray byte after the last frame", trailing, 2, false},
      {"empty", {}, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as the opposite of the expected value, so a splitter that never writes the flag fails
    // the case.
    bool complete = !c.complete;
    auto frames = SplitAdts(c.in, &complete);
    EXPECT_EQ(frames.size(), c.frames);
    EXPECT_EQ(complete, c.complete);
  }
  auto frames = SplitAdts(two);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].bytes.size(), 12u);
  EXPECT_EQ(frames[1].sampleRate, 32000);
  EXPECT_EQ(frames[1].channels, 2);
}

/*
 * Decodes H.264 access units with TZ_AV_VideoDecode and compares the output bytes with pictures
 * made another way: refdecode's, repacked by RefPack, or the generated field frames themselves.
 * Layout, line pitch and enhancement are set on the decoder before the DecodeFrame calls they
 * apply to, and the units of a stream go to one object in order, since later pictures build on
 * earlier ones. The tests also hold the decoder to its limits: no write when a picture does not
 * fit, the new size reported on that refusal, and E_FAIL for input without a picture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TZ_AV_VideoDecode.h"
#include "field_h264.h"
#include "platform/codec/h264dec.h"
#include "refdecode.h"
#include "testmedia/testmedia.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> LoadAccessUnits(const char* name) {
  return testmedia::AccessUnitsOf(testmedia::MediaPath(name));
}

// Folds the whole buffer into one order-dependent number, so a mismatch prints two integers
// instead of close to a million bytes. Both sides go through it, so only equality has a meaning.
std::uint64_t Fnv(const Bytes& b) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t c : b) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The pitch is in bytes. A packed layout needs pitch * h, YV12 half as much again for its two
// chroma planes: 1024 * 576 * 3 / 2 = 884736.
std::size_t Capacity(int mode, int pitch, int h) {
  return mode == AV_MEDIASUBTYPE_YV12 ? static_cast<std::size_t>(pitch) * h * 3 / 2
                                      : static_cast<std::size_t>(pitch) * h;
}

// The layouts written out by hand from a reference picture.
Bytes RefPack(int mode, const refdecode::Picture& p, int pitch) {
  const int W = p.width, H = p.height, cw = W / 2;
  // The layout test fills the decoder's buffer with the same 0xCD, so the bytes between the
  // picture's width and the pitch must be left alone for the hashes to agree: with UYVY at pitch
  // 1536 that is 96 bytes of each 720-pixel line.
  Bytes out(Capacity(mode, pitch, H), 0xCD);
  for (int r = 0; r < H; ++r)
    for (int x = 0; x < W; ++x) {
      const std::uint8_t Y = p.y[static_cast<std::size_t>(r) * W + x];
      // One chroma sample serves a block of 2 x 2 pixels: row 3, x 5 takes chroma row 1, column 2.
      const std::size_t c = static_cast<std::size_t>(r / 2) * cw + x / 2;
      std::uint8_t* o = &out[static_cast<std::size_t>(r) * pitch];
      if (mode == AV_MEDIASUBTYPE_UYVY) {
        o[2 * x + 1] = Y;
        // Pixels 0 and 1 share four bytes, U Y0 V Y1: the even pixel brings U to byte 0, the odd
        // one V to byte 2.
        o[2 * x] = x % 2 ? p.v[c] : p.u[c];
        if (x % 2 == 0) o[2 * x + 2] = p.v[c];
      } else if (mode == AV_MEDIASUBTYPE_YUY2) {
        o[2 * x] = Y;
        // The same pairing with luma first: Y0 U Y1 V.
        o[2 * x + 1] = x % 2 ? p.v[c] : p.u[c];
      } else {
        o[x] = Y;
      }
    }
  if (mode == AV_MEDIASUBTYPE_YV12) {
    // V lies before U, both at half the pitch. At pitch 1024 and 576 lines V starts at byte 589824
    // and U at 737280.
    std::uint8_t* v = &out[static_cast<std::size_t>(pitch) * H];
    std::uint8_t* u = v + static_cast<std::size_t>(pitch / 2) * (H / 2);
    for (int r = 0; r < H / 2; ++r) {
      std::memcpy(v + static_cast<std::size_t>(r) * (pitch / 2), &p.v[static_cast<std::size_t>(r) * cw], cw);
      std::memcpy(u + static_cast<std::size_t>(r) * (pitch / 2), &p.u[static_cast<std::size_t>(r) * cw], cw);
    }
  }
  return out;
}

// libavcodec's picture with the kit's luma enhancement applied.
refdecode::Picture Enhanced(refdecode::Picture p, int coeff) {
  h264dec_attr attr{0, 0, 0, 0, 16, 0};
  h264dec_handle h = h264dec_create(&attr);
  h264dec_picture pic{};
  // The picture points into p, which came by value: the enhancement changes this copy in place and
  // the caller's reference stays as decoded.
  pic.y = p.y.data(), pic.width = p.width, pic.height = p.height, pic.y_stride = p.width;
  // EXPECT, because a fatal ASSERT cannot stand in a function that returns a value.
  EXPECT_EQ(h264dec_enhance(h, &pic, coeff), H264DEC_OK);
  h264dec_release(h);
  return p;
}

// Each picture equals libavcodec's own output (with the luma enhancement
// the player applies) packed into the connected layout at the given pitch.
TEST(VideoDecode, PicturesEqualLibavcodecInEveryLayout) {
  struct Case {
    const char* stream;
    int mode, pitch, enhance;
  } cases[] = {
      {testmedia::kVideo720, AV_MEDIASUBTYPE_YUY2, 1440, 40},
      {testmedia::kVideo720, AV_MEDIASUBTYPE_UYVY, 1536, 40},
      {testmedia::kVideo720, AV_MEDIASUBTYPE_YV12, 1024, 40},
      {testmedia::kVideoCif, AV_MEDIASUBTYPE_UYVY, 704, 40},
      {testmedia::kVideoCif, AV_MEDIASUBTYPE_YUY2, 768, 40},
      {testmedia::kVideoCif, AV_MEDIASUBTYPE_YV12, 352, 40},
      {testmedia::kVideoCif, AV_MEDIASUBTYPE_YV12, 384, 0},
  };
  // The stream is the outer loop so that its reference pictures are decoded once and shared by all
  // its cases.
  for (const char* stream : {testmedia::kVideo720, testmedia::kVideoCif}) {
    auto aus = LoadAccessUnits(stream);
    ASSERT_FALSE(aus.empty());
    auto ref = refdecode::DecodeAll(aus);
    // One picture for each unit, so that ref[i] can be held against the output of call i; a
    // decoder that delayed its pictures would fail below.
    ASSERT_EQ(ref.size(), aus.size());
    for (const Case& c : cases) {
      if (std::strcmp(c.stream, stream) != 0) continue;
      SCOPED_TRACE(testing::Message() << stream << " mode " << c.mode << " pitch " << c.pitch << " enhance " << c.enhance);
      TZ_AV_VideoDecode dec;
      ASSERT_TRUE(dec.HasDecoder());
      dec.OutputMode = c.mode;
      dec.m_nLinePitch = c.pitch;
      dec.m_nEnhance = c.enhance;
      const int H = ref[0].height;
      for (std::size_t i = 0; i < aus.size(); ++i) {
        // Filled afresh for each picture, so that bytes left from the one before cannot pass for
        // newly written ones.
        Bytes out(Capacity(c.mode, c.pitch, H), 0xCD);
        int outSize = -1;
        ASSERT_EQ(dec.DecodeFrame(reinterpret_cast<const char*>(aus[i].data()), static_cast<int>(aus[i].size()),
                                  reinterpret_cast<char*>(out.data()), &outSize, static_cast<int>(out.size())),
                  S_OK)
            << "access unit " << i;
        // The reported size is pitch * height even for YV12, without the chroma planes: 589824 of
        // the 884736 bytes at pitch 1024.
        EXPECT_EQ(outSize, c.pitch * H);
        EXPECT_EQ(dec.m_nDecodedWidth, ref[i].width);
        EXPECT_EQ(dec.m_nDecodedHeight, H);
        auto want = RefPack(c.mode, c.enhance ? Enhanced(ref[i], c.enhance) : ref[i], c.pitch);
        ASSERT_EQ(Fnv(out), Fnv(want)) << "picture " << i;
      }
    }
  }
}

// Field pairs come out through the deinterlacer as frames of full height:
// even lines are the first field's; where the picture stands still the odd
// lines are the second field's own once woven in.
TEST(VideoDecode, FieldCodedStreamGivesFullHeightProgressiveFrames) {
  const int W = 720, H = 576;
  std::vector<fieldgen::Frame> frames;
  for (int n = 0; n < 6; ++n) frames.push_back(fieldgen::MakeTestFrame(W, H, n));
  // Two units for each frame: 2n holds the first field, 2n + 1 the second.
  auto aus = fieldgen::EncodeFields(frames);
  TZ_AV_VideoDecode dec;
  dec.OutputMode = AV_MEDIASUBTYPE_YV12;
  dec.m_nLinePitch = W;
  dec.m_nEnhance = 0;
  Bytes out(Capacity(AV_MEDIASUBTYPE_YV12, W, H));
  for (std::size_t n = 0; n < frames.size(); ++n) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    const fieldgen::Frame& f = frames[n];
    int outSize = -1;
    auto decode = [&](const Bytes& au) {
      return dec.DecodeFrame(reinterpret_cast<const char*>(au.data()), static_cast<int>(au.size()),
                             reinterpret_cast<char*>(out.data()), &outSize, static_cast<int>(out.size()));
    };
    EXPECT_EQ(decode(aus[2 * n]), E_FAIL);  // the first field alone
    ASSERT_EQ(decode(aus[2 * n + 1]), S_OK);
    EXPECT_EQ(outSize, W * H);
    EXPECT_EQ(dec.m_nDecodedWidth, W);
    EXPECT_EQ(dec.m_nDecodedHeight, H);
    for (int r = 0; r < H; r += 2)
      ASSERT_EQ(0, std::memcmp(&out[static_cast<std::size_t>(r) * W], &f.y[static_cast<std::size_t>(r) * W], W)) << "line " << r;
    if (n >= 4) {  // still for three frames: woven (the bar moves left of x = 200)
      for (int r = 3; r < H - 2; r += 2)
        ASSERT_EQ(0, std::memcmp(&out[static_cast<std::size_t>(r) * W + 200], &f.y[static_cast<std::size_t>(r) * W + 200], W - 202))
            << "line " << r;
    }
    const std::uint8_t* v = &out[static_cast<std::size_t>(W) * H];
    for (int line = 0; line < H / 2; ++line)
      ASSERT_EQ(0, std::memcmp(v + static_cast<std::size_t>(line) * (W / 2), &f.v[static_cast<std::size_t>(line & ~1) * (W / 2)], W / 2))
          << "chroma line " << line;
  }
}

// A new picture size is caught before anything is written: a picture that
// does not fit the caller's buffer is not written and the new size is
// reported; buffers are re-made, also for a change to field coding.
TEST(VideoDecode, SizeAndCodingChangesAreCheckedBeforeWriting) {
  auto cif = LoadAccessUnits(testmedia::kVideoCif);
  auto pal = LoadAccessUnits(testmedia::kVideo720);
  TZ_AV_VideoDecode dec;
  dec.OutputMode = AV_MEDIASUBTYPE_YUY2;
  dec.m_nLinePitch = 704;
  // The 64 bytes beyond the capacity told to the decoder are a guard: a write past the limit lands
  // in them and shows in the check for 0xCD.
  Bytes out(704 * 288 + 64, 0xCD);
  const int capacity = 704 * 288;
  int outSize = -1;
  auto decode = [&](const Bytes& au, int cap) {
    return dec.DecodeFrame(reinterpret_cast<const char*>(au.data()), static_cast<int>(au.size()),
                           reinterpret_cast<char*>(out.data()), &outSize, cap);
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(decode(cif[static_cast<std::size_t>(i)], capacity), S_OK);
  EXPECT_EQ(dec.m_nDecodedWidth, 352);

  std::fill(out.begin(), out.end(), 0xCD);
  // At pitch 704 the 576 lines would take 405504 bytes, twice the 202752 given.
  EXPECT_EQ(decode(pal[0], capacity), E_FAIL);
  EXPECT_EQ(dec.m_nDecodedWidth, 720);
  EXPECT_EQ(dec.m_nDecodedHeight, 576);
  for (std::uint8_t b : out) ASSERT_EQ(b, 0xCD);

  dec.m_nLinePitch = 1440;
  out.assign(1440 * 576, 0);
  // This unit relies on the parameter sets that came in pal[0], so the refused call must still
  // have fed the decoder.
  EXPECT_EQ(decode(pal[1], 1440 * 576), S_OK);
  EXPECT_EQ(outSize, 1440 * 576);

  std::vector<fieldgen::Frame> frames = {fieldgen::MakeTestFrame(352, 288, 0)};
  auto fields = fieldgen::EncodeFields(frames);
  // The pitch stays 1440 although a 352-pixel line needs only 704 bytes, hence the size 1440 * 288
  // below.
  EXPECT_EQ(decode(fields[0], 1440 * 576), E_FAIL);
  EXPECT_EQ(decode(fields[1], 1440 * 576), S_OK);
  EXPECT_EQ(dec.m_nDecodedWidth, 352);
  EXPECT_EQ(dec.m_nDecodedHeight, 288);
  EXPECT_EQ(outSize, 1440 * 288);
}

// For buffers sized by an allocator: the pitch follows from the capacity
// and the frame height at the first picture.
TEST(VideoDecode, PitchFromCapacity) {
  auto pal = LoadAccessUnits(testmedia::kVideo720);
  // Both pitches come from the same 0xD8000 = 884736 bytes: 884736 / 576 = 1536 for YUY2, and two
  // thirds of that, 1024, for YV12.
  for (auto [mode, pitch] : {std::pair{AV_MEDIASUBTYPE_YUY2, 1536}, {AV_MEDIASUBTYPE_YV12, 1024}}) {
    TZ_AV_VideoDecode dec;
    dec.OutputMode = mode;
    // A pitch no picture could have, so the value checked below must have been worked out by the
    // decoder.
    dec.m_nLinePitch = 1;
    dec.m_bPitchFromCapacity = true;
    dec.m_nEnhance = 0;
    Bytes out(0xD8000);
    int outSize = -1;
    ASSERT_EQ(dec.DecodeFrame(reinterpret_cast<const char*>(pal[0].data()), static_cast<int>(pal[0].size()),
                              reinterpret_cast<char*>(out.data()), &outSize, static_cast<int>(out.size())),
              S_OK);
    EXPECT_EQ(dec.m_nLinePitch, pitch);
    EXPECT_EQ(outSize, pitch * 576);
  }
}

TEST(VideoDecode, BadInputGivesNoPicture) {
  TZ_AV_VideoDecode dec;
  Bytes out(1536 * 576);
  int outSize = -1;
  // A start code and the header byte of an IDR slice (type 5), so the unit looks like a picture
  // until its slice header is parsed.
  const char junk[] = "\x00\x00\x00\x01\x65garbage that is no slice";
  EXPECT_EQ(dec.DecodeFrame(junk, sizeof junk, reinterpret_cast<char*>(out.data()), &outSize, static_cast<int>(out.size())), E_FAIL);
  EXPECT_EQ(dec.DecodeFrame(nullptr, 10, reinterpret_cast<char*>(out.data()), &outSize, static_cast<int>(out.size())), E_FAIL);
  EXPECT_EQ(dec.DecodeFrame(junk, 0, reinterpret_cast<char*>(out.data()), &outSize, static_cast<int>(out.size())), E_FAIL);
  // None of the three failures may touch the caller's size.
  EXPECT_EQ(outSize, -1);
}

}  // namespace

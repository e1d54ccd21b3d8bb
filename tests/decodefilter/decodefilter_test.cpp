// The "TZ Video Decode" filter: registration, the length-prefix rewrite,
// type negotiation and decoding inside a real graph, damaged samples.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TZVideoDecodeFilter.h"
#include "field_h264.h"
#include "graph_harness.h"
#include "pack.h"
#include "platform/com/com.h"
#include "platform/com/registry.h"
#include "platform/media/graph.h"
#include "refdecode.h"
#include "testmedia/testmedia.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Bin(const char* name) { return std::string(CORVANE_BIN_DIR) + "/" + name; }

// An avc1 type as the MP4 demultiplexer offers it.
CMediaType Avc1Type(LONG w, LONG h) {
  CMediaType mt;
  auto* mi = reinterpret_cast<MPEG2VIDEOINFO*>(mt.AllocFormatBuffer(sizeof(MPEG2VIDEOINFO)));
  mi->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  mi->hdr.bmiHeader.biWidth = w;
  mi->hdr.bmiHeader.biHeight = h;
  mi->hdr.bmiHeader.biCompression = MakeFourCC('a', 'v', 'c', '1');
  mi->dwFlags = 4;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_avc1);
  mt.SetFormatType(&FORMAT_MPEG2Video);
  mt.SetVariableSize();
  return mt;
}

// An Annex B access unit with every start code replaced by a 4-byte length.
Bytes LengthPrefixed(const Bytes& au) {
  Bytes out;
  for (const auto& n : testmedia::SplitNalUnits(au.data(), au.size())) {
    const std::size_t len = n.size;
    out.insert(out.end(), {std::uint8_t(len >> 24), std::uint8_t(len >> 16), std::uint8_t(len >> 8), std::uint8_t(len)});
    const auto* p = au.data() + n.offset + n.startCode;
    out.insert(out.end(), p, p + len);
  }
  return out;
}

class DecodeFilterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registering is idempotent: a second run succeeds as the first.
    for (int i = 0; i < 2; ++i)
      ASSERT_EQ(S_OK, CallModuleEntry(Bin("TZVideoDecode.so"), "DllRegisterServer")) << GetLastErrorText();
  }

  void SetUp() override {
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph_)));
    HRESULT hr = S_OK;
    filter_ = static_cast<TZVideoDecodeFilter*>(TZVideoDecodeFilter::CreateInstance(nullptr, &hr));
    ASSERT_NE(nullptr, filter_);
    filterRef_ = static_cast<IBaseFilter*>(filter_);
    ASSERT_EQ(S_OK, graph_->AddFilter(filterRef_.Get(), L"TZ Video Decode"));
  }
  void TearDown() override {
    if (auto mc = QueryAs<IMediaControl>(graph_.Get(), IID_IMediaControl)) mc->Stop();
  }

  void ConnectInput(LONG w, LONG h) {
    source_ = new PushSource(Avc1Type(w, h));
    sourceRef_ = static_cast<IBaseFilter*>(source_);
    ASSERT_EQ(S_OK, graph_->AddFilter(sourceRef_.Get(), L"source"));
    ASSERT_EQ(S_OK, graph_->ConnectDirect(source_->Pin(), filter_->GetPin(0), nullptr));
  }
  void ConnectOutput(std::vector<GUID> accepted) {
    sink_ = new CaptureSink(std::move(accepted));
    sinkRef_ = static_cast<IBaseFilter*>(sink_);
    ASSERT_EQ(S_OK, graph_->AddFilter(sinkRef_.Get(), L"sink"));
    ASSERT_EQ(S_OK, graph_->ConnectDirect(filter_->GetPin(1), sink_->GetPin(0), nullptr));
  }
  void Run() { ASSERT_EQ(S_OK, QueryAs<IMediaControl>(graph_.Get(), IID_IMediaControl)->Run()); }

  ComPtr<IGraphBuilder> graph_;
  TZVideoDecodeFilter* filter_ = nullptr;
  ComPtr<IBaseFilter> filterRef_;
  PushSource* source_ = nullptr;
  ComPtr<IBaseFilter> sourceRef_;
  CaptureSink* sink_ = nullptr;
  ComPtr<IBaseFilter> sinkRef_;
};

TEST_F(DecodeFilterTest, RegistersDoNotUseFilterCreatableByClassId) {
  RegFilter reg;
  ASSERT_TRUE(ComRegistry::FindFilter(CLSID_TZVideoDecode, &reg));
  EXPECT_EQ(L"TZ Video Decode", reg.name);
  EXPECT_EQ(MERIT_DO_NOT_USE, reg.merit);
  ASSERT_EQ(2u, reg.pins.size());
  EXPECT_EQ(L"Input", reg.pins[0].name);
  EXPECT_FALSE(reg.pins[0].output);
  EXPECT_EQ(L"Output", reg.pins[1].name);
  EXPECT_TRUE(reg.pins[1].output);
  for (auto& p : reg.pins) {
    ASSERT_EQ(1u, p.types.size());
    EXPECT_EQ(MEDIATYPE_Video, p.types[0].major);
    EXPECT_EQ(MEDIASUBTYPE_avc1, p.types[0].minor);
  }

  ComPtr<IBaseFilter> f;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TZVideoDecode, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&f)));
  auto own = QueryAs<ITZVideoDecode>(f.Get(), IID_ITZVideoDecode);
  ASSERT_TRUE(own);
  EXPECT_EQ(S_OK, own->Reset());
  auto pages = QueryAs<ISpecifyPropertyPages>(f.Get(), IID_ISpecifyPropertyPages);
  ASSERT_TRUE(pages);
  CAUUID ids{};
  EXPECT_EQ(E_POINTER, pages->GetPages(nullptr));
  ASSERT_EQ(S_OK, pages->GetPages(&ids));
  ASSERT_EQ(1u, ids.cElems);
  EXPECT_EQ(CLSID_TZVideoDecodePropPage, ids.pElems[0]);
  CoTaskMemFree(ids.pElems);
}

TEST(AnnexBRewrite, LengthPrefixesBecomeStartCodesOrTheSampleIsRefused) {
  auto unit = [](std::uint32_t len, std::size_t body) {
    Bytes b{std::uint8_t(len >> 24), std::uint8_t(len >> 16), std::uint8_t(len >> 8), std::uint8_t(len)};
    b.resize(4 + body, 0xAB);
    return b;
  };
  Bytes two = unit(0x1C, 28);
  Bytes second = unit(0x100, 256);
  two.insert(two.end(), second.begin(), second.end());
  ASSERT_EQ(292u, two.size());
  Bytes out(TZVideoDecodeFilter::kAnnexBSize);
  ASSERT_TRUE(TZVideoDecodeFilter::RewriteToAnnexB(two.data(), two.size(), out.data(), out.size()));
  EXPECT_EQ((Bytes{0, 0, 0, 1}), Bytes(out.begin(), out.begin() + 4));
  EXPECT_EQ((Bytes{0, 0, 0, 1}), Bytes(out.begin() + 32, out.begin() + 36));
  EXPECT_TRUE(std::equal(two.begin() + 36, two.end(), out.begin() + 36));

  struct Case {
    const char* what;
    Bytes in;
    std::size_t cap;
  };
  Bytes tail = unit(8, 8);
  tail.push_back(0);
  tail.push_back(0);
  const Case bad[] = {
      {"length past the end", unit(100, 50), out.size()},
      {"length of 4 GiB - 1", unit(0xFFFFFFFF, 16), out.size()},
      {"bytes left after the last unit", tail, out.size()},
      {"shorter than a length", Bytes{0, 0, 1}, out.size()},
      {"larger than the buffer", unit(0x90000 - 4, 0x90000 - 4), out.size()},
      {"larger than a small buffer", unit(0x1C, 28), 16},
  };
  for (const auto& c : bad) {
    Bytes guard(c.cap + 64, 0xEE);
    EXPECT_FALSE(TZVideoDecodeFilter::RewriteToAnnexB(c.in.data(), c.in.size(), guard.data(), c.cap)) << c.what;
    EXPECT_TRUE(std::all_of(guard.begin() + c.cap, guard.end(), [](auto b) { return b == 0xEE; })) << c.what;
  }
}

// An avc1 type whose sequence header holds this SPS (a 2-byte length, then
// the unit), as the demultiplexer writes it.
CMediaType Avc1TypeWithSps(const fieldgen::SpsFields& f) {
  const Bytes sps = fieldgen::SpsNal(f);
  CMediaType mt = Avc1Type(f.widthMbs * 16, f.heightMapUnits * 16);
  const ULONG size = static_cast<ULONG>(sizeof(MPEG2VIDEOINFO) - sizeof(DWORD) + 2 + sps.size());
  auto* mi = reinterpret_cast<MPEG2VIDEOINFO*>(mt.ReallocFormatBuffer(size));
  mi->cbSequenceHeader = static_cast<DWORD>(2 + sps.size());
  auto* p = reinterpret_cast<std::uint8_t*>(mi->dwSequenceHeader);
  p[0] = static_cast<std::uint8_t>(sps.size() >> 8);
  p[1] = static_cast<std::uint8_t>(sps.size());
  std::copy(sps.begin(), sps.end(), p + 2);
  return mt;
}

// The filter takes only a stream whose pictures its decoder hands out: no
// larger than 720x576 and 8-bit 4:2:0. A file of other pictures is never
// connected to play black.
TEST_F(DecodeFilterTest, RefusesAStreamWhosePicturesTheDecoderCannotHandOut) {
  const struct {
    const char* name;
    fieldgen::SpsFields f;
    bool taken;
  } cases[] = {
      {"720x576", {66, 1, 8, 8, 45, 36}, true},
      {"720x576 in fields", {77, 1, 8, 8, 45, 18, false}, true},
      {"768x576", {100, 1, 8, 8, 48, 36}, false},
      {"1280x720", {100, 1, 8, 8, 80, 45}, false},
      {"1920x1080", {100, 1, 8, 8, 120, 68, true, 0, 0, 0, 4}, false},
      {"High 10", {110, 1, 10, 10, 22, 18}, false},
      {"High 4:2:2", {122, 2, 8, 8, 22, 18}, false},
      {"High 4:4:4", {244, 3, 8, 8, 22, 18}, false},
      {"4:0:0", {100, 0, 8, 8, 22, 18}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CMediaType mt = Avc1TypeWithSps(c.f);
    EXPECT_EQ(filter_->CheckInputType(&mt), c.taken ? S_OK : VFW_E_TYPE_NOT_ACCEPTED);
  }
  // Without parameter sets in the type, the stream's own tell.
  const CMediaType bare = Avc1Type(1920, 1080);
  EXPECT_EQ(filter_->CheckInputType(&bare), S_OK);
}

TEST_F(DecodeFilterTest, OffersThreeLayoutsOnceTheInputIsConnected) {
  CMediaType mt;
  EXPECT_EQ(E_UNEXPECTED, filter_->GetMediaType(0, &mt));
  ConnectInput(720, 576);
  EXPECT_EQ(E_POINTER, filter_->GetMediaType(0, nullptr));
  EXPECT_EQ(E_INVALIDARG, filter_->GetMediaType(-1, &mt));
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, filter_->GetMediaType(3, &mt));
  struct Want {
    GUID subtype;
    WORD bits;
    DWORD size;
  };
  const Want want[] = {{MEDIASUBTYPE_UYVY, 16, 720 * 576 * 2},
                       {MEDIASUBTYPE_YUY2, 16, 720 * 576 * 2},
                       {MEDIASUBTYPE_YV12, 12, 720 * 576 * 3 / 2}};
  for (int i = 0; i < 3; ++i) {
    CMediaType t;
    ASSERT_EQ(S_OK, filter_->GetMediaType(i, &t));
    EXPECT_EQ(MEDIATYPE_Video, t.majortype);
    EXPECT_EQ(FORMAT_VideoInfo, t.formattype);
    EXPECT_EQ(want[i].subtype, t.subtype) << i;
    const BITMAPINFOHEADER* bi = HeaderOfVideoType(&t);
    ASSERT_NE(nullptr, bi);
    EXPECT_EQ(720, bi->biWidth);
    EXPECT_EQ(576, bi->biHeight);
    EXPECT_EQ(want[i].bits, bi->biBitCount);
    EXPECT_EQ(want[i].size, bi->biSizeImage);
    EXPECT_EQ(want[i].size, t.GetSampleSize());
    EXPECT_EQ(S_OK, filter_->CheckTransform(&source_->Pin()->CurrentMediaType(), &t));
  }
  // Only avc1 in the MPEG-2 video format comes in.
  CMediaType h264 = Avc1Type(720, 576);
  h264.SetSubtype(&MEDIASUBTYPE_H264);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, filter_->CheckInputType(&h264));
  CMediaType info = Avc1Type(720, 576);
  info.SetFormatType(&FORMAT_VideoInfo2);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, filter_->CheckInputType(&info));
  EXPECT_EQ(E_POINTER, filter_->CheckInputType(nullptr));
}

// Each layout the renderer connects with is what the decoder writes, at the
// pitch the 0xD8000-byte buffers give, equal to libavcodec's pictures.
TEST_F(DecodeFilterTest, DecodesIntoTheConnectedLayoutAtTheBufferPitch) {
  const Bytes file = testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kVideo720));
  auto aus = testmedia::SplitAnnexB(file);
  ASSERT_GE(aus.size(), 6u);
  aus.resize(6);
  std::vector<Bytes> raw;
  for (auto& a : aus) raw.push_back(a.bytes);
  const auto ref = refdecode::DecodeAll(raw);
  ASSERT_GE(ref.size(), 4u);

  struct Case {
    GUID subtype;
    int mode, pitch;
  };
  const Case cases[] = {{MEDIASUBTYPE_YUY2, PACK_YUY2, 1536},
                        {MEDIASUBTYPE_YV12, PACK_YV12, 1024},
                        {MEDIASUBTYPE_UYVY, PACK_UYVY, 1536}};
  for (const auto& c : cases) {
    SCOPED_TRACE(GuidText(c.subtype));
    TearDown();
    SetUp();
    ConnectInput(720, 576);
    ConnectOutput({c.subtype});
    EXPECT_EQ(c.subtype, sink_->ConnectedSubtype());
    Run();
    // The first unit goes in as it is (start codes), the rest length-prefixed.
    for (std::size_t i = 0; i < raw.size(); ++i)
      ASSERT_EQ(S_OK, source_->Pin()->Push(i == 0 ? raw[i] : LengthPrefixed(raw[i]), REFERENCE_TIME(i) * 400000));
    EXPECT_EQ(c.pitch, filter_->LinePitch());
    const auto got = sink_->Samples();
    ASSERT_GE(got.size(), 4u);
    const std::size_t extent = pack_extent(c.mode, 720, 576, c.pitch);
    for (std::size_t i = 0; i < got.size() && i < ref.size(); ++i) {
      ASSERT_EQ(0xD8000u, got[i].bytes.size());
      EXPECT_EQ(LONG(extent), got[i].actual);
      EXPECT_EQ(REFERENCE_TIME(i) * 400000, got[i].start) << i;
      Bytes want(0xD8000, 0);
      PlanarPicture p{ref[i].y.data(), ref[i].u.data(), ref[i].v.data(), 720, 576, 720, 360};
      ASSERT_TRUE(pack_picture(c.mode, p, want.data(), want.size(), c.pitch));
      bool same = true;
      for (int y = 0; y < 576 && same; ++y) {
        const std::size_t row = c.mode == PACK_YV12 ? 720 : 1440;
        same = std::equal(want.begin() + y * c.pitch, want.begin() + y * c.pitch + row, got[i].bytes.begin() + y * c.pitch);
      }
      if (c.mode == PACK_YV12) {
        const std::size_t chroma = std::size_t(c.pitch) * 576;
        for (int y = 0; y < 576 && same; ++y)  // 288 lines of V, then 288 of U, pitch / 2 apart
          same = std::equal(want.begin() + chroma + y * c.pitch / 2, want.begin() + chroma + y * c.pitch / 2 + 360,
                            got[i].bytes.begin() + chroma + y * c.pitch / 2);
      }
      EXPECT_TRUE(same) << "picture " << i;
    }
  }
}

// Field pictures come in one per sample; each pair goes out as one full-height
// frame, even lines from the first field.
TEST_F(DecodeFilterTest, FieldPairsBecomeOneFullHeightFrame) {
  constexpr int W = 352, H = 288;
  std::vector<fieldgen::Frame> frames;
  for (int n = 0; n < 4; ++n) frames.push_back(fieldgen::MakeTestFrame(W, H, n));
  const auto fields = fieldgen::EncodeFields(frames);
  ASSERT_EQ(8u, fields.size());

  ConnectInput(W, H);
  ConnectOutput({MEDIASUBTYPE_YV12});
  Run();
  for (const auto& f : fields) ASSERT_EQ(S_OK, source_->Pin()->Push(LengthPrefixed(f), 0));
  const auto got = sink_->Samples();
  ASSERT_EQ(frames.size(), got.size());
  const int pitch = (0xD8000 / H) * 2 / 3;
  EXPECT_EQ(pitch, filter_->LinePitch());
  for (std::size_t n = 0; n < got.size(); ++n) {
    EXPECT_EQ(LONG(pack_extent(PACK_YV12, W, H, pitch)), got[n].actual);
    bool same = true;
    for (int y = 0; y < H && same; y += 2)
      same = std::equal(frames[n].y.begin() + y * W, frames[n].y.begin() + (y + 1) * W, got[n].bytes.begin() + y * pitch);
    EXPECT_TRUE(same) << "frame " << n;
  }
}

// With B-frames the decoder holds pictures back for their order. A seek
// flushes the filter: what it held belongs to the place left, and goes with
// its times. After the flush only the new place's pictures come out, each
// once, with its own time and in the order they show: the flash-and-beep
// pictures flash white in the first 80 ms of every second.
TEST_F(DecodeFilterTest, AFlushForgetsThePicturesHeldBackForTheirOrder) {
  const auto units = testmedia::FlashBeepBFramePictures();
  if (units.empty()) GTEST_SKIP() << "no flash-and-beep media (the build makes it with ffmpeg)";
  ConnectInput(720, 576);
  ConnectOutput({MEDIASUBTYPE_YV12});
  sink_->KeepOnly(16);  // the flash fills the picture: its first line tells
  Run();
  constexpr REFERENCE_TIME kMs = 10000;
  auto push = [&](std::size_t i) { return source_->Pin()->Push(LengthPrefixed(units[i].bytes), units[i].ms * kMs); };
  // Into the fourth second, up to a unit that shows after the one coded
  // next: the decoder holds it and those before it.
  std::size_t left = 0;
  while (left + 1 < units.size() && !(units[left].ms > 3500 && units[left].ms > units[left + 1].ms)) ++left;
  for (std::size_t i = 0; i <= left; ++i) ASSERT_EQ(S_OK, push(i));
  ASSERT_LT(sink_->Samples().size(), left + 1) << "nothing held back: no B-frames";

  // The seek: a flush, then from the key frame at 7 s to the end.
  ASSERT_EQ(S_OK, source_->Pin()->DeliverBeginFlush());
  ASSERT_EQ(S_OK, source_->Pin()->DeliverEndFlush());
  const std::size_t before = sink_->Samples().size();
  std::size_t landed = 0;
  while (landed < units.size() && units[landed].ms != 7000) ++landed;
  ASSERT_LT(landed, units.size());
  ASSERT_TRUE(testmedia::SplitAnnexB(units[landed].bytes).front().idr);
  for (std::size_t i = landed; i < units.size(); ++i) ASSERT_EQ(S_OK, push(i));
  ASSERT_EQ(S_OK, source_->Pin()->DeliverEndOfStream());

  const auto got = sink_->Samples();
  std::vector<LONGLONG> times;
  int wrong = 0;
  for (std::size_t i = before; i < got.size(); ++i) {
    const LONGLONG ms = got[i].start / kMs;
    times.push_back(ms);
    const bool light = got[i].bytes[0] > 128;
    if (light != (ms % 1000 < 80)) ++wrong;
  }
  std::vector<LONGLONG> want;
  for (LONGLONG ms = 7000; ms < 12000; ms += 40) want.push_back(ms);
  EXPECT_EQ(want, times) << "the pictures after the seek, by their times";
  EXPECT_EQ(0, wrong) << "pictures with another picture's time (flashes off their seconds)";
}

// Damaged samples are dropped without delivering anything; the next good
// key frame decodes again.
TEST_F(DecodeFilterTest, DamagedSamplesAreDroppedAndDecodingGoesOn) {
  const Bytes file = testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kVideo720));
  auto aus = testmedia::SplitAnnexB(file);
  ASSERT_FALSE(aus.empty());
  const Bytes good = LengthPrefixed(aus[0].bytes);

  ConnectInput(720, 576);
  ConnectOutput({MEDIASUBTYPE_YUY2});
  Run();
  Bytes pastEnd = good;
  pastEnd[3] = 0xFF;  // the first unit claims more than the sample holds
  Bytes huge = good;
  huge[0] = 0x7F;
  Bytes cut(good.begin(), good.begin() + good.size() / 2);
  Bytes tooBig(0x90000, 0);
  const std::uint32_t n = 0x90000 - 4;
  tooBig[0] = std::uint8_t(n >> 24), tooBig[1] = std::uint8_t(n >> 16), tooBig[2] = std::uint8_t(n >> 8), tooBig[3] = std::uint8_t(n);
  Bytes garbage(5000);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = std::uint8_t(i * 131 + 7);
  garbage[0] = 0, garbage[1] = 0, garbage[2] = 0, garbage[3] = 1;  // start codes in front of noise
  for (const Bytes* b : {&pastEnd, &huge, &cut, &tooBig, &garbage}) EXPECT_EQ(S_OK, source_->Pin()->Push(*b, 0));
  EXPECT_TRUE(sink_->Samples().empty());
  ASSERT_EQ(S_OK, source_->Pin()->Push(good, 0));
  EXPECT_EQ(1u, sink_->Samples().size());
}

}  // namespace

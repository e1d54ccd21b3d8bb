// The live graph's push source: the types each pin offers and accepts, buffer
// sizes, and the running times stamped on delivered samples.
#include <gtest/gtest.h>

#include "TZ_AV_SourceFilter.h"
#include "graph_harness.h"
#include "platform/com/com.h"
#include "platform/media/allocator.h"
#include "platform/media/graph.h"

namespace {

// Builds a 100x100 type, unlike the fixture's 720x576, so a test can tell when the pin has written
// its own size into it. The fixed sample size is 100 * 100 * 3 = 30000.
CMediaType VideoOf(const GUID& subtype, bool fixed = true) {
  CMediaType mt;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = 100;
  vih->bmiHeader.biHeight = 100;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  if (fixed) mt.SetSampleSize(30000);
  else mt.SetVariableSize();
  return mt;
}

// Only the fields set here describe the sound; the block align follows from them, so stereo at 16
// bits gives 2 * 16 / 8 = 4 bytes.
CMediaType PcmOf(DWORD rate, WORD channels, WORD bits) {
  CMediaType mt;
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wf->wFormatTag = WAVE_FORMAT_PCM;
  wf->nChannels = channels;
  wf->nSamplesPerSec = rate;
  wf->wBitsPerSample = bits;
  wf->nBlockAlign = static_cast<WORD>(channels * bits / 8);
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  return mt;
}

// Grants what it is told to, whatever is asked.
class StingyAllocator final : public IMemAllocator {
 public:
  // Zero for either value means that the request is granted as asked.
  StingyAllocator(LONG buffers, LONG size) : buffers_(buffers), size_(size) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The count is constant because these allocators live on a test's stack and must not delete
  // themselves.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // Keeps the request for the test to inspect, then reports the grant. It returns S_OK even when
  // the grant is short, so the pin has to compare the actual values itself to notice.
  HRESULT SetProperties(ALLOCATOR_PROPERTIES* req, ALLOCATOR_PROPERTIES* actual) override {
    asked = *req;
    *actual = *req;
    actual->cBuffers = buffers_ ? buffers_ : req->cBuffers;
    actual->cbBuffer = size_ ? size_ : req->cbBuffer;
    return S_OK;
  }
  HRESULT GetProperties(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  HRESULT Commit() override { return S_OK; }
  HRESULT Decommit() override { return S_OK; }
  HRESULT GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override { return E_NOTIMPL; }
  HRESULT ReleaseBuffer(IMediaSample*) override { return S_OK; }
  ALLOCATOR_PROPERTIES asked{};

 private:
  LONG buffers_, size_;
};

// Gives each test a fresh filter with a 720x576 picture. A graph exists only after Wire. Tests
// that loop over cases call TearDown and SetUp themselves, which leaves one filter for the final
// TearDown to release.
class SourceFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    filter_ = new TZ_AV_SourceFilter();
    // This reference belongs to the fixture and keeps the filter alive beside whatever the graph
    // holds; TearDown gives it back.
    filter_->AddRef();
    filter_->SetPictureSize(720, 576);
  }
  void TearDown() override {
    // The graph is stopped while its filters are still connected, then released, and the fixture's
    // own filter reference goes last. Tests that never call Wire have no graph to stop.
    if (graph_)
      if (auto mc = QueryAs<IMediaControl>(graph_.Get(), IID_IMediaControl)) mc->Stop();
    graph_.Reset();
    filter_->Release();
  }
  // Source and a capture sink in a running graph.
  CaptureSink* Wire(int pin, std::vector<GUID> accepted, const GUID& major) {
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph_)));
    // The returned pointer is not counted. The local reference ends with this method, after which
    // the graph keeps the sink alive, so the pointer must not be used once graph_ is reset.
    auto* sink = new CaptureSink(std::move(accepted), major);
    ComPtr<IBaseFilter> ref(static_cast<IBaseFilter*>(sink));
    EXPECT_EQ(S_OK, graph_->AddFilter(filter_, L"NetSource Video"));
    EXPECT_EQ(S_OK, graph_->AddFilter(ref.Get(), L"sink"));
    // No media type is given, so the two pins negotiate one. The sink's accepted list thereby
    // decides the layout, and a failed connection comes back as null.
    HRESULT hr = graph_->ConnectDirect(filter_->GetPin(pin), sink->GetPin(0), nullptr);
    return SUCCEEDED(hr) ? sink : nullptr;
  }

  TZ_AV_SourceFilter* filter_ = nullptr;
  ComPtr<IGraphBuilder> graph_;
};

TEST_F(SourceFilterTest, VideoPinOffersYv12ThenUyvyThenYuy2) {
  TZ_AV_VideoOutputPin* pin = filter_->VideoPin();
  struct Want {
    int position;
    GUID subtype;
    WORD bits;
    int layout;
  };
  // The rows must run in this order, because asking for a position also changes the filter's
  // layout. Position 3 still succeeds, but with a null subtype and 0 bits, and leaves the YUY2 set
  // by position 2.
  const Want want[] = {{0, MEDIASUBTYPE_YV12, 12, AV_MEDIASUBTYPE_YV12},
                       {1, MEDIASUBTYPE_UYVY, 16, AV_MEDIASUBTYPE_UYVY},
                       {2, MEDIASUBTYPE_YUY2, 16, AV_MEDIASUBTYPE_YUY2},
                       {3, GUID_NULL, 0, AV_MEDIASUBTYPE_YUY2}};  // the layout stays as it was
  for (const auto& w : want) {
    CMediaType mt;
    ASSERT_EQ(S_OK, pin->GetMediaType(w.position, &mt)) << w.position;
    EXPECT_EQ(MEDIATYPE_Video, mt.majortype);
    EXPECT_EQ(w.subtype, mt.subtype) << w.position;
    EXPECT_EQ(FORMAT_VideoInfo, mt.formattype);
    // The sample size is 1244160 bytes for every position, whatever the bit count; biSizeImage,
    // checked below, is what follows the layout.
    EXPECT_EQ(720u * 576 * 3, mt.GetSampleSize());
    const BITMAPINFOHEADER* bi = HeaderOfVideoType(&mt);
    ASSERT_NE(nullptr, bi);
    EXPECT_EQ(720, bi->biWidth);
    EXPECT_EQ(576, bi->biHeight);
    EXPECT_EQ(w.bits, bi->biBitCount);
    EXPECT_EQ(GetBitmapSize(bi), bi->biSizeImage);
    EXPECT_EQ(w.layout, filter_->GetVideoMediaType()) << w.position;
  }
  CMediaType mt;
  // Position 4 is the first past the end, and the answer is a success code, so SUCCEEDED alone
  // would not end an enumeration.
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, pin->GetMediaType(4, &mt));
  EXPECT_EQ(E_INVALIDARG, pin->GetMediaType(-1, &mt));
  EXPECT_EQ(E_POINTER, pin->GetMediaType(0, nullptr));
}

TEST_F(SourceFilterTest, VideoPinAcceptsWritableLayoutsAtItsOwnSize) {
  TZ_AV_VideoOutputPin* pin = filter_->VideoPin();
  // YUYV is accepted here although GetMediaType does not offer it by that subtype.
  for (const GUID& ok : {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_YUYV, MEDIASUBTYPE_YV12}) {
    CMediaType mt = VideoOf(ok);
    EXPECT_EQ(S_OK, pin->CheckMediaType(&mt)) << GuidText(ok);
    // The type went in as 100x100: CheckMediaType rewrites the caller's header in place instead of
    // refusing the other size.
    EXPECT_EQ(720, HeaderOfVideoType(&mt)->biWidth);
    EXPECT_EQ(576, HeaderOfVideoType(&mt)->biHeight);
  }
  // YVYU would need a layout the decoder cannot write.
  CMediaType yvyu = VideoOf(MEDIASUBTYPE_YVYU), variable = VideoOf(MEDIASUBTYPE_YUY2, false),
             audio = VideoOf(MEDIASUBTYPE_YUY2);
  // The subtype stays YUY2, which is accepted for video, so the major type alone has to cause the
  // refusal.
  audio.SetType(&MEDIATYPE_Audio);
  for (CMediaType* bad : {&yvyu, &variable, &audio}) EXPECT_EQ(E_INVALIDARG, pin->CheckMediaType(bad));
  EXPECT_EQ(E_POINTER, pin->CheckMediaType(nullptr));
}

TEST_F(SourceFilterTest, AudioPinSpeaksStereo16BitAtItsRate) {
  TZ_AV_AudioOutputPin* pin = filter_->AudioPin();
  CMediaType mt;
  ASSERT_EQ(S_OK, pin->GetMediaType(0, &mt));
  const WAVEFORMATEX* wf = WaveFormatOf(&mt);
  ASSERT_NE(nullptr, wf);
  EXPECT_EQ(WAVE_FORMAT_PCM, wf->wFormatTag);
  EXPECT_EQ(2, wf->nChannels);
  EXPECT_EQ(32000u, wf->nSamplesPerSec);
  // One frame is 4 bytes, so a second takes 32000 * 4 = 128000 bytes; the sample size below is the
  // same one second.
  EXPECT_EQ(128000u, wf->nAvgBytesPerSec);
  EXPECT_EQ(4, wf->nBlockAlign);
  EXPECT_EQ(16, wf->wBitsPerSample);
  EXPECT_EQ(128000u, mt.GetSampleSize());
  EXPECT_EQ(S_OK, pin->CheckMediaType(&mt));
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, pin->GetMediaType(1, &mt));
  EXPECT_EQ(E_INVALIDARG, pin->GetMediaType(-1, &mt));

  // Each type departs from 32000 Hz, stereo, 16 bits in one of these three properties.
  CMediaType rate = PcmOf(48000, 2, 16), mono = PcmOf(32000, 1, 16), bits = PcmOf(32000, 2, 8);
  for (CMediaType* bad : {&rate, &mono, &bits}) EXPECT_EQ(E_INVALIDARG, pin->CheckMediaType(bad));
}

TEST_F(SourceFilterTest, BufferSizesFollowThePictureAndRefuseShortGrants) {
  ALLOCATOR_PROPERTIES props{};
  StingyAllocator fair(0, 0);
  ASSERT_EQ(S_OK, filter_->VideoPin()->DecideBufferSize(&fair, &props));
  EXPECT_EQ(1, fair.asked.cBuffers);
  EXPECT_EQ(720 * 576 * 3, fair.asked.cbBuffer);
  EXPECT_EQ(1, fair.asked.cbAlign);
  // The small grant is 829440 bytes against the 1244160 requested. The other allocator grants
  // everything and serves the audio pin below.
  StingyAllocator small(1, 720 * 576 * 2), none(0, 0);
  EXPECT_EQ(E_FAIL, filter_->VideoPin()->DecideBufferSize(&small, &props));

  ASSERT_EQ(S_OK, filter_->AudioPin()->DecideBufferSize(&none, &props));
  EXPECT_EQ(128000, none.asked.cbBuffer);
  // Half of the 128000 bytes that the audio pin asks for.
  StingyAllocator shortAudio(1, 64000);
  EXPECT_EQ(E_FAIL, filter_->AudioPin()->DecideBufferSize(&shortAudio, &props));
  EXPECT_EQ(E_POINTER, filter_->AudioPin()->DecideBufferSize(nullptr, &props));
}

TEST_F(SourceFilterTest, DeliveredSamplesCarryRunningTimes) {
  struct Step {
    int durationMs;
    REFERENCE_TIME expectMs;
  };
  struct Case {
    int pin;
    GUID major, subtype;
    std::vector<Step> steps;
  };
  // Durations out of range are replaced by a default: 25 ms for video, 32 ms for audio. For video
  // 2000 is kept while 2001, 0 and -5 are not. The video samples therefore stop at 40, 65, 90, 115
  // and 2115 ms.
  const Case cases[] = {
      {0, MEDIATYPE_Video, MEDIASUBTYPE_UYVY, {{40, 40}, {0, 25}, {2001, 25}, {-5, 25}, {2000, 2000}}},
      {1, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, {{0, 32}, {3000, 32}, {64, 64}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pin);
    TearDown();
    SetUp();
    CaptureSink* sink = Wire(c.pin, {c.subtype}, c.major);
    ASSERT_NE(nullptr, sink);
    // Nothing is held yet.
    EXPECT_EQ(E_FAIL, c.pin == 0 ? filter_->DeliverVideo(40, 10, TRUE) : filter_->DeliverAudio(40, 10));
    // Buffers can be had only once the graph has left the stopped state, which commits the
    // allocator.
    ASSERT_EQ(S_OK, QueryAs<IMediaControl>(graph_.Get(), IID_IMediaControl)->Run());
    REFERENCE_TIME t = 0;
    for (const auto& s : c.steps) {
      // Each delivery sends the sample fetched just before it, so the two calls must alternate.
      ASSERT_EQ(S_OK, c.pin == 0 ? filter_->GetVideoSample() : filter_->GetAudioSample());
      EXPECT_EQ(S_OK, c.pin == 0 ? filter_->DeliverVideo(s.durationMs, 100, TRUE) : filter_->DeliverAudio(s.durationMs, 100));
      // REFERENCE_TIME counts units of 100 ns, 10000 to the millisecond.
      t += s.expectMs * 10000;
    }
    const auto got = sink->Samples();
    ASSERT_EQ(c.steps.size(), got.size());
    REFERENCE_TIME start = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(start, got[i].start) << i;
      EXPECT_EQ(start + c.steps[i].expectMs * 10000, got[i].stop) << i;
      EXPECT_EQ(100, got[i].actual);
      // The next sample has to start exactly where this one stopped, without gap or overlap.
      start = got[i].stop;
    }
    EXPECT_EQ(t, c.pin == 0 ? filter_->VideoRunningTime() : filter_->AudioRunningTime());
    filter_->ResetRunningTimes();
    EXPECT_EQ(0, filter_->VideoRunningTime() + filter_->AudioRunningTime());
  }
}

// The decode layout is the connected one, whichever position was offered last.
TEST_F(SourceFilterTest, ConnectedLayoutIsTheDecodeLayout) {
  struct Case {
    GUID accepted;
    int layout;
  };
  for (const Case& c : {Case{MEDIASUBTYPE_UYVY, AV_MEDIASUBTYPE_UYVY}, Case{MEDIASUBTYPE_YV12, AV_MEDIASUBTYPE_YV12},
                        Case{MEDIASUBTYPE_YUY2, AV_MEDIASUBTYPE_YUY2}}) {
    TearDown();
    SetUp();
    // The sink takes a single subtype, so a successful connection settles which layout the filter
    // must report.
    ASSERT_NE(nullptr, Wire(0, {c.accepted}, MEDIATYPE_Video)) << GuidText(c.accepted);
    EXPECT_EQ(c.layout, filter_->GetVideoMediaType());
    ASSERT_EQ(S_OK, QueryAs<IMediaControl>(graph_.Get(), IID_IMediaControl)->Run());
    // This sample is never delivered, so it keeps the pin's only buffer in use for the checks that
    // follow.
    ASSERT_EQ(S_OK, filter_->GetVideoSample());
    LONG size = 0;
    EXPECT_NE(nullptr, filter_->VideoBuffer(&size));
    EXPECT_EQ(720 * 576 * 3, size);
    // The one buffer is held: a second request does not wait, it times out.
    ComPtr<IMediaSample> second;
    EXPECT_EQ(VFW_E_TIMEOUT, filter_->VideoPin()->GetDeliveryBuffer(&second, nullptr, nullptr, AM_GBF_NOWAIT));
  }
}

}  // namespace

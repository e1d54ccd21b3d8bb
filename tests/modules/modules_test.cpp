// The two outside filter modules: registration, playing the generated MP4's
// sound to its end, seeking, and hostile files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "platform/base/text.h"
#include "platform/com/com.h"
#include "platform/com/registry.h"
#include "platform/media/graph.h"
#include "platform/media/renderer.h"
#include "platform/media/renderers.h"

namespace {

// These two must equal the class ids the modules register, because the tests create the filters
// and look up their registry entries by them.
constexpr CLSID CLSID_MP4DeMux = MakeGuid("EA584D5E-79CF-4FA7-9EF5-8BEA0E4A2D4D");
constexpr CLSID CLSID_TZAudioDecode = MakeGuid("982594E4-ACBB-400B-A067-6BB9DDAC7E32");
// Shared by both test renderers below. They are made with new and handed to the graph directly, so
// this id is never looked up.
constexpr CLSID CLSID_PcmSink = MakeGuid("0B7D2E44-91C3-4E8A-8F0D-6A5B4C3D2E11");
// REFERENCE_TIME counts 100 ns units, ten million to the second.
constexpr REFERENCE_TIME kSecond = 10000000;

std::string Bin(const char* name) { return std::string(CORVANE_BIN_DIR) + "/" + name; }
std::string Mp4() { return std::string(CORVANE_MEDIA_DIR) + "/av_720x576.mp4"; }

// Takes 16-bit PCM only; counts bytes and the sum of squares.
class PcmSink final : public CBaseRenderer {
 public:
  PcmSink() : CBaseRenderer(CLSID_PcmSink, L"pcm sink", nullptr) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    const WAVEFORMATEX* wf = WaveFormatOf(mt);
    return mt->majortype == MEDIATYPE_Audio && mt->subtype == MEDIASUBTYPE_PCM && wf && wf->wBitsPerSample == 16
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Samples arrive on a streaming thread while the test thread polls the totals, so both sides
  // take m_.
  HRESULT DoRenderSample(IMediaSample* s) override {
    BYTE* p = nullptr;
    s->GetPointer(&p);
    LONG n = s->GetActualDataLength();
    std::lock_guard<std::mutex> lock(m_);
    bytes_ += n;
    // Stops before an odd last byte, which is no whole 16-bit sample. The copy through memcpy
    // avoids relying on the buffer's alignment.
    for (LONG i = 0; i + 1 < n; i += 2) {
      int16_t v;
      std::memcpy(&v, p + i, 2);
      energy_ += double(v) * v;
    }
    REFERENCE_TIME t0 = 0, t1 = 0;
    if (first_ < 0 && s->GetTime(&t0, &t1) == S_OK) first_ = t0;
    return S_OK;
  }
  long Bytes() {
    std::lock_guard<std::mutex> lock(m_);
    return bytes_;
  }
  // Root mean square over all samples, left and right together; bytes_ / 2 is their count. Samples
  // of 300 and -300 give 300, and no data at all gives 0.
  double Rms() {
    std::lock_guard<std::mutex> lock(m_);
    return bytes_ ? std::sqrt(energy_ / (bytes_ / 2)) : 0;
  }

 private:
  std::mutex m_;
  long bytes_ = 0;
  double energy_ = 0;
  REFERENCE_TIME first_ = -1;
};

// Takes pictures and holds the first one until let go (or stopped), as a
// renderer holds a picture until its time.
class HeldPictures final : public CBaseRenderer {
 public:
  HeldPictures() : CBaseRenderer(CLSID_PcmSink, L"held pictures", nullptr) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt->majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Counts the picture before blocking, so Taken shows 1 while the first is held. The wait
  // releases m_, which lets Taken and LetGo in from the test thread. Once free_ is set it stays
  // set, and later pictures pass straight through.
  HRESULT DoRenderSample(IMediaSample*) override {
    std::unique_lock<std::mutex> lock(m_);
    ++taken_;
    cv_.wait(lock, [&] { return free_; });
    return S_OK;
  }
  // Lets go before the base class stops: a delivery still parked in DoRenderSample would otherwise
  // have nothing to wake it, and stopping could hang on it.
  HRESULT Stop() override {
    LetGo();
    return CBaseRenderer::Stop();
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(m_);
    free_ = true;
    cv_.notify_all();
  }
  int Taken() {
    std::lock_guard<std::mutex> lock(m_);
    return taken_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool free_ = false;
  int taken_ = 0;
};

class ModulesTest : public ::testing::Test {
 protected:
  // Runs once before the fixture's tests. SetUp creates the splitter and decoder by class id,
  // which needs them registered first.
  static void SetUpTestSuite() {
    for (const char* m : {"TZAudioDecode.so", "MP4Splitter.so"})
      ASSERT_EQ(S_OK, CallModuleEntry(Bin(m), "DllRegisterServer")) << m << ": " << GetLastErrorText();
  }
  // Builds a graph that already holds both renderers, the splitter and the decoder, so RenderFile
  // can connect them without bringing in others. Tests only have to render and run.
  void SetUp() override {
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph_)));
    graph_.As(IID_IMediaControl, control_);
    graph_.As(IID_IMediaSeeking, seeking_);
    graph_.As(IID_IMediaEventEx, events_);
    // The sound goes to a recording sink; pictures to a null renderer.
    sink_ = new PcmSink();
    // The local pointer ends with SetUp. From then on the graph's reference keeps the sink alive,
    // so sink_ may be used only while the filter is in graph_.
    ComPtr<IBaseFilter> s(static_cast<IBaseFilter*>(sink_));
    graph_->AddFilter(s.Get(), L"Default DirectSound Device");
    ComPtr<IBaseFilter> nullVideo;
    CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     reinterpret_cast<void**>(&nullVideo));
    graph_->AddFilter(nullVideo.Get(), L"Null Renderer");
    AddByClass(CLSID_MP4DeMux, L"MP4 DeMux Filter");
    AddByClass(CLSID_TZAudioDecode, L"TZ Audio Decode");
  }
  // Also runs when SetUp failed early, in which case control_ may still be null.
  void TearDown() override {
    if (control_) control_->Stop();
  }
  // A failed assertion here leaves only this helper. The failure is recorded, but SetUp carries on
  // with its next call.
  void AddByClass(REFCLSID c, const wchar_t* name) {
    ComPtr<IBaseFilter> f;
    ASSERT_EQ(S_OK, CoCreateInstance(c, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
    ASSERT_EQ(S_OK, graph_->AddFilter(f.Get(), name));
  }
  HRESULT RenderFile(const std::string& path) { return graph_->RenderFile(Utf8ToWide(path).c_str(), nullptr); }
  // True only if playback ended by itself in time. A timeout, or an end with another event code
  // such as an abort, gives false.
  bool WaitComplete(int ms) {
    LONG code = 0;
    return events_->WaitForCompletion(ms, &code) == S_OK && code == EC_COMPLETE;
  }

  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  ComPtr<IMediaSeeking> seeking_;
  ComPtr<IMediaEventEx> events_;
  PcmSink* sink_ = nullptr;
};

// The suite has already registered both modules once, so this loop is the repeat. The lookups then
// show that the entries still carry their names.
TEST_F(ModulesTest, RegisteredUnderTheirNamesAndAgainWithoutHarm) {
  for (const char* m : {"TZAudioDecode.so", "MP4Splitter.so"}) EXPECT_EQ(S_OK, CallModuleEntry(Bin(m), "DllRegisterServer"));
  RegFilter f;
  ASSERT_TRUE(ComRegistry::FindFilter(CLSID_MP4DeMux, &f));
  EXPECT_EQ(L"MP4 DeMux Filter", f.name);
  ASSERT_TRUE(ComRegistry::FindFilter(CLSID_TZAudioDecode, &f));
  EXPECT_EQ(L"TZ Audio Decode", f.name);
  ASSERT_EQ(2u, f.pins.size());
}

TEST_F(ModulesTest, PlaysTheSoundOfTheGeneratedFileToItsEnd) {
  // Any success code will do, since RenderFile can report a partial result with one other than
  // S_OK.
  HRESULT hr = RenderFile(Mp4());
  ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  LONGLONG dur = 0;
  ASSERT_EQ(S_OK, seeking_->GetDuration(&dur));
  EXPECT_NEAR(3.0, double(dur) / kSecond, 0.1);

  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(S_OK, control_->Run());
  ASSERT_TRUE(WaitComplete(15000));
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GT(secs, 2.5);  // played in real time, not dumped
  // 3 s of 32 kHz stereo 16-bit, give or take the encoder's padding frames.
  double played = double(sink_->Bytes()) / (32000 * 4);
  // One second is 32000 * 4 = 128000 bytes. The tolerance of 0.15 s is 19200 bytes, or between
  // four and five AAC frames of 1024 stereo samples.
  EXPECT_NEAR(3.0, played, 0.15);
  EXPECT_GT(sink_->Rms(), 300.0);  // a real signal, not silence
}

// Filters not in the graph join by merit; one marked do-not-use never does.
TEST(ModulesRender, RegisteredDecoderJoinsByMeritUnlessMarkedDoNotUse) {
  // This test does not use the fixture, so it registers the modules itself and works when run
  // alone.
  for (const char* m : {"TZAudioDecode.so", "MP4Splitter.so"}) ASSERT_EQ(S_OK, CallModuleEntry(Bin(m), "DllRegisterServer"));
  RegFilter original;
  ASSERT_TRUE(ComRegistry::FindFilter(CLSID_TZAudioDecode, &original));
  // The first pass keeps the registered merit and must bring the decoder in; the second changes
  // nothing but the merit and must keep it out.
  for (DWORD merit : {original.merit, MERIT_DO_NOT_USE}) {
    SCOPED_TRACE(merit);
    RegFilter r = original;
    r.merit = merit;
    ComRegistry::RegisterFilter(r);
    ComPtr<IGraphBuilder> g;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&g)));
    auto* sink = new PcmSink();
    ComPtr<IBaseFilter> s(static_cast<IBaseFilter*>(sink));
    // Only the two renderers are added by hand. Unlike in the fixture, the splitter and decoder
    // have to be found through the registry.
    g->AddFilter(s.Get(), L"sink");
    ComPtr<IBaseFilter> nullVideo;
    CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     reinterpret_cast<void**>(&nullVideo));
    g->AddFilter(nullVideo.Get(), L"Null Renderer");
    // The demultiplexer itself comes from the registry too (a file source by merit).
    HRESULT hr = g->RenderFile(Utf8ToWide(Mp4()).c_str(), nullptr);
    ComPtr<IBaseFilter> decoder;
    // The decoder was never added here, so finding it by name means that the graph pulled it in
    // while rendering.
    bool joined = SUCCEEDED(g->FindFilterByName(L"TZ Audio Decode", &decoder));
    EXPECT_EQ(merit != MERIT_DO_NOT_USE, joined);
    // The sink accepts only PCM, so it can be connected only if something decoded the AAC sound.
    EXPECT_TRUE(sink->InputPin()->IsConnected() == joined);
    // Pictures still reach the null renderer either way: partial at worst.
    EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  }
  // The registry outlives this test, so the original merit goes back for whatever runs next in the
  // process.
  ComRegistry::RegisterFilter(original);
}

// Each stream is delivered on its own: a picture that waits for its time
// (here: held until the whole sound has played) holds back no sound.
TEST_F(ModulesTest, APictureThatWaitsHoldsBackNoSound) {
  // The null renderer has to go first, or it could take the video stream in place of the holding
  // one.
  ComPtr<IBaseFilter> nullVideo;
  ASSERT_EQ(S_OK, graph_->FindFilterByName(L"Null Renderer", &nullVideo));
  ASSERT_EQ(S_OK, graph_->RemoveFilter(nullVideo.Get()));
  auto* held = new HeldPictures();
  ComPtr<IBaseFilter> h(static_cast<IBaseFilter*>(held));
  ASSERT_EQ(S_OK, graph_->AddFilter(h.Get(), L"held pictures"));
  ASSERT_TRUE(SUCCEEDED(RenderFile(Mp4())));
  ASSERT_TRUE(held->InputPin()->IsConnected());
  ASSERT_EQ(S_OK, control_->Run());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits for 371200 bytes, which is 2.9 s of sound. The deadline ends the loop if the sound is
  // stuck, and the checks below then report it.
  while (sink_->Bytes() < 32000 * 4 * 29 / 10 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NEAR(3.0, double(sink_->Bytes()) / (32000 * 4), 0.15) << "the sound stopped behind a picture";
  // Still one: the first picture has not returned from DoRenderSample, so no second was delivered
  // during the whole sound.
  EXPECT_EQ(1, held->Taken());
  // The graph completes only after each renderer has reached its end of stream, so the pictures
  // must flow again before the wait can succeed.
  held->LetGo();
  EXPECT_TRUE(WaitComplete(15000));
}

TEST_F(ModulesTest, SeekingResumesAtTheKeyFrameBeforeTheTarget) {
  ASSERT_TRUE(SUCCEEDED(RenderFile(Mp4())));
  ASSERT_EQ(S_OK, control_->Run());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // 200 * 10000 units are 200 ms, so the target is 22000000, between the key frames at 2 s and 3
  // s.
  LONGLONG target = 2 * kSecond + 200 * 10000;  // 2.2 s; key frames every second
  // AM_SEEKING_ReturnTime makes the call write the position really used back into target, which is
  // why 2.0 s and not 2.2 s is expected next.
  ASSERT_EQ(S_OK, seeking_->SetPositions(&target, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame |
                                                      AM_SEEKING_ReturnTime,
                                         nullptr, AM_SEEKING_NoPositioning));
  EXPECT_NEAR(2.0, double(target) / kSecond, 0.05);
  // Taken after the seek, so the sound from the first 300 ms of playing is left out of the
  // difference.
  long before = sink_->Bytes();
  ASSERT_TRUE(WaitComplete(10000));
  double after = double(sink_->Bytes() - before) / (32000 * 4);
  EXPECT_NEAR(1.0, after, 0.15);  // the last second played again from 2.0 s
  LONGLONG pos = 0;
  seeking_->GetCurrentPosition(&pos);
  // The position counts from the start of the file, not from the seek: it ends near 3 s although
  // only about one second was played since.
  EXPECT_NEAR(3.0, double(pos) / kSecond, 0.15);
}

// A file that cannot be opened gives an empty vector, so callers have to check the size.
std::vector<char> ReadAll(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A folder of this run's own: another user's check may run beside it.
std::string WriteTemp(const std::string& name, const std::vector<char>& bytes) {
  // Runs once per process, so all files share one folder. mkdtemp replaces the X characters in
  // tmpl itself, which is why tmpl is read after the call; if it fails, the common temp folder
  // serves instead.
  static const std::string dir = [] {
    std::string tmpl = ::testing::TempDir() + "corvane_modules_XXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl + "/" : ::testing::TempDir();
  }();
  std::string p = dir + name;
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before its path is handed out.
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

TEST_F(ModulesTest, MissingFileFailsCleanly) {
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), RenderFile(::testing::TempDir() + "no_such_file.mp4"));
}

// Hostile files: whatever the reader makes of them, nothing crashes, a load
// either fails with an error or the graph plays and stops on request.
TEST(ModulesHostile, TruncatedAndGarbageFilesFailCleanly) {
  for (const char* m : {"TZAudioDecode.so", "MP4Splitter.so"}) ASSERT_EQ(S_OK, CallModuleEntry(Bin(m), "DllRegisterServer"));
  std::vector<char> good = ReadAll(Mp4());
  // Fatal, because the cuts and overwrites below index into these bytes and the 40-byte header
  // must exist.
  ASSERT_GT(good.size(), 10000u);
  // The fixed seed gives the same bytes on every run, so a failing case can be repeated. A new
  // draw placed ahead of others changes the cases after it.
  std::mt19937 rng(7);
  struct Case {
    std::string name;
    std::vector<char> bytes;
    // When false, loading may succeed or fail, since a damaged file can keep enough structure to
    // play.
    bool mustFail;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, true});
  cases.push_back({"header_only", std::vector<char>(good.begin(), good.begin() + 40), true});
  std::vector<char> garbage(20000);
  for (auto& c : garbage) c = static_cast<char>(rng());
  cases.push_back({"garbage", garbage, true});
  std::vector<char> boxes = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'};
  // Padded to 32 bytes to match the 0x20 size in the first box, so a reader steps over it and
  // lands on the moov header. That one claims 0x7F7F7F7F bytes, about 2.1 GB, with only 4000
  // behind it.
  boxes.resize(32, 0);
  boxes.insert(boxes.end(), {0x7F, 0x7F, 0x7F, 0x7F, 'm', 'o', 'o', 'v'});
  boxes.insert(boxes.end(), garbage.begin(), garbage.begin() + 4000);
  cases.push_back({"box_garbage", boxes, true});
  for (double part : {0.3, 0.6, 0.95})
    cases.push_back({"truncated_" + std::to_string(int(part * 100)),
                     std::vector<char>(good.begin(), good.begin() + long(good.size() * part)), false});
  for (int k = 0; k < 6; ++k) {
    std::vector<char> flipped = good;
    // Overwrites up to 40 bytes anywhere in the file, so headers, tables and coded data can all be
    // hit.
    for (int i = 0; i < 40; ++i) flipped[rng() % flipped.size()] = static_cast<char>(rng());
    cases.push_back({"flipped_" + std::to_string(k), flipped, false});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a graph of its own, so nothing left by one damaged file can affect the next.
    ComPtr<IGraphBuilder> g;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&g)));
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    g.As(IID_IMediaControl, control);
    g.As(IID_IMediaEventEx, events);
    for (CLSID cls : {CLSID_NullAudioRenderer, CLSID_NullRenderer, CLSID_MP4DeMux, CLSID_TZAudioDecode}) {
      ComPtr<IBaseFilter> f;
      ASSERT_EQ(S_OK, CoCreateInstance(cls, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                       reinterpret_cast<void**>(&f)));
      g->AddFilter(f.Get(), nullptr);
    }
    std::string path = WriteTemp(c.name, c.bytes);
    HRESULT hr = g->RenderFile(Utf8ToWide(path).c_str(), nullptr);
    if (c.mustFail) {
      EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    }
    if (SUCCEEDED(hr)) {
      ASSERT_EQ(S_OK, control->Run());
      LONG code = 0;
      // The result is ignored on purpose: a damaged file may never signal its end. Six seconds is
      // twice the length of the intact file, and Stop must then succeed whether or not playback
      // finished.
      events->WaitForCompletion(6000, &code);
      EXPECT_EQ(S_OK, control->Stop());
    }
    // The graph still exists here and may have the file open; POSIX allows the name to be removed
    // all the same.
    std::remove(path.c_str());
  }
}

}  // namespace

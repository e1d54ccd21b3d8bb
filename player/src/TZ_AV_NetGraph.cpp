#include "TZ_AV_NetGraph.h"

#include <neaacdec.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>

#include "TZ_AV_GraphUtil.h"
#include "TZ_AV_Log.h"
#include "TZ_AV_Recorder.h"
#include "player/av_record.h"
#include "TZ_AV_SourceFilter.h"
#include "TZ_AV_VideoDecode.h"
#include "platform/base/log.h"
#include "platform/media/renderers.h"
#include "platform/ui/prompter.h"

namespace {

constexpr unsigned kVideoRecordBytes = 0x40000;
constexpr unsigned kAudioRecordBytes = 2048;
constexpr unsigned kAacInputBytes = 4608;
constexpr unsigned kPcmMaxDeliver = 8192;
// Longest sleep of the AAC thread on an audio input ring without enough data
// while its graph runs, so that a ring run dry is noticed as soon as before;
// a written record or a stop wakes it sooner.
constexpr auto kAudioRunningWait = std::chrono::milliseconds(10);
constexpr int kAudioRateLow = 31750, kAudioRateHigh = 32000;
// The furthest a picture's time stamp is taken to lie ahead of the newest
// sound delivered; beyond it the stamp jumped.
constexpr std::int64_t kMaxPictureLeadMs = 2000;

std::uint32_t Stamp(const std::uint8_t* rec) { return AvRecordStamp(rec); }

void ErrorBox(const wchar_t* text) { ShowMessage(nullptr, text, L"Error Windows", MB_OK); }

// faad2 for one stream: opened from the first frame.
class AacDecoder {
 public:
  ~AacDecoder() {
    if (h_) NeAACDecClose(h_);
  }
  bool Open(const std::uint8_t* frame, unsigned len) {
    std::uint8_t buf[kAacInputBytes] = {};
    std::memcpy(buf, frame, std::min(len, kAacInputBytes));
    unsigned skip = 0;
    if (buf[0] == 'I' && buf[1] == 'D' && buf[2] == '3')
      skip = 10 + ((buf[6] & 0x7F) << 21 | (buf[7] & 0x7F) << 14 | (buf[8] & 0x7F) << 7 | (buf[9] & 0x7F));
    if (skip >= kAacInputBytes) return false;
    h_ = NeAACDecOpen();
    if (!h_) return false;
    NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(h_);
    cfg->defObjectType = LC;
    cfg->outputFormat = FAAD_FMT_16BIT;
    cfg->downMatrix = 0;
    cfg->useOldADTSFormat = 0;
    NeAACDecSetConfiguration(h_, cfg);
    unsigned long rate = 0;
    unsigned char channels = 0;
    if (NeAACDecInit(h_, buf + skip, kAacInputBytes - skip, &rate, &channels) < 0) {
      NeAACDecClose(h_);
      h_ = nullptr;
      return false;
    }
    return true;
  }
  // PCM bytes written to out (at most cap), or -1.
  int Decode(const std::uint8_t* frame, unsigned len, std::uint8_t* out, unsigned cap) {
    if (!h_ || len == 0 || len > kAacInputBytes) return -1;
    std::memcpy(in_, frame, len);
    NeAACDecFrameInfo info{};
    void* pcm = NeAACDecDecode(h_, &info, in_, len);
    if (!pcm || info.error || info.samples == 0) return -1;
    const unsigned long bytes = info.samples * 2;
    if (bytes > cap) return -1;
    std::memcpy(out, pcm, bytes);
    return static_cast<int>(bytes);
  }

 private:
  NeAACDecHandle h_ = nullptr;
  std::uint8_t in_[kAacInputBytes] = {};
};

}  // namespace

bool PictureSizeOf(int cls, int standard, int* width, int* height) {
  static constexpr int k525[5][2] = {{176, 128}, {352, 240}, {480, 352}, {704, 480}, {720, 480}};
  static constexpr int k625[5][2] = {{176, 144}, {352, 288}, {480, 352}, {704, 576}, {720, 576}};
  if (cls < 0 || cls > 4) return false;
  const auto& t = standard == 0 ? k625 : k525;
  *width = t[cls][0];
  *height = t[cls][1];
  return true;
}

TZ_AV_NetGraph::TZ_AV_NetGraph(TZ_AV_NetGraphOwner* owner, const TZ_AV_NetGraphSettings& settings)
    : m_pOwner(owner), m_cfg(settings), m_pGB(m_pGraphBuilder) {}

TZ_AV_NetGraph::~TZ_AV_NetGraph() {
  {
    // A decode thread that is about to run the graph (the audio's start)
    // must not run it again once it is stopped here.
    std::lock_guard<std::mutex> lock(m_runLock);
    m_bStopFinal = true;
    TZ_AV_DXGraph::Stop();
  }
  StopDecodeThreads();
  StopRecord();
  if (m_nTimeShiftState == 1 || m_nTimeShiftState == 2) {
    StopTimeShift();
    if (m_pTimeShift)
      TraceLine(m_pTimeShift->DeleteTimeShiftFile() == 0 ? "File successfully deleted" : "Error deleting file");
  }
  m_pTimeShift.reset();
  RemoveAllFilters(m_pGB.Get());
  DestroySourceFilter();
}

int TZ_AV_NetGraph::CreateInputRings(unsigned videoBytes, unsigned audioBytes) {
  m_pVideoIn = std::make_unique<TZ_AV_RingBuffer>();
  m_pAudioIn = std::make_unique<TZ_AV_RingBuffer>();
  if (m_pVideoIn->Create(videoBytes) != 0 || m_pAudioIn->Create(audioBytes) != 0) return E_FAIL;
  return 0;
}

HRESULT TZ_AV_NetGraph::SetResolution(int cls, int standard) {
  int w = 0, h = 0;
  if (!PictureSizeOf(cls, 1, &w, &h)) return E_FAIL;
  if (standard != 0 && standard != 1) return S_OK;
  PictureSizeOf(cls, standard, &w, &h);
  m_nWidth = w;
  m_nHeight = h;
  m_b625 = standard == 0 ? 1 : 0;
  m_nResolution = cls;
  return S_OK;
}

void TZ_AV_NetGraph::HandleMsg(int msg, int wParam, char* data, int len) {
  if (m_pOwner) m_pOwner->OwnerCallback(msg, wParam, data, len);
}

void TZ_AV_NetGraph::TSGraphRun() { RunFromThread(); }

void TZ_AV_NetGraph::RunFromThread() {
  std::lock_guard<std::mutex> lock(m_runLock);
  if (!m_bStopFinal) TZ_AV_DXGraph::Run();
}
void TZ_AV_NetGraph::TSGraphStop() {
  TZ_AV_DXGraph::Stop();
  {
    std::lock_guard<std::mutex> lock(m_sourceLock);
    if (m_pSourceFilter) m_pSourceFilter->ResetRunningTimes();
  }
  NewSoundTimeLine();
}

void TZ_AV_NetGraph::NewSoundTimeLine() {
  // A record a decode thread took before is of the old place: dropped.
  {
    std::lock_guard<std::mutex> decode(m_audioDecodeLock);
    m_nAudioClears.fetch_add(1);
  }
  {
    std::lock_guard<std::mutex> decode(m_videoDecodeLock);
    m_nVideoClears.fetch_add(1);
  }
  std::lock_guard<std::mutex> lock(m_anchorLock);
  m_audioAnchor = {};
}
void TZ_AV_NetGraph::TSLog(const char* line) { TZ_AV_Log("%s", line); }
// The program shows its disk-space message; live view goes on without time-shift.
void TZ_AV_NetGraph::TSWriteFailed() { HandleMsg(TZ_UI_MSG_DISK_SPACE_LOW, AV_DISK_TIMESHIFT, nullptr, 0); }

bool TZ_AV_NetGraph::Nap(const std::atomic<int>& flag, unsigned ms) {
  std::unique_lock<std::mutex> lock(m_napLock);
  return !m_napCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return flag.load() == 0; });
}

bool TZ_AV_NetGraph::WaitForVideoWork(unsigned seen) {
  // The time-shift store is filled by its own thread, which does not wake
  // this one: reading through it keeps the 1-ms poll.
  if (!m_pVideoIn || ThroughStore()) return false;
  std::unique_lock<std::mutex> lock(m_napLock);
  m_videoCv.wait(lock, [&] {
    return m_bH264Running.load() == 0 ||
           (m_bAudioFlowing.load() && (m_nVideoWrites.load() != seen || m_pVideoIn->UsedBytes() > 0));
  });
  return true;
}

void TZ_AV_NetGraph::WaitForAudioWork(unsigned threshold, bool idle) {
  if (!m_pAudioIn || ThroughStore()) {
    Nap(m_bAACRunning, 10);
    return;
  }
  std::unique_lock<std::mutex> lock(m_napLock);
  auto ready = [&] { return m_bAACRunning.load() == 0 || m_pAudioIn->UsedBytes() > threshold; };
  if (idle) m_audioCv.wait(lock, ready);
  else m_audioCv.wait_for(lock, kAudioRunningWait, ready);
}

bool TZ_AV_NetGraph::WaitForAudioBack(unsigned ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  auto back = [&] { return m_bAACRunning.load() != 0 && DecodeRingUsed(false) > 0; };
  if (!m_pAudioIn || ThroughStore()) {
    // The time-shift store does not wake this thread.
    while (m_bAACRunning.load() && !back() && std::chrono::steady_clock::now() < until) Nap(m_bAACRunning, 10);
    return back();
  }
  std::unique_lock<std::mutex> lock(m_napLock);
  m_audioCv.wait_until(lock, until, [&] { return m_bAACRunning.load() == 0 || m_pAudioIn->UsedBytes() > 0; });
  return back();
}

void TZ_AV_NetGraph::SetAudioFlowing() {
  if (m_bAudioFlowing.exchange(1)) return;
  { std::lock_guard<std::mutex> lock(m_napLock); }  // a waiter is either asleep now or sees the flag
  m_videoCv.notify_one();
}

// ---- build ----

HRESULT TZ_AV_NetGraph::CreateSourceFilters() {
  DestroySourceFilter();
  auto* f = new TZ_AV_SourceFilter();
  f->AddRef();
  {
    std::lock_guard<std::mutex> lock(m_sourceLock);
    m_pSourceFilter = f;
  }
  HRESULT hr = m_pGB ? m_pGB->AddFilter(m_pSourceFilter, L"NetSource Video") : E_FAIL;
  if (FAILED(hr) || m_nHeight.load() == 0 || m_nWidth.load() == 0) {
    TraceLine("CreateSourceFilters Failed");
    return E_FAIL;
  }
  m_pSourceFilter->SetPictureSize(m_nWidth.load(), m_nHeight.load());
  return S_OK;
}

HRESULT TZ_AV_NetGraph::CreateOutputFilters() {
  IGraphBuilder* g = m_pGB.Get();
  if (FAILED(AddFilterByCLSID(g, CLSID_DSoundRender, kAudioRendererName))) {
    TraceLine("Create Default DirectSound Device Failed");
    TraceLine("CreateOutputFilters Failed");
    return E_FAIL;
  }
  TraceLine("Create Default DirectSound Device Succeeded");
  const AV_RendererInfo info = RendererOf(m_nChosenMode);
  static const char* const kNames[] = {"VMR7", "VMR9", "Enhanced Video Renderer"};
  if (m_nChosenMode <= AV_RENDER_EVR) {
    HRESULT hr = AddFilterByCLSID(g, *info.clsid, info.name);
    TraceLine("Net Create %s Filter %s", kNames[m_nChosenMode], FAILED(hr) ? "Failed" : "Succeeded");
    if (FAILED(hr)) {
      TraceLine("CreateOutputFilters Failed");
      return hr;
    }
  } else if (m_nChosenMode == AV_RENDER_OVERLAY) {
    AddFilterByCLSID(g, *info.clsid, info.name);
    AddFilterByCLSID(g, CLSID_VideoRenderer, kOverlayRendererName);
    TraceLine("Net Create Overlay Filter");
  }
  HRESULT hr = SetVideoWindow(m_hVideoWnd);
  if (auto ms = QueryAs<IMediaSeeking>(g, IID_IMediaSeeking)) ms->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  if (auto ev = QueryAs<IMediaEventEx>(g, IID_IMediaEventEx)) {
    ev->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hNotifyWnd), 0x822, 0);
    ev->SetNotifyFlags(0);
  }
  TraceLine(FAILED(hr) ? "CreateOutputFilters Failed" : "CreateOutputFilters Succeeded");
  return hr;
}

HRESULT TZ_AV_NetGraph::ConnectVideo() {
  IGraphBuilder* g = m_pGB.Get();
  if (m_nChosenMode == AV_RENDER_NONE) return S_OK;
  ComPtr<IPin> out, in;
  GetPinOfFilter(g, L"NetSource Video", PINDIR_OUTPUT, &out);
  const AV_RendererInfo info = RendererOf(m_nChosenMode);
  GetPinOfFilter(g, info.name, PINDIR_INPUT, &in);
  HRESULT hr = ConnectPinsDirect(g, out.Get(), in.Get());
  static const char* const kNames[] = {"VMR7", "VMR9", "EVR", "overlay"};
  TraceLine("Net Source Filter connect %s %s", kNames[m_nChosenMode], FAILED(hr) ? "Failed" : "Succeeded");
  if (FAILED(hr)) return AV_E_CONNECT;
  if (m_nChosenMode == AV_RENDER_OVERLAY) {
    ComPtr<IBaseFilter> mixer;
    ComPtr<IPin> mixOut;
    if (FAILED(FindFilterByName(g, info.name, &mixer)) || FAILED(GetFirstPin(mixer.Get(), PINDIR_OUTPUT, &mixOut)) ||
        FAILED(g->Render(mixOut.Get()))) {
      TraceLine("overlay filter Render Failed");
      return AV_E_CONNECT;
    }
  }
  m_nVideoMediaType = m_pSourceFilter->GetVideoMediaType();
  TraceLine("m_pSourceFilter->GetVideoMediaType == %s",
            m_nVideoMediaType == AV_MEDIASUBTYPE_UYVY   ? "AV_MEDIASUBTYPE_UYVY"
            : m_nVideoMediaType == AV_MEDIASUBTYPE_YUY2 ? "AV_MEDIASUBTYPE_YUY2"
                                                        : "AV_MEDIASUBTYPE_YV12");
  return S_OK;
}

HRESULT TZ_AV_NetGraph::ConnectAudio() {
  IGraphBuilder* g = m_pGB.Get();
  ComPtr<IPin> in;
  if (FAILED(GetPinOfFilter(g, kAudioRendererName, PINDIR_INPUT, &in))) {
    TraceLine("Audio Pin Connect Return S_OK");
    return E_FAIL;
  }
  TraceLine("Get Default DirectSound Device Pin Succeeded");
  HRESULT hr = ConnectPinsDirect(g, m_pSourceFilter->AudioPin(), in.Get());
  TraceLine(FAILED(hr) ? "Audio Pin Connect Failed" : "Audio Pin Connect Succeeded");
  TraceLine("Audio Pin Connect Return S_OK");
  return FAILED(hr) ? AV_E_CONNECT : S_OK;
}

HRESULT TZ_AV_NetGraph::BuildGraph(HWND notifyWnd, HWND videoWnd, int renderMode) {
  m_hNotifyWnd = notifyWnd;
  m_hVideoWnd = videoWnd;
  HRESULT hr = S_OK;
  if (m_bRenderCheck) {
    TraceLine("UI Check Video Renderer Mode First");
    hr = ChooseRenderer(m_nOSType, videoWnd, &m_nChosenMode);
    if (FAILED(hr)) return hr;
    TraceLine("Net First Check RenderMode = %ld", static_cast<long>(m_nChosenMode));
  } else {
    m_nChosenMode = renderMode;
  }
  m_nRenderMode = m_nChosenMode;

  hr = CreateSourceFilters();
  if (SUCCEEDED(hr)) hr = CreateOutputFilters();
  if (SUCCEEDED(hr)) {
    hr = ConnectVideo();
    if (FAILED(hr)) {
      ErrorBox(L"Video Card Error,Please Check the driver is OK\n");
      return hr;
    }
    if (FAILED(ConnectAudio())) {
      m_bAudioConnected = 0;
      ErrorBox(L"Audio Card Error,Please Check the driver is OK\n");
    } else {
      m_bAudioConnected = 1;
    }
  }
  if (SUCCEEDED(hr) && (m_nTimeShiftState == 1 || m_nTimeShiftState == 2)) {
    if (!m_pTimeShift) m_pTimeShift = std::make_unique<TZ_AV_TimeShift>(this, m_pVideoIn.get(), m_pAudioIn.get());
    m_pTimeShift->SetTimeShiftState(m_nTimeShiftState);
    m_pTimeShift->Set625Lines(m_b625);
    m_pTimeShift->SetNetFileDuration(m_nNetFileDuration);
    if (m_pTimeShift->OpenFiles(TZ_AV_TimeShift::DefaultPath()) != 0) TraceLine("Can't open read file.");
    hr = m_pTimeShift->CreateTimeShift();
  }
  if (FAILED(hr)) return hr;
  if (m_bAudioConnected) hr = StartAACThread();
  if (SUCCEEDED(hr)) hr = StartH264Thread();
  return hr;
}

void TZ_AV_NetGraph::DestroySourceFilter() {
  TZ_AV_SourceFilter* f;
  {
    // The store's threads may still zero the running times meanwhile.
    std::lock_guard<std::mutex> lock(m_sourceLock);
    f = m_pSourceFilter;
    m_pSourceFilter = nullptr;
  }
  if (f) f->Release();
}

void TZ_AV_NetGraph::StopTimeShift() {
  if (!m_pTimeShift) return;
  m_pTimeShift->CloseTSDeMuxThread();
  m_pTimeShift->CloseTSMuxThread();
}

HRESULT TZ_AV_NetGraph::RebuildGraph(int timeShiftState) {
  StopDecodeThreads();
  if (m_nTimeShiftState == 1 || m_nTimeShiftState == 2) {
    StopTimeShift();
    if (m_pTimeShift) m_pTimeShift->ClearNodeIndex();
  }
  m_nTimeShiftState = timeShiftState;
  TZ_AV_DXGraph::Stop();
  RemoveAllFilters(m_pGB.Get());
  DestroySourceFilter();
  ClearAudioRings();
  ClearVideoRings();
  m_bRenderCheck = 0;
  return BuildGraph(m_hNotifyWnd, m_hVideoWnd, m_nChosenMode);
}

HRESULT TZ_AV_NetGraph::ReConnectFilters() {
  if (m_pSourceFilter) m_pSourceFilter->ResetRunningTimes();
  m_bRendererStalled = 0;
  TraceLine("----------------TZ_AV_NetGraph::ReConnectFilters");
  StopDecodeThreads();
  TZ_AV_DXGraph::Stop();
  RemoveAllFilters(m_pGB.Get());
  DestroySourceFilter();
  HRESULT hr = CreateSourceFilters();
  if (SUCCEEDED(hr)) hr = CreateOutputFilters();
  bool video = false;
  if (SUCCEEDED(hr)) {
    if (FAILED(ConnectVideo())) {
      ErrorBox(L"Video Card Error,Please Check the driver is OK\n");
    } else {
      video = true;
      m_bAudioConnected = SUCCEEDED(ConnectAudio()) ? 1 : 0;
      if (!m_bAudioConnected) ErrorBox(L"Audio Card Error,Please Check the driver is OK\n");
    }
  }
  if (video) {
    HRESULT a = m_bAudioConnected ? StartAACThread() : S_OK;
    if (SUCCEEDED(a)) StartH264Thread();
  }
  TZ_AV_DXGraph::Run();
  return 0;
}

// ---- threads ----

HRESULT TZ_AV_NetGraph::StartAACThread() {
  if (m_aacThread.joinable()) return S_OK;
  m_bAACRunning = 1;
  m_aacThread = std::thread([this] { AACDecodeThread(); });
  return S_OK;
}

HRESULT TZ_AV_NetGraph::StartH264Thread() {
  if (m_h264Thread.joinable()) {
    if (m_bH264Running.load()) return S_OK;
    m_h264Thread.join();  // ended by itself after a size change
  }
  m_bH264Running = 1;
  m_h264Thread = std::thread([this] { H264DecodeThread(); });
  return S_OK;
}

int TZ_AV_NetGraph::StopDecodeThreads() {
  {
    std::lock_guard<std::mutex> lock(m_napLock);
    m_bH264Running = 0;
    m_bAACRunning = 0;
  }
  m_napCv.notify_all();
  m_videoCv.notify_all();
  m_audioCv.notify_all();
  if (m_h264Thread.joinable()) m_h264Thread.join();
  if (m_aacThread.joinable()) m_aacThread.join();
  // The next threads start on a time line of their own.
  std::lock_guard<std::mutex> lock(m_anchorLock);
  m_audioAnchor = {};
  return 0;
}

bool TZ_AV_NetGraph::SkipToNewest(bool video) {
  // Through the time-shift store the delay is the user's choice.
  if (ThroughStore()) return false;
  TZ_AV_RingBuffer* ring = video ? m_pVideoIn.get() : m_pAudioIn.get();
  if (!ring) return false;
  if (video) return ring->SkipToLast([](const std::uint8_t* head, unsigned len) { return IsKeyRecord(head, len); }) > 0;
  return ring->SkipToLast([](const std::uint8_t*, unsigned) { return true; }) > 0;
}

long TZ_AV_NetGraph::AudioEpoch() {
  std::lock_guard<std::mutex> lock(m_anchorLock);
  return m_audioAnchor.set ? static_cast<long>(m_audioAnchor.epoch) : -1;
}

REFERENCE_TIME TZ_AV_NetGraph::PlaceOnSound(std::uint32_t stamp, long* placedEpoch) {
  Anchor a;
  {
    std::lock_guard<std::mutex> lock(m_anchorLock);
    a = m_audioAnchor;
  }
  if (!a.set) return m_pSourceFilter->VideoRunningTime();
  // Where the sound of this picture's moment lies: the sound last delivered,
  // moved on by the difference of the two time stamps. A picture whose
  // sound has not been delivered yet waits for it; only a time stamp too
  // far ahead to be that (one that jumped) goes no further than the time
  // that really passed since, so as not to hold the pictures back.
  const std::int64_t ahead = static_cast<std::int32_t>(stamp - a.stamp);
  std::int64_t diff = ahead;
  if (ahead > kMaxPictureLeadMs) {
    const auto passed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - a.at).count();
    diff = std::min<std::int64_t>(ahead, passed);
  }
  const REFERENCE_TIME at = a.runningTime + static_cast<REFERENCE_TIME>(diff) * 10000;
  m_pSourceFilter->PlaceVideoAt(at);
  *placedEpoch = static_cast<long>(a.epoch);
  return at;
}

bool TZ_AV_NetGraph::PeekStamp(bool video, std::uint32_t* stamp) {
  std::uint8_t head[4];
  unsigned len = 0;
  int r = RB_ERR_EMPTY;
  if (ThroughStore())
    r = video ? m_pTimeShift->PeekVideo(head, 4, &len) : m_pTimeShift->PeekAudio(head, 4, &len);
  else if (TZ_AV_RingBuffer* ring = video ? m_pVideoIn.get() : m_pAudioIn.get())
    r = ring->Peek(head, 4, &len);
  if (r != 0 || len < AV_RECORD_HEADER_BYTES) return false;
  *stamp = Stamp(head);
  return true;
}

int TZ_AV_NetGraph::TakeRecord(bool video, void* dst, unsigned capacity, unsigned* len) {
  if (ThroughStore())
    return video ? m_pTimeShift->ReadVideo(dst, capacity, len) : m_pTimeShift->ReadAudio(dst, capacity, len);
  TZ_AV_RingBuffer* ring = video ? m_pVideoIn.get() : m_pAudioIn.get();
  return ring ? ring->Read(dst, capacity, len) : RB_ERR_EMPTY;
}

unsigned TZ_AV_NetGraph::DecodeRingUsed(bool video) {
  if (ThroughStore())
    return video ? m_pTimeShift->UsedVideo() : m_pTimeShift->UsedAudio();
  TZ_AV_RingBuffer* ring = video ? m_pVideoIn.get() : m_pAudioIn.get();
  return ring && ring->Size() ? ring->UsedBytes() : 3;
}

void TZ_AV_NetGraph::DrainDecodeRing(bool video) {
  std::vector<std::uint8_t> scratch(16);
  unsigned len = 0;
  for (int n = 0; n < 100000; ++n) {
    int r = TakeRecord(video, scratch.data(), static_cast<unsigned>(scratch.size()), &len);
    if (r == RB_ERR_EMPTY) break;
  }
}

void TZ_AV_NetGraph::AACDecodeThread() {
  int currentRate = kAudioRateHigh, wantedRate = kAudioRateHigh;
  unsigned threshold = m_cfg.audioStartBytes;
  std::uint32_t lastStamp = 0;
  bool decoderTried = false;
  int stoppedByThis = 1;
  AacDecoder aac;
  bool aacOpen = false;
  std::vector<std::uint8_t> rec(kAudioRecordBytes);
  std::vector<std::uint8_t> pcm(10240);
  // The sound device's late starts, where its renderer tells them.
  ComPtr<ILiveSound> liveSound;
  LONG lateStarts = 0;

  while (m_bAACRunning.load()) {
    // Polling every 10 ms cost a wakeup per poll whether or not a record had
    // come: sleep until the ring holds what the next step needs.
    WaitForAudioWork(threshold, stoppedByThis != 0);
    if (!m_bAACRunning.load()) break;
    if (OwnerHasSource() && OwnerRunState() == 2) {
      Nap(m_bAACRunning, 10);  // paused: the records wait in the ring
      continue;
    }
    const unsigned fill = DecodeRingUsed(false);
    if (fill > threshold) {
      SetAudioFlowing();
      threshold = 0;
      std::uint32_t stamp = 0;
      if (PeekStamp(false, &stamp)) m_nAudioClock = stamp;
      // Counted before the take: a clear after it makes this record stale.
      const unsigned clears = m_nAudioClears.load();
      unsigned len = 0;
      const int r = TakeRecord(false, rec.data(), kAudioRecordBytes, &len);
      if (r != 0 || len < AV_RECORD_HEADER_BYTES) continue;  // empty, or a record too large for the buffer (dropped)
      if (m_bRecording.load() && m_nTimeShiftState == 0 && m_bAudioCopyAllowed.load()) {
        std::lock_guard<std::mutex> lock(m_recLock);
        if (m_pRecorder && m_pRecorder->AudioRing()) m_pRecorder->AudioRing()->Write(rec.data(), len);
      }
      if (!decoderTried && len >= 5 && len <= 1023) {
        decoderTried = true;
        aacOpen = aac.Open(AvRecordData(rec.data()), AvRecordDataLen(len));
      }
      stamp = Stamp(rec.data());
      if (TraceEnabled() && stamp % 1024 < 32) TraceLine("sound: time stamp %u, %u bytes queued", stamp, fill);
      unsigned duration = stamp - lastStamp;
      if (duration == 0 || duration > 2000) duration = 32;
      lastStamp = stamp;

      if (!m_bGraphStarted.load()) {
        stoppedByThis = 0;
        m_bGraphStarted = 1;
        RunFromThread();
        SetAudioRate(currentRate);
        ComPtr<IBaseFilter> renderer;
        FindFilterByName(m_pGB.Get(), kAudioRendererName, &renderer);
        liveSound = QueryAs<ILiveSound>(renderer.Get(), IID_ILiveSound);
        // Live sound plays as it comes; through the time-shift store the
        // delay is the user's choice, and all of the sound is played.
        const bool store = ThroughStore();
        if (liveSound) liveSound->SetLive(store ? FALSE : TRUE);
        lateStarts = liveSound ? liveSound->LateStarts() : 0;
        Nap(m_bAACRunning, m_cfg.audioStartSettleMs);
        if (m_pOwner && !(m_pOwner->OwnerRunState() == 6 && OwnerHasSource())) m_pOwner->OwnerSetRunState(3);
        m_nAudioEpoch.fetch_add(1);
        // Live sound starts at the live edge: what came in while the graph
        // and the sound device started (the threshold's worth, the settling
        // time, the device's own start) would otherwise stay queued as delay
        // for good, since the sound never plays faster than it comes.
        if (SkipToNewest(false)) {
          std::uint32_t next = 0;
          if (PeekStamp(false, &next)) lastStamp = next - 32;
          TraceLine("sound starts at the live edge: time stamp %u instead of %u", next, stamp);
          continue;
        }
      }
      const int n = aacOpen ? aac.Decode(AvRecordData(rec.data()), AvRecordDataLen(len), pcm.data(), static_cast<unsigned>(pcm.size())) : -1;
      if (n < 0) {
        TraceLine("AAC decode Failed");
      } else if (n > 0 && static_cast<unsigned>(n) <= kPcmMaxDeliver && m_pSourceFilter) {
        // The sample is taken and delivered under the decode lock, so a
        // record dropped by a clear leaves no sample held (the rate change
        // needs a free one).
        while (m_bAACRunning.load()) {
          std::unique_lock<std::mutex> decode(m_audioDecodeLock);
          if (m_nAudioClears.load() != clears) break;
          if (m_pSourceFilter->GetAudioSample() == S_OK) {
            LONG cap = 0;
            if (BYTE* p = m_pSourceFilter->AudioBuffer(&cap); p && cap >= n) {
              std::memcpy(p, pcm.data(), static_cast<std::size_t>(n));
              {
                std::lock_guard<std::mutex> lock(m_anchorLock);
                m_audioAnchor = {stamp, m_pSourceFilter->AudioRunningTime(), m_nAudioEpoch.load(), true,
                                 std::chrono::steady_clock::now()};
              }
              m_pSourceFilter->DeliverAudio(static_cast<int>(duration), n, stamp);
            }
            break;
          }
          decode.unlock();
          Nap(m_bAACRunning, 10);
        }
        // The device may begin to take the sound at its pace well after it
        // was handed its first (and again after it ran dry), the renderer
        // dropping what came meanwhile; the pictures ran on, and their
        // trimming moved them off the sound. From there they are placed on
        // it again.
        if (liveSound && liveSound->LateStarts() != lateStarts) {
          lateStarts = liveSound->LateStarts();
          m_nAudioEpoch.fetch_add(1);
        }
      }
      if (fill < 2048) wantedRate = kAudioRateLow;
      else if (fill > 15360) wantedRate = kAudioRateHigh;
      if (wantedRate != currentRate) {
        SetAudioRate(wantedRate);
        currentRate = wantedRate;
      }
    } else {
      if (stoppedByThis == 0) {
        // The graph stops after a whole gap without audio. Audio back within
        // it plays on without a stop and a restart, and the pictures go on
        // meanwhile: a sound device that takes what comes at once leaves the
        // ring empty between two records, and a source or channel change
        // empties it.
        if (WaitForAudioBack(m_cfg.audioGapMs)) continue;
        if (!m_bAACRunning.load()) break;
        m_bAudioFlowing = 0;
        threshold = m_cfg.audioStartBytes;
        m_bGraphStarted = 0;
        stoppedByThis = 1;
        TZ_AV_DXGraph::Stop();
        if (m_pSourceFilter) m_pSourceFilter->ResetRunningTimes();
        // The running times start again with the graph: pictures wait for
        // the new first sound rather than go by the old one's place, which
        // lies far ahead of the new start.
        {
          std::lock_guard<std::mutex> lock(m_anchorLock);
          m_audioAnchor = {};
        }
        if (m_pOwner && !(m_pOwner->OwnerRunState() == 6 && OwnerHasSource())) m_pOwner->OwnerSetRunState(1);
      }
      m_bAudioFlowing = 0;
      threshold = m_cfg.audioStartBytes;
    }
  }
  m_bGraphStarted = 0;
  TraceLine("AAC Decode Thread Exit");
}

void TZ_AV_NetGraph::SetAudioRate(int rate) {
  ComPtr<IPin> in;
  if (FAILED(GetPinOfFilter(m_pGB.Get(), kAudioRendererName, PINDIR_INPUT, &in)) || !m_pSourceFilter) return;
  CMediaType mt;
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!wf) return;
  wf->wFormatTag = WAVE_FORMAT_PCM;
  wf->nChannels = 2;
  wf->nSamplesPerSec = static_cast<DWORD>(rate);
  wf->nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
  wf->nBlockAlign = 4;
  wf->wBitsPerSample = 16;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetSampleSize(static_cast<ULONG>(rate) * 4);
  if (in->QueryAccept(&mt) != S_OK) return;
  while (m_bAACRunning.load()) {
    ComPtr<IMediaSample> s;
    if (SUCCEEDED(m_pSourceFilter->AudioPin()->GetDeliveryBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT)) && s &&
        SUCCEEDED(s->SetMediaType(&mt)))
      return;
    Nap(m_bAACRunning, 10);
  }
}

void TZ_AV_NetGraph::H264DecodeThread() {
  std::unique_ptr<TZ_AV_VideoDecode> decoder(new TZ_AV_VideoDecode());
  decoder->OutputMode = m_nVideoMediaType;
  if (!m_bAudioConnected) {
    m_bAudioFlowing = 1;
    RunFromThread();
  }
  TraceLine("Create H264 DecThread is Ok");
  std::vector<std::uint8_t> rec(kVideoRecordBytes);
  std::uint32_t prevStamp = 0;
  unsigned prevDuration = 40;
  bool first = true;
  bool netFileOverSent = false;
  long placedEpoch = -1;  // the sound's start the pictures were last placed on
  struct {
    std::uint32_t stamp;
    std::int32_t duration;
    std::chrono::steady_clock::time_point at;
  } lastDelivered{0, 0, {}};
  bool delivered = false, resume = false;

  // The 1-ms pause between records is skipped when the thread has just slept
  // anyway: woken for a record, or after a picture whose delivery waited for
  // its time.
  bool pause = true;
  while (m_bH264Running.load()) {
    if (pause) Nap(m_bH264Running, 1);
    pause = true;
    if (!m_bH264Running.load() || !m_pSourceFilter) continue;
    // Polling every millisecond for a record or for the audio to flow cost
    // more than the decoding: sleep until there is something to do.
    const unsigned writes = m_nVideoWrites.load();
    if (!m_bAudioFlowing.load()) {
      pause = !WaitForVideoWork(writes);
      continue;
    }

    // The pictures start (or start again after the sound did) at the newest
    // key frame there is, on the sound's time line: older ones are stale.
    // Until the first sound is delivered there is no time line to go by.
    if (m_bAudioConnected) {
      const long epoch = AudioEpoch();
      if (epoch < 0) {
        Nap(m_bH264Running, 5);
        pause = false;
        continue;
      }
      if (placedEpoch != epoch) SkipToNewest(true);
    }
    std::uint32_t v = 0;
    if (!PeekStamp(true, &v)) {
      pause = !WaitForVideoWork(writes);
      continue;
    }
    m_nVideoStamp = v;
    unsigned d = v == prevStamp ? prevDuration : v - prevStamp;
    if (d == 0 || d > 500) d = 40;
    prevStamp = v;
    prevDuration = d;
    // How far video runs ahead of the audio clock, as a signed difference so
    // stamps near zero (or wrapping) compare correctly.
    const std::int32_t ahead = static_cast<std::int32_t>(v - m_nAudioClock.load());
    int trim;
    if (ahead < -1000) trim = -20;
    else if (ahead < -500) trim = -5;
    else if (ahead < -400) trim = -2;
    else if (ahead < -100) trim = 0;
    else if (ahead <= 100) trim = 4;
    else if (ahead <= 500) trim = 5;
    else if (ahead <= 1500) trim = 10;
    else if (ahead <= 3000) trim = 20;
    else if (ahead <= 5000) trim = 30;
    else trim = 50;
    int duration = static_cast<int>(d) + trim;

    // Counted before the take: a clear after it makes this record stale.
    const unsigned clears = m_nVideoClears.load();
    unsigned len = 0;
    if (TakeRecord(true, rec.data(), kVideoRecordBytes, &len) != 0 || len < 9) continue;

    if (m_nTimeShiftState == 2) {
      const long pts = static_cast<long>(Stamp(rec.data()));
      if (pts > 0 && pts < m_nNetFileDuration && m_nNetFileDuration < pts + 5000) {
        TraceLine("=========== net file decode finish pts = %ld", pts);
        if (!netFileOverSent) {
          netFileOverSent = true;
          TraceLine("====================PostMessage(m_hMainWindow, TZ_UI_MSG_FILE_LIVE_DECODE_OVER,0,0)");
          HandleMsg(TZ_UI_MSG_FILE_LIVE_DECODE_OVER, 0, nullptr, 0);
        }
      }
    }
    if (m_bRecording.load() && m_nTimeShiftState == 0) {
      std::lock_guard<std::mutex> lock(m_recLock);
      if (m_pRecorder && m_pRecorder->VideoRing()) {
        if (!m_bVideoCopyStarted.load() && (rec[8] & 0x1F) == 7) {
          m_bVideoCopyStarted = 1;
          m_bAudioCopyAllowed = 1;
        }
        if (m_bVideoCopyStarted.load()) m_pRecorder->VideoRing()->Write(rec.data(), len);
      }
    }

    if (first) {
      for (unsigned i = 0; i < m_cfg.firstSampleTries && m_bH264Running.load(); ++i) {
        if (m_pSourceFilter->GetVideoSample() == S_OK) {
          LONG size = 0;
          m_pSourceFilter->VideoBuffer(&size);
          if (size > 0) {
            const int h = m_nHeight.load();
            int pitch = h > 0 ? size / h : 0;
            if (m_nVideoMediaType == AV_MEDIASUBTYPE_YV12) pitch = pitch * 2 / 3;
            if (pitch >= 1 && pitch <= 10240) decoder->m_nLinePitch = pitch;
            TraceLine("height = %ld width = %ld nImageSize = %ld nDisptch = %ld", static_cast<long>(h),
                      static_cast<long>(m_nWidth.load()), static_cast<long>(size), static_cast<long>(pitch));
            break;
          }
        }
        Nap(m_bH264Running, 1);
      }
      first = false;
    }

    unsigned tries = 0;
    BYTE* buf = nullptr;
    LONG cap = 0;
    while (m_bH264Running.load()) {
      if (m_pSourceFilter->GetVideoSample() == S_OK && (buf = m_pSourceFilter->VideoBuffer(&cap)) && cap > 0) break;
      buf = nullptr;
      Nap(m_bH264Running, 1);
      if (OwnerHasSource() && OwnerRunState() == 2) {
        Nap(m_bH264Running, 10);
        continue;
      }
      if (++tries >= m_cfg.stallTries) {
        HandleMsg(TZ_UI_MSG_REBUILD_NET_GRAPH, 0, nullptr, 0);
        m_bRendererStalled = 1;
        tries = 0;
      }
    }
    if (!buf) break;

    std::unique_lock<std::mutex> decode(m_videoDecodeLock);
    if (m_nVideoClears.load() != clears) continue;  // emptied meanwhile; the sample stays held
    if (m_bVideoWaitKey.load()) {
      if (!IsKeyRecord(rec.data(), len)) continue;
      m_bVideoWaitKey = 0;
      resume = true;
    }
    int size = 0;
    const HRESULT hr = decoder->DecodeFrame(reinterpret_cast<const char*>(AvRecordData(rec.data())), static_cast<int>(AvRecordDataLen(len)),
                                            reinterpret_cast<char*>(buf), &size, cap, v);
    // Sizes are compared only once the stream gave a picture: before that
    // the context's size is its default, not the stream's.
    if (decoder->HasPicture() &&
        (decoder->m_nDecodedWidth != m_nWidth.load() || decoder->m_nDecodedHeight != m_nHeight.load())) {
      decode.unlock();
      TraceLine("------the ui resolution error");
      DrainDecodeRing(true);
      m_nWidth = decoder->m_nDecodedWidth;
      m_nHeight = decoder->m_nDecodedHeight;
      m_bSizeFromStream = 1;
      HandleMsg(TZ_UI_MSG_REBUILD_NET_GRAPH, 0, nullptr, 0);
      break;
    }
    if (FAILED(hr)) continue;
    // The picture's own stamp: with B-frames it is an earlier record's.
    v = static_cast<std::uint32_t>(decoder->m_nPictureTag);
    m_nFramesPlayed.fetch_add(1);
    if (m_pTimeShift) m_pTimeShift->AddFramePlayed();
    if (!m_bAudioConnected) duration = 33;
    const auto now = std::chrono::steady_clock::now();
    bool atOnce = false;
    if (m_bAudioConnected) {
      // Every picture goes on the sound's time line by its time stamp: it
      // shows when the sound of its moment is heard, whatever the pictures
      // before it did (a late start of the device, pictures emptied out by
      // a channel change, durations trimmed meanwhile). Live, the first
      // picture of a start shows at once (a still until the sound begins),
      // and so do those from the key frame up to where the sound started
      // (at the live edge, the sound before it skipped): they have no sound
      // to wait for. Through the store all of the sound plays, and every
      // picture waits for its own.
      const long before = placedEpoch;
      const REFERENCE_TIME at = PlaceOnSound(v, &placedEpoch);
      atOnce = !ThroughStore() && (at < 0 || placedEpoch != before);
    } else if (resume && delivered) {
      // After pictures were emptied out (a channel or source change) the
      // pictures go on where they would have been had the missing ones
      // played: a single picture's duration in their place would move them
      // off their sound by the whole wait for the key frame. No further than
      // the time that really passed, whatever the time stamps say.
      const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastDelivered.at).count();
      const std::int64_t gap = std::min<std::int64_t>(static_cast<std::int32_t>(v - lastDelivered.stamp), passed) -
                               lastDelivered.duration;
      if (gap > 0) m_pSourceFilter->PlaceVideoAt(m_pSourceFilter->VideoRunningTime() + REFERENCE_TIME{gap} * 10000);
    }
    resume = false;
    lastDelivered = {v, duration, now};
    delivered = true;
    pause = FAILED(m_pSourceFilter->DeliverVideo(duration, size, TRUE, v, atOnce));
  }
  m_bH264Running = 0;
  TraceLine("H264 Decode Thread exit");
}

// ---- rings ----

HRESULT TZ_AV_NetGraph::ClearAudioRings() {
  if (!m_pAudioIn) return E_FAIL;
  TraceLine("ClearAudioRings");
  // With the decode lock held no record is between its take and its delivery.
  std::lock_guard<std::mutex> decode(m_audioDecodeLock);
  m_pAudioIn->Clear();
  if (m_pTimeShift && m_pTimeShift->AudioOutRing()) m_pTimeShift->AudioOutRing()->Clear();
  m_nAudioClears.fetch_add(1);
  return S_OK;
}

HRESULT TZ_AV_NetGraph::ClearVideoRings() {
  if (!m_pVideoIn) return E_FAIL;
  TraceLine("ClearVideoRings");
  std::lock_guard<std::mutex> decode(m_videoDecodeLock);
  m_pVideoIn->Clear();
  if (m_pTimeShift && m_pTimeShift->VideoOutRing()) m_pTimeShift->VideoOutRing()->Clear();
  m_nVideoClears.fetch_add(1);
  // What follows refers to pictures that are gone: start again at a key frame.
  m_bVideoWaitKey = 1;
  return S_OK;
}

int TZ_AV_NetGraph::WriteVideo(const unsigned char* rec, unsigned len, unsigned* used) {
  if (!m_pVideoIn) return E_FAIL;
  const int r = m_pVideoIn->Write(rec, len, used);
  if (r != 0) return r;
  {
    std::lock_guard<std::mutex> lock(m_napLock);
    m_nVideoWrites.fetch_add(1);
  }
  m_videoCv.notify_one();
  return 0;
}

int TZ_AV_NetGraph::WriteAudio(const unsigned char* rec, unsigned len) {
  if (!m_pAudioIn) return E_FAIL;
  const int r = m_pAudioIn->Write(rec, len);
  if (r != 0) return r;
  { std::lock_guard<std::mutex> lock(m_napLock); }  // a waiter is either asleep now or sees the record
  m_audioCv.notify_one();
  return 0;
}

unsigned TZ_AV_NetGraph::GetVideoFreePercent() const { return m_pVideoIn ? m_pVideoIn->FreePercent() : 0; }

// ---- recording ----

HRESULT TZ_AV_NetGraph::StartRecord(const wchar_t* path, int split, unsigned minutes) {
  auto recorder = std::make_unique<TZ_AV_Recorder>(this, m_hNotifyWnd, m_b625, m_nHeight.load(), m_nWidth.load(),
                                                   m_pRecorderSettings ? *m_pRecorderSettings
                                                                       : TZ_AV_RecorderSettings{});
  const int r = recorder->Start(path, split, minutes);
  if (r != 0) return r;
  {
    std::lock_guard<std::mutex> lock(m_recLock);
    m_pRecorder = std::move(recorder);
    m_bVideoCopyStarted = 0;
    // The sound is copied from now on: the pictures, which wait for their
    // sound, reach the first SPS only when the sound of its moment has long
    // been taken. The recorder keeps none of it from before that picture.
    m_bAudioCopyAllowed = 1;
    m_bRecording = 1;
  }
  if (ThroughStore())
    m_pTimeShift->SetRecordRings(m_pRecorder->VideoRing(), m_pRecorder->AudioRing());
  return 0;
}

int TZ_AV_NetGraph::StopRecord() {
  std::unique_ptr<TZ_AV_Recorder> recorder;
  if (m_pTimeShift) m_pTimeShift->SetRecordRings(nullptr, nullptr);
  {
    // After this no decode thread copies into the recorder's rings.
    std::lock_guard<std::mutex> lock(m_recLock);
    m_bRecording = 0;
    m_bVideoCopyStarted = 0;
    m_bAudioCopyAllowed = 0;
    recorder = std::move(m_pRecorder);
  }
  if (recorder) recorder->Stop();
  return 0;
}

// ---- time-shift ----

int TZ_AV_NetGraph::SetTSPlayPos(unsigned& node) {
  if (!m_pTimeShift) return E_FAIL;
  const int r = m_pTimeShift->SetTSPlayPos(node);
  if (r == 0) NewSoundTimeLine();
  return r;
}
int TZ_AV_NetGraph::TimeShiftPlay() { return m_pTimeShift ? m_pTimeShift->TimeShiftPlay() : E_FAIL; }
int TZ_AV_NetGraph::TimeShiftPasue() { return m_pTimeShift ? m_pTimeShift->TimeShiftPasue() : E_FAIL; }
int TZ_AV_NetGraph::ChangeChannel() {
  const bool store = ThroughStore();
  if (!store) {
    // The input rings are what the decode threads read: nothing of the old
    // channel plays once this returns, and the picture resumes at the new
    // channel's first key frame.
    ClearAudioRings();
    ClearVideoRings();
    return 0;
  }
  // Live time-shift moves its reader to the newest node, when it has one.
  if (m_nTimeShiftState == 1) m_pTimeShift->ChangeChannel();
  // What the store has not taken in yet is of the old channel in any case.
  if (m_pAudioIn) m_pAudioIn->Clear();
  if (m_pVideoIn) m_pVideoIn->Clear();
  return 0;
}

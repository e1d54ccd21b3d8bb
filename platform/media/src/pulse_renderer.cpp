// "Default DirectSound Device": 16-bit PCM to the PulseAudio server. A write
// blocks until the server has room, so the device sets the pace; the play
// position (written minus the server's latency) drives the clock the graph
// takes from here. Without a reachable server the renderer plays nothing and
// paces on the sample times instead. A new sample rate on the way (the live
// graph trims it to steer its buffer) keeps the server's stream, opened at
// the first rate, and the samples are resampled to it: a new stream would
// first play out the old one and then fill again, a gap of a second or more.
#include <pulse/error.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/refclock.h"
#include "platform/media/renderer.h"
#include "platform/media/renderers.h"

namespace {

// Connect only where a server is configured or its socket exists, so a
// machine without sound never waits on (or spawns) a daemon.
bool ServerLikelyThere() {
  if (const char* s = std::getenv("PULSE_SERVER"); s && *s) return true;
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  if (!rt || !*rt) return false;
  std::string sock = std::string(rt) + "/pulse/native";
  return access(sock.c_str(), F_OK) == 0;
}

class PulseAudioRenderer final : public CBaseRenderer, public IBasicAudio, public IReferenceClock {
 public:
  explicit PulseAudioRenderer(IUnknown* outer)
      : CBaseRenderer(CLSID_DSoundRender, L"Default DirectSound Device", outer) {}
  ~PulseAudioRenderer() override { Close(); }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), ppv);
    if (riid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (!mt) return E_POINTER;
    const WAVEFORMATEX* wf = WaveFormatOf(mt);
    if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM || !wf) return VFW_E_TYPE_NOT_ACCEPTED;
    if (wf->wFormatTag != WAVE_FORMAT_PCM || wf->wBitsPerSample != 16 || wf->nChannels < 1 || wf->nChannels > 8 ||
        wf->nSamplesPerSec < 8000 || wf->nSamplesPerSec > 192000)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  HRESULT SetMediaType(const CMediaType* mt) override {
    const WAVEFORMATEX* wf = WaveFormatOf(mt);
    if (!wf) return VFW_E_TYPE_NOT_ACCEPTED;
    rate_ = wf->nSamplesPerSec;
    channels_ = wf->nChannels;
    return S_OK;
  }

  HRESULT OnTypeChange(const CMediaType* mt) override {
    if (CheckMediaType(mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    unsigned oldChannels = channels_;
    SetMediaType(mt);
    // Other channels need a new stream; what is queued plays out first.
    if (dev_ && channels_ != oldChannels) {
      int err = 0;
      pa_simple_drain(dev_, &err);
      Close();
      Open();
    }
    return S_OK;
  }

  HRESULT OnStartStreaming() override {
    written_ = 0;
    {
      std::lock_guard<std::mutex> lock(clockM_);
      haveMeasure_ = false;
    }
    Open();
    return S_OK;
  }
  HRESULT OnStopStreaming() override {
    Close();
    return S_OK;
  }
  bool WaitsForSampleTimes() const override { return dev_ == nullptr; }

  HRESULT DoRenderSample(IMediaSample* s) override {
    if (!dev_) return S_OK;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    LONG n = s->GetActualDataLength();
    std::size_t frame = channels_ * 2u;
    if (!p || n <= 0) return S_OK;
    n -= static_cast<LONG>(n % frame);
    REFERENCE_TIME t0 = 0, t1 = 0;
    if (s->GetTime(&t0, &t1) == S_OK && written_ == 0) firstTime_ = t0;
    if (rate_ == devRate_) {
      scratch_.resize(static_cast<std::size_t>(n) / 2);
      std::memcpy(scratch_.data(), p, static_cast<std::size_t>(n));
    } else {
      Resample(reinterpret_cast<const int16_t*>(p), static_cast<std::size_t>(n) / frame);
      n = static_cast<LONG>(scratch_.size() * 2);
      if (n == 0) return S_OK;
    }
    double gain = Gain();
    if (gain != 1.0)
      for (auto& v : scratch_) v = static_cast<int16_t>(std::lround(v * gain));
    int err = 0;
    if (pa_simple_write(dev_, scratch_.data(), static_cast<std::size_t>(n), &err) < 0) {
      Close();  // the server went away: go on silently, paced by the clock
      return S_OK;
    }
    written_ += static_cast<std::uint64_t>(n);
    Measure();
    return S_OK;
  }

  void OnEndOfStreamReached() override {
    if (!dev_) return;
    int err = 0;
    pa_simple_drain(dev_, &err);
  }
  void OnBeginFlush() override {
    if (!dev_) return;
    int err = 0;
    pa_simple_flush(dev_, &err);
    written_ = 0;
    std::lock_guard<std::mutex> lock(clockM_);
    haveMeasure_ = false;
  }

  // ---- IBasicAudio ----
  HRESULT put_Volume(LONG v) override {
    if (v < -10000 || v > 0) return E_INVALIDARG;
    volume_ = v;
    return S_OK;
  }
  HRESULT get_Volume(LONG* v) override {
    if (!v) return E_POINTER;
    *v = volume_;
    return S_OK;
  }
  HRESULT put_Balance(LONG b) override { return b < -10000 || b > 10000 ? E_INVALIDARG : S_OK; }
  HRESULT get_Balance(LONG* b) override {
    if (!b) return E_POINTER;
    *b = 0;
    return S_OK;
  }

  // ---- IReferenceClock ----
  HRESULT GetTime(REFERENCE_TIME* t) override {
    if (!t) return E_POINTER;
    REFERENCE_TIME sys = SystemClockNow();
    std::lock_guard<std::mutex> lock(clockM_);
    REFERENCE_TIME now = sys + offset_;
    if (haveMeasure_ && State() == State_Running) {
      // Follow the device: where it is playing, moved on by the time since.
      REFERENCE_TIME audio = measured_ + (sys - measuredAt_);
      offset_ += audio - now;
      now = audio;
    }
    if (now < last_) now = last_;  // never backwards
    last_ = now;
    *t = now;
    return S_OK;
  }

  bool HasDevice() const { return dev_ != nullptr; }

 private:
  double Gain() const {
    LONG v = volume_;
    if (v <= -10000) return 0.0;
    return std::pow(10.0, v / 2000.0);
  }

  // Linear interpolation from rate_ to devRate_, continuing from the last
  // frame of the previous buffer; the result goes to scratch_.
  void Resample(const int16_t* in, std::size_t frames) {
    scratch_.clear();
    if (frames == 0 || channels_ == 0) return;
    if (lastFrame_.size() != channels_) lastFrame_.assign(channels_, 0);
    const double step = static_cast<double>(rate_) / devRate_;
    double pos = resamplePos_;
    while (pos <= static_cast<double>(frames - 1)) {
      const auto i = static_cast<long>(std::floor(pos));
      const double frac = pos - static_cast<double>(i);
      for (unsigned c = 0; c < channels_; ++c) {
        const double a = i < 0 ? lastFrame_[c] : in[static_cast<std::size_t>(i) * channels_ + c];
        const double b = in[static_cast<std::size_t>(i + 1) * channels_ + c];
        scratch_.push_back(static_cast<int16_t>(std::lround(a + (b - a) * frac)));
      }
      pos += step;
    }
    resamplePos_ = pos - static_cast<double>(frames);
    lastFrame_.assign(in + (frames - 1) * channels_, in + frames * channels_);
  }

  void Open() {
    if (dev_ || !ServerLikelyThere() || rate_ == 0 || channels_ == 0) return;
    devRate_ = rate_;
    resamplePos_ = 0;
    lastFrame_.clear();
    pa_sample_spec ss{PA_SAMPLE_S16LE, devRate_, static_cast<uint8_t>(channels_)};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(200000, &ss));  // ~200 ms queued
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    int err = 0;
    dev_ = pa_simple_new(nullptr, "Corvane", PA_STREAM_PLAYBACK, nullptr, "playback", &ss, nullptr, &attr, &err);
  }

  void Close() {
    if (pa_simple* d = dev_.exchange(nullptr)) pa_simple_free(d);
  }

  void Measure() {
    int err = 0;
    pa_usec_t latency = pa_simple_get_latency(dev_, &err);
    if (err) return;
    REFERENCE_TIME playedBytes = static_cast<REFERENCE_TIME>(written_);
    REFERENCE_TIME playedTime = playedBytes * 10000000 / (REFERENCE_TIME(devRate_) * channels_ * 2) -
                                static_cast<REFERENCE_TIME>(latency) * 10;
    REFERENCE_TIME tStart = m_tStart;
    std::lock_guard<std::mutex> lock(clockM_);
    measured_ = tStart + firstTime_ + playedTime;
    measuredAt_ = SystemClockNow();
    haveMeasure_ = playedTime > 0;
  }

  std::atomic<pa_simple*> dev_{nullptr};
  unsigned rate_ = 0, channels_ = 0;
  unsigned devRate_ = 0;  // the rate the server's stream was opened with
  double resamplePos_ = 0;  // next output frame's place in the input, across buffers
  std::vector<int16_t> lastFrame_;
  std::atomic<LONG> volume_{0};
  std::vector<int16_t> scratch_;
  std::uint64_t written_ = 0;
  REFERENCE_TIME firstTime_ = 0;

  std::mutex clockM_;
  REFERENCE_TIME offset_ = 0, last_ = 0, measured_ = 0, measuredAt_ = 0;
  bool haveMeasure_ = false;
};

}  // namespace

HRESULT CreatePulseAudioRenderer(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  auto* r = new PulseAudioRenderer(outer);
  r->NonDelegatingAddRef();
  HRESULT hr = r->NonDelegatingQueryInterface(riid, ppv);
  r->NonDelegatingRelease();
  return hr;
}

#include "mp4_demux.h"
#include "platform/media/media_time_seeking.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "avc_config.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/com/com.h"
#include "platform/com/registry.h"

namespace {

constexpr LONG kVideoBuffer = 0x100000;  // one compressed picture
constexpr LONG kVideoBuffers = 4;
constexpr LONG kAudioBuffer = 0x4000;
constexpr LONG kAudioBuffers = 16;
constexpr std::size_t kMaxAudioConfig = 64;
constexpr int kMaxPacketsToKeyFrame = 4000;
constexpr REFERENCE_TIME kUnits = 10000000;
// How far the reader runs ahead of what each pin has delivered. Files put
// their streams side by side within about a second (the demuxer reads by
// time where the file's order strays further), so each queue holds well
// more than that plus the sound server's queue.
constexpr REFERENCE_TIME kReadAhead = 3 * kUnits;
constexpr std::size_t kMaxQueuedBytes = 64u << 20;

// A packet read and waiting for its pin's delivery thread; no packet marks
// the end of the stream.
struct Queued {
  AVPacket* pkt = nullptr;
  REFERENCE_TIME t = 0, d = 0;
};

REFERENCE_TIME Units(int64_t ts, AVRational base) { return av_rescale_q(ts, base, AVRational{1, int(kUnits)}); }

// The packets between the reader and one pin's delivery thread. A full
// queue holds back only the reader; the other pins' threads go on with
// what they hold.
class PinQueue {
 public:
  ~PinQueue() { Clear(); }

  // Waits for room; false (and the packet freed) when stopped or when the
  // pin takes nothing any more.
  bool Push(Queued q, const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return stop || closed_ || Room(); });
    if (stop || closed_) {
      av_packet_free(&q.pkt);
      return false;
    }
    bytes_ += static_cast<std::size_t>(q.pkt->size);
    q_.push_back(q);
    cv_.notify_all();
    return true;
  }
  void PushEnd() {
    std::lock_guard<std::mutex> lock(m_);
    q_.push_back(Queued{});
    cv_.notify_all();
  }
  // Waits for the next packet (or the end mark); false when stopped.
  bool Pop(Queued* out, const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return stop || !q_.empty(); });
    if (stop) return false;
    *out = q_.front();
    q_.pop_front();
    if (out->pkt) bytes_ -= static_cast<std::size_t>(out->pkt->size);
    cv_.notify_all();
    return true;
  }
  // A pin whose delivery failed: what waits is dropped, and so is what the
  // reader brings until the next start (the end mark still passes).
  void Close() {
    std::lock_guard<std::mutex> lock(m_);
    closed_ = true;
    DropLocked(true);
    cv_.notify_all();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_);
    DropLocked(false);
    closed_ = false;
    cv_.notify_all();
  }
  void Wake() {
    { std::lock_guard<std::mutex> lock(m_); }
    cv_.notify_all();
  }

 private:
  bool Room() const {
    if (q_.size() < 2) return true;
    return q_.back().t + q_.back().d - q_.front().t < kReadAhead && bytes_ < kMaxQueuedBytes;
  }
  void DropLocked(bool keepEnd) {
    bool end = false;
    for (Queued& q : q_) {
      if (q.pkt) av_packet_free(&q.pkt);
      else end = true;
    }
    q_.clear();
    bytes_ = 0;
    if (keepEnd && end) q_.push_back(Queued{});
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Queued> q_;
  std::size_t bytes_ = 0;
  bool closed_ = false;
};

class MP4DeMux;

class DemuxPin final : public CBaseOutputPin {
 public:
  DemuxPin(CBaseFilter* f, CCritSec* lock, const wchar_t* name, const CMediaType& mt, LONG size, LONG buffers)
      : CBaseOutputPin(L"demux pin", f, lock, nullptr, name), type_(mt), size_(size), buffers_(buffers) {}

  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (!mt) return E_POINTER;
    return mt->majortype == type_.majortype && mt->subtype == type_.subtype && mt->formattype == type_.formattype
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (!mt) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = type_;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* a, ALLOCATOR_PROPERTIES* p) override {
    if (!a || !p) return E_POINTER;
    p->cBuffers = buffers_;
    p->cbBuffer = size_;
    if (p->cbAlign <= 0) p->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = a->SetProperties(p, &actual);
    if (FAILED(hr)) return hr;
    return actual.cBuffers < 1 || actual.cbBuffer < size_ ? E_FAIL : S_OK;
  }

  int stream = -1;
  PinQueue queue;
  std::thread thread;  // delivers what the queue holds
  bool discontinuity = false;  // the next sample starts a new segment
  REFERENCE_TIME lastTime = 0;  // of the last packet read, for one without a time

 private:
  CMediaType type_;
  LONG size_, buffers_;
};

class MP4DeMux final : public CBaseFilter, public IFileSourceFilter, public CMediaTimeSeeking {
 public:
  explicit MP4DeMux(IUnknown* outer) : CBaseFilter(L"MP4 DeMux Filter", outer, &lock_, CLSID_MP4DeMux) {}
  ~MP4DeMux() override {
    StopThreads();
    ClearPending();
    if (fmt_) avformat_close_input(&fmt_);
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  int GetPinCount() override { return static_cast<int>(pins_.size()); }
  CBasePin* GetPin(int n) override { return n >= 0 && n < GetPinCount() ? pins_[n].get() : nullptr; }

  // ---- IFileSourceFilter ----
  HRESULT Load(const wchar_t* file, const AM_MEDIA_TYPE*) override {
    if (!file) return E_POINTER;
    CAutoLock lock(&lock_);
    if (fmt_) return E_UNEXPECTED;
    std::string path = PathFromWide(file).native();
    AVFormatContext* fmt = nullptr;
    int r = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
    if (r < 0) return r == AVERROR(ENOENT) ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : VFW_E_INVALID_FILE_FORMAT;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> guard(fmt, [](AVFormatContext* f) {
      avformat_close_input(&f);
    });
    if (!fmt->iformat || !std::strstr(fmt->iformat->name, "mp4")) return VFW_E_INVALID_FILE_FORMAT;
    if (avformat_find_stream_info(fmt, nullptr) < 0) return VFW_E_INVALID_FILE_FORMAT;

    std::vector<std::unique_ptr<DemuxPin>> pins;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      AVStream* st = fmt->streams[i];
      AVCodecParameters* cp = st->codecpar;
      if (cp->codec_id == AV_CODEC_ID_H264 && videoIdx_ < 0) {
        CMediaType mt;
        if (!MakeVideoType(st, &mt)) continue;
        videoIdx_ = static_cast<int>(i);
        pins.emplace_back(new DemuxPin(this, &lock_, L"Video", mt, kVideoBuffer, kVideoBuffers));
        pins.back()->stream = videoIdx_;
      } else if (cp->codec_id == AV_CODEC_ID_AAC && audioIdx_ < 0) {
        CMediaType mt;
        if (!MakeAudioType(cp, &mt)) continue;
        audioIdx_ = static_cast<int>(i);
        audioRate_ = cp->sample_rate;
        pins.emplace_back(new DemuxPin(this, &lock_, L"Audio", mt, kAudioBuffer, kAudioBuffers));
        pins.back()->stream = audioIdx_;
      }
    }
    if (pins.empty()) {
      videoIdx_ = audioIdx_ = -1;
      return VFW_E_UNSUPPORTED_STREAM;
    }
    // The file plays from its first sample, whatever its time stamp (a
    // recording that starts at 10 h, a cut one): its times count from
    // there, and so does its length. libavformat has applied the edit
    // lists, so the first sample shown is where the edit begins.
    LONGLONG first = 0, end = 0;
    bool firstKnown = false, endKnown = false;
    for (const auto& pin : pins) {
      const AVStream* st = fmt->streams[pin->stream];
      if (st->start_time == AV_NOPTS_VALUE) continue;
      const LONGLONG s = Units(st->start_time, st->time_base);
      if (!firstKnown || s < first) first = s;
      firstKnown = true;
      if (st->duration == AV_NOPTS_VALUE || st->duration <= 0) continue;
      const LONGLONG e = s + Units(st->duration, st->time_base);
      if (!endKnown || e > end) end = e;
      endKnown = true;
    }
    if (!firstKnown && fmt->start_time != AV_NOPTS_VALUE) {
      first = Units(fmt->start_time, AV_TIME_BASE_Q);
      firstKnown = true;
    }
    start_ = firstKnown ? first : 0;
    if (endKnown && end > start_) duration_ = end - start_;
    else duration_ = fmt->duration > 0 ? fmt->duration * (kUnits / AV_TIME_BASE) : 0;
    fmt_ = guard.release();
    pins_ = std::move(pins);
    file_ = file;
    return S_OK;
  }

  HRESULT GetCurFile(wchar_t** name, AM_MEDIA_TYPE* mt) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    CAutoLock lock(&lock_);
    if (!fmt_) return E_FAIL;
    std::size_t bytes = (file_.size() + 1) * sizeof(wchar_t);
    *name = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (!*name) return E_OUTOFMEMORY;
    std::memcpy(*name, file_.c_str(), bytes);
    if (mt) {
      std::memset(mt, 0, sizeof *mt);
      mt->majortype = MEDIATYPE_Stream;
    }
    return S_OK;
  }

  // ---- state ----
  HRESULT Pause() override {
    bool start = State() == State_Stopped;
    HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr) && start && fmt_) StartThreads();
    return hr;
  }
  HRESULT Stop() override {
    stop_ = true;
    WakeQueues();
    HRESULT hr = CBaseFilter::Stop();  // decommitting wakes a waiting buffer request
    StopThreads();
    return hr;
  }

  // ---- IMediaSeeking ----
  HRESULT GetCapabilities(DWORD* caps) override {
    if (!caps) return E_POINTER;
    *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
            AM_SEEKING_CanGetDuration | AM_SEEKING_CanGetStopPos;
    return S_OK;
  }
  HRESULT GetDuration(LONGLONG* d) override {
    if (!d) return E_POINTER;
    if (!fmt_ || duration_ <= 0) return E_NOTIMPL;
    *d = duration_;
    return S_OK;
  }
  HRESULT GetStopPosition(LONGLONG* s) override { return GetDuration(s); }
  HRESULT GetCurrentPosition(LONGLONG* c) override {
    if (!c) return E_POINTER;
    *c = segStart_;
    return S_OK;
  }
  HRESULT GetPositions(LONGLONG* c, LONGLONG* s) override {
    if (c) *c = segStart_;
    if (s) GetDuration(s);
    return S_OK;
  }
  HRESULT GetAvailable(LONGLONG* e, LONGLONG* l) override {
    if (e) *e = 0;
    if (l) return GetDuration(l);
    return S_OK;
  }
  HRESULT SetRate(double r) override { return r == 1.0 ? S_OK : E_NOTIMPL; }
  HRESULT GetRate(double* r) override {
    if (!r) return E_POINTER;
    *r = 1.0;
    return S_OK;
  }

  HRESULT SetPositions(LONGLONG* cur, DWORD curFlags, LONGLONG*, DWORD) override {
    if ((curFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_NoPositioning) return S_OK;
    if (!cur) return E_POINTER;
    if (!fmt_) return E_UNEXPECTED;
    LONGLONG target = *cur;
    if ((curFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_RelativePositioning) target += segStart_;
    if (target < 0) target = 0;
    if (duration_ > 0 && target > duration_) target = duration_;

    bool streaming = State() != State_Stopped;
    if (streaming) {
      // The flush wakes whatever waits downstream, so every thread gets out.
      for (auto& p : pins_)
        if (p->IsConnected()) p->DeliverBeginFlush();
      StopThreads();
      for (auto& p : pins_)
        if (p->IsConnected()) p->DeliverEndFlush();
    }
    LONGLONG landed = Seek(target, (curFlags & AM_SEEKING_SeekToKeyFrame) != 0);
    if (curFlags & AM_SEEKING_ReturnTime) *cur = landed;
    for (auto& p : pins_)
      if (p->IsConnected()) p->DeliverNewSegment(landed, duration_, 1.0);
    if (streaming) StartThreads();
    return S_OK;
  }

 private:
  bool MakeVideoType(AVStream* st, CMediaType* mt) {
    AVCodecParameters* cp = st->codecpar;
    if (cp->width <= 0 || cp->height <= 0 || cp->width > 8192 || cp->height > 8192) return false;
    AvcConfig cfg;
    if (!ParseAvcConfig(cp->extradata, static_cast<std::size_t>(std::max(0, cp->extradata_size)), &cfg)) return false;
    std::vector<uint8_t> seq;
    for (auto& ps : cfg.parameterSets) {
      seq.push_back(uint8_t(ps.size() >> 8));
      seq.push_back(uint8_t(ps.size()));
      seq.insert(seq.end(), ps.begin(), ps.end());
    }
    ULONG size = static_cast<ULONG>(sizeof(MPEG2VIDEOINFO) - sizeof(DWORD) + seq.size());
    auto* mi = reinterpret_cast<MPEG2VIDEOINFO*>(mt->AllocFormatBuffer(size));
    if (!mi) return false;
    mi->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    mi->hdr.bmiHeader.biWidth = cp->width;
    mi->hdr.bmiHeader.biHeight = cp->height;
    mi->hdr.bmiHeader.biPlanes = 1;
    mi->hdr.bmiHeader.biCompression = MakeFourCC('a', 'v', 'c', '1');
    mi->hdr.rcSource = {0, 0, cp->width, cp->height};
    mi->hdr.rcTarget = mi->hdr.rcSource;
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
      mi->hdr.AvgTimePerFrame = kUnits * st->avg_frame_rate.den / st->avg_frame_rate.num;
    mi->dwProfile = static_cast<DWORD>(std::max(0, cp->profile));
    mi->dwLevel = static_cast<DWORD>(std::max(0, cp->level));
    mi->dwFlags = 4;  // the samples carry 4-byte lengths
    mi->cbSequenceHeader = static_cast<DWORD>(seq.size());
    if (!seq.empty()) std::memcpy(mi->dwSequenceHeader, seq.data(), seq.size());
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&MEDIASUBTYPE_avc1);
    mt->SetFormatType(&FORMAT_MPEG2Video);
    mt->SetVariableSize();
    mt->SetTemporalCompression(TRUE);
    avc_ = cfg;
    return true;
  }

  static bool MakeAudioType(AVCodecParameters* cp, CMediaType* mt) {
    int ch = cp->ch_layout.nb_channels;
    if (ch < 1 || ch > 8 || cp->sample_rate < 8000 || cp->sample_rate > 96000) return false;
    std::size_t extra = cp->extradata_size > 0 ? static_cast<std::size_t>(cp->extradata_size) : 0;
    if (extra > kMaxAudioConfig) return false;
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(static_cast<ULONG>(sizeof(WAVEFORMATEX) + extra)));
    if (!wf) return false;
    wf->wFormatTag = WAVE_FORMAT_RAW_AAC1;
    wf->nChannels = static_cast<WORD>(ch);
    wf->nSamplesPerSec = static_cast<DWORD>(cp->sample_rate);
    wf->nAvgBytesPerSec = cp->bit_rate > 0 ? static_cast<DWORD>(cp->bit_rate / 8) : 0;
    wf->nBlockAlign = 1;
    wf->wBitsPerSample = 16;
    wf->cbSize = static_cast<WORD>(extra);
    if (extra) std::memcpy(reinterpret_cast<BYTE*>(wf) + sizeof(WAVEFORMATEX), cp->extradata, extra);
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_AAC);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetVariableSize();
    return true;
  }

  void ClearPending() {
    for (AVPacket* p : pending_) av_packet_free(&p);
    pending_.clear();
  }

  // A packet's time in the file's own count, from its first sample.
  REFERENCE_TIME TimeOf(const AVPacket* p, REFERENCE_TIME last) const {
    int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    if (ts == AV_NOPTS_VALUE) return last;
    return Units(ts, fmt_->streams[p->stream_index]->time_base) - start_;
  }
  REFERENCE_TIME DurationOf(const AVPacket* p) const {
    if (p->duration > 0)
      return av_rescale_q(p->duration, fmt_->streams[p->stream_index]->time_base, AVRational{1, int(kUnits)});
    return p->stream_index == videoIdx_ ? 400000 : kUnits * 1024 / std::max(1, audioRate_);
  }

  // Positions the reader; returns where playing resumes.
  LONGLONG Seek(LONGLONG target, bool toKeyFrame) {
    std::lock_guard<std::mutex> lock(demuxM_);
    ClearPending();
    int64_t us = (target + start_) / (kUnits / AV_TIME_BASE);
    if (av_seek_frame(fmt_, -1, us, AVSEEK_FLAG_BACKWARD) < 0)
      av_seek_frame(fmt_, -1, start_ / (kUnits / AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
    LONGLONG landed = target;
    if (toKeyFrame && videoIdx_ >= 0) {
      // Read ahead to the first video key frame; what was read is played first.
      for (int i = 0; i < kMaxPacketsToKeyFrame; ++i) {
        AVPacket* p = av_packet_alloc();
        if (!p || av_read_frame(fmt_, p) < 0) {
          av_packet_free(&p);
          break;
        }
        pending_.push_back(p);
        if (p->stream_index == videoIdx_ && (p->flags & AV_PKT_FLAG_KEY)) {
          landed = std::min<LONGLONG>(TimeOf(p, target), target);
          if (landed < 0) landed = 0;
          break;
        }
      }
    }
    segStart_ = landed;
    for (auto& pin : pins_) pin->discontinuity = true;
    return landed;
  }

  // One reader, and one delivery thread per connected pin: a picture that
  // waits for its time holds back only the pictures behind it, never the
  // sound that drives the clock.
  void StartThreads() {
    stop_ = false;
    for (auto& p : pins_) {
      p->queue.Clear();
      if (p->IsConnected()) p->thread = std::thread([this, pin = p.get()] { Deliver(pin); });
    }
    reader_ = std::thread([this] { Read(); });
  }
  void WakeQueues() {
    for (auto& p : pins_) p->queue.Wake();
  }
  void StopThreads() {
    stop_ = true;
    WakeQueues();
    if (reader_.joinable()) reader_.join();
    for (auto& p : pins_) {
      if (p->thread.joinable()) p->thread.join();
      p->queue.Clear();
    }
  }

  DemuxPin* PinFor(int stream) {
    for (auto& p : pins_)
      if (p->stream == stream) return p.get();
    return nullptr;
  }

  void Read() {
    while (!stop_) {
      AVPacket* pkt = nullptr;
      {
        std::lock_guard<std::mutex> lock(demuxM_);
        if (!pending_.empty()) {
          pkt = pending_.front();
          pending_.pop_front();
        } else {
          pkt = av_packet_alloc();
          if (!pkt) break;
          if (av_read_frame(fmt_, pkt) < 0) {
            av_packet_free(&pkt);
            break;  // end of file, or a file that cannot be read on: the end
          }
        }
      }
      DemuxPin* pin = PinFor(pkt->stream_index);
      if (!pin || !pin->IsConnected() || !pkt->data || pkt->size <= 0) {
        av_packet_free(&pkt);
        continue;
      }
      Queued q;
      q.pkt = pkt;
      q.t = pin->lastTime = TimeOf(pkt, pin->lastTime);
      q.d = DurationOf(pkt);
      // Sound from before the resume point would run ahead of the pictures.
      if (pkt->stream_index != videoIdx_ && q.t + q.d <= segStart_) {
        av_packet_free(&pkt);
        continue;
      }
      pin->queue.Push(q, stop_);
    }
    if (stop_) return;
    for (auto& p : pins_)
      if (p->IsConnected()) p->queue.PushEnd();
  }

  void Deliver(DemuxPin* pin) {
    bool dead = false;  // delivery failed: nothing more goes this way until the next start
    Queued q;
    while (pin->queue.Pop(&q, stop_)) {
      if (!q.pkt) {
        pin->DeliverEndOfStream();
        return;
      }
      if (!dead && FAILED(DeliverPacket(pin, q))) {
        dead = true;
        pin->queue.Close();
      }
      av_packet_free(&q.pkt);
    }
  }

  HRESULT DeliverPacket(DemuxPin* pin, const Queued& q) {
    const AVPacket* pkt = q.pkt;
    bool video = pkt->stream_index == videoIdx_;
    bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    IMediaSample* s = nullptr;
    HRESULT hr = pin->GetDeliveryBuffer(&s, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* buf = nullptr;
    s->GetPointer(&buf);
    std::size_t n = 0;
    bool ok;
    if (video) {
      ok = RewriteAccessUnit(pkt->data, static_cast<std::size_t>(pkt->size), avc_.nalLengthSize,
                             key ? &avc_.parameterSets : nullptr, buf, static_cast<std::size_t>(s->GetSize()), &n);
    } else {
      ok = pkt->size <= s->GetSize();
      if (ok) {
        std::memcpy(buf, pkt->data, static_cast<std::size_t>(pkt->size));
        n = static_cast<std::size_t>(pkt->size);
      }
    }
    if (!ok) {  // a malformed or oversized unit is dropped
      s->Release();
      return S_OK;
    }
    s->SetActualDataLength(static_cast<LONG>(n));
    REFERENCE_TIME t0 = q.t - segStart_, t1 = t0 + q.d;
    s->SetTime(&t0, &t1);
    s->SetSyncPoint(video ? key : TRUE);
    // A picture from before an edit list's start is decoded (the pictures
    // after it refer to it) but not shown.
    if (pkt->flags & AV_PKT_FLAG_DISCARD) s->SetPreroll(TRUE);
    if (pin->discontinuity) {
      s->SetDiscontinuity(TRUE);
      pin->discontinuity = false;
    }
    hr = pin->Deliver(s);
    s->Release();
    return hr;
  }

  CCritSec lock_;
  std::mutex demuxM_;
  AVFormatContext* fmt_ = nullptr;
  std::vector<std::unique_ptr<DemuxPin>> pins_;
  std::wstring file_;
  AvcConfig avc_;
  int videoIdx_ = -1, audioIdx_ = -1, audioRate_ = 0;
  LONGLONG duration_ = 0;
  LONGLONG start_ = 0;  // the time stamp of the file's first sample
  std::atomic<LONGLONG> segStart_{0};
  std::deque<AVPacket*> pending_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace

CUnknown* CreateMP4DeMux(IUnknown* outer, HRESULT* phr) {
  auto* f = new (std::nothrow) MP4DeMux(outer);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

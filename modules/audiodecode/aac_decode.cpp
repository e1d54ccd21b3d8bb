/*
 * Turns compressed AAC samples into 16-bit PCM with faad2 inside a transform filter. Setting the
 * input type stores the decoder configuration and probes it for the real channel count and rate;
 * the output type, the buffer size and the checks on decoded frames build on the result, so the
 * input type has to be set first. The decoder that does the work is opened by the first usable
 * sample in Transform and closed on start, stop and flush, so each run begins with fresh state.
 */
#include "aac_decode.h"

#include <neaacdec.h>

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr LONG kOutBuffers = 8;
// 2048 samples per channel covers HE-AAC frames; up to 8 channels.
constexpr int kMaxFrameSamples = 2048;

class TZAudioDecodeFilter final : public CTransformFilter {
 public:
  explicit TZAudioDecodeFilter(IUnknown* outer) : CTransformFilter(L"TZ Audio Decode", outer, CLSID_TZAudioDecode) {}
  ~TZAudioDecodeFilter() override { Close(); }

  HRESULT CheckInputType(const CMediaType* mt) override {
    if (!mt) return E_POINTER;
    if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_AAC) return VFW_E_TYPE_NOT_ACCEPTED;
    const WAVEFORMATEX* wf = WaveFormatOf(mt);
    // The 96000 limit applies to the rate in the header; SetMediaType accepts a decoded rate up to
    // 192000 because SBR can double it.
    if (!wf || wf->nChannels < 1 || wf->nChannels > 8 || wf->nSamplesPerSec < 8000 || wf->nSamplesPerSec > 96000)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* mt) override {
    if (dir != PINDIR_INPUT) return S_OK;
    const WAVEFORMATEX* wf = WaveFormatOf(mt);
    if (!wf) return VFW_E_TYPE_NOT_ACCEPTED;
    // The configuration is the cbSize bytes right behind the WAVEFORMATEX. With none the vector
    // ends up empty, and Open initialises from the first frame instead.
    config_.assign(reinterpret_cast<const BYTE*>(wf) + sizeof(WAVEFORMATEX),
                   reinterpret_cast<const BYTE*>(wf) + sizeof(WAVEFORMATEX) + wf->cbSize);
    channels_ = wf->nChannels;
    rate_ = wf->nSamplesPerSec;
    // The configuration decides the real layout (e.g. a doubled rate for SBR).
    if (!config_.empty()) {
      // A throwaway decoder is enough to learn the layout. If it cannot be opened or rejects the
      // configuration, the header's values stand. A header rate of 24000 with SBR comes back as
      // 48000, and the output type must then say 48000.
      NeAACDecHandle h = NeAACDecOpen();
      unsigned long rate = 0;
      unsigned char ch = 0;
      if (h && NeAACDecInit2(h, config_.data(), static_cast<unsigned long>(config_.size()), &rate, &ch) >= 0 &&
          ch >= 1 && ch <= 8 && rate >= 8000 && rate <= 192000) {
        channels_ = ch;
        rate_ = static_cast<DWORD>(rate);
      }
      if (h) NeAACDecClose(h);
    }
    return S_OK;
  }

  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    if (!in || !out) return E_POINTER;
    HRESULT hr = CheckInputType(in);
    if (FAILED(hr)) return hr;
    const WAVEFORMATEX* wf = WaveFormatOf(out);
    // The match has to be exact because Transform neither resamples nor remixes.
    if (out->majortype != MEDIATYPE_Audio || out->subtype != MEDIASUBTYPE_PCM || !wf || wf->wBitsPerSample != 16 ||
        wf->nChannels != channels_ || wf->nSamplesPerSec != rate_)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (!m_pInput->IsConnected()) return E_UNEXPECTED;
    if (!mt) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!wf) return E_OUTOFMEMORY;
    wf->wFormatTag = WAVE_FORMAT_PCM;
    wf->nChannels = static_cast<WORD>(channels_);
    wf->nSamplesPerSec = rate_;
    wf->nBlockAlign = static_cast<WORD>(channels_ * 2);
    wf->nAvgBytesPerSec = rate_ * wf->nBlockAlign;
    wf->wBitsPerSample = 16;
    wf->cbSize = 0;
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetSampleSize(wf->nBlockAlign);
    return S_OK;
  }

  HRESULT DecideBufferSize(IMemAllocator* a, ALLOCATOR_PROPERTIES* p) override {
    if (!a || !p) return E_POINTER;
    if (!m_pInput->IsConnected()) return E_UNEXPECTED;
    // Room for the largest frame: stereo gives 2048 * 2 * 2 = 8192 bytes. Transform drops a frame
    // that does not fit.
    LONG size = static_cast<LONG>(kMaxFrameSamples * channels_ * 2);
    p->cBuffers = kOutBuffers;
    p->cbBuffer = size;
    if (p->cbAlign <= 0) p->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = a->SetProperties(p, &actual);
    if (FAILED(hr)) return hr;
    return actual.cBuffers < 1 || actual.cbBuffer < size ? E_FAIL : S_OK;
  }

  HRESULT StartStreaming() override {
    Close();
    return S_OK;
  }
  HRESULT StopStreaming() override {
    Close();
    return S_OK;
  }
  HRESULT EndFlush() override {
    // Decoder state from before a seek does not belong to what follows.
    Close();
    return CTransformFilter::EndFlush();
  }

  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    LONG len = in->GetActualDataLength();
    // S_FALSE makes the base class deliver nothing for this input while the stream goes on.
    if (!src || !dst || len <= 0) return S_FALSE;
    if (!dec_ && !Open(src, len)) return S_FALSE;
    NeAACDecFrameInfo info{};
    void* pcm = NeAACDecDecode(dec_, &info, src, static_cast<unsigned long>(len));
    if (info.error != 0 || !pcm || info.samples == 0) return S_FALSE;
    if (info.channels != channels_) return S_FALSE;  // the connection's layout is fixed
    // info.samples counts all channels together: a stereo frame of 1024 samples per channel
    // reports 2048, so 4096 bytes.
    std::size_t bytes = static_cast<std::size_t>(info.samples) * 2;
    if (bytes > static_cast<std::size_t>(out->GetSize())) return S_FALSE;
    std::memcpy(dst, pcm, bytes);
    out->SetActualDataLength(static_cast<LONG>(bytes));
    return S_OK;
  }

 private:
  bool Open(BYTE* first, LONG len) {
    dec_ = NeAACDecOpen();
    if (!dec_) return false;
    NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(dec_);
    cfg->outputFormat = FAAD_FMT_16BIT;
    // Folding 5.1 down to stereo would change info.channels, and Transform would then drop those
    // frames as a layout mismatch.
    cfg->downMatrix = 0;
    cfg->dontUpSampleImplicitSBR = 0;
    NeAACDecSetConfiguration(dec_, cfg);
    unsigned long rate = 0;
    unsigned char ch = 0;
    long r = config_.empty() ? NeAACDecInit(dec_, first, static_cast<unsigned long>(len), &rate, &ch)
                             : NeAACDecInit2(dec_, config_.data(), static_cast<unsigned long>(config_.size()), &rate, &ch);
    if (r < 0) {
      // Closing puts dec_ back to null, so the next sample tries to open again.
      Close();
      return false;
    }
    return true;
  }
  void Close() {
    if (dec_) NeAACDecClose(dec_);
    dec_ = nullptr;
  }

  NeAACDecHandle dec_ = nullptr;
  std::vector<BYTE> config_;
  // Start values, replaced once an input type is set.
  unsigned channels_ = 2;
  DWORD rate_ = 32000;
};

}  // namespace

CUnknown* CreateTZAudioDecode(IUnknown* outer, HRESULT* phr) {
  auto* f = new (std::nothrow) TZAudioDecodeFilter(outer);
  // phr is written only when the allocation fails; on success the caller's value stays as it was.
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

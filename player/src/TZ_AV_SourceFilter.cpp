/*
 * Offers and checks the media types of the two output pins and carries decoded data downstream. A
 * decode thread takes an empty sample with GetVideoSample or GetAudioSample, fills the buffer that
 * VideoBuffer or AudioBuffer returns, and hands it on through DeliverVideo or DeliverAudio. Both
 * of these end in Deliver, which stamps the sample from a per-stream running clock and gives up
 * the held sample. The picture size and the sample rate have to be set before the pins connect,
 * since the types and buffer sizes are worked out from them. The video pin tells the filter which
 * pixel layout the connection settled on.
 */
#include "TZ_AV_SourceFilter.h"

#include <cstring>

namespace {

// REFERENCE_TIME counts units of 100 ns, so the default picture of 25 ms lasts 250000 units.
constexpr REFERENCE_TIME kUnitsPerMs = 10000;

// The decode layout for a connected subtype, or -1 for one the decoder cannot
// write. YUYV is YUY2 under another name.
int LayoutOf(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_UYVY) return AV_MEDIASUBTYPE_UYVY;
  if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_YUYV) return AV_MEDIASUBTYPE_YUY2;
  if (subtype == MEDIASUBTYPE_YV12) return AV_MEDIASUBTYPE_YV12;
  return -1;
}

}  // namespace

// ---- video pin ----

TZ_AV_VideoOutputPin::TZ_AV_VideoOutputPin(TZ_AV_SourceFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(L"Video Out", filter, lock, phr, L"Video Out"), m_pOwner(filter) {}

// Listing types has a side effect: positions 0 to 2 also record the offered layout in the filter.
// Position 3 leaves that layout alone and carries GUID_NULL as its subtype, which CheckMediaType
// refuses because LayoutOf gives -1 for it.
HRESULT TZ_AV_VideoOutputPin::GetMediaType(int position, CMediaType* mt) {
  if (!mt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 3) return VFW_S_NO_MORE_ITEMS;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_OUTOFMEMORY;
  std::memset(vih, 0, sizeof *vih);
  BITMAPINFOHEADER& bi = vih->bmiHeader;
  bi.biSize = sizeof(BITMAPINFOHEADER);
  bi.biWidth = m_nWidth;
  bi.biHeight = m_nHeight;
  bi.biPlanes = 1;
  switch (position) {
    case 0:
      bi.biCompression = MakeFourCC('Y', 'V', '1', '2');
      bi.biBitCount = 12;
      m_pOwner->m_nVideoMediaType = AV_MEDIASUBTYPE_YV12;
      break;
    case 1:
      bi.biCompression = MakeFourCC('U', 'Y', 'V', 'Y');
      bi.biBitCount = 16;
      m_pOwner->m_nVideoMediaType = AV_MEDIASUBTYPE_UYVY;
      break;
    case 2:
      bi.biCompression = MakeFourCC('Y', 'U', 'Y', '2');
      bi.biBitCount = 16;
      m_pOwner->m_nVideoMediaType = AV_MEDIASUBTYPE_YUY2;
      break;
    default:
      break;  // no compression code, no bits
  }
  bi.biSizeImage = GetBitmapSize(&bi);
  mt->SetType(&MEDIATYPE_Video);
  const GUID subtype = bi.biCompression ? FourCCGuid(bi.biCompression) : GUID_NULL;
  mt->SetSubtype(&subtype);
  mt->SetFormatType(&FORMAT_VideoInfo);
  mt->SetTemporalCompression(FALSE);
  // Three bytes a pixel is more than the offered layouts need, and it agrees with
  // DecideBufferSize. At 704x576 it gives 1216512 bytes, where YV12 fills 608256 and UYVY or YUY2
  // 811008.
  mt->SetSampleSize(static_cast<ULONG>(m_nWidth) * static_cast<ULONG>(m_nHeight) * 3);
  return S_OK;
}

// Accepts the subtypes that LayoutOf knows. An accepted type is also changed in place despite the
// const: its width and height are overwritten with the pin's, so the caller's type no longer holds
// the size it proposed.
HRESULT TZ_AV_VideoOutputPin::CheckMediaType(const CMediaType* mt) {
  if (!mt) return E_POINTER;
  if (mt->majortype != MEDIATYPE_Video || !mt->IsFixedSize() || LayoutOf(mt->subtype) < 0) return E_INVALIDARG;
  // The picture is always the pin's size, whatever the peer proposed.
  if (BITMAPINFOHEADER* bi = HeaderOfVideoType(const_cast<CMediaType*>(mt))) {
    bi->biWidth = m_nWidth;
    bi->biHeight = m_nHeight;
  }
  return S_OK;
}

HRESULT TZ_AV_VideoOutputPin::SetMediaType(const CMediaType* mt) {
  HRESULT hr = CBaseOutputPin::SetMediaType(mt);
  if (FAILED(hr)) return hr;
  // The decoder writes what the connection carries, not what was offered last.
  const int layout = LayoutOf(mt->subtype);
  // This replaces whatever layout the last GetMediaType call left behind, as a peer may list all
  // the types and then settle on an earlier one.
  if (layout >= 0) m_pOwner->m_nVideoMediaType = layout;
  return S_OK;
}

// Asks for one buffer of the size that GetMediaType announced. With a single buffer, a picture
// still held downstream makes the next GetVideoSample fail at once instead of queueing. An
// allocator that grants less than was asked is refused, because the decoder could then write past
// the end.
HRESULT TZ_AV_VideoOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  if (!allocator || !props) return E_POINTER;
  props->cBuffers = 1;
  props->cbBuffer = m_nWidth * m_nHeight * 3;
  props->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(props, &actual);
  if (FAILED(hr)) return hr;
  if (actual.cBuffers < props->cBuffers || actual.cbBuffer < props->cbBuffer) return E_FAIL;
  return S_OK;
}

// ---- audio pin ----

TZ_AV_AudioOutputPin::TZ_AV_AudioOutputPin(TZ_AV_SourceFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(L"Audio Out", filter, lock, phr, L"Audio Out"), m_pOwner(filter) {}

// Describes 16-bit stereo PCM at m_nSampleRate. One sample frame is 2 channels x 2 bytes = 4
// bytes, hence the block align of 4 and, at 32000 Hz, 128000 bytes a second.
HRESULT TZ_AV_AudioOutputPin::GetMediaType(int position, CMediaType* mt) {
  if (!mt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  // One type only: the list ends after it.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!wf) return E_OUTOFMEMORY;
  wf->wFormatTag = WAVE_FORMAT_PCM;
  wf->nChannels = 2;
  wf->nSamplesPerSec = m_nSampleRate;
  wf->nAvgBytesPerSec = m_nSampleRate * 4;
  wf->nBlockAlign = 4;
  wf->wBitsPerSample = 16;
  wf->cbSize = 0;
  mt->SetType(&MEDIATYPE_Audio);
  mt->SetSubtype(&MEDIASUBTYPE_PCM);
  mt->SetFormatType(&FORMAT_WaveFormatEx);
  mt->SetSampleSize(kBufferSize);
  return S_OK;
}

// Accepts just the format that GetMediaType offers at the present rate. Changing m_nSampleRate
// therefore makes a type built earlier fail here.
HRESULT TZ_AV_AudioOutputPin::CheckMediaType(const CMediaType* mt) {
  if (!mt) return E_POINTER;
  const WAVEFORMATEX* wf = WaveFormatOf(mt);
  if (mt->majortype == MEDIATYPE_Audio && mt->subtype == MEDIASUBTYPE_PCM && mt->formattype == FORMAT_WaveFormatEx &&
      wf && wf->nChannels == 2 && wf->nSamplesPerSec == m_nSampleRate && wf->wBitsPerSample == 16)
    return S_OK;
  return E_INVALIDARG;
}

HRESULT TZ_AV_AudioOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  if (!allocator || !props) return E_POINTER;
  props->cBuffers = 1;
  // kBufferSize is fixed while the rate is not: 128000 bytes hold one second at 32000 Hz but less
  // at a higher rate.
  props->cbBuffer = kBufferSize;
  props->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(props, &actual);
  if (FAILED(hr)) return hr;
  if (actual.cbBuffer < props->cbBuffer) return E_FAIL;
  return S_OK;
}

// ---- filter ----

TZ_AV_SourceFilter::TZ_AV_SourceFilter()
    : CBaseFilter(L"TZ_AV_SourceFilter", nullptr, &m_csFilter, CLSID_TZ_AV_SourceFilter) {
  HRESULT hr = S_OK;
  m_pVideoPin = new TZ_AV_VideoOutputPin(this, &m_csFilter, &hr);
  m_pAudioPin = new TZ_AV_AudioOutputPin(this, &m_csFilter, &hr);
}

// Held samples are released before the pins they came from are deleted.
TZ_AV_SourceFilter::~TZ_AV_SourceFilter() {
  if (m_pVideoSample) m_pVideoSample->Release();
  if (m_pAudioSample) m_pAudioSample->Release();
  delete m_pVideoPin;
  delete m_pAudioPin;
}

CBasePin* TZ_AV_SourceFilter::GetPin(int n) {
  if (n == 0) return m_pVideoPin;
  if (n == 1) return m_pAudioPin;
  return nullptr;
}

// Stores the size without touching an existing connection; it takes effect when types and buffers
// are next negotiated.
void TZ_AV_SourceFilter::SetPictureSize(LONG width, LONG height) {
  m_pVideoPin->m_nWidth = width;
  m_pVideoPin->m_nHeight = height;
}

// A sample already held is kept, so calling again before delivery neither leaks it nor takes a
// second one. On failure the member stays null and the caller can try again later.
HRESULT TZ_AV_SourceFilter::GetVideoSample() {
  if (m_pVideoSample) return S_OK;
  return m_pVideoPin->GetDeliveryBuffer(&m_pVideoSample, nullptr, nullptr, AM_GBF_NOWAIT);
}

HRESULT TZ_AV_SourceFilter::GetAudioSample() {
  if (m_pAudioSample) return S_OK;
  return m_pAudioPin->GetDeliveryBuffer(&m_pAudioSample, nullptr, nullptr, AM_GBF_NOWAIT);
}

namespace {
// A failed GetPointer is treated like having no sample: null is returned and the size is 0, so the
// caller has one case to test.
BYTE* BufferOf(IMediaSample* s, LONG* size) {
  BYTE* p = nullptr;
  if (s && FAILED(s->GetPointer(&p))) p = nullptr;
  if (size) *size = p ? s->GetSize() : 0;
  return p;
}
}  // namespace

BYTE* TZ_AV_SourceFilter::VideoBuffer(LONG* size) { return BufferOf(m_pVideoSample, size); }
BYTE* TZ_AV_SourceFilter::AudioBuffer(LONG* size) { return BufferOf(m_pAudioSample, size); }

// Shared by both streams. The sample is passed by reference because it is released and set to null
// here whatever the pin's Deliver returns; the running clock has moved on by then as well, so a
// failed delivery still uses up its time.
HRESULT TZ_AV_SourceFilter::Deliver(CBaseOutputPin* pin, IMediaSample*& sample, std::atomic<REFERENCE_TIME>& clock,
                                    int durationMs, int defaultMs, LONG length, std::int64_t stampMs, bool timed) {
  // As unsigned, so a negative duration also takes the default.
  unsigned ms = static_cast<unsigned>(durationMs);
  // A duration of -1 becomes 4294967295 as unsigned and so falls under the same test as one that
  // is too long.
  if (ms == 0 || ms > 2000) ms = static_cast<unsigned>(defaultMs);
  // Leaving here keeps the clock where it is: without a sample no running time is used.
  if (!sample) return E_FAIL;
  // A negative length, or one beyond the buffer, stands for the whole buffer.
  if (length < 0 || length > sample->GetSize()) length = sample->GetSize();
  sample->SetActualDataLength(length);
  sample->SetSyncPoint(TRUE);
  REFERENCE_TIME start = clock.load();
  // Samples follow one another without gaps: with the clock at 0, a 40 ms picture gets 0 to 400000
  // and the next one starts at 400000.
  REFERENCE_TIME stop = start + static_cast<REFERENCE_TIME>(ms) * kUnitsPerMs;
  clock.store(stop);
  if (timed) sample->SetTime(&start, &stop);
  else sample->SetTime(nullptr, nullptr);
  // The media time is independent of the running clock. A stamp of 1000 ms with a 25 ms duration
  // gives 10000000 to 10250000. A negative stamp means that none was given.
  if (stampMs >= 0) {
    LONGLONG m0 = stampMs * kUnitsPerMs, m1 = m0 + static_cast<LONGLONG>(ms) * kUnitsPerMs;
    sample->SetMediaTime(&m0, &m1);
  }
  HRESULT hr = pin->Deliver(sample);
  sample->Release();
  // With the member null again, the next GetVideoSample or GetAudioSample asks the pin for a fresh
  // sample.
  sample = nullptr;
  return hr;
}

HRESULT TZ_AV_SourceFilter::DeliverVideo(int durationMs, LONG length, BOOL /*sync*/, std::int64_t stampMs,
                                          bool atOnce) {
  // 25 is the default duration in ms. Inverting atOnce drops the start and stop times but leaves
  // the clock running.
  return Deliver(m_pVideoPin, m_pVideoSample, m_rtVideo, durationMs, 25, length, stampMs, !atOnce);
}

HRESULT TZ_AV_SourceFilter::DeliverAudio(int durationMs, LONG length, std::int64_t stampMs) {
  return Deliver(m_pAudioPin, m_pAudioSample, m_rtAudio, durationMs, 32, length, stampMs);
}

// The next delivered sample of either stream starts at 0 again; a sample already held is not
// affected, as its times are set on delivery.
void TZ_AV_SourceFilter::ResetRunningTimes() {
  m_rtVideo = 0;
  m_rtAudio = 0;
}

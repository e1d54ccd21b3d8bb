/*
 * Decodes H.264 video to uncompressed pictures as a DirectShow transform filter. While pins
 * connect, the media type methods accept avc1 input, offer UYVY, YUY2 or YV12 output and size the
 * buffer. Transform then gives the units start codes where they have lengths and passes them to
 * the decoder. A picture can come out later than the sample that carried it, so a sample's times
 * and flags wait in m_stamps under a tag that comes back with the picture. EndOfStream drains the
 * held pictures; a flush or stop forgets them.
 */
#include "TZVideoDecodeFilter.h"

#include <cstring>
#include <new>
#include <utility>

#include "TZ_AV_VideoDecode.h"
#include "pack.h"
#include "platform/com/com.h"

namespace {

constexpr LONG kDefaultBuffer = 0xD8000;  // 884,736 bytes

int PackModeOf(int outputMode) {
  return outputMode == AV_MEDIASUBTYPE_YV12 ? PACK_YV12 : outputMode == AV_MEDIASUBTYPE_YUY2 ? PACK_YUY2 : PACK_UYVY;
}

// Whether the decoder would hand out pictures of the stream the type's
// sequence header describes (2-byte lengths, each before a parameter set).
// A type without a readable SPS is taken: the stream's own tells.
bool DecodesPicturesOf(const CMediaType* mt) {
  // The structure ends in a one-element DWORD array for the sequence header, so the fixed part is
  // its size less that DWORD.
  if (mt->cbFormat < sizeof(MPEG2VIDEOINFO) - sizeof(DWORD) || !mt->pbFormat) return true;
  const auto* mi = reinterpret_cast<const MPEG2VIDEOINFO*>(mt->pbFormat);
  // The header length is the type's own claim; it must lie within the format block before the loop
  // may read that far.
  if (SIZE_MPEG2VIDEOINFO(mi) > mt->cbFormat) return true;
  const auto* p = reinterpret_cast<const std::uint8_t*>(mi->dwSequenceHeader);
  const std::size_t len = mi->cbSequenceHeader;
  // at never passes len, so the unsigned subtraction cannot wrap. With the bytes 00 19 the unit is
  // 25 bytes long and the next length sits 27 bytes on. The first SPS that can be read decides.
  for (std::size_t at = 0; len - at >= 2;) {
    const std::size_t n = (std::size_t(p[at]) << 8) | p[at + 1];
    at += 2;
    if (n > len - at) break;
    h264hdr::SpsInfo sps;
    if (h264hdr::ReadSps(p + at, n, &sps)) return TZ_AV_VideoDecode::Judge(sps) == TZ_AV_DecodeStop::None;
    at += n;
  }
  return true;
}

}  // namespace

CUnknown* TZVideoDecodeFilter::CreateInstance(IUnknown* outer, HRESULT* phr) {
  auto* f = new (std::nothrow) TZVideoDecodeFilter(outer);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

TZVideoDecodeFilter::TZVideoDecodeFilter(IUnknown* outer)
    : CTransformFilter(nullptr, outer, CLSID_TZVideoDecode),
      m_pDecode(new (std::nothrow) TZ_AV_VideoDecode()),
      m_pAnnexB(new (std::nothrow) BYTE[kAnnexBSize]) {
  if (m_pDecode) {
    m_pDecode->m_nEnhance = 0;  // no luma enhancement in file playback
    // The line pitch is the output buffer's size over the picture height, as
    // the renderer reads it.
    m_pDecode->m_bPitchFromCapacity = true;
  }
}

TZVideoDecodeFilter::~TZVideoDecodeFilter() = default;

HRESULT TZVideoDecodeFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ITZVideoDecode) return GetInterface(static_cast<ITZVideoDecode*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT TZVideoDecodeFilter::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 1;
  // The caller frees this array with CoTaskMemFree, as COM requires, so it cannot come from new.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) {
    pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pages->pElems[0] = CLSID_TZVideoDecodePropPage;
  return S_OK;
}

HRESULT TZVideoDecodeFilter::CheckInputType(const CMediaType* mtIn) {
  if (!mtIn) return E_POINTER;
  if (mtIn->majortype == MEDIATYPE_Video && mtIn->subtype == MEDIASUBTYPE_avc1 &&
      mtIn->formattype == FORMAT_MPEG2Video && HeaderOfVideoType(mtIn) && DecodesPicturesOf(mtIn))
    return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TZVideoDecodeFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (!mtIn || !mtOut) return E_POINTER;
  HRESULT hr = CheckInputType(mtIn);
  if (FAILED(hr)) return hr;
  if (mtOut->formattype != FORMAT_VideoInfo) return E_INVALIDARG;
  // Only the layouts the decoder writes.
  if (mtOut->subtype != MEDIASUBTYPE_UYVY && mtOut->subtype != MEDIASUBTYPE_YUY2 &&
      mtOut->subtype != MEDIASUBTYPE_YV12)
    return E_INVALIDARG;
  // CheckInputType has already made sure that this header exists. The size is kept for the output
  // types that GetMediaType builds.
  const BITMAPINFOHEADER* bi = HeaderOfVideoType(mtIn);
  m_nInWidth = bi->biWidth;
  m_nInHeight = bi->biHeight;
  return S_OK;
}

HRESULT TZVideoDecodeFilter::GetMediaType(int position, CMediaType* mt) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (!mt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  // Positions 0, 1 and 2 are UYVY, YUY2 and YV12; anything above ends the enumeration.
  if (position > 2) return VFW_S_NO_MORE_ITEMS;
  if (const BITMAPINFOHEADER* in = HeaderOfVideoType(&m_pInput->CurrentMediaType())) {
    m_nInWidth = in->biWidth;
    m_nInHeight = in->biHeight;
  }
  mt->InitMediaType();
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_OUTOFMEMORY;
  std::memset(vih, 0, sizeof *vih);
  BITMAPINFOHEADER& bi = vih->bmiHeader;
  bi.biSize = sizeof(BITMAPINFOHEADER);
  bi.biWidth = m_nInWidth;
  bi.biHeight = m_nInHeight;
  bi.biPlanes = 1;
  static constexpr struct {
    DWORD fourcc;
    WORD bits;
  } kLayouts[] = {{MakeFourCC('U', 'Y', 'V', 'Y'), 16}, {MakeFourCC('Y', 'U', 'Y', '2'), 16},
                  {MakeFourCC('Y', 'V', '1', '2'), 12}};
  bi.biCompression = kLayouts[position].fourcc;
  bi.biBitCount = kLayouts[position].bits;
  // Needs the width, height and bit count set first. A 720x480 picture gives 691,200 bytes at 16
  // bits and 518,400 at 12.
  bi.biSizeImage = GetBitmapSize(&bi);
  const GUID subtype = FourCCGuid(bi.biCompression);
  mt->SetType(&MEDIATYPE_Video);
  mt->SetFormatType(&FORMAT_VideoInfo);
  mt->SetSubtype(&subtype);
  mt->SetTemporalCompression(FALSE);
  mt->SetSampleSize(bi.biSizeImage);
  return S_OK;
}

// The input side needs nothing here. The final else can only mean UYVY for a type that passed
// CheckTransform.
HRESULT TZVideoDecodeFilter::SetMediaType(PIN_DIRECTION dir, const CMediaType* mt) {
  if (dir != PINDIR_OUTPUT || !mt || !m_pDecode) return S_OK;
  // The decoder writes the layout of the type actually connected, not the
  // one offered last.
  if (mt->subtype == MEDIASUBTYPE_YV12) m_pDecode->OutputMode = AV_MEDIASUBTYPE_YV12;
  else if (mt->subtype == MEDIASUBTYPE_YUY2) m_pDecode->OutputMode = AV_MEDIASUBTYPE_YUY2;
  else m_pDecode->OutputMode = AV_MEDIASUBTYPE_UYVY;
  return S_OK;
}

int TZVideoDecodeFilter::OutputMode() const { return m_pDecode ? m_pDecode->OutputMode : -1; }
int TZVideoDecodeFilter::LinePitch() const { return m_pDecode ? m_pDecode->m_nLinePitch : 0; }

HRESULT TZVideoDecodeFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  if (!allocator || !props) return E_POINTER;
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  const CMediaType& in = m_pInput->CurrentMediaType();
  LONG size = static_cast<LONG>(in.GetSampleSize());
  // An input type that gives no useful sample size gets the default. A 720x576 UYVY picture of
  // 829,440 bytes fits in it, while 1920x1080 needs 4,147,200 and raises the size below.
  if (size < 1024) size = kDefaultBuffer;
  if (!in.IsFixedSize() && size < 100000) size = 100000;
  // Whatever the input says, a whole picture of the stream must fit.
  if (m_pOutput) {
    const CMediaType& out = m_pOutput->CurrentMediaType();
    if (const BITMAPINFOHEADER* bi = HeaderOfVideoType(&out))
      if (static_cast<LONG>(bi->biSizeImage) > size) size = static_cast<LONG>(bi->biSizeImage);
  }
  props->cBuffers = 1;
  props->cbBuffer = size;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(props, &actual);
  if (FAILED(hr)) return hr;
  if (actual.cBuffers < props->cBuffers || actual.cbBuffer < props->cbBuffer) return E_FAIL;
  return S_OK;
}

// Replaces each 4-byte big-endian length with the start code 00 00 00 01. Both take four bytes, so
// the output is as long as the input and a unit keeps its offset: 00 00 00 05 and five bytes
// become 00 00 00 01 and the same five. The buffers must not overlap. On false, out may be partly
// written.
bool TZVideoDecodeFilter::RewriteToAnnexB(const BYTE* in, std::size_t len, BYTE* out, std::size_t cap) {
  if (!in || !out || len > cap) return false;
  std::size_t pos = 0;
  while (pos < len) {
    if (len - pos < 4) return false;
    const std::size_t unit = (std::size_t(in[pos]) << 24) | (std::size_t(in[pos + 1]) << 16) |
                             (std::size_t(in[pos + 2]) << 8) | std::size_t(in[pos + 3]);
    // Compared by subtraction, as pos + 4 + unit could wrap with a huge length where size_t has 32
    // bits.
    if (unit > len - pos - 4) return false;
    out[pos] = 0;
    out[pos + 1] = 0;
    out[pos + 2] = 0;
    out[pos + 3] = 1;
    std::memcpy(out + pos + 4, in + pos + 4, unit);
    pos += 4 + unit;
  }
  return true;
}

HRESULT TZVideoDecodeFilter::Transform(IMediaSample* in, IMediaSample* out) {
  BYTE* src = nullptr;
  BYTE* dst = nullptr;
  // S_FALSE makes the base class drop the output sample and carry on with the stream, whereas a
  // failure code would be treated as an error.
  if (FAILED(in->GetPointer(&src)) || FAILED(out->GetPointer(&dst)) || !src || !dst) return S_FALSE;
  const LONG inLen = in->GetActualDataLength();
  const LONG capacity = out->GetSize();
  if (inLen <= 0) return S_FALSE;

  const BYTE* data = src;
  if (!(inLen >= 4 && src[0] == 0 && src[1] == 0 && src[2] == 0 && src[3] == 1)) {
    if (!m_pAnnexB || !RewriteToAnnexB(src, static_cast<std::size_t>(inLen), m_pAnnexB.get(), kAnnexBSize))
      return S_FALSE;  // a damaged sample is dropped
    data = m_pAnnexB.get();
  }

  // The sample's times and flags, kept until its picture comes out (with
  // B-frames one or two samples later).
  Stamp& stamp = m_stamps[m_nNextTag % kStamps];
  stamp = Stamp{};
  stamp.tag = m_nNextTag++;
  stamp.timed = in->GetTime(&stamp.start, &stamp.stop) == S_OK;
  stamp.mediaTimed = in->GetMediaTime(&stamp.mstart, &stamp.mstop) == S_OK;
  // A flag query that answers neither S_OK nor S_FALSE leaves the rest unset.
  [&] {
    HRESULT f = in->IsSyncPoint();
    if (f != S_OK && f != S_FALSE) return;
    stamp.sync = f;
    f = in->IsPreroll();
    if (f != S_OK && f != S_FALSE) return;
    stamp.preroll = f;
    f = in->IsDiscontinuity();
    if (f != S_OK && f != S_FALSE) return;
    // Kept in the filter rather than in the stamp, because this sample may give no picture or one
    // that is not shown; the mark then waits for the next picture delivered.
    if (f == S_OK) m_bDiscontinuity = true;
  }();

  LONG decoded = 0;
  const Stamp* own = &stamp;
  if (m_pDecode) {
    int size = 0;
    if (m_pDecode->DecodeFrame(reinterpret_cast<const char*>(data), inLen, reinterpret_cast<char*>(dst), &size,
                               capacity, stamp.tag) < 0)
      return S_FALSE;
    decoded = DecodedLength(capacity);
    // From here the stamp is that of the picture's own sample, which may be an earlier one. If its
    // slot has been reused, own is null and the picture goes out without times.
    own = StampOf(m_pDecode->m_nPictureTag);
  }
  // A preroll picture (before an edit list's start) was decoded for the
  // pictures that refer to it; it is not shown.
  if (own && own->preroll == S_OK) return S_FALSE;
  if (own) StampOut(*own, out);
  out->SetActualDataLength(decoded);
  return S_OK;
}

// The length follows from the layout, picture size and line pitch the decoder used, and is cut to
// the buffer's capacity.
LONG TZVideoDecodeFilter::DecodedLength(LONG capacity) const {
  const auto n = static_cast<LONG>(pack_extent(PackModeOf(m_pDecode->OutputMode), m_pDecode->m_nDecodedWidth,
                                              m_pDecode->m_nDecodedHeight, m_pDecode->m_nLinePitch));
  return n > capacity ? capacity : n;
}

const TZVideoDecodeFilter::Stamp* TZVideoDecodeFilter::StampOf(std::int64_t tag) const {
  // The unsigned cast keeps the index in range even for a negative tag.
  const Stamp& s = m_stamps[static_cast<std::uint64_t>(tag) % kStamps];
  return s.tag == tag ? &s : nullptr;
}

void TZVideoDecodeFilter::StampOut(const Stamp& s, IMediaSample* out) {
  if (s.timed) {
    // The setters take pointers to non-const values, so copies are passed and the stamp stays as
    // it is.
    REFERENCE_TIME start = s.start, stop = s.stop;
    out->SetTime(&start, &stop);
  }
  if (s.mediaTimed) {
    LONGLONG mstart = s.mstart, mstop = s.mstop;
    out->SetMediaTime(&mstart, &mstop);
  }
  // Flags are applied in the order Transform read them, up to the first one left unset. Returning
  // early also leaves m_bDiscontinuity standing for a later picture.
  if (s.sync != S_OK && s.sync != S_FALSE) return;
  out->SetSyncPoint(s.sync == S_OK);
  if (s.preroll != S_OK && s.preroll != S_FALSE) return;
  out->SetPreroll(s.preroll == S_OK);
  // The first picture after a break in the input starts the new run.
  out->SetDiscontinuity(std::exchange(m_bDiscontinuity, false));
}

HRESULT TZVideoDecodeFilter::EndOfStream() {
  // The pictures the decoder held back for their order go out before the end.
  if (m_pDecode && m_pOutput->IsConnected()) {
    // Ends when no buffer can be had, the decoder has nothing more to give, or the receiver
    // refuses a picture.
    for (;;) {
      IMediaSample* out = nullptr;
      if (FAILED(m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0)) || !out) break;
      BYTE* dst = nullptr;
      int size = 0;
      const LONG capacity = out->GetSize();
      if (FAILED(out->GetPointer(&dst)) || !dst ||
          FAILED(m_pDecode->DrainFrame(reinterpret_cast<char*>(dst), &size, capacity))) {
        out->Release();
        break;
      }
      const Stamp* own = StampOf(m_pDecode->m_nPictureTag);
      if (own && own->preroll == S_OK) {
        // The buffer goes back before the next round: DecideBufferSize asks for just one, so
        // GetDeliveryBuffer could otherwise wait for the sample held here.
        out->Release();
        continue;
      }
      if (own) StampOut(*own, out);
      out->SetActualDataLength(DecodedLength(capacity));
      const HRESULT hr = m_pOutput->Deliver(out);
      out->Release();
      if (hr != S_OK) break;
    }
  }
  // The base class passes the end of stream on, so this must follow the last delivery.
  return CTransformFilter::EndOfStream();
}

HRESULT TZVideoDecodeFilter::EndFlush() {
  // Pictures held back from before a seek belong to another place.
  ForgetHeldPictures();
  return CTransformFilter::EndFlush();
}

HRESULT TZVideoDecodeFilter::StopStreaming() {
  ForgetHeldPictures();
  return CTransformFilter::StopStreaming();
}

// Clears decoder and stamps together, so that no picture from before can meet a stamp from after.
// m_nNextTag runs on, which keeps old tags from being given out again.
void TZVideoDecodeFilter::ForgetHeldPictures() {
  if (m_pDecode) m_pDecode->Reset();
  for (Stamp& s : m_stamps) s = Stamp{};
  m_bDiscontinuity = false;
}

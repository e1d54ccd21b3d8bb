/*
 * Manages media type structures whose format block lives in CoTaskMem memory, and reads video and
 * audio headers out of that block. CMediaType builds its copying, assignment and destruction on
 * FreeMediaType and CopyMediaType. Copying overwrites the target without releasing what it held,
 * so a structure that is reused must be freed first. The header accessors check the format GUID
 * and the block's length before they cast, and give null where either does not fit.
 */
#include "platform/media/mediatype.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/com/com.h"

DWORD GetBitmapSize(const BITMAPINFOHEADER* h) {
  if (!h) return 0;
  // Planar 4:2:0 layouts are not row-padded.
  if (h->biCompression == MakeFourCC('Y', 'V', '1', '2') || h->biCompression == MakeFourCC('I', '4', '2', '0'))
    return static_cast<DWORD>(std::abs(h->biWidth)) * static_cast<DWORD>(std::abs(h->biHeight)) * 3 / 2;
  // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, 120 + 31 = 151 is cut
  // to 128, so the stride is 16 bytes.
  DWORD stride = ((static_cast<DWORD>(std::abs(h->biWidth)) * h->biBitCount + 31) & ~31u) / 8;
  // A negative biHeight only marks a top-down picture, so its magnitude counts.
  return stride * static_cast<DWORD>(std::abs(h->biHeight));
}

// The fields are cleared after the release, so a second call on the same structure does nothing.
void FreeMediaType(AM_MEDIA_TYPE& mt) {
  if (mt.cbFormat && mt.pbFormat) CoTaskMemFree(mt.pbFormat);
  mt.cbFormat = 0;
  mt.pbFormat = nullptr;
  if (mt.pUnk) {
    mt.pUnk->Release();
    mt.pUnk = nullptr;
  }
}

// For structures that came from CoTaskMemAlloc themselves, as CreateMediaType's do; one on the
// stack or inside an object takes FreeMediaType.
void DeleteMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return;
  FreeMediaType(*mt);
  CoTaskMemFree(mt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
  if (!dst || !src) return E_POINTER;
  *dst = *src;
  // The shallow copy left dst pointing at the source's block. It needs one of its own, or both
  // sides would free the same memory.
  if (src->cbFormat && src->pbFormat) {
    dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
    if (!dst->pbFormat) {
      dst->cbFormat = 0;
      return E_OUTOFMEMORY;
    }
    std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
  } else {
    dst->pbFormat = nullptr;
    dst->cbFormat = 0;
  }
  if (dst->pUnk) dst->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src) {
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!mt) return nullptr;
  if (FAILED(CopyMediaType(mt, src))) {
    // Freeing the bare structure is enough: a failed copy holds neither a format block nor a
    // reference on pUnk.
    CoTaskMemFree(mt);
    return nullptr;
  }
  return mt;
}

CMediaType::CMediaType() { InitMediaType(); }
CMediaType::CMediaType(const GUID* major) {
  InitMediaType();
  majortype = *major;
}
CMediaType::CMediaType(const AM_MEDIA_TYPE& mt) {
  InitMediaType();
  CopyMediaType(this, &mt);
}
CMediaType::CMediaType(const CMediaType& mt) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(mt)) {}
CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
  // Assigning an object to itself would free the block before it is copied.
  if (&mt != this) {
    FreeMediaType(*this);
    CopyMediaType(this, &mt);
  }
  return *this;
}
CMediaType& CMediaType::operator=(const CMediaType& mt) { return *this = static_cast<const AM_MEDIA_TYPE&>(mt); }

// Assigns like operator=, but hands back the result of the copy, which operator= drops.
HRESULT CMediaType::Set(const CMediaType& mt) {
  if (&mt == this) return S_OK;
  FreeMediaType(*this);
  return CopyMediaType(this, &mt);
}

bool CMediaType::operator==(const CMediaType& o) const {
  return majortype == o.majortype && subtype == o.subtype && formattype == o.formattype &&
         cbFormat == o.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, o.pbFormat, cbFormat) == 0);
}

// Overwrites the pointers without freeing them, so it suits only an object that owns nothing yet.
void CMediaType::InitMediaType() {
  majortype = GUID_NULL;
  subtype = GUID_NULL;
  formattype = GUID_NULL;
  bFixedSizeSamples = TRUE;
  bTemporalCompression = FALSE;
  lSampleSize = 1;
  pUnk = nullptr;
  cbFormat = 0;
  pbFormat = nullptr;
}

void CMediaType::SetSampleSize(ULONG sz) {
  if (sz == 0) {
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = sz;
  }
}

// Gives a zeroed buffer and loses the old contents. The new block is allocated before the old one
// is freed, so a failure leaves the format as it was.
BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  if (cbFormat == length && pbFormat) {
    std::memset(pbFormat, 0, length);
    return pbFormat;
  }
  BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!p) return nullptr;
  std::memset(p, 0, length);
  if (pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = p;
  cbFormat = length;
  return p;
}

// Keeps the old bytes up to the shorter length and zeroes the rest: growing from 40 to 60 bytes
// copies 40 and leaves 20 zeros.
BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!p) return nullptr;
  std::memset(p, 0, length);
  if (pbFormat) {
    std::memcpy(p, pbFormat, std::min(length, cbFormat));
    CoTaskMemFree(pbFormat);
  }
  pbFormat = p;
  cbFormat = length;
  return p;
}

// format must not point into this object's own block, which is zeroed or freed before the copy.
bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
  if (!AllocFormatBuffer(length)) return false;
  if (length) std::memcpy(pbFormat, format, length);
  return true;
}

void CMediaType::ResetFormatBuffer() {
  if (pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

bool CMediaType::IsPartiallySpecified() const {
  return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

// A GUID_NULL field in p matches anything, and format bytes are compared only where p names a
// format type.
bool CMediaType::MatchesPartial(const CMediaType* p) const {
  if (!p) return true;
  if (p->majortype != GUID_NULL && p->majortype != majortype) return false;
  if (p->subtype != GUID_NULL && p->subtype != subtype) return false;
  if (p->formattype != GUID_NULL) {
    if (p->formattype != formattype) return false;
    if (p->cbFormat != cbFormat) return false;
    if (cbFormat && std::memcmp(pbFormat, p->pbFormat, cbFormat) != 0) return false;
  }
  return true;
}

const BITMAPINFOHEADER* HeaderOfVideoType(const AM_MEDIA_TYPE* mt) {
  if (!mt || !mt->pbFormat) return nullptr;
  if (mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER))
    return &reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
  // MPEG2VIDEOINFO starts with a VIDEOINFOHEADER2 and ends in a one-DWORD sequence header array,
  // so a block without that last DWORD still holds the whole picture header.
  if ((mt->formattype == FORMAT_VideoInfo2 && mt->cbFormat >= sizeof(VIDEOINFOHEADER2)) ||
      (mt->formattype == FORMAT_MPEG2Video && mt->cbFormat >= sizeof(MPEG2VIDEOINFO) - sizeof(DWORD)))
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat)->bmiHeader;
  return nullptr;
}

BITMAPINFOHEADER* HeaderOfVideoType(AM_MEDIA_TYPE* mt) {
  return const_cast<BITMAPINFOHEADER*>(HeaderOfVideoType(static_cast<const AM_MEDIA_TYPE*>(mt)));
}

const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE* mt) {
  if (!mt || mt->formattype != FORMAT_WaveFormatEx || !mt->pbFormat || mt->cbFormat < sizeof(WAVEFORMATEX))
    return nullptr;
  auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
  // The length check above keeps this subtraction from wrapping. The extra bytes that cbSize
  // announces must lie inside the block too.
  if (w->cbSize > mt->cbFormat - sizeof(WAVEFORMATEX)) return nullptr;
  return w;
}

std::string GuidText(const GUID& g) {
  char b[40];
  std::snprintf(b, sizeof b, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return b;
}

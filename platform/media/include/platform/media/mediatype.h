// Media types: major type, subtype, format block and the format records.
#pragma once

#include <string>

#include "platform/com/unknown.h"

// Major types and subtypes (four-character codes in the usual GUID frame).
inline constexpr GUID MEDIATYPE_Video = FourCCGuid(MakeFourCC('v', 'i', 'd', 's'));
inline constexpr GUID MEDIATYPE_Audio = FourCCGuid(MakeFourCC('a', 'u', 'd', 's'));
inline constexpr GUID MEDIATYPE_Stream = MakeGuid("D66195EC-9BEE-4F79-8114-AEE3429FA86E");
inline constexpr GUID MEDIASUBTYPE_UYVY = FourCCGuid(MakeFourCC('U', 'Y', 'V', 'Y'));
inline constexpr GUID MEDIASUBTYPE_YUY2 = FourCCGuid(MakeFourCC('Y', 'U', 'Y', '2'));
inline constexpr GUID MEDIASUBTYPE_YVYU = FourCCGuid(MakeFourCC('Y', 'V', 'Y', 'U'));
inline constexpr GUID MEDIASUBTYPE_YUYV = FourCCGuid(MakeFourCC('Y', 'U', 'Y', 'V'));
inline constexpr GUID MEDIASUBTYPE_YV12 = FourCCGuid(MakeFourCC('Y', 'V', '1', '2'));
inline constexpr GUID MEDIASUBTYPE_avc1 = FourCCGuid(MakeFourCC('a', 'v', 'c', '1'));
inline constexpr GUID MEDIASUBTYPE_H264 = FourCCGuid(MakeFourCC('H', '2', '6', '4'));
inline constexpr GUID MEDIASUBTYPE_PCM = FourCCGuid(0x0001);
inline constexpr GUID MEDIASUBTYPE_AAC = FourCCGuid(0x00FF);  // raw AAC frames, config in the format
inline constexpr GUID MEDIASUBTYPE_NULL = GUID_NULL;

// Format types (our own values).
inline constexpr GUID FORMAT_None = MakeGuid("B8269CA3-D7D5-4106-A649-766041386981");
inline constexpr GUID FORMAT_VideoInfo = MakeGuid("69AC3C43-CA3B-4DE4-9ECA-F09CED219486");
inline constexpr GUID FORMAT_VideoInfo2 = MakeGuid("1C389DBD-7967-4117-AC81-9D77B5542594");
inline constexpr GUID FORMAT_MPEG2Video = MakeGuid("0B4DBDB9-3D8E-43AD-ADEC-830876E46599");
inline constexpr GUID FORMAT_WaveFormatEx = MakeGuid("BD42FC3D-4D6E-43AF-AB08-4B584B61B561");

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;  // extra bytes that follow (codec configuration)
};
static_assert(sizeof(WAVEFORMATEX) == 18);
#pragma pack(pop)

constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_RAW_AAC1 = 0x00FF;
constexpr DWORD BI_RGB = 0;

struct RECT {
  LONG left, top, right, bottom;
  friend bool operator==(const RECT&, const RECT&) = default;
};
struct POINT {
  LONG x, y;
};
struct SIZE {
  LONG cx, cy;
};

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};

struct VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  DWORD dwControlFlags;
  DWORD dwReserved2;
  BITMAPINFOHEADER bmiHeader;
};

// H.264 in MP4 form: the sequence header holds the parameter sets, each with a
// 2-byte big-endian length; dwFlags is the NAL length size (1, 2 or 4).
struct MPEG2VIDEOINFO {
  VIDEOINFOHEADER2 hdr;
  DWORD dwStartTimeCode;
  DWORD cbSequenceHeader;
  DWORD dwProfile;
  DWORD dwLevel;
  DWORD dwFlags;
  DWORD dwSequenceHeader[1];
};
constexpr std::size_t SIZE_MPEG2VIDEOINFO(const MPEG2VIDEOINFO* p) {
  return sizeof(MPEG2VIDEOINFO) - sizeof(DWORD) + (p ? p->cbSequenceHeader : 0);
}

// Bytes of a picture described by the header (rows padded to 4 bytes).
DWORD GetBitmapSize(const BITMAPINFOHEADER* h);

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};

void FreeMediaType(AM_MEDIA_TYPE& mt);
void DeleteMediaType(AM_MEDIA_TYPE* mt);
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src);
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);

// An owning media type.
class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* major);
  CMediaType(const AM_MEDIA_TYPE& mt);  // NOLINT: copies
  CMediaType(const CMediaType& mt);
  CMediaType& operator=(const AM_MEDIA_TYPE& mt);
  CMediaType& operator=(const CMediaType& mt);
  ~CMediaType();

  bool operator==(const CMediaType& o) const;
  bool operator!=(const CMediaType& o) const { return !(*this == o); }

  HRESULT Set(const CMediaType& mt);
  bool IsValid() const { return majortype != GUID_NULL; }

  const GUID* Type() const { return &majortype; }
  void SetType(const GUID* t) { majortype = *t; }
  const GUID* Subtype() const { return &subtype; }
  void SetSubtype(const GUID* t) { subtype = *t; }
  const GUID* FormatType() const { return &formattype; }
  void SetFormatType(const GUID* t) { formattype = *t; }
  bool IsFixedSize() const { return bFixedSizeSamples != FALSE; }
  bool IsTemporalCompressed() const { return bTemporalCompression != FALSE; }
  ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }
  void SetSampleSize(ULONG sz);
  void SetVariableSize() { bFixedSizeSamples = FALSE; }
  void SetTemporalCompression(BOOL b) { bTemporalCompression = b; }

  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // A zeroed format block of `length` bytes (null when out of memory).
  BYTE* AllocFormatBuffer(ULONG length);
  BYTE* ReallocFormatBuffer(ULONG length);
  bool SetFormat(const BYTE* format, ULONG length);
  void ResetFormatBuffer();
  void InitMediaType();
  // True when every field the other type fixes (non-null GUIDs) agrees.
  bool MatchesPartial(const CMediaType* partial) const;
  bool IsPartiallySpecified() const;
};

// The video header of a VideoInfo, VideoInfo2 or MPEG2Video format, or null.
const BITMAPINFOHEADER* HeaderOfVideoType(const AM_MEDIA_TYPE* mt);
BITMAPINFOHEADER* HeaderOfVideoType(AM_MEDIA_TYPE* mt);
// The wave format of a FORMAT_WaveFormatEx type, or null when the block is short.
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE* mt);

std::string GuidText(const GUID& g);

// "TZ Video Decode": H.264 in MP4 form (avc1: 4-byte big-endian length
// prefixes, or Annex B start codes) to UYVY, YUY2 or YV12 pictures, one output
// sample per input sample. With B-frames the picture that comes out of a
// sample is an earlier sample's (display order): each picture goes out with
// its own sample's times, and the end of the stream brings out the pictures
// still held back. Registered with merit do-not-use, so it joins a
// graph only when the player adds it by class id.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/media/transform.h"

inline constexpr CLSID CLSID_TZVideoDecode = MakeGuid("560ABB90-1ADE-4738-AF20-A8BA9746B86A");
inline constexpr IID IID_ITZVideoDecode = MakeGuid("89AE857A-9769-46AE-87AB-8D4553AE50E7");
inline constexpr CLSID CLSID_TZVideoDecodePropPage = MakeGuid("7974D845-92BE-4E6E-B964-38BAEA37C0BD");
inline constexpr IID IID_ISpecifyPropertyPages = MakeGuid("B196B28B-BAB4-101A-B69C-00AA00341D07");

struct CAUUID {
  ULONG cElems;
  GUID* pElems;
};

struct ISpecifyPropertyPages : IUnknown {
  virtual HRESULT GetPages(CAUUID* pages) = 0;
  CORVANE_IFACE(ISpecifyPropertyPages)
};

// The filter's private interface: three methods that do nothing.
struct ITZVideoDecode : IUnknown {
  virtual HRESULT SetParam1(int a) = 0;
  virtual HRESULT SetParam2(int a, int b) = 0;
  virtual HRESULT Reset() = 0;
  CORVANE_IFACE(ITZVideoDecode)
};

class TZ_AV_VideoDecode;

class TZVideoDecodeFilter final : public CTransformFilter, public ITZVideoDecode, public ISpecifyPropertyPages {
 public:
  static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
  ~TZVideoDecodeFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT SetParam1(int) override { return S_OK; }
  HRESULT SetParam2(int, int) override { return S_OK; }
  HRESULT Reset() override { return S_OK; }
  HRESULT GetPages(CAUUID* pages) override;

  const void* GetSetupData() override { return nullptr; }
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* mt) override;
  HRESULT EndOfStream() override;
  HRESULT EndFlush() override;
  HRESULT StopStreaming() override;

  // Length-prefixed units to start-code units of the same total length.
  // False (nothing usable written) when a length runs past the input, the
  // input does not end on a unit boundary, or the result would exceed cap.
  static bool RewriteToAnnexB(const BYTE* in, std::size_t len, BYTE* out, std::size_t cap);
  static constexpr std::size_t kAnnexBSize = 0x80000;

  // The layout and line pitch the connected output uses (for tests).
  int OutputMode() const;
  int LinePitch() const;

 private:
  explicit TZVideoDecodeFilter(IUnknown* outer);

  std::unique_ptr<TZ_AV_VideoDecode> m_pDecode;
  LONG m_nInHeight = 0;
  LONG m_nInWidth = 0;
  // Per filter rather than per process: graphs on two threads never share it.
  std::unique_ptr<BYTE[]> m_pAnnexB;

  // An input sample's times and flags, by the tag its unit was fed with.
  struct Stamp {
    std::int64_t tag = -1;
    bool timed = false, mediaTimed = false;
    REFERENCE_TIME start = 0, stop = 0;
    LONGLONG mstart = 0, mstop = 0;
    HRESULT sync = E_FAIL, preroll = E_FAIL;
  };
  // Far more than a decoder holds back (16 pictures at most).
  static constexpr std::size_t kStamps = 64;
  Stamp m_stamps[kStamps];
  std::int64_t m_nNextTag = 0;
  bool m_bDiscontinuity = false;  // since the last picture that went out

  LONG DecodedLength(LONG capacity) const;
  const Stamp* StampOf(std::int64_t tag) const;
  void StampOut(const Stamp& s, IMediaSample* out);
  void ForgetHeldPictures();
};

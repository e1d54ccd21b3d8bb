// The live graph's push source: a "Video Out" pin for decoded pictures and an
// "Audio Out" pin for PCM. It has no thread: the decode threads take empty
// samples from the pins, fill them and hand them back through DeliverVideo /
// DeliverAudio, which stamp them with running times and send them on.
//
// Made with new by the library itself, never through COM. The creator holds
// one reference (AddRef after new) and drops it with Release.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/media/filter.h"
#include "player/AV_MediaSubtype.h"

inline constexpr CLSID CLSID_TZ_AV_SourceFilter = MakeGuid("0E5BE769-0864-44CC-A165-918EDE780243");

class TZ_AV_SourceFilter;

class TZ_AV_VideoOutputPin final : public CBaseOutputPin {
 public:
  TZ_AV_VideoOutputPin(TZ_AV_SourceFilter* filter, CCritSec* lock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

  // Set by the graph before connecting.
  LONG m_nHeight = 0;
  LONG m_nWidth = 0;

 private:
  TZ_AV_SourceFilter* m_pOwner;
};

class TZ_AV_AudioOutputPin final : public CBaseOutputPin {
 public:
  TZ_AV_AudioOutputPin(TZ_AV_SourceFilter* filter, CCritSec* lock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

  static constexpr LONG kBufferSize = 128000;
  DWORD m_nSampleRate = 32000;

 private:
  TZ_AV_SourceFilter* m_pOwner;
};

class TZ_AV_SourceFilter final : public CBaseFilter {
 public:
  TZ_AV_SourceFilter();
  ~TZ_AV_SourceFilter() override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  const void* GetSetupData() override { return nullptr; }

  // The layout of the video pin: the last one offered, and once connected the
  // one the connection uses (AV_MEDIASUBTYPE_*).
  int GetVideoMediaType() const { return m_nVideoMediaType; }
  void SetPictureSize(LONG width, LONG height);

  // Take an empty sample without waiting; VFW_E_TIMEOUT when none is free.
  HRESULT GetVideoSample();
  HRESULT GetAudioSample();
  // The held sample's buffer and size (null / 0 without one).
  BYTE* VideoBuffer(LONG* size);
  BYTE* AudioBuffer(LONG* size);

  // Stamp and deliver the held sample; durations in ms (0 or above 2000 take
  // the default: 25 ms video, 32 ms audio). E_FAIL without a held sample.
  // The box's time stamp of the frame (ms), when given, becomes the sample's
  // media time, so that what renders it can tell which frame it is. A
  // picture `atOnce` goes without its times: the renderer shows it as it
  // comes (its running time still counts).
  HRESULT DeliverVideo(int durationMs, LONG length, BOOL sync, std::int64_t stampMs = -1, bool atOnce = false);
  HRESULT DeliverAudio(int durationMs, LONG length, std::int64_t stampMs = -1);

  // Both running times back to 0 (the graph stopped or was rebuilt).
  void ResetRunningTimes();
  // The next picture starts at this running time (it may lie in the past).
  void PlaceVideoAt(REFERENCE_TIME t) { m_rtVideo = t; }
  REFERENCE_TIME VideoRunningTime() const { return m_rtVideo.load(); }
  REFERENCE_TIME AudioRunningTime() const { return m_rtAudio.load(); }

  TZ_AV_VideoOutputPin* VideoPin() const { return m_pVideoPin; }
  TZ_AV_AudioOutputPin* AudioPin() const { return m_pAudioPin; }

 private:
  friend class TZ_AV_VideoOutputPin;
  HRESULT Deliver(CBaseOutputPin* pin, IMediaSample*& sample, std::atomic<REFERENCE_TIME>& clock, int durationMs,
                  int defaultMs, LONG length, std::int64_t stampMs, bool timed = true);

  CCritSec m_csFilter;
  TZ_AV_VideoOutputPin* m_pVideoPin = nullptr;
  TZ_AV_AudioOutputPin* m_pAudioPin = nullptr;
  int m_nVideoMediaType = AV_MEDIASUBTYPE_UYVY;
  IMediaSample* m_pVideoSample = nullptr;
  IMediaSample* m_pAudioSample = nullptr;
  // Zeroed by the graph's control threads while the decode threads stamp.
  std::atomic<REFERENCE_TIME> m_rtVideo{0};
  std::atomic<REFERENCE_TIME> m_rtAudio{0};
};

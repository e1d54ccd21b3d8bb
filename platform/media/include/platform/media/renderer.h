// Renderer base: one input pin; samples are held until their start time on the
// graph clock (renderers that pace themselves, like a sound device, skip the
// wait), and while paused. End of stream is reported to the graph once the last
// sample's end time has passed. Stop and flush wake every wait.
#pragma once

#include <condition_variable>
#include <limits>
#include <mutex>

#include "platform/media/filter.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
 public:
  CRendererInputPin(CBaseRenderer* renderer, HRESULT* phr, const wchar_t* name);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT CompleteConnect(IPin* receive) override;
  HRESULT BreakConnect() override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  CBaseRenderer* m_pRenderer;
};

class CBaseRenderer : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  CBaseRenderer(REFCLSID clsid, const wchar_t* name, IUnknown* outer, HRESULT* phr = nullptr);
  ~CBaseRenderer() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;

  virtual HRESULT CheckMediaType(const CMediaType* mt) = 0;
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
  virtual HRESULT GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }
  virtual HRESULT SetMediaType(const CMediaType*) { return S_OK; }
  virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
  virtual HRESULT BreakConnect() { return S_OK; }
  // A sample announced a new format.
  virtual HRESULT OnTypeChange(const CMediaType* mt) { return SetMediaType(mt); }
  virtual HRESULT OnStartStreaming() { return S_OK; }
  virtual HRESULT OnStopStreaming() { return S_OK; }
  virtual void OnBeginFlush() {}
  // Runs before end of stream is reported (a sound device drains here).
  virtual void OnEndOfStreamReached() {}
  // False for renderers whose device sets the pace.
  virtual bool WaitsForSampleTimes() const { return true; }

  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();

  CRendererInputPin* InputPin() const { return m_pInputPin; }
  int SamplesRendered() const { return rendered_; }

 protected:
  friend class CRendererInputPin;
  // Waits until stream time `t` (a time before the start: the start) while
  // running, or with kAnyStreamTime only until running. S_OK to go on,
  // S_FALSE when flushed, VFW_E_WRONG_STATE when stopped.
  static constexpr REFERENCE_TIME kAnyStreamTime = std::numeric_limits<REFERENCE_TIME>::min();
  HRESULT WaitForStreamTime(REFERENCE_TIME t);
  void Wake();

  CCritSec m_InterfaceLock;
  CCritSec m_RendererLock;
  CRendererInputPin* m_pInputPin = nullptr;

 private:
  std::mutex waitM_;
  std::condition_variable waitCv_;
  std::atomic<bool> flushing_{false};
  std::atomic<bool> eosSent_{false};
  std::atomic<REFERENCE_TIME> lastStop_{0};
  std::atomic<int> rendered_{0};
};

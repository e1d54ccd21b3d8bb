/*
 * Holds samples until they are due and then hands them to a derived renderer. The input pin
 * forwards its calls to the filter; Receive waits in WaitForStreamTime without a lock, then calls
 * DoRenderSample under m_RendererLock. Stop, Pause, Run and BeginFlush change the state or the
 * flushing flag first and then call Wake, so a waiting thread looks again. m_InterfaceLock guards
 * state changes, and waitM_ serves only the wait.
 */
#include "platform/media/renderer.h"

#include <algorithm>
#include <chrono>

CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* phr, const wchar_t* name)
    : CBaseInputPin(L"Renderer input pin", renderer, &renderer->m_InterfaceLock, phr, name), m_pRenderer(renderer) {}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* mt) { return m_pRenderer->CheckMediaType(mt); }
HRESULT CRendererInputPin::GetMediaType(int position, CMediaType* mt) {
  return m_pRenderer->GetMediaType(position, mt);
}
HRESULT CRendererInputPin::SetMediaType(const CMediaType* mt) {
  HRESULT hr = CBasePin::SetMediaType(mt);
  if (FAILED(hr)) return hr;
  return m_pRenderer->SetMediaType(mt);
}
HRESULT CRendererInputPin::CompleteConnect(IPin* receive) {
  HRESULT hr = m_pRenderer->CompleteConnect(receive);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(receive);
}
HRESULT CRendererInputPin::BreakConnect() {
  m_pRenderer->BreakConnect();
  return CBaseInputPin::BreakConnect();
}
HRESULT CRendererInputPin::Receive(IMediaSample* sample) { return m_pRenderer->Receive(sample); }
HRESULT CRendererInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pRenderer->EndOfStream();
}
HRESULT CRendererInputPin::BeginFlush() {
  // The pin starts refusing samples before the filter wakes the waiting one, so no new sample
  // slips in behind it. EndFlush goes the other way: the filter clears its flags before the pin
  // accepts samples again.
  CBaseInputPin::BeginFlush();
  return m_pRenderer->BeginFlush();
}
HRESULT CRendererInputPin::EndFlush() {
  m_pRenderer->EndFlush();
  return CBaseInputPin::EndFlush();
}

CBaseRenderer::CBaseRenderer(REFCLSID clsid, const wchar_t* name, IUnknown* outer, HRESULT* phr)
    : CBaseFilter(name, outer, &m_InterfaceLock, clsid, phr) {
  HRESULT hr = S_OK;
  m_pInputPin = new CRendererInputPin(this, &hr, L"In");
}

CBaseRenderer::~CBaseRenderer() { delete m_pInputPin; }

HRESULT CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CBaseRenderer::GetPin(int n) { return n == 0 ? m_pInputPin : nullptr; }

void CBaseRenderer::Wake() {
  { std::lock_guard<std::mutex> lock(waitM_); }
  waitCv_.notify_all();
}

HRESULT CBaseRenderer::Stop() {
  HRESULT hr;
  bool wasActive;
  {
    CAutoLock lock(&m_InterfaceLock);
    wasActive = m_State != State_Stopped;
    hr = CBaseFilter::Stop();
  }
  Wake();
  if (!wasActive) return hr;
  // Outside the filter lock: a device may take a moment to let go.
  CAutoLock lock(&m_RendererLock);
  OnStopStreaming();
  return hr;
}

HRESULT CBaseRenderer::Pause() {
  bool starting;
  {
    CAutoLock lock(&m_InterfaceLock);
    starting = m_State == State_Stopped;
  }
  // Only a start from stopped resets the stream; pausing while running keeps lastStop_ and
  // eosSent_. If OnStartStreaming fails, the filter stays stopped.
  if (starting) {
    CAutoLock lock(&m_RendererLock);
    eosSent_ = false;
    lastStop_ = 0;
    flushing_ = false;
    HRESULT hr = OnStartStreaming();
    if (FAILED(hr)) return hr;
  }
  HRESULT hr;
  {
    CAutoLock lock(&m_InterfaceLock);
    hr = CBaseFilter::Pause();
  }
  Wake();
  return hr;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start) {
  if (State() == State_Stopped) {
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  HRESULT hr;
  {
    CAutoLock lock(&m_InterfaceLock);
    hr = CBaseFilter::Run(start);
  }
  Wake();
  return hr;
}

// S_OK means render now, S_FALSE a flush, VFW_E_WRONG_STATE a stop. While paused it does not
// return S_OK, which is how a paused filter holds its sample.
HRESULT CBaseRenderer::WaitForStreamTime(REFERENCE_TIME t) {
  for (;;) {
    // The clock is read without the wait lock: Stop and Pause hold the filter
    // lock while they wake this wait.
    FILTER_STATE s = State();
    if (s == State_Stopped) return VFW_E_WRONG_STATE;
    if (flushing_) return S_FALSE;
    std::chrono::milliseconds wait(100);
    if (s == State_Running) {
      if (t == kAnyStreamTime) return S_OK;
      // A sample from before the stream's start is due at its start: a clock
      // that waits for its sound holds it too.
      if (t < 0) t = 0;
      REFERENCE_TIME now = 0;
      if (FAILED(StreamTime(&now))) return S_OK;  // no clock: render at once
      if (now >= t) return S_OK;
      // Times are in 100 ns units, so 10000 make a millisecond. 250000 still to go waits 26 ms,
      // the extra one rounding up; 5000000 is capped at 100 ms, after which the clock is read
      // again.
      wait = std::chrono::milliseconds(std::min<REFERENCE_TIME>((t - now) / 10000 + 1, 100));
    }
    std::unique_lock<std::mutex> lock(waitM_);
    if (State() != s || flushing_) continue;
    waitCv_.wait_for(lock, wait);
  }
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample) {
  // Names the base class explicitly, because the pin's own Receive calls this method and would
  // recurse without end.
  HRESULT hr = m_pInputPin->CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  AM_MEDIA_TYPE* t = nullptr;
  if (sample->GetMediaType(&t) == S_OK && t) {
    CMediaType mt(*t);
    DeleteMediaType(t);
    if (mt != m_pInputPin->CurrentMediaType()) {
      CAutoLock lock(&m_RendererLock);
      // Bypasses the pin's override, which would also call the renderer's SetMediaType; a change
      // in mid-stream goes to OnTypeChange instead.
      m_pInputPin->CBasePin::SetMediaType(&mt);
      hr = OnTypeChange(&mt);
      if (FAILED(hr)) return hr;
    }
  }
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT th = sample->GetTime(&start, &stop);
  // Remembers the latest end seen, since EndOfStream waits for it; a sample without a stop time
  // counts with its start.
  if (SUCCEEDED(th)) lastStop_ = std::max<REFERENCE_TIME>(lastStop_, th == S_OK ? stop : start);
  hr = WaitForStreamTime(WaitsForSampleTimes() && SUCCEEDED(th) ? start : kAnyStreamTime);
  if (hr != S_OK) return hr;
  CAutoLock lock(&m_RendererLock);
  // A flush or stop that began while this sample waited drops it.
  if (flushing_) return S_FALSE;
  if (State() == State_Stopped) return VFW_E_WRONG_STATE;
  hr = DoRenderSample(sample);
  ++rendered_;
  return hr;
}

HRESULT CBaseRenderer::EndOfStream() {
  HRESULT hr = WaitForStreamTime(WaitsForSampleTimes() ? lastStop_.load() : kAnyStreamTime);
  if (hr != S_OK) return S_OK;
  {
    CAutoLock lock(&m_RendererLock);
    OnEndOfStreamReached();
  }
  if (flushing_ || State() == State_Stopped) return S_OK;
  // The exchange lets EC_COMPLETE out once per stream, until EndFlush or a fresh start clears the
  // flag.
  if (!eosSent_.exchange(true))
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  return S_OK;
}

HRESULT CBaseRenderer::BeginFlush() {
  // Set before taking the lock, so that a sample leaving its wait is dropped; the lock then waits
  // for a rendering in progress.
  flushing_ = true;
  Wake();
  CAutoLock lock(&m_RendererLock);
  OnBeginFlush();
  return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
  lastStop_ = 0;
  eosSent_ = false;
  flushing_ = false;
  return S_OK;
}

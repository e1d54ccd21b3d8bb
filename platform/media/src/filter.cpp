/*
 * Gives filters a common base for state, clock and graph membership. Stop, Pause and Run pass a
 * state change on to the connected pins and then record it in m_State, under the lock handed to
 * the constructor. Run also stores the start time that StreamTime later subtracts from the clock
 * set by SetSyncSource. JoinFilterGraph stores the graph and its event sink, through which
 * NotifyEvent reports.
 */
#include <cwchar>

#include "platform/media/enumerators.h"
#include "platform/media/filter.h"

CBaseFilter::CBaseFilter(const wchar_t* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid, HRESULT* phr)
    : CUnknown(name, outer, phr), m_pLock(lock), m_clsid(clsid) {}

CBaseFilter::~CBaseFilter() {
  // Gives back the reference that SetSyncSource took.
  if (m_pClock) m_pClock->Release();
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
    return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}

HRESULT CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT result = S_OK;
  if (m_State != State_Stopped) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* p = GetPin(i);
      if (p && p->IsConnected()) {
        HRESULT hr = p->Inactive();
        // The first failure is kept for the caller, but the loop goes on so that the remaining
        // connected pins are made inactive too.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
    }
  }
  m_State = State_Stopped;
  return result;
}

HRESULT CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Pins are activated on leaving the stopped state. Coming from running, just the recorded state
  // changes.
  if (m_State == State_Stopped) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* p = GetPin(i);
      if (p && p->IsConnected()) {
        HRESULT hr = p->Active();
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(m_pLock);
  if (m_State == State_Stopped) {
    // Going through Pause makes the pins active before they are told to run. Pause takes m_pLock
    // again on this thread, so the lock must allow re-entry.
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  m_tStart = start;
  if (m_State == State_Paused) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* p = GetPin(i);
      if (p && p->IsConnected()) {
        HRESULT hr = p->Run(start);
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Running;
  return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = m_State;
  return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  CAutoLock lock(m_pLock);
  // Taking the new reference before dropping the old one keeps the clock alive when the same clock
  // is set twice.
  if (clock) clock->AddRef();
  if (m_pClock) m_pClock->Release();
  m_pClock = clock;
  return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  CAutoLock lock(m_pLock);
  *clock = m_pClock;
  // The caller gets its own reference. With no clock set, the result is null and still S_OK.
  if (m_pClock) m_pClock->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** e) {
  if (!e) return E_POINTER;
  std::vector<ComPtr<IPin>> pins;
  for (int i = 0, n = GetPinCount(); i < n; ++i)
    if (CBasePin* p = GetPin(i)) pins.emplace_back(static_cast<IPin*>(p));
  *e = new CEnumPins(std::move(pins));
  (*e)->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::FindPin(const wchar_t* id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  *pin = nullptr;
  for (int i = 0, n = GetPinCount(); i < n; ++i) {
    CBasePin* p = GetPin(i);
    if (p && p->Name() == id) {
      *pin = p;
      p->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  // wcsncpy writes no terminator when the name fills the space, so the next line sets one.
  std::wcsncpy(info->achName, m_name.c_str(), MAX_FILTER_NAME - 1);
  info->achName[MAX_FILTER_NAME - 1] = 0;
  info->pGraph = m_pGraph;
  // The caller must release pGraph when it is not null.
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, const wchar_t* name) {
  CAutoLock lock(m_pLock);
  m_pGraph = graph;
  m_pSink = nullptr;
  if (graph) {
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink) {
      m_pSink = sink;
      sink->Release();  // the graph outlives its membership
    }
  }
  m_name = name ? name : L"";
  return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR p1, LONG_PTR p2) {
  // No lock is taken here, so the pointer is read once and the null test and the call use the same
  // value.
  IMediaEventSink* sink = m_pSink;
  if (!sink) return E_NOTIMPL;
  return sink->Notify(code, p1, p2);
}

// Clock time less start time, in 100 ns units: a clock at 1,500,000 and a start at 1,000,000 give
// 500,000, or 50 ms.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME* t) {
  if (!t) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_pClock) return VFW_E_NO_CLOCK;
  REFERENCE_TIME now = 0;
  HRESULT hr = m_pClock->GetTime(&now);
  if (FAILED(hr)) return hr;
  *t = now - m_tStart;
  return S_OK;
}

bool CBaseFilter::IsActive() const { return m_State != State_Stopped; }
bool CBaseFilter::IsStopped() const { return m_State == State_Stopped; }

/*
 * Implements the connection handshake between pins and the sample path that runs over it. Connect
 * searches for a type both sides take, AttemptConnection tries one candidate, and the peer answers
 * in ReceiveConnection. The output side then settles the allocator in CompleteConnect, after which
 * Active commits it, GetDeliveryBuffer draws samples from it and Deliver hands them to the peer's
 * Receive. connected_ and mt_ describe the connection and are set and cleared together. Connecting
 * and disconnecting need a stopped filter.
 */
#include <cstring>
#include <cwchar>

#include "platform/com/com.h"
#include "platform/media/enumerators.h"
#include "platform/media/filter.h"

namespace {
// Enough for any real pin; keeps a GetMediaType that never ends from looping.
constexpr int kMaxTypePositions = 256;
}  // namespace

CBasePin::CBasePin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT*, const wchar_t* pinName,
                   PIN_DIRECTION dir)
    : CUnknown(objectName, nullptr), m_pFilter(filter), m_pLock(lock), pinName_(pinName ? pinName : L""), dir_(dir) {}

CBasePin::~CBasePin() {
  if (connected_) connected_->Release();
}

// A pin shares its filter's reference count: whoever holds a pin keeps the whole filter alive.
ULONG CBasePin::AddRef() { return m_pFilter->AddRef(); }
ULONG CBasePin::Release() { return m_pFilter->Release(); }

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

bool CBasePin::IsStopped() const { return m_pFilter->IsStopped(); }

// A pin that does not override this offers no types of its own, as any result but S_OK ends the
// enumeration loops.
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }

HRESULT CBasePin::SetMediaType(const CMediaType* mt) {
  mt_ = *mt;
  return S_OK;
}

// Two pins can connect only if their directions differ. Overrides call this first and add their
// own demands.
HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION d;
  HRESULT hr = pin->QueryDirection(&d);
  if (FAILED(hr)) return hr;
  return d == dir_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::Connect(IPin* receive, const AM_MEDIA_TYPE* pmt) {
  if (!receive) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (connected_) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  PIN_DIRECTION peerDir;
  if (FAILED(receive->QueryDirection(&peerDir)) || peerDir == dir_) return VFW_E_INVALID_DIRECTION;
  CMediaType partial;
  if (pmt) partial = *pmt;
  HRESULT hr = AgreeMediaType(receive, pmt ? &partial : nullptr);
  if (FAILED(hr)) BreakConnect();
  return hr;
}

// A fully specified type gets a single attempt, and that attempt's own error is returned.
// Otherwise both sides' type lists are searched, with partial as a filter, and a failure becomes
// VFW_E_NO_ACCEPTABLE_TYPES.
HRESULT CBasePin::AgreeMediaType(IPin* receive, const CMediaType* pmt) {
  if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(receive, pmt);
  // The output side's own types come first: their order is the pin's preference.
  HRESULT hr = dir_ == PINDIR_OUTPUT ? TryOwnTypes(receive, pmt) : TryPeerTypes(receive, pmt);
  if (SUCCEEDED(hr)) return hr;
  hr = dir_ == PINDIR_OUTPUT ? TryPeerTypes(receive, pmt) : TryOwnTypes(receive, pmt);
  return SUCCEEDED(hr) ? hr : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::TryOwnTypes(IPin* receive, const CMediaType* partial) {
  // Each position is tried as soon as it is asked for: a pin may note the
  // layout it offered last.
  for (int i = 0; i < kMaxTypePositions; ++i) {
    CMediaType mt;
    HRESULT hr = GetMediaType(i, &mt);
    // The end of the list may come as VFW_S_NO_MORE_ITEMS, which is a success code, so a FAILED
    // test would miss it.
    if (hr != S_OK) break;
    if (!mt.IsValid() || !mt.MatchesPartial(partial)) continue;
    if (SUCCEEDED(AttemptConnection(receive, &mt))) return S_OK;
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::TryPeerTypes(IPin* receive, const CMediaType* partial) {
  ComPtr<IEnumMediaTypes> e;
  if (FAILED(receive->EnumMediaTypes(&e)) || !e) return VFW_E_NO_ACCEPTABLE_TYPES;
  AM_MEDIA_TYPE* t = nullptr;
  ULONG n = 0;
  while (e->Next(1, &t, &n) == S_OK && n == 1) {
    // The enumerator hands over ownership of t. Copying and deleting it at once means none of the
    // exits below can leak it.
    CMediaType mt(*t);
    DeleteMediaType(t);
    if (!mt.MatchesPartial(partial)) continue;
    if (SUCCEEDED(AttemptConnection(receive, &mt))) return S_OK;
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

// Tries one type from start to end and, on failure, undoes whatever was set up, so the callers can
// go straight on to the next candidate.
HRESULT CBasePin::AttemptConnection(IPin* receive, const CMediaType* mt) {
  // Runs again for every candidate, because BreakConnect after a failed one drops what an override
  // acquired here, such as the output pin's m_pInputPin.
  HRESULT hr = CheckConnect(receive);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(mt);
  // S_FALSE is a refusal too, though it is a success code; it is turned into a real error for the
  // caller.
  if (hr != S_OK) {
    BreakConnect();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The peer is recorded before SetMediaType and CompleteConnect run, so overrides of these can
  // already use the connection.
  connected_ = receive;
  connected_->AddRef();
  hr = SetMediaType(mt);
  if (SUCCEEDED(hr)) {
    hr = receive->ReceiveConnection(this, mt);
    if (SUCCEEDED(hr)) {
      hr = CompleteConnect(receive);
      if (SUCCEEDED(hr)) return S_OK;
      // The peer has accepted by now and holds its half of the connection, so it must be told to
      // let go.
      receive->Disconnect();
    }
  }
  BreakConnect();
  connected_->Release();
  connected_ = nullptr;
  mt_ = CMediaType();
  return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// The receiving half of AttemptConnection, called by the connecting pin. On failure it cleans up
// this side only; the connector undoes its own.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) {
  if (!connector || !pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (connected_) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType mt(*pmt);
  hr = CheckMediaType(&mt);
  if (hr != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  connected_ = connector;
  connected_->AddRef();
  hr = SetMediaType(&mt);
  if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
  if (FAILED(hr)) {
    connected_->Release();
    connected_ = nullptr;
    mt_ = CMediaType();
    BreakConnect();
  }
  return hr;
}

// Breaks this side only; the other pin needs its own Disconnect. S_FALSE says there was nothing to
// break.
HRESULT CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (!connected_) return S_FALSE;
  HRESULT hr = BreakConnect();
  // If BreakConnect refuses, the peer and the type stay as they were.
  if (FAILED(hr)) return hr;
  connected_->Release();
  connected_ = nullptr;
  mt_ = CMediaType();
  return S_OK;
}

// The caller must release the pin it gets. Unconnected, it gets null along with the error.
HRESULT CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pin = connected_;
  if (!connected_) return VFW_E_NOT_CONNECTED;
  connected_->AddRef();
  return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!connected_) {
    // A zeroed structure can still go through FreeMediaType, which finds nothing to free.
    std::memset(mt, 0, sizeof *mt);
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(mt, &mt_);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = m_pFilter;
  // The reference belongs to the caller, who must release info->pFilter.
  m_pFilter->AddRef();
  info->dir = dir_;
  std::wcsncpy(info->achName, pinName_.c_str(), MAX_PIN_NAME - 1);
  // wcsncpy writes no terminator when the name fills the space, so a long name is cut and ended
  // here.
  info->achName[MAX_PIN_NAME - 1] = 0;
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = dir_;
  return S_OK;
}

// The pin's name doubles as its id. The caller frees the copy with CoTaskMemFree.
HRESULT CBasePin::QueryId(wchar_t** id) {
  if (!id) return E_POINTER;
  std::size_t bytes = (pinName_.size() + 1) * sizeof(wchar_t);
  *id = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, pinName_.c_str(), bytes);
  return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  CMediaType t(*mt);
  HRESULT hr = CheckMediaType(&t);
  // Callers ask a yes or no question here, so a refusal is S_FALSE rather than an error.
  return FAILED(hr) ? S_FALSE : hr;
}

// Collects the types up front, so the enumerator works on a snapshot. Invalid types are left out
// but still use up a position.
HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** e) {
  if (!e) return E_POINTER;
  std::vector<CMediaType> types;
  for (int i = 0; i < kMaxTypePositions; ++i) {
    CMediaType mt;
    if (GetMediaType(i, &mt) != S_OK) break;
    if (mt.IsValid()) types.push_back(mt);
  }
  *e = new CEnumMediaTypes(std::move(types));
  (*e)->AddRef();
  return S_OK;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  tStart_ = start;
  tStop_ = stop;
  rate_ = rate;
  return S_OK;
}

// ---- input pin ----

CBaseInputPin::CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                             const wchar_t* pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator) m_pAllocator->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

// Creates the pin's own allocator on first request and keeps it until NotifyAllocator replaces it
// or BreakConnect drops it.
HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_pAllocator) {
    auto* a = new CMemAllocator(L"input pin allocator", nullptr);
    // The query's reference is the one m_pAllocator holds; the AddRef further down is for the
    // caller.
    a->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
  }
  *allocator = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (!allocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  // The new allocator may be the one already held, as when the output pin picks this pin's own.
  // Releasing first could destroy it.
  allocator->AddRef();
  if (m_pAllocator) m_pAllocator->Release();
  m_pAllocator = allocator;
  m_bReadOnly = readOnly != FALSE;
  return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  // A stop in the middle of a flush would otherwise leave the pin refusing samples on the next
  // run.
  flushing_ = false;
  return S_OK;
}

// S_OK alone means that samples may flow. S_FALSE during a flush tells the sender to stop sending
// without reporting an error.
HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (flushing_) return S_FALSE;
  return S_OK;
}

// Does only the checks common to input pins. A type attached to the sample is tested here but not
// adopted, so acting on it is left to the caller.
HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  AM_MEDIA_TYPE* t = nullptr;
  if (sample->GetMediaType(&t) == S_OK && t) {
    CMediaType mt(*t);
    DeleteMediaType(t);
    if (CheckMediaType(&mt) != S_OK) return VFW_E_INVALIDMEDIATYPE;
  }
  return S_OK;
}

HRESULT CBaseInputPin::BeginFlush() {
  flushing_ = true;
  return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
  flushing_ = false;
  return S_OK;
}

// ---- output pin ----

CBaseOutputPin::CBaseOutputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                               const wchar_t* pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
  if (m_pAllocator) m_pAllocator->Release();
  if (m_pInputPin) m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
  HRESULT hr = CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  // CheckConnect runs once per candidate type, so an interface from an earlier attempt may still
  // be held.
  if (m_pInputPin) m_pInputPin->Release();
  m_pInputPin = nullptr;
  hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  return FAILED(hr) ? E_NOINTERFACE : S_OK;
}

// The caller owns the reference the query puts into *allocator.
HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) {
  auto* a = new CMemAllocator(L"output pin allocator", nullptr);
  return a->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
}

// Prefers the input pin's allocator and falls back to one of this pin's own if any step with the
// first fails. On success *allocator holds a reference for the caller, on failure it is null.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  *allocator = nullptr;
  ALLOCATOR_PROPERTIES props{};
  pin->GetAllocatorRequirements(&props);
  // Zero means that the input pin asked for no alignment, and an allocator needs at least 1.
  if (props.cbAlign == 0) props.cbAlign = 1;
  HRESULT hr = pin->GetAllocator(allocator);
  if (SUCCEEDED(hr)) {
    hr = DecideBufferSize(*allocator, &props);
    if (SUCCEEDED(hr)) {
      hr = pin->NotifyAllocator(*allocator, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
  }
  if (*allocator) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  hr = InitAllocator(allocator);
  if (SUCCEEDED(hr)) {
    // props still carries whatever the first DecideBufferSize call wrote into it, not the input
    // pin's bare requirements.
    hr = DecideBufferSize(*allocator, &props);
    if (SUCCEEDED(hr)) {
      hr = pin->NotifyAllocator(*allocator, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
  }
  if (*allocator) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  return hr;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  // DecideAllocator overwrites the pointer without releasing it, so an old allocator must go
  // first.
  if (m_pAllocator) {
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

// Without the commit the allocator gives out no buffers, so this must run before the first
// GetDeliveryBuffer.
HRESULT CBaseOutputPin::Active() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

// Decommitting also ends a GetBuffer call that waits for a free sample, so a streaming thread is
// not stuck while the filter stops.
HRESULT CBaseOutputPin::Inactive() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                          DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->GetBuffer(sample, start, end, flags);
}

// Samples go through the peer's IMemInputPin, while end of stream, flushes and segments go through
// its IPin in connected_.
HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (!connected_) return VFW_E_NOT_CONNECTED;
  return connected_->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  if (!connected_) return VFW_E_NOT_CONNECTED;
  return connected_->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  if (!connected_) return VFW_E_NOT_CONNECTED;
  return connected_->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (!connected_) return VFW_E_NOT_CONNECTED;
  return connected_->NewSegment(start, stop, rate);
}

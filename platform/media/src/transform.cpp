/*
 * Passes samples through a filter with one input and one output: Receive gets an output buffer,
 * copies the sample's times and flags, calls the derived class's Transform and delivers the
 * result. The pins hold little logic and ask the filter about connections and types. Two locks
 * share the work: m_csFilter guards state changes, m_csReceive keeps streaming calls in order.
 * Where both are needed, m_csFilter comes first, so code holding m_csReceive must not wait for
 * m_csFilter.
 */
#include "platform/media/transform.h"

CTransformInputPin::CTransformInputPin(const wchar_t* objectName, CTransformFilter* filter, HRESULT* phr,
                                       const wchar_t* name)
    : CBaseInputPin(objectName, filter, &filter->m_csFilter, phr, name), m_pTransformFilter(filter) {}

HRESULT CTransformInputPin::CheckConnect(IPin* pin) {
  // The filter may veto the connection before the base class does its own checks; the other
  // connection methods of both pins ask in the same order.
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receive) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receive);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(receive);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* mt) {
  HRESULT hr = m_pTransformFilter->CheckInputType(mt);
  // A success code such as S_FALSE also means refusal here. It becomes an error, since a caller
  // testing only FAILED would take it for acceptance.
  if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  // With the output already connected, a new input type must also convert to the type agreed
  // there.
  if (m_pTransformFilter->m_pOutput && m_pTransformFilter->m_pOutput->IsConnected())
    return m_pTransformFilter->CheckTransform(mt, &m_pTransformFilter->m_pOutput->CurrentMediaType());
  return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* mt) {
  HRESULT hr = CBasePin::SetMediaType(mt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
}

HRESULT CTransformInputPin::Receive(IMediaSample* sample) {
  // Held through Transform and the delivery downstream, so samples are handled one at a time and
  // Stop can wait for the current one by taking the same lock.
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  return m_pTransformFilter->Receive(sample);
}

HRESULT CTransformInputPin::EndOfStream() {
  // Under the same lock as samples, so the end of stream cannot overtake one still being
  // transformed.
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pTransformFilter->EndOfStream();
}

HRESULT CTransformInputPin::BeginFlush() {
  // Not under the receive lock: flushing is what unblocks a waiting Receive.
  CBaseInputPin::BeginFlush();
  return m_pTransformFilter->BeginFlush();
}

HRESULT CTransformInputPin::EndFlush() {
  // Waits until the interrupted Receive has left. The end of the flush goes downstream before this
  // pin accepts samples again, so none arrives there too early.
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  m_pTransformFilter->EndFlush();
  return CBaseInputPin::EndFlush();
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBasePin::NewSegment(start, stop, rate);
  return m_pTransformFilter->NewSegment(start, stop, rate);
}

CTransformOutputPin::CTransformOutputPin(const wchar_t* objectName, CTransformFilter* filter, HRESULT* phr,
                                         const wchar_t* name)
    : CBaseOutputPin(objectName, filter, &filter->m_csFilter, phr, name), m_pTransformFilter(filter) {}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
  // The output's types are judged against the input's current type, so the input has to be
  // connected first.
  if (!m_pTransformFilter->m_pInput->IsConnected()) return E_UNEXPECTED;
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receive) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receive);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CompleteConnect(receive);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  return m_pTransformFilter->DecideBufferSize(allocator, props);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mt) {
  if (!m_pTransformFilter->m_pInput->IsConnected()) return E_INVALIDARG;
  return m_pTransformFilter->CheckTransform(&m_pTransformFilter->m_pInput->CurrentMediaType(), mt);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* mt) {
  HRESULT hr = CBasePin::SetMediaType(mt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, mt);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* mt) {
  return m_pTransformFilter->GetMediaType(position, mt);
}

CTransformFilter::CTransformFilter(const wchar_t* name, IUnknown* outer, REFCLSID clsid)
    : CBaseFilter(name, outer, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
  delete m_pInput;
  delete m_pOutput;
}

CBasePin* CTransformFilter::GetPin(int n) {
  // Both pins are made together on the first request, so one check covers both. Methods that use
  // m_pInput or m_pOutput directly rely on an earlier GetPin call, which is why Stop, Pause and
  // FindPin begin with GetPin(0).
  if (!m_pInput) {
    HRESULT hr = S_OK;
    m_pInput = new CTransformInputPin(L"Transform input pin", this, &hr, L"XForm In");
    m_pOutput = new CTransformOutputPin(L"Transform output pin", this, &hr, L"XForm Out");
  }
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

HRESULT CTransformFilter::FindPin(const wchar_t* id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  GetPin(0);
  std::wstring s(id);
  // QueryInterface adds the reference that the caller has to release.
  if (s == L"In" || s == L"Input") return GetPin(0)->QueryInterface(IID_IPin, reinterpret_cast<void**>(pin));
  if (s == L"Out" || s == L"Output") return GetPin(1)->QueryInterface(IID_IPin, reinterpret_cast<void**>(pin));
  return CBaseFilter::FindPin(id, pin);
}

HRESULT CTransformFilter::Stop() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  GetPin(0);
  // Without both connections Pause never called StartStreaming, so only the state is reset and
  // StopStreaming is left out.
  if (!m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
    return S_OK;
  }
  // Done before m_csReceive is taken, because a Receive in progress holds that lock until its
  // delivery returns.
  m_pInput->Inactive();
  // Stop refuses new samples; then wait for the one in progress.
  m_State = State_Stopped;
  // Once this lock is obtained no Transform is running, so StopStreaming may release what
  // Transform uses.
  CAutoLock receive(&m_csReceive);
  m_pOutput->Inactive();
  HRESULT hr = StopStreaming();
  m_bEOSDelivered = false;
  return hr;
}

HRESULT CTransformFilter::Pause() {
  CAutoLock lock(&m_csFilter);
  GetPin(0);
  HRESULT hr = S_OK;
  if (m_State == State_Paused) return S_OK;
  if (!m_pInput->IsConnected()) {
    m_State = State_Paused;
    return S_OK;
  }
  if (!m_pOutput->IsConnected()) {
    m_State = State_Paused;
    return S_OK;
  }
  // Only a start from stopped calls StartStreaming; going from running to paused keeps the
  // streaming state. It comes before CBaseFilter::Pause, which activates the pins, so the derived
  // class is ready before data flows.
  if (m_State == State_Stopped) {
    CAutoLock receive(&m_csReceive);
    hr = StartStreaming();
    if (FAILED(hr)) return hr;
  }
  return CBaseFilter::Pause();
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* in, IMediaSample** out) {
  // On success the caller owns a reference to *out and must release it. The call can block until a
  // buffer is free.
  HRESULT hr = m_pOutput->GetDeliveryBuffer(out, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME s = 0, e = 0;
  HRESULT th = in->GetTime(&s, &e);
  // A sample without a stop time passes on only its start, and one without times leaves the
  // output's times unset.
  if (SUCCEEDED(th)) (*out)->SetTime(&s, th == S_OK ? &e : nullptr);
  (*out)->SetSyncPoint(in->IsSyncPoint() == S_OK);
  (*out)->SetDiscontinuity(in->IsDiscontinuity() == S_OK);
  (*out)->SetPreroll(in->IsPreroll() == S_OK);
  return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
  IMediaSample* out = nullptr;
  HRESULT hr = InitializeOutputSample(sample, &out);
  if (FAILED(hr)) return hr;
  // S_OK delivers the output and S_FALSE drops it silently; any other result goes back upstream as
  // the result of Receive.
  hr = Transform(sample, out);
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(out);
  } else if (hr == S_FALSE) {
    // Nothing to deliver for this input (e.g. the decoder wants more data).
    hr = S_OK;
  }
  // Gives up this filter's reference on every path; a receiver that keeps the sample holds its
  // own.
  out->Release();
  return hr;
}

HRESULT CTransformFilter::EndOfStream() {
  // With nothing connected downstream the notice counts as handled, so upstream sees no error. The
  // flush and segment methods below follow the same rule.
  if (!m_pOutput->IsConnected()) return S_OK;
  return m_pOutput->DeliverEndOfStream();
}

HRESULT CTransformFilter::BeginFlush() {
  if (!m_pOutput->IsConnected()) return S_OK;
  return m_pOutput->DeliverBeginFlush();
}

HRESULT CTransformFilter::EndFlush() {
  if (!m_pOutput->IsConnected()) return S_OK;
  return m_pOutput->DeliverEndFlush();
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (!m_pOutput->IsConnected()) return S_OK;
  return m_pOutput->DeliverNewSegment(start, stop, rate);
}

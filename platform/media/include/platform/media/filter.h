// Filter and pin base classes.
//
// CBaseFilter keeps state, clock and graph membership under the filter lock it
// is given; subclasses give their pins through GetPinCount/GetPin. Pins take
// their references on the filter. Connection tries the output pin's types
// first (in its GetMediaType order), then the input pin's; each type must pass
// both pins' CheckMediaType. The output pin then agrees an allocator with the
// input pin (DecideBufferSize sets the buffers).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/cunknown.h"
#include "platform/media/allocator.h"
#include "platform/media/critsec.h"
#include "platform/media/interfaces.h"

class CBaseFilter;

class CBasePin : public CUnknown, public IPin {
 public:
  CBasePin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, const wchar_t* pinName,
           PIN_DIRECTION dir);
  ~CBasePin() override;

  // The pin lives inside its filter: references go to the filter.
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return NonDelegatingQueryInterface(riid, ppv); }
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPin
  HRESULT Connect(IPin* receive, const AM_MEDIA_TYPE* mt) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* dir) override;
  HRESULT QueryId(wchar_t** id) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** e) override;
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override = 0;
  HRESULT EndFlush() override = 0;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // Overridables.
  virtual HRESULT CheckMediaType(const CMediaType* mt) = 0;
  virtual HRESULT GetMediaType(int position, CMediaType* mt);
  virtual HRESULT SetMediaType(const CMediaType* mt);
  virtual HRESULT CheckConnect(IPin* pin);
  virtual HRESULT BreakConnect() { return S_OK; }
  virtual HRESULT CompleteConnect(IPin* /*receive*/) { return S_OK; }
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }
  virtual HRESULT Run(REFERENCE_TIME /*start*/) { return S_OK; }

  bool IsConnected() const { return connected_ != nullptr; }
  IPin* GetConnected() const { return connected_; }
  const CMediaType& CurrentMediaType() const { return mt_; }
  const std::wstring& Name() const { return pinName_; }
  PIN_DIRECTION Direction() const { return dir_; }
  bool IsStopped() const;
  REFERENCE_TIME CurrentStartTime() const { return tStart_; }

 protected:
  HRESULT AgreeMediaType(IPin* receive, const CMediaType* mt);
  HRESULT AttemptConnection(IPin* receive, const CMediaType* mt);
  HRESULT TryOwnTypes(IPin* receive, const CMediaType* partial);
  HRESULT TryPeerTypes(IPin* receive, const CMediaType* partial);

  CBaseFilter* m_pFilter;
  CCritSec* m_pLock;
  std::wstring pinName_;
  PIN_DIRECTION dir_;
  IPin* connected_ = nullptr;  // one reference
  CMediaType mt_;
  REFERENCE_TIME tStart_ = 0, tStop_ = 0;
  double rate_ = 1.0;

 public:
  // Names the base classes' subclasses often use.
  CMediaType& m_mt = mt_;
  IPin*& m_Connected = connected_;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, const wchar_t* pinName);
  ~CBaseInputPin() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return NonDelegatingQueryInterface(riid, ppv); }
  ULONG AddRef() override { return CBasePin::AddRef(); }
  ULONG Release() override { return CBasePin::Release(); }
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMemInputPin
  HRESULT GetAllocator(IMemAllocator** allocator) override;
  HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveCanBlock() override { return S_OK; }

  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT BreakConnect() override;
  HRESULT Inactive() override;

  // S_OK when samples may come in now; VFW_E_WRONG_STATE when stopped, S_FALSE while flushing.
  HRESULT CheckStreaming();
  bool IsFlushing() const { return flushing_; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;  // one reference
  bool m_bReadOnly = false;
  std::atomic<bool> flushing_{false};
};

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, const wchar_t* pinName);
  ~CBaseOutputPin() override;

  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;
  virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
  virtual HRESULT InitAllocator(IMemAllocator** allocator);

  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* receive) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  // An empty sample of the agreed allocator (AM_GBF_NOWAIT: VFW_E_TIMEOUT when none is free).
  virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags);
  virtual HRESULT Deliver(IMediaSample* sample);
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  HRESULT EndOfStream() override { return E_UNEXPECTED; }
  HRESULT BeginFlush() override { return E_UNEXPECTED; }
  HRESULT EndFlush() override { return E_UNEXPECTED; }

  IMemAllocator* Allocator() const { return m_pAllocator; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;  // one reference
  IMemInputPin* m_pInputPin = nullptr;    // one reference
};

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  CBaseFilter(const wchar_t* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid, HRESULT* phr = nullptr);
  ~CBaseFilter() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPersist
  HRESULT GetClassID(CLSID* clsid) override;
  // IMediaFilter
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;
  HRESULT SetSyncSource(IReferenceClock* clock) override;
  HRESULT GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter
  HRESULT EnumPins(IEnumPins** e) override;
  HRESULT FindPin(const wchar_t* id, IPin** pin) override;
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, const wchar_t* name) override;
  HRESULT QueryVendorInfo(wchar_t**) override { return E_NOTIMPL; }
  // IAMovieSetup
  HRESULT Register() override { return S_FALSE; }
  HRESULT Unregister() override { return S_FALSE; }

  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;
  virtual const void* GetSetupData() { return nullptr; }

  // Reports an event to the graph (EC_COMPLETE and friends).
  HRESULT NotifyEvent(LONG code, LONG_PTR p1, LONG_PTR p2);
  // Stream time now: clock - start; fails without a clock or when stopped.
  HRESULT StreamTime(REFERENCE_TIME* t);

  bool IsActive() const;
  bool IsStopped() const;
  FILTER_STATE State() const { return m_State; }
  IFilterGraph* Graph() const { return m_pGraph; }
  const std::wstring& FilterName() const { return m_name; }

 protected:
  CCritSec* m_pLock;
  CLSID m_clsid;
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  std::atomic<REFERENCE_TIME> m_tStart{0};
  IReferenceClock* m_pClock = nullptr;  // one reference
  IFilterGraph* m_pGraph = nullptr;     // not counted: the graph owns the filter
  std::atomic<IMediaEventSink*> m_pSink{nullptr};  // not counted
  std::wstring m_name;
};

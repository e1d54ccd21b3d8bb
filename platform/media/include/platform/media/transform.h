// Transform-filter base: one input pin, one output pin, one output sample per
// input sample. The input must be connected before the output; the output's
// types come from GetMediaType, checked against the input by CheckTransform.
// Receive runs under the receive lock; state changes take the filter lock.
#pragma once

#include "platform/media/filter.h"

class CTransformFilter;

// The filter declares virtual methods with these same names, some with an added pin direction, so
// a derived transform can change how a call is handled without supplying a pin class of its own.
class CTransformInputPin : public CBaseInputPin {
 public:
  CTransformInputPin(const wchar_t* objectName, CTransformFilter* filter, HRESULT* phr, const wchar_t* name);
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receive) override;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  // A plain pointer that shows no ownership: the pin is usable only while its filter exists.
  CTransformFilter* m_pTransformFilter;
};

// Unlike the input pin, this one also proposes media types and settles buffer sizes. The filter
// has pure virtuals with the same two signatures, so those answers must come from the derived
// transform.
class CTransformOutputPin : public CBaseOutputPin {
 public:
  CTransformOutputPin(const wchar_t* objectName, CTransformFilter* filter, HRESULT* phr, const wchar_t* name);
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receive) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;

 private:
  CTransformFilter* m_pTransformFilter;
};

class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(const wchar_t* name, IUnknown* outer, REFCLSID clsid);
  ~CTransformFilter() override;

  // Fixed at one input and one output, so a derived class with more pins must override this
  // together with GetPin and FindPin.
  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  HRESULT FindPin(const wchar_t* id, IPin** pin) override;
  HRESULT Stop() override;
  HRESULT Pause() override;

  // What a transform provides.
  virtual HRESULT Transform(IMediaSample* in, IMediaSample* out) = 0;
  // Judges an input type alone, because the input connects first and there is no output type yet
  // to pair it with. CheckTransform judges the pair.
  virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
  virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;
  virtual HRESULT GetMediaType(int position, CMediaType* mt) = 0;

  // From here to CompleteConnect the defaults accept everything, so a derived class overrides only
  // what it needs. One hook serves both pins, and the direction argument tells them apart.
  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }
  virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
  virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
  virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

 protected:
  // An output sample carrying the input sample's times and flags.
  virtual HRESULT InitializeOutputSample(IMediaSample* in, IMediaSample** out);

  // With two locks, a thread can take the filter lock while a sample is still being processed
  // under the other. Code that needs both must take them in one fixed order, or two threads can
  // deadlock.
  CCritSec m_csFilter;
  CCritSec m_csReceive;
  CTransformInputPin* m_pInput = nullptr;
  CTransformOutputPin* m_pOutput = nullptr;
  bool m_bEOSDelivered = false;

  // The pins need friendship to reach the protected locks and pin pointers.
  friend class CTransformInputPin;
  friend class CTransformOutputPin;
};

// The system reference clock (100 ns units on a steady clock). The graph uses
// it when no filter (the audio renderer) offers a clock of its own.
#pragma once

#include "platform/com/cunknown.h"
#include "platform/media/interfaces.h"

REFERENCE_TIME SystemClockNow();

class CSystemClock final : public CUnknown, public IReferenceClock {
 public:
  CSystemClock() : CUnknown(L"system clock", nullptr) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT GetTime(REFERENCE_TIME* t) override {
    if (!t) return E_POINTER;
    *t = SystemClockNow();
    return S_OK;
  }
};

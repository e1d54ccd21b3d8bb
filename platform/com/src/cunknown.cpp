/*
 * Keeps each object's own reference count, which deletes the object at zero, and a process-wide
 * count of live objects.
 */
#include "platform/com/cunknown.h"

namespace {
std::atomic<LONG> g_objects{0};
}

// Without an outer, owner_ is the object's inner face, so delegated calls come back to its own
// count. An outer is stored without AddRef; a counted one would form a cycle.
CUnknown::CUnknown(const wchar_t* name, IUnknown* outer, HRESULT* /*phr*/)
    : name_(name), owner_(outer ? outer : &inner_) {
  g_objects.fetch_add(1);
}

CUnknown::~CUnknown() { g_objects.fetch_sub(1); }

LONG CUnknown::ObjectsActive() { return g_objects.load(); }

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) {
    *ppv = &inner_;
    NonDelegatingAddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(ref_.fetch_add(1) + 1); }

ULONG CUnknown::NonDelegatingRelease() {
  LONG r = ref_.fetch_sub(1) - 1;
  if (r == 0) {
    // Guard against a destructor that takes and drops a reference again.
    ref_.store(1);
    delete this;
    return 0;
  }
  return r < 0 ? 0 : static_cast<ULONG>(r);
}

HRESULT GetInterface(IUnknown* face, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = face;
  face->AddRef();
  return S_OK;
}

/*
 * Turns a module's static class table into registry records and class factories. Registration
 * finds the module's own file path and stores it with each class, so a later CoCreateInstance can
 * load that file and reach the table again through ComGetClassObjectFromTemplates. The
 * TemplateFactory returned there builds objects with the entry's m_lpfnNew. Live CUnknown objects
 * and server locks together decide the answer of ComCanUnloadNow.
 */
#include "platform/com/server.h"

#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdlib>

#include "platform/com/cunknown.h"

namespace {

// Changed by LockServer on any factory, so each lock needs a matching unlock before the module
// reports that it can unload.
std::atomic<LONG> g_serverLocks{0};

class TemplateFactory final : public IClassFactory {
 public:
  // Keeps a pointer into the table, which must outlive the factory.
  explicit TemplateFactory(const CFactoryTemplate* t) : t_(t) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++ref_); }
  ULONG Release() override {
    // The result is kept in a local because ref_ is gone once the object is deleted.
    LONG r = --ref_;
    if (r == 0) delete this;
    return static_cast<ULONG>(r);
  }

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* obj = t_->m_lpfnNew(outer, &hr);
    // A creation routine that returns null without setting a failure code is reported as out of
    // memory.
    if (!obj) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
      // A new object has a count of 0, so taking and dropping one reference (0, 1, 0) runs the
      // normal deletion.
      obj->NonDelegatingAddRef();
      obj->NonDelegatingRelease();
      return hr;
    }
    // Hold one reference across the query so a failed query frees the object.
    obj->NonDelegatingAddRef();
    // The non-delegating query matters when aggregated: it returns the object's own IUnknown,
    // where a delegated one would ask the outer object. On success the count goes 1, 2, then 1
    // after the release below; on failure it goes from 1 to 0 and the object is deleted.
    hr = obj->NonDelegatingQueryInterface(riid, ppv);
    obj->NonDelegatingRelease();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) ++g_serverLocks;
    else --g_serverLocks;
    return S_OK;
  }

 private:
  ~TemplateFactory() = default;
  const CFactoryTemplate* t_;
  std::atomic<LONG> ref_{0};
};

}  // namespace

HRESULT ComRegisterFilterSetup(const AMOVIESETUP_FILTER* s, BOOL doRegister) {
  if (!s || !s->clsID) return E_POINTER;
  if (!doRegister) {
    ComRegistry::UnregisterFilter(*s->clsID);
    return S_OK;
  }
  RegFilter f;
  f.clsid = *s->clsID;
  f.name = s->strName ? s->strName : L"";
  f.merit = s->dwMerit;
  // A pin count with a null pin array yields a filter without pins; the media type loop below
  // treats its array the same way.
  for (UINT i = 0; i < s->nPins && s->lpPin; ++i) {
    const AMOVIESETUP_PIN& p = s->lpPin[i];
    RegPin rp;
    rp.name = p.strName ? p.strName : L"";
    rp.rendered = p.bRendered;
    rp.output = p.bOutput;
    rp.zero = p.bZero;
    rp.many = p.bMany;
    rp.connectsToFilter = p.clsConnectsToFilter ? *p.clsConnectsToFilter : GUID_NULL;
    rp.connectsToPin = p.strConnectsToPin ? p.strConnectsToPin : L"";
    for (UINT k = 0; k < p.nMediaTypes && p.lpMediaType; ++k) {
      const AMOVIESETUP_MEDIATYPE& mt = p.lpMediaType[k];
      // A missing major or minor type is stored as GUID_NULL.
      rp.types.push_back({mt.clsMajorType ? *mt.clsMajorType : GUID_NULL,
                          mt.clsMinorType ? *mt.clsMinorType : GUID_NULL});
    }
    f.pins.push_back(std::move(rp));
  }
  ComRegistry::RegisterFilter(f);
  return S_OK;
}

HRESULT ComRegisterTemplates(const CFactoryTemplate* templates, int count, const void* anyAddressInModule,
                             BOOL doRegister) {
  if (!templates || count < 0) return E_POINTER;
  std::string path;
  Dl_info info{};
  if (anyAddressInModule && dladdr(anyAddressInModule, &info) && info.dli_fname) {
    // An absolute path: later creation must not depend on the current folder.
    char* abs = realpath(info.dli_fname, nullptr);
    // realpath returns null when it cannot resolve the name, and then the loader's own name is
    // used. Its buffer comes from malloc, hence the free, which accepts null.
    path = abs ? abs : info.dli_fname;
    std::free(abs);
  }
  // Removal goes by class id alone, so only registration needs the path.
  if (doRegister && path.empty()) return E_FAIL;
  for (int i = 0; i < count; ++i) {
    const CFactoryTemplate& t = templates[i];
    if (!t.m_ClsID) return E_POINTER;
    if (doRegister) {
      ComRegistry::RegisterModuleClass(*t.m_ClsID, t.m_Name ? t.m_Name : L"", path, "Both");
      if (t.m_pAMovieSetup_Filter) {
        HRESULT hr = ComRegisterFilterSetup(t.m_pAMovieSetup_Filter, TRUE);
        // Stops at the first failure; entries handled before it stay registered.
        if (FAILED(hr)) return hr;
      }
    } else {
      ComRegistry::UnregisterClass(*t.m_ClsID);
      ComRegistry::UnregisterFilter(*t.m_ClsID);
    }
  }
  return S_OK;
}

HRESULT ComGetClassObjectFromTemplates(const CFactoryTemplate* templates, int count, REFCLSID clsid,
                                       REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Checked before a factory is allocated, so the query below cannot fail and leave one behind.
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  for (int i = 0; i < count; ++i) {
    if (templates[i].m_ClsID && *templates[i].m_ClsID == clsid && templates[i].m_lpfnNew) {
      auto* f = new TemplateFactory(&templates[i]);
      // The factory starts at zero references; this query takes the first one for the caller.
      return f->QueryInterface(riid, ppv);
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComCanUnloadNow() {
  return CUnknown::ObjectsActive() == 0 && g_serverLocks.load() == 0 ? S_OK : S_FALSE;
}

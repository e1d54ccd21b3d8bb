/*
 * Loads plug-in modules through dlopen and creates objects by class id. CoCreateInstance looks the
 * class up in ComRegistry and either calls a built-in creation routine directly or goes through
 * CoGetClassObject, which loads the module and asks its DllGetClassObject for a factory. Load and
 * lookup failures leave a code and text in per-thread variables that a later success does not
 * clear, so read them only after a failure. The CoInitialize calls keep no state.
 */
#include "platform/com/com.h"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/com/registry.h"

namespace {
thread_local DWORD t_lastError = 0;
thread_local std::string t_lastErrorText;

void SetError(DWORD e, std::string text) {
  t_lastError = e;
  t_lastErrorText = std::move(text);
}
}  // namespace

HRESULT CoInitialize(void*) { return S_OK; }
HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }
void CoUninitialize() {}

// A zero-byte request still allocates one byte, so null means only that memory ran out.
void* CoTaskMemAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void CoTaskMemFree(void* p) { std::free(p); }

HMODULE LoadLibrary(const std::string& path) {
  // Symbols stay local to the module: two modules may carry the same helper
  // code without one binding to the other's copy.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves the module's undefined functions at load, so a missing one fails here and
  // not at its first call.
  if (!h) {
    const char* e = dlerror();
    SetError(ERROR_MOD_NOT_FOUND, e ? e : "cannot load module");
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(h);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) {
    SetError(ERROR_PROC_NOT_FOUND, "no module");
    return nullptr;
  }
  // Clears any older error, so the text read after a failed dlsym belongs to this lookup.
  dlerror();
  void* p = dlsym(reinterpret_cast<void*>(module), name);
  if (!p) {
    const char* e = dlerror();
    SetError(ERROR_PROC_NOT_FOUND, e ? e : std::string("entry point not found: ") + name);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

BOOL FreeLibrary(HMODULE module) {
  return module && dlclose(reinterpret_cast<void*>(module)) == 0 ? TRUE : FALSE;
}

DWORD GetLastError() { return t_lastError; }
std::string GetLastErrorText() { return t_lastErrorText; }

HRESULT CallModuleEntry(const std::string& path, const char* entry, HMODULE* loaded) {
  if (loaded) *loaded = nullptr;
  HMODULE h = LoadLibrary(path);
  if (!h) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  auto fn = reinterpret_cast<PFN_DllRegisterServer>(GetProcAddress(h, entry));
  if (!fn) {
    // Drops the load taken above, since the caller gets no handle to free.
    FreeLibrary(h);
    return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  }
  // Set before the entry point runs, so the caller has the handle even when that call returns a
  // failure.
  if (loaded) *loaded = h;
  return fn();
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  RegClass c;
  // Built-in classes have an empty module path and so no class object here; CoCreateInstance calls
  // their create routine itself.
  if (!ComRegistry::FindClass(clsid, &c) || c.modulePath.empty()) return REGDB_E_CLASSNOTREG;
  // The load is kept: a module serving objects stays in memory.
  HMODULE h = LoadLibrary(c.modulePath);
  if (!h) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  auto get = reinterpret_cast<PFN_DllGetClassObject>(GetProcAddress(h, "DllGetClassObject"));
  if (!get) {
    FreeLibrary(h);
    return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  }
  return get(clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An outer object needs the new object's own IUnknown to control its lifetime, so no other
  // interface may be asked for first.
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  RegClass c;
  if (!ComRegistry::FindClass(clsid, &c)) return REGDB_E_CLASSNOTREG;
  if (c.create) return c.create(outer, riid, ppv);
  ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, clsctx, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, riid, ppv);
}

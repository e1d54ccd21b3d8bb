// A minimal plug-in module serving one class, for the registry tests.
#include "platform/com/cunknown.h"
#include "platform/com/server_module.h"

constexpr CLSID CLSID_TestPlugin = MakeGuid("3D7C1A52-6B0E-4F8A-9C1D-2E5F7A8B9C01");
constexpr GUID kMajor = MakeGuid("3D7C1A52-6B0E-4F8A-9C1D-2E5F7A8B9C02");

namespace {
class TestObject : public CUnknown, public IPersist {
 public:
  explicit TestObject(IUnknown* outer) : CUnknown(L"test object", outer) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT GetClassID(CLSID* c) override {
    if (!c) return E_POINTER;
    *c = CLSID_TestPlugin;
    return S_OK;
  }
  // Returns the object with no reference taken, leaving the first to the caller. The result
  // argument is unused, as nothing here reports failure.
  static CUnknown* CreateInstance(IUnknown* outer, HRESULT*) { return new TestObject(outer); }
};

// These tables point at one another, from media type through pin and filter to the template below,
// and each count must match its array.
const AMOVIESETUP_MEDIATYPE kTypes[] = {{&kMajor, &GUID_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {L"In", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, L"Out", 1, kTypes},
};
const AMOVIESETUP_FILTER kFilter = {&CLSID_TestPlugin, L"Test Plug-in Filter", MERIT_UNLIKELY, 1, kPins};
}  // namespace

CFactoryTemplate g_Templates[] = {
    {L"Test Plug-in Filter", &CLSID_TestPlugin, TestObject::CreateInstance, nullptr, &kFilter},
};
// Must equal the number of entries in g_Templates.
int g_cTemplates = 1;

// Looked up by name when the module is registered, so the exported name must stay as it is. TRUE
// registers, and FALSE below undoes it.
CORVANE_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
CORVANE_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
CORVANE_EXPORT HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** p) { return AMovieDllGetClassObject(c, i, p); }
CORVANE_EXPORT HRESULT DllCanUnloadNow() { return AMovieDllCanUnloadNow(); }

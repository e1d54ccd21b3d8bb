// Entry points of the TZVideoDecode plug-in and its registration record.
#include "TZVideoDecodeFilter.h"
#include "platform/com/server_module.h"

namespace {
const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_avc1}};
const AMOVIESETUP_PIN kPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, L"Output", 1, kPinTypes},
    {L"Output", FALSE, TRUE, FALSE, FALSE, &GUID_NULL, L"Input", 1, kPinTypes},
};
// The 2 is the number of entries in kPins. Registration gets only a bare pointer, so the two must
// change together.
const AMOVIESETUP_FILTER kFilter = {&CLSID_TZVideoDecode, L"TZ Video Decode", MERIT_DO_NOT_USE, 2, kPins};
}  // namespace

// The null slot is the optional load-time hook, and the last field is the record that
// DllRegisterServer puts in the registry.
CFactoryTemplate g_Templates[] = {
    {L"TZ Video Decode", &CLSID_TZVideoDecode, TZVideoDecodeFilter::CreateInstance, nullptr, &kFilter},
};
// Must equal the entry count of g_Templates, which the base library walks by this number.
int g_cTemplates = 1;

CORVANE_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
CORVANE_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
CORVANE_EXPORT HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** p) { return AMovieDllGetClassObject(c, i, p); }
CORVANE_EXPORT HRESULT DllCanUnloadNow() { return AMovieDllCanUnloadNow(); }

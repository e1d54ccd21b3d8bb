// Plug-in entry points of TZAudioDecode.
#include "aac_decode.h"
#include "platform/com/server_module.h"

namespace {
// These types let graph building find the decoder for AAC; CheckInputType still has the final say
// on channels and rate.
const AMOVIESETUP_MEDIATYPE kInTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_AAC}};
const AMOVIESETUP_MEDIATYPE kOutTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const AMOVIESETUP_PIN kPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, L"Output", 1, kInTypes},
    {L"Output", FALSE, TRUE, FALSE, FALSE, &GUID_NULL, L"Input", 1, kOutTypes},
};
// At normal merit, automatic graph building can choose this filter. The 2 counts the entries in
// kPins.
const AMOVIESETUP_FILTER kFilter = {&CLSID_TZAudioDecode, L"TZ Audio Decode", MERIT_NORMAL, 2, kPins};
}  // namespace

CFactoryTemplate g_Templates[] = {
    {L"TZ Audio Decode", &CLSID_TZAudioDecode, CreateTZAudioDecode, nullptr, &kFilter},
};
// Keep equal to the number of entries above; a class past the count would not be found.
int g_cTemplates = 1;

CORVANE_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
CORVANE_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
CORVANE_EXPORT HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** p) { return AMovieDllGetClassObject(c, i, p); }
CORVANE_EXPORT HRESULT DllCanUnloadNow() { return AMovieDllCanUnloadNow(); }

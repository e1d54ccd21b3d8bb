// Plug-in entry points of MP4Splitter.
#include "mp4_demux.h"
#include "platform/com/server_module.h"

namespace {
const AMOVIESETUP_MEDIATYPE kOutTypes[] = {{&MEDIATYPE_Stream, &GUID_NULL}};
// There is no input pin, since the filter opens its file itself in Load. The last TRUE says there
// can be several outputs: Load makes at most one video and one audio pin.
const AMOVIESETUP_PIN kPins[] = {
    {L"Output", FALSE, TRUE, FALSE, TRUE, &GUID_NULL, nullptr, 1, kOutTypes},
};
const AMOVIESETUP_FILTER kFilter = {&CLSID_MP4DeMux, L"MP4 DeMux Filter", MERIT_NORMAL, 1, kPins};
}  // namespace

CFactoryTemplate g_Templates[] = {
    {L"MP4 DeMux Filter", &CLSID_MP4DeMux, CreateMP4DeMux, nullptr, &kFilter},
};
// Has to match the number of entries in g_Templates.
int g_cTemplates = 1;

CORVANE_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
CORVANE_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
CORVANE_EXPORT HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** p) { return AMovieDllGetClassObject(c, i, p); }
CORVANE_EXPORT HRESULT DllCanUnloadNow() { return AMovieDllCanUnloadNow(); }

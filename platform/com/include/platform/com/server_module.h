// Include in exactly one source file of a plug-in module, after defining the
// module's g_Templates table.
#pragma once

#include "platform/com/server.h"

extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

inline HRESULT AMovieDllRegisterServer2(BOOL doRegister) {
  return ComRegisterTemplates(g_Templates, g_cTemplates, static_cast<const void*>(g_Templates), doRegister);
}
inline HRESULT AMovieDllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return ComGetClassObjectFromTemplates(g_Templates, g_cTemplates, clsid, riid, ppv);
}
inline HRESULT AMovieDllCanUnloadNow() { return ComCanUnloadNow(); }

#define CORVANE_EXPORT extern "C" __attribute__((visibility("default")))

// Helpers for a plug-in module's entry points: a table of the classes the
// module serves (with their filter setup records), registration of that table
// and a class factory over it.
//
// The module defines `g_Templates` and `g_cTemplates` and exports
//   DllRegisterServer   -> AMovieDllRegisterServer2(TRUE)
//   DllUnregisterServer -> AMovieDllRegisterServer2(FALSE)
//   DllGetClassObject   -> AMovieDllGetClassObject
//   DllCanUnloadNow     -> AMovieDllCanUnloadNow
// by including server_module.h in one source file.
#pragma once

#include "platform/com/registry.h"

struct AMOVIESETUP_MEDIATYPE {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
};

struct AMOVIESETUP_PIN {
  const wchar_t* strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  const wchar_t* strConnectsToPin;
  UINT nMediaTypes;
  const AMOVIESETUP_MEDIATYPE* lpMediaType;
};

struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const wchar_t* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

class CUnknown;
using LPFNNewCOMObject = CUnknown* (*)(IUnknown* outer, HRESULT* phr);
using LPFNInitRoutine = void (*)(BOOL loading, const CLSID* clsid);

struct CFactoryTemplate {
  const wchar_t* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;
};

// Registers (or removes) every class of the table with the module's file path,
// which is found from `anyAddressInModule`.
HRESULT ComRegisterTemplates(const CFactoryTemplate* templates, int count, const void* anyAddressInModule,
                             BOOL doRegister);
HRESULT ComGetClassObjectFromTemplates(const CFactoryTemplate* templates, int count, REFCLSID clsid,
                                       REFIID riid, void** ppv);
HRESULT ComCanUnloadNow();
// Records a filter setup record (idempotent).
HRESULT ComRegisterFilterSetup(const AMOVIESETUP_FILTER* setup, BOOL doRegister);

// The in-process class and filter registry.
//
// Classes map to a creation routine: either one built into the platform or a
// plug-in module's DllGetClassObject. Filters carry the setup record that
// graph building reads (name, merit, pins and their types). Registering again
// replaces the earlier record, so registration is idempotent.
#pragma once

#include <string>
#include <vector>

#include "platform/com/unknown.h"

// Merits (the graph tries higher merits first and never picks a filter at or
// below MERIT_DO_NOT_USE by itself).
constexpr DWORD MERIT_PREFERRED = 0x800000;
constexpr DWORD MERIT_NORMAL = 0x600000;
constexpr DWORD MERIT_UNLIKELY = 0x400000;
constexpr DWORD MERIT_DO_NOT_USE = 0x200000;
constexpr DWORD MERIT_SW_COMPRESSOR = 0x100000;
constexpr DWORD MERIT_HW_COMPRESSOR = 0x100050;

struct RegPinType {
  GUID major;
  GUID minor;
};

struct RegPin {
  std::wstring name;
  BOOL rendered = FALSE;
  BOOL output = FALSE;
  BOOL zero = FALSE;
  BOOL many = FALSE;
  CLSID connectsToFilter = GUID_NULL;
  std::wstring connectsToPin;
  std::vector<RegPinType> types;
};

struct RegFilter {
  CLSID clsid = GUID_NULL;
  std::wstring name;
  DWORD merit = 0;
  std::vector<RegPin> pins;
};

using BuiltinCreateFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

struct RegClass {
  CLSID clsid = GUID_NULL;
  std::wstring name;
  std::string modulePath;        // empty for built-in classes
  BuiltinCreateFn create = nullptr;  // built-in classes only
  std::string threadingModel;
};

namespace ComRegistry {
void RegisterBuiltinClass(REFCLSID clsid, const std::wstring& name, BuiltinCreateFn create);
void RegisterModuleClass(REFCLSID clsid, const std::wstring& name, const std::string& modulePath,
                         const std::string& threadingModel);
void UnregisterClass(REFCLSID clsid);
bool FindClass(REFCLSID clsid, RegClass* out);

void RegisterFilter(const RegFilter& filter);
void UnregisterFilter(REFCLSID clsid);
bool FindFilter(REFCLSID clsid, RegFilter* out);
// Every registered filter, highest merit first (equal merits keep their
// registration order).
std::vector<RegFilter> FiltersByMerit();
}  // namespace ComRegistry

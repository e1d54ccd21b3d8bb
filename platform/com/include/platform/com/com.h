// Object creation by class id, task memory and plug-in modules.
#pragma once

#include <string>

#include "platform/com/unknown.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC = 0x3;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;

constexpr HRESULT HRESULT_FROM_WIN32(DWORD e) {
  return e == 0 ? S_OK : MakeHr(0x80070000u | (e & 0xFFFFu));
}
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();

// Creates an object of a registered class: classes built into the platform
// first, then classes whose module registered them.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, void* reserved, REFIID riid, void** ppv);

void* CoTaskMemAlloc(std::size_t bytes);
void CoTaskMemFree(void* p);

// Plug-in modules (shared objects). A loaded module stays loaded until
// FreeLibrary drops its last load.
struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using HINSTANCE = HMODULE;
using FARPROC = void (*)();

HMODULE LoadLibrary(const std::string& path);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// Why the last LoadLibrary/GetProcAddress on this thread failed.
DWORD GetLastError();
std::string GetLastErrorText();

// Entry points a plug-in module exports.
using PFN_DllRegisterServer = HRESULT (*)();
using PFN_DllUnregisterServer = HRESULT (*)();
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using PFN_DllCanUnloadNow = HRESULT (*)();

// Loads a module and calls one of its no-argument entry points
// ("DllRegisterServer" or "DllUnregisterServer"). The module stays loaded.
// Results: the entry point's own, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when
// the file does not load, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) when the
// entry point is missing.
HRESULT CallModuleEntry(const std::string& path, const char* entry, HMODULE* loaded = nullptr);

// Windows-style scalar types, result codes and GUIDs, so that code written
// in the Windows idiom (HRESULT, BOOL, DWORD) reads the same here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using BOOL = int;
using HRESULT = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using REFERENCE_TIME = std::int64_t;  // 100 ns units

#ifndef TRUE
// The guards let an earlier definition of either macro stand instead of being redefined.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Codes with the top bit set come out negative, which is what FAILED tests: 0x80004005 becomes
// -2147467259.
constexpr HRESULT MakeHr(std::uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHr(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHr(0x80004002);
constexpr HRESULT E_POINTER = MakeHr(0x80004003);
constexpr HRESULT E_ABORT = MakeHr(0x80004004);
constexpr HRESULT E_FAIL = MakeHr(0x80004005);
constexpr HRESULT E_UNEXPECTED = MakeHr(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = MakeHr(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHr(0x80070057);
constexpr HRESULT E_ACCESSDENIED = MakeHr(0x80070005);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHr(0x80040111);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHr(0x80040110);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHr(0x80040154);

// A failure that carries the system's reason (an errno value), and that
// reason back (0 for any other result).
constexpr HRESULT HResultFromErrno(int error) {
  // Only the low 16 bits of the errno are kept. Error 13 gives 0xA0CE000D, which is negative and
  // so a failure; even error 0 gives one.
  return MakeHr(0xA0CE0000u | (static_cast<std::uint32_t>(error) & 0xFFFFu));
}
constexpr int ErrnoFromHResult(HRESULT hr) {
  // The upper half must match exactly, so E_ACCESSDENIED gives 0 although its low half is not
  // zero.
  return (static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0xA0CE0000u ? static_cast<int>(hr & 0xFFFF) : 0;
}

// S_FALSE is 1 and therefore counts as success; a caller that must tell it from S_OK has to
// compare.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
  }
  friend bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
  friend bool operator<(const GUID& a, const GUID& b) {
    // This is byte order, good for sorted containers but not numeric: on a little-endian host
    // Data1 0x100 sorts before Data1 1.
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
  }
};
// Comparison and hash work on the raw 16 bytes, so padding between the fields would break both.
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;
constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

template <>
struct std::hash<GUID> {
  std::size_t operator()(const GUID& g) const noexcept {
    std::uint64_t a, b;
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
    // Multiplying one half first keeps equal halves from cancelling to 0, as a plain XOR of them
    // would.
    return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};

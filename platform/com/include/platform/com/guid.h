// GUIDs written as text, parsed at compile time.
#pragma once

#include "platform/base/wintypes.h"

namespace corvane_detail {
// A character outside 0-9, a-f and A-F reaches the throw, which is not a constant expression, so a
// mistyped GUID constant stops the build.
constexpr std::uint32_t HexVal(char c) {
  return (c >= '0' && c <= '9')   ? std::uint32_t(c - '0')
         : (c >= 'a' && c <= 'f') ? std::uint32_t(c - 'a' + 10)
         : (c >= 'A' && c <= 'F') ? std::uint32_t(c - 'A' + 10)
                                  : throw "bad hex digit in GUID";
}
// Reads n digits, most significant first: "1F" gives 1, then (1 << 4) | 15 = 31. Eight digits fill
// the 32-bit result.
constexpr std::uint32_t Hex(const char* s, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 4) | HexVal(s[i]);
  return v;
}
}  // namespace corvane_detail

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (no braces).
constexpr GUID MakeGuid(const char (&s)[37]) {
  using corvane_detail::Hex;
  GUID g{};
  g.Data1 = Hex(s, 8);
  // The offsets step over the dashes at 8, 13, 18 and 23.
  g.Data2 = static_cast<std::uint16_t>(Hex(s + 9, 4));
  g.Data3 = static_cast<std::uint16_t>(Hex(s + 14, 4));
  g.Data4[0] = static_cast<std::uint8_t>(Hex(s + 19, 2));
  g.Data4[1] = static_cast<std::uint8_t>(Hex(s + 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<std::uint8_t>(Hex(s + 24 + 2 * i, 2));
  return g;
}

// A media subtype or major type built from a four-character code.
constexpr GUID FourCCGuid(std::uint32_t fcc) {
  GUID g = MakeGuid("00000000-0000-0010-8000-00AA00389B71");
  g.Data1 = fcc;
  return g;
}
constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
  // The first character lands in the lowest byte: 'Y','U','Y','2' gives 0x32595559. Going through
  // uint8_t keeps a negative char from sign-extending over the other bytes.
  return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8) |
         (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}

/*
 * Turns box IDs into numbers and back to derive the two block IDs, and maps random draws to local
 * ports.
 */
#include "relay_ids.h"

#include <cstring>

#include "net/boxid.h"

namespace {
// The zero check matters because strchr would find the alphabet's terminator and give a position
// past its end.
int Position(char c) {
  if (c == 0) return -1;
  const char* p = std::strchr(BOX_ID_ALPHABET, c);
  return p ? static_cast<int>(p - BOX_ID_ALPHABET) : -1;
}
constexpr int kBase = BOX_ID_ALPHABET_LEN;
constexpr int kBase2 = kBase * kBase;
constexpr int kBase3 = kBase2 * kBase;
constexpr int kBase4 = kBase3 * kBase;
}  // namespace

int RelayIdNumber(std::string_view id) {
  if (id.size() < BOX_ID_SHORT_SYMBOLS) return -1;
  int p[BOX_ID_SHORT_SYMBOLS];
  // All six symbols must be valid, though only the last four count towards N.
  for (int i = 0; i < BOX_ID_SHORT_SYMBOLS; ++i) {
    p[i] = Position(id[i]);
    if (p[i] < 0) return -1;
  }
  return p[2] * kBase3 + p[3] * kBase2 + p[4] * kBase + p[5];
}

// For example 500 gives 1, 501 gives 501 and 1,234 gives 1,001.
int RelayBlockStart(int n) {
  if (n <= 0) return 1;
  const int rest = n % 500;
  return rest != 0 ? n - rest + 1 : n - 499;
}

std::string RelayNumberSymbols(int v) {
  if (v < 0 || v >= kBase4) return {};
  return {BOX_ID_ALPHABET[v / kBase3], BOX_ID_ALPHABET[(v % kBase3) / kBase2],
          BOX_ID_ALPHABET[(v % kBase2) / kBase], BOX_ID_ALPHABET[v % kBase]};
}

bool RelayBlockIds(std::string_view id, std::string& first, std::string& second) {
  const int n = RelayIdNumber(id);
  if (n < 0) return false;
  const int start = RelayBlockStart(n);
  const std::string head(id.substr(0, 2));
  // The largest block start plus one still fits four symbols (56^4 - 1 is
  // the largest N and its block ends at or below it).
  first = BoxIdCheckSymbols(head + RelayNumberSymbols(start));
  second = BoxIdCheckSymbols(head + RelayNumberSymbols(start + 1));
  return true;
}

// A draw of 16,384 scales to 50,001 and gives 51,026. Results stay within 1,025 to 51,557, leaving
// room below 65,536 for the callers' small offsets.
int RelayPortBase(int x) {
  const long scaled = static_cast<long>(static_cast<double>(x) / 32767.0 * 100000.0);
  return static_cast<int>(scaled % 50533) + 1025;
}

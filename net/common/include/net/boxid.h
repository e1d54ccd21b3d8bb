// Box IDs: ten symbols of BOX_ID_ALPHABET, six identifying symbols followed
// by four check symbols. One definition for the library, the login dialog
// and the setup wizard.
#pragma once

#include <string>
#include <string_view>

// 56 distinct letters and digits (no 0, 1, l, o, O, I), in the system's order.
inline constexpr char BOX_ID_ALPHABET[] = "HAmy2FaNYxUkis7KvV8QtZW3nREbuG9qhXSM6r4CDfcpJ5PzgLedTBjw";
inline constexpr wchar_t BOX_ID_ALPHABET_W[] = L"HAmy2FaNYxUkis7KvV8QtZW3nREbuG9qhXSM6r4CDfcpJ5PzgLedTBjw";
inline constexpr int BOX_ID_ALPHABET_LEN = 56;
static_assert(sizeof(BOX_ID_ALPHABET) == BOX_ID_ALPHABET_LEN + 1);
static_assert(sizeof(BOX_ID_ALPHABET_W) / sizeof(wchar_t) == BOX_ID_ALPHABET_LEN + 1);

constexpr int BOX_ID_SYMBOLS = 10;
constexpr int BOX_ID_SHORT_SYMBOLS = 6;

// The ten-symbol ID from its first six symbols (extra symbols are ignored).
// A symbol outside the alphabet counts as position -1, as the check
// computation defines; empty when fewer than six symbols are given.
std::string BoxIdCheckSymbols(std::string_view six);
std::wstring BoxIdCheckSymbols(std::wstring_view six);

// A whole ID: ten symbols, all from the alphabet, with the right check symbols.
bool BoxIdIsValid(std::string_view id);
bool BoxIdIsValid(std::wstring_view id);

// Exactly the six identifying symbols, each from the alphabet.
bool BoxIdIsShortId(std::string_view six);

// True for a relay ID (one that begins with "mi").
bool BoxIdIsRelay(std::string_view id);
bool BoxIdIsRelay(std::wstring_view id);

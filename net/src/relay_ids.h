// ID blocks and local port bases of the relay client.
//
// The symbols s2 to s5 of a box ID, read as a base-56 number N, fall in a
// block of 500 (1 to 500, 501 to 1,000, ...). The two block IDs are s0 s1
// followed by the four symbols of the block's first number S (and of S + 1),
// each completed with its check symbols.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// N from the symbols s2 to s5; -1 when the ID is shorter than six symbols or
// one of its first six symbols is outside the alphabet.
int RelayIdNumber(std::string_view id);
// The first number of the block of 500 that holds n (n >= 1). 0, for which
// the block rule gives no number, is counted in the first block.
int RelayBlockStart(int n);
// v (0 to 56^4 - 1) as four alphabet symbols, most significant first.
std::string RelayNumberSymbols(int v);
// Both block IDs of a box ID; false (outs untouched) when the ID is refused
// by RelayIdNumber.
bool RelayBlockIds(std::string_view id, std::string& first, std::string& second);

// The local port base B of one exchange from a draw x in 0..32,767.
int RelayPortBase(int x);

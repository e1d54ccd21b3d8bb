// Names as boxes made for other markets send them, for the tests and the
// demo: the same name put in each fixed text field a box fills (its channel
// table's name and a channel's, a Wi-Fi network's, a recording piece's, a
// learned remote's profile), written byte for byte to the field, with no
// terminator where it fills it.
//
//   label   code page  bytes
//   utf8    UTF-8      中央一台 in UTF-8
//   gbk     GBK        中央一台 as d6 d0 d1 eb d2 bb cc a8
//   big5    BIG5       中央一台 as a4 a4 a5 a1 a4 40 a5 78 (trail bytes '@', 'x')
//   ff      UTF-8      "TV", two bytes 0xFF, "News"
//   cut     GBK        "CCTV-" and 13 characters, then the first byte of one
//                      more: 32 bytes, the last character cut by the field
//   full    GBK        16 characters, 32 bytes: the field with no terminator
//   twenty  UTF-8      "Télé Québec Montréal": 20 characters, 24 bytes
//   lf      UTF-8      "tv", a line feed, "A"
//   crlf    UTF-8      "tv", a carriage return and a line feed, "A"
//
// gbk and big5 also name a second remote profile 中文一台, which a PC that
// reads UTF-8 shows as it shows the first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/box_sim.h"

namespace boxsim {

struct BoxNames {
  const char* label;
  const char* codePage;  // what a PC reads these bytes in
  std::string bytes;     // at most 32
  std::wstring meant;    // the text the program shows for them: U+FFFD where
                         // a byte is none, U+21B5 for a line end
  std::string sibling = {};  // a second profile's name; empty: none
};

const std::vector<BoxNames>& BoxNameSet();
// The row of a label; null for another label.
const BoxNames* FindBoxNames(std::string_view label);

// The box's channel table: named so, channel 1 (at 55.25 MHz) named so and
// channel 2 "News"; its Wi-Fi list: a network named so and "HomeNet"; its
// learned remotes: a profile named so (keys 1 and 2) and the sibling (key 3).
void UseBoxNames(BoxSim& box, const BoxNames& names);
// An IR table (the box's table reply) of profiles with these names, each
// with two learned keys.
std::vector<std::uint8_t> IrTableNamed(const std::vector<std::string>& names);

}  // namespace boxsim

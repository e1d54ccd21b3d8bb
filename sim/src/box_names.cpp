/*
 * Supplies sample names as raw bytes in several encodings, each with the wide text it should show
 * as, and loads a chosen one into a simulated box. FindBoxNames picks an entry by label;
 * UseBoxNames then puts its bytes into the channel table, the Wi-Fi table and the key profiles.
 */
#include "sim/box_names.h"

#include <cstring>

#include "net/wire.h"

namespace boxsim {
namespace {

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// This and the next two are the same four characters: 12 bytes in UTF-8, 8 in GBK and 8 in Big5.
const std::string kUtf8 = "\xE4\xB8\xAD\xE5\xA4\xAE\xE4\xB8\x80\xE5\x8F\xB0";
const std::string kGbk = "\xD6\xD0\xD1\xEB\xD2\xBB\xCC\xA8";
const std::string kBig5 = "\xA4\xA4\xA5\xA1\xA4\x40\xA5\x78";
// 中文一台: shows as 中央一台 does on a PC that reads UTF-8.
const std::string kGbk2 = "\xD6\xD0\xCE\xC4\xD2\xBB\xCC\xA8";
const std::string kBig52 = "\xA4\xA4\xA4\xE5\xA4\x40\xA5\x78";

// A table payload: u32 count, 32-byte name, then 40-byte records {u32 id,
// u32 frequency, 32-byte name}; a name fills its field with no terminator
// when it is 32 bytes long.
std::vector<std::uint8_t> Table(const std::string& name) {
  struct Channel {
    std::uint32_t id, freq;
    std::string name;
  } const channels[] = {{1, 884, name}, {2, 2000, "News"}};
  // Two channels make 4 + 32 + 2 * 40 = 116 bytes.
  std::vector<std::uint8_t> t(4 + 32 + 40 * std::size(channels), 0);
  WireWriter w(t.data(), t.size());
  w.U32(static_cast<std::uint32_t>(std::size(channels)));
  w.Field(name, 32);
  for (const Channel& c : channels) {
    w.U32(c.id);
    w.U32(c.freq);
    w.Field(c.name, 32);
  }
  return t;
}

}  // namespace

const std::vector<BoxNames>& BoxNameSet() {
  // Built once and kept, so pointers from FindBoxNames stay valid. "cut" is 5 + 24 + 2 + 1 = 32
  // bytes, ending on half a character, which shows as U+FFFD; "full" fills 32 bytes exactly. The
  // literals in "twenty" are split because a hex escape would take the following b or a as another
  // digit.
  static const std::vector<BoxNames> set = {
      {"utf8", "UTF-8", kUtf8, L"中央一台"},
      {"gbk", "GBK", kGbk, L"中央一台", kGbk2},
      {"big5", "BIG5", kBig5, L"中央一台", kBig52},
      {"ff", "UTF-8", "TV\xFF\xFFNews", L"TV\uFFFD\uFFFDNews"},
      {"cut", "GBK", "CCTV-" + Repeat(kGbk, 3) + kGbk.substr(0, 2) + "\xD6", L"CCTV-中央一台中央一台中央一台中\uFFFD"},
      {"full", "GBK", Repeat(kGbk, 4), L"中央一台中央一台中央一台中央一台"},
      {"twenty", "UTF-8", "T\xC3\xA9l\xC3\xA9 Qu\xC3\xA9" "bec Montr\xC3\xA9" "al", L"Télé Québec Montréal"},
      {"lf", "UTF-8", "tv\nA", L"tv\u21B5A"},
      {"crlf", "UTF-8", "tv\r\nA", L"tv\u21B5\u21B5A"},
  };
  return set;
}

const BoxNames* FindBoxNames(std::string_view label) {
  for (const BoxNames& n : BoxNameSet())
    if (label == n.label) return &n;
  return nullptr;
}

// Keys run on across names: the first gets 1 and 2, the second 3 and 4. KeepUpload drops keys
// above 36, so more than 18 names would lose records.
std::vector<std::uint8_t> IrTableNamed(const std::vector<std::string>& names) {
  std::vector<std::uint8_t> t{0x0A, static_cast<std::uint8_t>(names.size())};
  std::uint32_t key = 1;
  for (const std::string& name : names) {
    t.push_back(static_cast<std::uint8_t>(name.size()));
    t.insert(t.end(), name.begin(), name.end());
    t.push_back(2);
    for (int k = 0; k < 2; ++k, ++key) {
      const std::vector<std::uint8_t> r = BoxIr::RecordFor(name, key);
      t.insert(t.end(), r.begin(), r.end());
    }
  }
  return t;
}

void UseBoxNames(BoxSim& box, const BoxNames& names) {
  box.firmware.tv.SetTable(Table(names.bytes));
  // The second network carries the name under test; the first is a plain one beside it.
  box.firmware.setup.SetWifiTable(BoxSetup::MakeWifiTable({{"80", "HomeNet", "WPA2PSK"}, {"60", names.bytes, "NONE"}}));
  std::vector<std::string> profiles{names.bytes};
  if (!names.sibling.empty()) profiles.push_back(names.sibling);
  // Replaces all profiles the box had, including learned ones.
  box.firmware.ir.KeepUpload(IrTableNamed(profiles));
}

}  // namespace boxsim

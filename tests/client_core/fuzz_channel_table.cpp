// Arbitrary bytes as a channel-table file (.tlb): a table that loads saves
// and loads back the same, the scan-table reader never writes past the
// caller's buffer, and a table that does not load leaves the one in memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "fuzz_folder.h"

namespace {

bool SameTables(const TZ_UI_Config& a, const TZ_UI_Config& b) {
  if (a.m_strTableName != b.m_strTableName || a.m_arrChannels.size() != b.m_arrChannels.size() ||
      a.m_arrScanTable.size() != b.m_arrScanTable.size())
    return false;
  for (std::size_t i = 0; i < a.m_arrChannels.size(); ++i) {
    const auto &x = a.m_arrChannels[i], &y = b.m_arrChannels[i];
    if (x.name != y.name || x.id != y.id || x.freq != y.freq || x.isFav != y.isFav) return false;
    if (std::memcmp(&a.m_arrScanTable[i], &b.m_arrScanTable[i], sizeof a.m_arrScanTable[i]) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_folder::Put("Setup/t.tlb", data, size);
  const std::wstring file = L".\\Setup\\t.tlb";

  // The scan-table reader, into a buffer with a guard after its end.
  std::vector<unsigned char> upload(36 + 40 * 3 + 16, 0xA5);
  TZ_UI_Config scan;
  scan.ReadScanTableFile(file, upload.data(), upload.size() - 16);
  for (std::size_t i = upload.size() - 16; i < upload.size(); ++i)
    if (upload[i] != 0xA5) std::abort();

  TZ_UI_Config cfg;
  cfg.m_arrChannels.resize(1);
  cfg.m_arrChannels[0].name = L"kept";
  const int r = cfg.LoadChannelTable(file);
  if (r != 0) {
    if (cfg.m_arrChannels.size() != 1 || cfg.m_arrChannels[0].name != L"kept") std::abort();
    return 0;
  }
  if (cfg.SaveChannelTable(L".\\Setup\\saved.tlb") != 0) return 0;  // a name the file cannot hold
  TZ_UI_Config back;
  if (back.LoadChannelTable(L".\\Setup\\saved.tlb") != 0 || !SameTables(cfg, back)) std::abort();
  return 0;
}

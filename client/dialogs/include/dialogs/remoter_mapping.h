// Infra-red key mappings and learned profiles.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

// One learned key: a 512-byte block.
struct RemoterKeyRecord {
  std::array<std::uint8_t, 512> data{};
};

constexpr int kRemoterKeyCount = 36;
// The remote pane's key control ids in mapping order.
extern const int kRemoterKeyIds[kRemoterKeyCount];

struct TZ_UI_IREntry {
  TZ_UI_IREntry();
  void Clear();
  std::wstring m_strName;
  std::array<RemoterKeyRecord, kRemoterKeyCount> m_keys{};
};

class TZ_UI_RemoterMapping {
 public:
  TZ_UI_RemoterMapping();
  // Copies the named profile of the profile set; false when there is none.
  bool LoadProfile(const std::wstring& name);
  std::map<int, RemoterKeyRecord> m_map;
};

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

// The learned infra-red profiles of a box (its .rpl file), by name.
class IRProfileSet {
 public:
  // 1 when a profile of exactly that name exists.
  int HasProfile(const std::wstring& name) const;
  // Opens the box ID's .rpl file; 0 when the box has no folder.
  int Open(const std::wstring& boxId);
  // An empty profile of the name (always 1).
  int NewProfile(const std::wstring& name);
  // The stored profile of the name, created empty when absent.
  TZ_UI_IREntry& GetProfile(const std::wstring& name);
  // 1 on success, 0 when the file cannot be written.
  int Save(const std::wstring& path);

  std::wstring m_strName;
  std::map<std::wstring, TZ_UI_IREntry> m_profiles;
};
extern IRProfileSet g_irProfileSet;
extern std::wstring g_strIRProfilePath;

// Reads the next profile of a box IR table into entry and advances pos; pos
// stops at end when the table is short.
void ParseIRProfile(const std::uint8_t*& pos, const std::uint8_t* end, TZ_UI_IREntry& entry);

class TZ_UI_RemoterMapping {
 public:
  TZ_UI_RemoterMapping();
  // Copies the named profile of the profile set; false when there is none.
  bool LoadProfile(const std::wstring& name);
  std::map<int, RemoterKeyRecord> m_map;
};

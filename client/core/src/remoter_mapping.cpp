#include "core/remoter_mapping.h"

const int kRemoterKeyIds[kRemoterKeyCount] = {
    1063, 1064, 1065, 1066, 1067, 1068, 1078, 1069, 1070, 1071, 1072, 1073,
    1074, 1075, 1076, 1077, 1043, 1044, 1048, 1049, 1045, 1047, 1046, 1051,
    1053, 1050, 1054, 1052, 1055, 1056, 1057, 1058, 1059, 1060, 1061, 1062};

TZ_UI_IREntry::TZ_UI_IREntry() = default;

void TZ_UI_IREntry::Clear() {
  m_strName.clear();
  m_keys.fill(RemoterKeyRecord{});
}

TZ_UI_RemoterMapping::TZ_UI_RemoterMapping() {
  for (int id : kRemoterKeyIds) m_map[id] = RemoterKeyRecord{};
}

// Profiles arrive with the infra-red pages; until then none is known.
bool TZ_UI_RemoterMapping::LoadProfile(const std::wstring&) { return false; }

IRProfileSet g_irProfileSet;
std::wstring g_strIRProfilePath;

int IRProfileSet::HasProfile(const std::wstring& name) const {
  return m_profiles.count(name) ? 1 : 0;
}

// The .rpl file arrives with the infra-red pages; until then profiles live in
// memory only.
int IRProfileSet::Open(const std::wstring& boxId) {
  m_strName = boxId;
  return 0;
}

int IRProfileSet::NewProfile(const std::wstring& name) {
  if (name.empty()) return 1;
  m_strName = name;
  m_profiles.try_emplace(name);
  return 1;
}

TZ_UI_IREntry& IRProfileSet::GetProfile(const std::wstring& name) { return m_profiles[name]; }

int IRProfileSet::Save(const std::wstring&) { return 0; }

void ParseIRProfile(const std::uint8_t*& pos, const std::uint8_t* end, TZ_UI_IREntry&) {
  pos = end;
}

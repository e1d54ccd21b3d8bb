#include "core/remoter_mapping.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "net/wire.h"
#include "platform/base/archive.h"
#include "platform/base/file_replace.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

IRProfileSet g_irProfileSet;
std::wstring g_strIRProfilePath;

namespace {

// The first UTF-16 unit of a code point, then the point itself: ordering by
// this pair is ordering by UTF-16 code units.
std::pair<std::uint32_t, std::uint32_t> Utf16Key(wchar_t c) {
  const auto cp = static_cast<std::uint32_t>(c);
  if (cp < 0x10000) return {cp, cp};
  return {0xD800 + ((cp - 0x10000) >> 10), cp};
}

void WriteProfile(ArchiveWriter& ar, const TZ_UI_IREntry& e) {
  ar.WriteString(e.m_strName);
  for (const RemoterMapEntry& k : e.m_keys) {
    ar.WriteDword(static_cast<DWORD>(k.m_nKeyID));
    ar.WriteDword(static_cast<DWORD>(k.m_bLearned));
    ar.WriteBytes(k.m_code.data(), k.m_code.size());
  }
}

TZ_UI_IREntry ReadProfile(ArchiveReader& ar) {
  TZ_UI_IREntry e;
  e.m_strName = ar.ReadString();
  for (RemoterMapEntry& k : e.m_keys) {
    k.m_nKeyID = static_cast<std::int32_t>(ar.ReadDword());
    k.m_bLearned = static_cast<std::int32_t>(ar.ReadDword());
    ar.ReadBytes(k.m_code.data(), k.m_code.size());
  }
  return e;
}

// What follows the profiles when some of their names came from the box.
constexpr char kBoxNamesTag[4] = {'B', 'O', 'X', 'N'};

// The key number at the start of a key record (little-endian int32).
std::int32_t KeyNumberOf(const std::uint8_t* r) {
  return static_cast<std::int32_t>(WireLoadU32(r));
}

}  // namespace

BoxTextFit FitIRProfileName(const std::wstring& name, const TZ_UI_IREntry& profile, std::size_t maxBytes) {
  if (profile.m_boxName.empty()) return FitBoxText(name, maxBytes);
  BoxTextFit fit;
  fit.maxBytes = maxBytes;
  fit.bytes = profile.m_boxName;
  if (fit.bytes.size() > maxBytes) fit.verdict = BoxTextFit::Verdict::TooLong;
  return fit;
}

bool Utf16Less::operator()(const std::wstring& a, const std::wstring& b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    return Utf16Key(a[i]) < Utf16Key(b[i]);
  }
  return a.size() < b.size();
}

// ---- the set and its file ------------------------------------------------------------

std::vector<std::uint8_t> IRProfileSet::SaveBytes() const {
  ArchiveWriter ar;
  ar.WriteString(m_strName);
  ar.WriteInt32(m_bEmpty);
  if (m_bEmpty == 0) {
    ar.WriteInt32(static_cast<std::int32_t>(m_profiles.size()));
    for (const auto& [name, profile] : m_profiles) WriteProfile(ar, profile);
    // The box's bytes of the names it gave, behind what an older program reads.
    std::int32_t boxNames = 0;
    for (const auto& [name, profile] : m_profiles) boxNames += profile.m_boxName.empty() ? 0 : 1;
    if (boxNames > 0) {
      ar.WriteBytes(kBoxNamesTag, sizeof kBoxNamesTag);
      ar.WriteInt32(boxNames);
      for (const auto& [name, profile] : m_profiles) {
        if (profile.m_boxName.empty()) continue;
        ar.WriteString(name);
        ar.WriteStringA(profile.m_boxName);
      }
    }
  }
  return ar.Take();
}

int IRProfileSet::Save(const std::wstring& path) const {
  if (path.empty()) return 0;
  const auto bytes = SaveBytes();
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return ReplaceFileContents(ResolvePath(path), view) ? 1 : 0;
}

int IRProfileSet::LoadBytes(const std::vector<std::uint8_t>& bytes) {
  ArchiveReader ar(bytes);
  return ReadFrom(ar);
}

int IRProfileSet::ReadFrom(ArchiveReader& ar) {
  m_profiles.clear();
  try {
    m_strName = ar.ReadString();
    m_bEmpty = ar.ReadInt32();
    if (m_bEmpty == 0) {
      // One profile at a time: a count larger than the file ends at its end.
      const std::int32_t count = ar.ReadInt32();
      for (std::int32_t i = 0; i < count; ++i) {
        TZ_UI_IREntry e = ReadProfile(ar);
        m_profiles.try_emplace(e.m_strName, std::move(e));
      }
      // A file written before the box's bytes were kept ends here.
      if (!ar.AtEnd()) {
        char tag[sizeof kBoxNamesTag];
        ar.ReadBytes(tag, sizeof tag);
        if (std::memcmp(tag, kBoxNamesTag, sizeof tag) != 0) throw ArchiveError("no box names after the profiles");
        const std::int32_t names = ar.ReadInt32();
        for (std::int32_t i = 0; i < names; ++i) {
          const std::wstring name = ar.ReadString();
          std::string bytes = ar.ReadStringA();
          auto it = m_profiles.find(name);
          if (it == m_profiles.end() || bytes.empty() || bytes.size() > kIRNameMaxBytes)
            throw ArchiveError("box name of no profile");
          it->second.m_boxName = std::move(bytes);
        }
      }
    }
  } catch (const ArchiveError&) {
    return 0;
  }
  return 1;
}

int IRProfileSet::Load(const std::wstring& path) {
  if (path.empty()) return 0;
  m_profiles.clear();
  const auto bytes = ArchiveReader::LoadFile(ResolvePath(path));
  if (!bytes) return 0;
  return LoadBytes(*bytes);
}

const std::list<std::wstring>& IRProfileSet::ListNames() {
  m_names.clear();
  for (const auto& p : m_profiles) m_names.push_back(p.first);
  return m_names;
}

int IRProfileSet::NewProfile(const std::wstring& name, int boxKind) {
  if (name.empty()) return 1;
  m_strName = name;
  m_bEmpty = 0;
  if (boxKind != 2) m_profiles.clear();
  m_profiles.try_emplace(name);
  return 1;
}

int IRProfileSet::HasProfile(const std::wstring& name) const {
  return m_profiles.count(name) ? 1 : 0;
}

std::wstring IRProfileSet::NameForBoxProfile(const TZ_UI_IREntry& fromBox) const {
  const std::wstring& shown = fromBox.m_strName;
  if (fromBox.m_boxName.empty()) return shown;
  for (const auto& [name, profile] : m_profiles)
    if (profile.m_boxName == fromBox.m_boxName) return name;
  // A profile of that name without bytes is this one, from a file written
  // before the bytes were kept.
  auto taken = [this](const std::wstring& name) {
    auto it = m_profiles.find(name);
    return it != m_profiles.end() && !it->second.m_boxName.empty();
  };
  if (!taken(shown)) return shown;
  for (int n = 2;; ++n) {
    const std::wstring other = L"(" + std::to_wstring(n) + L") " + shown;
    if (!m_profiles.count(other)) return other;
  }
}

int IRProfileSet::CopyProfile(const std::wstring& name, TZ_UI_IREntry& out) const {
  auto it = m_profiles.find(name);
  if (it == m_profiles.end()) return 0;
  out = it->second;
  return 1;
}

TZ_UI_IREntry& IRProfileSet::GetProfile(const std::wstring& name) { return m_profiles[name]; }

// ---- table bytes -------------------------------------------------------------------------

IRUploadRefusal IRProfileSet::BuildUploadBuffer(IRUploadBuffer& out) const {
  out.Release();
  std::vector<std::uint8_t> b;
  b.push_back(0x0A);
  b.push_back(0);  // the count of profiles written, set below
  std::size_t written = 0;
  for (const auto& [name, profile] : m_profiles) {
    // A profile without a name is left out, and not counted: the box reads
    // exactly as many profiles as the count says.
    if (name.empty()) continue;
    // The box's own bytes for a name it gave; any other in the code page.
    const BoxTextFit fit = FitIRProfileName(name, profile);
    if (!fit.Fits()) {
      out.m_badName = name;
      out.m_badFit = fit;
      return IRUploadRefusal::BadName;
    }
    const std::string& ansi = fit.bytes;
    if (++written > 255) return IRUploadRefusal::TooMany;
    b.push_back(static_cast<std::uint8_t>(ansi.size()));
    b.insert(b.end(), ansi.begin(), ansi.end());
    const std::size_t countAt = b.size();
    b.push_back(0);
    std::uint8_t learned = 0;
    for (const RemoterMapEntry& k : profile.m_keys) {
      if (k.m_bLearned != 1) continue;
      ++learned;  // at most 36
      b.insert(b.end(), k.m_code.begin(), k.m_code.end());
    }
    b[countAt] = learned;
    if (b.size() > kIRUploadMaxBytes) return IRUploadRefusal::TooLarge;
  }
  b[1] = static_cast<std::uint8_t>(written);
  out.m_bytes = std::move(b);
  return IRUploadRefusal::None;
}

bool ParseIRProfile(const std::uint8_t*& pos, const std::uint8_t* end, TZ_UI_IREntry& entry) {
  if (end - pos < 1) return false;
  const std::size_t nameLen = *pos++;
  if (static_cast<std::size_t>(end - pos) < nameLen + 1) return false;
  // The name ends at its first zero byte.
  const auto* nameEnd = std::find(pos, pos + nameLen, std::uint8_t{0});
  entry.m_boxName.assign(pos, nameEnd);
  entry.m_strName = PeerTextShown(entry.m_boxName);
  pos += nameLen;
  const std::size_t keys = *pos++;
  if (static_cast<std::size_t>(end - pos) / kIRKeyRecordBytes < keys) return false;
  for (std::size_t i = 0; i < keys; ++i, pos += kIRKeyRecordBytes) {
    const std::int32_t k = KeyNumberOf(pos);
    if (k < 1 || k > kIRKeyCount) continue;
    RemoterMapEntry& slot = entry.m_keys[static_cast<std::size_t>(k - 1)];
    slot.m_nKeyID = k + kIRFirstKeyId - 1;
    slot.m_bLearned = 1;
    std::memcpy(slot.m_code.data(), pos, kIRKeyRecordBytes);
  }
  return true;
}

std::optional<std::vector<TZ_UI_IREntry>> ParseIRTable(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return std::nullopt;
  const std::uint8_t* pos = data + 2;
  const std::uint8_t* end = data + size;
  // Room for the claimed count, but never more than the bytes can hold (a
  // profile takes at least two): an entry is large, and growing the vector
  // one profile at a time moved every entry again and again.
  std::vector<TZ_UI_IREntry> out;
  out.reserve(std::min<std::size_t>(data[1], (size - 2) / 2));
  for (int i = 0; i < data[1]; ++i) {
    TZ_UI_IREntry e;
    if (!ParseIRProfile(pos, end, e)) return std::nullopt;
    out.push_back(std::move(e));
  }
  return out;
}

// ---- mappings and the slot rule -------------------------------------------------------------

TZ_UI_RemoterMapping::TZ_UI_RemoterMapping() {
  for (int id = kIRFirstKeyId; id <= kIRLastKeyId; ++id) m_keys[id].m_nKeyID = id;
}

bool TZ_UI_RemoterMapping::LoadProfile(const std::wstring& name, const IRProfileSet& set) {
  auto it = set.m_profiles.find(name);
  if (it == set.m_profiles.end()) return false;
  Clear();
  for (int i = 0; i < kIRKeyCount; ++i) {
    const RemoterMapEntry& slot = it->second.m_keys[static_cast<std::size_t>(i)];
    // A slot that was never learned carries id 0 and leaves its key alone.
    if (slot.m_nKeyID == kIRFirstKeyId + i) m_keys[slot.m_nKeyID] = slot;
  }
  m_strName = name;
  return true;
}

void TZ_UI_RemoterMapping::Clear() {
  for (auto& [id, entry] : m_keys) entry.m_bLearned = 0;
}

bool TZ_UI_RemoterMapping::IsLearned(int controlId) const {
  auto it = m_keys.find(controlId);
  return it != m_keys.end() && it->second.m_bLearned == 1;
}

std::optional<IRProfileSlot> ProfileSlotFor(int boxKind, int selectedSource) {
  if (boxKind != 2) return IRProfileSlot{0, L"Profile", L""};
  if (selectedSource == 1) return IRProfileSlot{0, L"Profile", L"-AV"};
  if (selectedSource == 2) return IRProfileSlot{1, L"ProfileCAM", L"-CAM"};
  return std::nullopt;
}

/*
 * Keeps 512-byte key records grouped by profile name. The learn commands add records through
 * Answer, an uploaded table replaces the whole set through KeepUpload, and Table writes the set
 * out in the layout KeepUpload reads. m_ guards the profiles and the request log.
 */
#include "sim/box_ir.h"

#include "net/wire.h"

namespace boxsim {
namespace {

constexpr std::size_t kNameField = 68;
constexpr std::size_t kRecord = 512;

// Counts and name lengths take one byte each, so none may pass 255. One profile "TV" with one key
// gives 2 + 1 + 2 + 1 + 512 = 518 bytes.
std::vector<std::uint8_t> BuildTable(const BoxIr::Profiles& profiles) {
  std::vector<std::uint8_t> t{0x0A, static_cast<std::uint8_t>(profiles.size())};
  for (const auto& [name, keys] : profiles) {
    t.push_back(static_cast<std::uint8_t>(name.size()));
    t.insert(t.end(), name.begin(), name.end());
    t.push_back(static_cast<std::uint8_t>(keys.size()));
    for (const auto& [key, record] : keys) t.insert(t.end(), record.begin(), record.end());
  }
  return t;
}

}  // namespace

// The same profile and key give the same bytes each time, so a caller can work out the record to
// expect. The first four bytes hold the key, low byte first (key 5: 5, 0, 0, 0), which is where
// KeepUpload finds it.
std::vector<std::uint8_t> BoxIr::RecordFor(const std::string& profile, std::uint32_t key) {
  std::vector<std::uint8_t> r(kRecord);
  std::uint32_t seed = key * 131u;
  for (unsigned char c : profile) seed = seed * 31u + c;
  for (std::size_t i = 4; i < kRecord; ++i) r[i] = static_cast<std::uint8_t>(seed + i * 7u);
  for (int i = 0; i < 4; ++i) r[i] = static_cast<std::uint8_t>(key >> (8 * i));
  return r;
}

// Returns nullopt for commands it doesn't handle, so the caller can ask the next part.
std::optional<std::vector<SimReply>> BoxIr::Answer(const SimFrame& f) {
  const DUD_CMD cmd = f.header.cmd;
  if (cmd != DUD_RM_LEARN_BEGIN && cmd != DUD_RM_LEARN_END && cmd != DUD_RM_LEARN_KEY && cmd != DUD_RM_CMD04)
    return std::nullopt;
  WireReader body(f.header.body, DUD_BODY_SIZE);
  Request req;
  req.cmd = cmd;
  req.key = body.U32();
  req.profile = body.Text(kNameField);
  std::lock_guard lk(m_);
  requests_.push_back(req);
  SimReply r;
  if (cmd == DUD_RM_LEARN_BEGIN) {
    learning_ = req.profile;
    // Creates the profile if it is new, so it shows in the table before a key is learned; keys it
    // already has are kept.
    profiles_[learning_];
  } else if (cmd == DUD_RM_LEARN_KEY) {
    // Kept in the profile the request names (the one being learned when it
    // names none).
    const std::string& into = req.profile.empty() ? learning_ : req.profile;
    // A key outside 1 to 36, or one set to fail, stores nothing, though the request is already
    // logged.
    if (req.key < 1 || req.key > 36 || failing_.count(req.key)) {
      r.status = DUD_STATUS_DONE_SPECIAL;
    } else {
      profiles_[into][req.key] = RecordFor(into, req.key);
    }
  }
  return std::vector<SimReply>{r};
}

void BoxIr::Reset() {
  std::lock_guard lk(m_);
  requests_.clear();
  profiles_.clear();
  learning_.clear();
  failing_.clear();
}

void BoxIr::SetLearnFailure(std::uint32_t key) {
  std::lock_guard lk(m_);
  failing_.insert(key);
}

// Parses into a local set and swaps it in at the end, so a table cut short returns false and
// changes nothing.
bool BoxIr::KeepUpload(const std::vector<std::uint8_t>& table) {
  WireReader r(table.data(), table.size());
  r.U8();
  const unsigned count = r.U8();
  Profiles got;
  for (unsigned p = 0; p < count && r.Ok(); ++p) {
    const unsigned len = r.U8();
    std::string name = r.Text(len);
    const unsigned keys = r.U8();
    for (unsigned k = 0; k < keys && r.Ok(); ++k) {
      std::vector<std::uint8_t> rec(kRecord);
      r.Bytes(rec.data(), rec.size());
      const std::uint32_t key = rec[0] | rec[1] << 8 | rec[2] << 16 | static_cast<std::uint32_t>(rec[3]) << 24;
      // A record with a key out of range is dropped, but its 512 bytes are consumed so the next
      // one lines up.
      if (key >= 1 && key <= 36) got[name][key] = std::move(rec);
    }
    // Keeps a profile that has no usable keys.
    got[name];
  }
  if (!r.Ok()) return false;
  std::lock_guard lk(m_);
  profiles_ = std::move(got);
  return true;
}

std::vector<BoxIr::Request> BoxIr::Requests() const {
  std::lock_guard lk(m_);
  return requests_;
}

BoxIr::Profiles BoxIr::Kept() const {
  std::lock_guard lk(m_);
  return profiles_;
}

std::vector<std::uint8_t> BoxIr::Table() const {
  std::lock_guard lk(m_);
  return BuildTable(profiles_);
}

}  // namespace boxsim

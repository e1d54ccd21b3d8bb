// Simulated box: the infra-red blaster's learned profiles. Learning begins
// and ends per profile; a learn-key request is answered learned and keeps a
// 512-byte record (the key number first, the rest derived from profile and
// key) in the profile it names; a key send is recorded; the table
// request is answered with the kept profiles, and an uploaded table replaces
// them. A failure per key can be set (answered 204, nothing kept).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/cmd_server.h"

namespace boxsim {

class BoxIr {
 public:
  struct Request {
    DUD_CMD cmd = 0;
    std::string profile;
    std::uint32_t key = 0;
  };
  // Profile name -> key number -> record.
  using Profiles = std::map<std::string, std::map<std::uint32_t, std::vector<std::uint8_t>>>;

  // Answers the learn, key and table requests; nothing for other codes.
  std::optional<std::vector<SimReply>> Answer(const SimFrame& f);
  void Reset();
  // Learning this key fails from now on.
  void SetLearnFailure(std::uint32_t key);
  // Replaces the profiles with those of an uploaded table; false (nothing
  // changed) when the bytes are not a whole table.
  bool KeepUpload(const std::vector<std::uint8_t>& table);

  std::vector<Request> Requests() const;
  Profiles Kept() const;
  // The table the box answers with.
  std::vector<std::uint8_t> Table() const;
  // The record the box learns for a key of a profile.
  static std::vector<std::uint8_t> RecordFor(const std::string& profile, std::uint32_t key);

 private:
  mutable std::mutex m_;
  std::vector<Request> requests_;
  Profiles profiles_;
  std::string learning_;
  std::set<std::uint32_t> failing_;
};

}  // namespace boxsim

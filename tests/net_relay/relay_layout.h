// The bytes each relay request may carry, from the service's documented
// layout; every other byte of a request is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace relaytest {

enum class RequestKind { Lookup, Notice, BoxQuery, Register, ServerQuery, FailureNotice };

// Named byte ranges [from, to) of a request.
inline std::vector<std::pair<std::size_t, std::size_t>> NamedRequestBytes(RequestKind k) {
  switch (k) {
    case RequestKind::Lookup: return {{0, 48}};
    case RequestKind::Notice: return {{0, 48}, {76, 96}};
    case RequestKind::BoxQuery: return {{0, 44}, {52, 56}};
    case RequestKind::Register:
    case RequestKind::FailureNotice: return {{0, 32}};
    case RequestKind::ServerQuery: return {{0, 20}};
  }
  return {};
}

// The offsets of non-zero bytes outside the named ranges ("" when none).
inline std::string UnnamedNonZero(RequestKind k, const std::vector<std::uint8_t>& bytes) {
  const auto named = NamedRequestBytes(k);
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bool inside = false;
    for (const auto& [from, to] : named) inside = inside || (i >= from && i < to);
    if (!inside && bytes[i] != 0) out += std::to_string(i) + " ";
  }
  return out;
}

}  // namespace relaytest

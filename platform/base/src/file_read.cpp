#include "platform/base/file_read.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

fs::path KeepAside(const fs::path& file) {
  fs::path kept = file;
  kept += ".bad";
  std::error_code ec;
  // A folder left aside before gives way only when empty; a file always.
  if (fs::is_directory(fs::symlink_status(kept, ec))) fs::remove(kept, ec);
  ec.clear();
  fs::rename(file, kept, ec);
  if (ec) {
    errno = ec.value();
    return {};
  }
  return kept;
}

KeptFile ReadKeptFile(const fs::path& file, const KeptFileCheck& whole) {
  KeptFile out;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(file, ec);
  if (ec || st.type() == fs::file_type::not_found) return out;
  auto aside = [&] {
    out.state = KeptFileState::KeptAside;
    out.keptAs = KeepAside(file);
    if (out.keptAs.empty()) out.error = errno;
    return out;
  };
  if (fs::is_directory(fs::status(file, ec))) return aside();
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) {
    out.state = KeptFileState::Unreadable;
    out.error = ec.value();
    return out;
  }
  if (size > kMaxKeptFileBytes) return aside();
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    out.state = KeptFileState::Unreadable;
    out.error = errno != 0 ? errno : EIO;
    return out;
  }
  out.bytes.assign(static_cast<std::size_t>(size), '\0');
  in.read(out.bytes.data(), static_cast<std::streamsize>(out.bytes.size()));
  if (in.bad()) {
    out.bytes.clear();
    out.state = KeptFileState::Unreadable;
    out.error = EIO;
    return out;
  }
  out.bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (whole && !whole(out.bytes)) {
    out.bytes.clear();
    return aside();
  }
  out.state = KeptFileState::Read;
  return out;
}

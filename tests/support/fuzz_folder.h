// A program folder for fuzz targets that read files: in memory when the
// machine has /dev/shm (every INI write is flushed to the disk), removed at
// exit. The targets write each input as a file there and let the program's
// own readers open it.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/paths.h"

namespace fuzz_folder {

inline const std::filesystem::path& Folder() {
  // Never destroyed, so the exit handler can still use it.
  static const std::filesystem::path* dir = [] {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
    auto* d = new std::filesystem::path(base / ("corvane-fuzz-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*d / "Setup");
    SetProgramFolder(*d);
    std::atexit([] {
      std::error_code e;
      std::filesystem::remove_all(Folder(), e);
    });
    return d;
  }();
  return *dir;
}

// Sets the time of the file `rel` a day back, and one second further back at
// each call, so the INI layer may keep it parsed between reads (it does so
// only for a file that is not fresh) and never mistakes it for an earlier
// version. A target calls it after a write of the program's, so that the
// reads after it parse the written file once instead of at every read.
inline void Age(const std::string& rel) {
  static const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  static std::int64_t count = 0;
  std::error_code ec;
  std::filesystem::last_write_time(Folder() / rel, base - std::chrono::seconds(++count), ec);
}

// Writes the input as the file `rel` of the folder, aged as above.
inline void Put(const std::string& rel, const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(Folder() / rel, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Age(rel);
}

}  // namespace fuzz_folder

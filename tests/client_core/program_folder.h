// A throw-away program folder (with Setup\ and UserData\) that the code under
// test sees as its own, and that is the current directory meanwhile; made
// in the temporary folder ($TMPDIR, else /tmp). Its
// name is not ASCII, as a user's folders often are not: 电视, or, built with
// CORVANE_OLD_SYSTEM_FOLDER, a name from an older system whose bytes are not
// UTF-8 (Télé in Latin-1).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/user_data.h"
#include "platform/base/paths.h"

#ifdef CORVANE_OLD_SYSTEM_FOLDER
inline constexpr const char* kProgramFolderName = "T\xE9l\xE9";
#else
inline constexpr const char* kProgramFolderName = "\xE7\x94\xB5\xE8\xA7\x86";
#endif

class ProgramFolderFixture {
 public:
  ProgramFolderFixture() {
    // In $TMPDIR when it is set (another user's drive, two_users.h).
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvane_core_XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    dir_ = root_ / kProgramFolderName;
    std::filesystem::create_directories(dir_ / "Setup");
    std::filesystem::create_directories(dir_ / "UserData");
    old_ = std::filesystem::current_path();
    SetProgramFolder(dir_);
    std::filesystem::current_path(dir_);
    InitUserDataDir();
  }
  ~ProgramFolderFixture() {
    std::filesystem::current_path(old_);
    SetProgramFolder({});
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path setup(const char* name) const { return dir_ / "Setup" / name; }

  void write(const std::filesystem::path& p, const std::string& text) const {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
  }
  static std::string read(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Copies a stand-in module into the folder under the given file name.
  void addModule(const char* built, const char* as) const {
    std::filesystem::copy_file(std::filesystem::path(CORVANE_FAKE_MODULE_DIR) / built, dir_ / as,
                               std::filesystem::copy_options::overwrite_existing);
  }

 private:
  std::filesystem::path root_;
  std::filesystem::path dir_;
  std::filesystem::path old_;
};

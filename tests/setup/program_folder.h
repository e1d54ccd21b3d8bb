// A fresh program folder for each test that is also the current folder,
// with the wizard's text map and log starting afresh. Its name is not
// ASCII, as a user's folders often are not.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/paths.h"
#include "setup/file_notices.h"
#include "setup/texts.h"
#include "setup/wizard_log.h"

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    root_ = fs::temp_directory_path() /
            ("dozari_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    dir_ = root_ / "\xE5\x90\x91\xE5\xAF\xBC \xE7\x94\xB5\xE8\xA7\x86";  // 向导 电视
    fs::create_directories(dir_ / "Setup");
    old_ = fs::current_path();
    fs::current_path(dir_);
    SetProgramFolder(dir_);
    RestartLogForTests();
    g_TextMap = CTextMap{};
    ResetFileProblems();
  }
  void TearDown() override {
    g_TextMap = CTextMap{};
    SetProgramFolder({});
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(root_);
  }
  // The wizard itself, run from this folder with no display of its own.
  pid_t StartWizard() const {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("CORVANE_PROGRAM_DIR", dir_.c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      const std::string exe = std::string(CORVANE_BIN_DIR) + "/Dozari";
      ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }
  std::filesystem::path root_, dir_, old_;
};

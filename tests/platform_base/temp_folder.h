// A fresh folder per test that also serves as the program folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/paths.h"

class TempProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-base-XXXXXX").string();
    // mkdtemp replaces the X characters in tmpl itself, so dir_ may be taken from it only
    // afterwards. On failure the assertion leaves SetUp before the program folder is changed.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    SetProgramFolder(dir_);
  }
  void TearDown() override {
    SetProgramFolder({});
    std::error_code ec;
    // The error_code overload keeps a failed deletion from throwing out of TearDown.
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path P(const std::string& rel) const { return dir_ / rel; }

  void Put(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(P(rel).parent_path());
    std::ofstream(P(rel), std::ios::binary) << bytes;
  }

  // A file that can't be opened reads as an empty string, the same as an empty file.
  std::string Get(const std::string& rel) const {
    std::ifstream in(P(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

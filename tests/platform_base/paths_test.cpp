#include "platform/base/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

class PathsTest : public TempProgramFolder {};

TEST_F(PathsTest, MixedCaseAndBackslashesFindTheExistingFile) {
  Put("Setup/Property.ini", "x");
  Put("skins/skin.ini", "x");
  fs::create_directories(P("UserData/mi0012"));
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {".\\setup\\PROPERTY.INI", "Setup/Property.ini"},
      {"Setup/property.ini", "Setup/Property.ini"},
      {".\\SETUP\\..\\Skins\\.\\Skin.ini", "skins/skin.ini"},
      {"setup\\\\property.ini", "Setup/Property.ini"},
      {".\\Setup\\NewFile.ini", "Setup/NewFile.ini"},      // new file keeps its case
      {".\\NoDir\\Sub\\X.ini", "NoDir/Sub/X.ini"},         // so do new folders
      {".\\userdata\\MI0012\\history.ini", "UserData/mi0012/history.ini"},
      {".\\", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ResolvePath(std::string_view(c.in)), *c.out ? dir_ / c.out : dir_);
  }
  EXPECT_EQ(ResolvePath(std::wstring_view(L".\\SETUP\\property.INI")), P("Setup/Property.ini"));
  // Absolute paths stay absolute; existing parts still match by case.
  const std::string abs = dir_.string() + "\\SETUP\\property.ini";
  EXPECT_EQ(ResolvePath(std::string_view(abs)), P("Setup/Property.ini"));
}

TEST_F(PathsTest, ExactSpellingWinsOverOtherCases) {
  fs::create_directories(P("skins"));
  fs::create_directories(P("Skins"));
  EXPECT_EQ(ResolvePath(std::string_view("skins")), P("skins"));
  EXPECT_EQ(ResolvePath(std::string_view("Skins")), P("Skins"));
  EXPECT_EQ(ResolvePath(std::string_view("SKINS")), P("Skins"));  // first in name order
}

TEST_F(PathsTest, ProgramFolderOverrides) {
  // The setter (set by the fixture) wins over the environment.
  ASSERT_EQ(setenv("CORVANE_PROGRAM_DIR", "/nonexistent-env-dir", 1), 0);
  EXPECT_EQ(ProgramFolder(), dir_);
  SetProgramFolder({});
  EXPECT_EQ(ProgramFolder(), fs::path("/nonexistent-env-dir"));
  EXPECT_EQ(ResolvePath(std::string_view(".\\Setup\\x.ini")),
            fs::path("/nonexistent-env-dir/Setup/x.ini"));
  ASSERT_EQ(unsetenv("CORVANE_PROGRAM_DIR"), 0);
  // Default: the folder of the running executable.
  EXPECT_EQ(ProgramFolder(), fs::read_symlink("/proc/self/exe").parent_path());

  SetProgramFolder(dir_);
  const fs::path before = fs::current_path();
  ASSERT_TRUE(SetCurrentDirectoryToProgramFolder());
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(dir_));
  fs::current_path(before);
  SetProgramFolder(dir_ / "missing");
  EXPECT_FALSE(SetCurrentDirectoryToProgramFolder());
}

// Folders named in any language, under a program folder named in any
// language, through every layer that turns the program's wide texts into
// host paths: never an exception, always the same bytes on disk. The
// process keeps the "C" locale, as the program does.
TEST_F(PathsTest, FoldersWithAnyCharactersUnderAnyProgramFolder) {
  struct Case {
    const char* folder;  // host bytes below the program folder
    std::wstring typed;  // as the user types it, Windows style
  };
  const Case cases[] = {
      {"\xE4\xB8\x8B\xE8\xBD\xBD", L"下载"},
      {"\xE8\xA7\x86\xE9\xA2\x91 \xE5\xBD\x95\xE5\x83\x8F", L"视频 录像"},
      {"\xC3\xA9/\xC3\xBC", L"é\\ü"},
      // A name from an older system, not UTF-8: its byte travels as U+DCE9.
      {"caf\xE9", std::wstring(L"caf") + static_cast<wchar_t>(0xDCE9)},
  };
  for (const char* program : {"bin", "\xE7\x94\xB5\xE8\xA7\x86/bin"}) {
    const fs::path root = dir_ / program;
    SetProgramFolder(root);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + " / " + c.folder);
      const fs::path folder = root / c.folder;
      ASSERT_TRUE(fs::create_directories(folder));

      EXPECT_EQ(ResolvePath(L".\\" + c.typed), folder);
      const std::wstring absolute = WideFromPath(folder);
      EXPECT_EQ(PathFromWide(absolute), folder);
      EXPECT_EQ(ResolvePath(absolute), folder);
      const std::wstring host = HostFolder(L".\\" + c.typed + L"\\");
      EXPECT_EQ(host, absolute + L"/");

      // The INI layer names the same file, wide or narrow, and keeps a
      // wide value whole: a saved path names its folder, every byte of it.
      const std::wstring ini = host + L"history.ini";
      ASSERT_TRUE(WritePrivateProfileString(L"Save", L"Snap Path", host.c_str(), ini.c_str()));
      EXPECT_TRUE(fs::is_regular_file(folder / "history.ini"));
      wchar_t back[512] = {};
      GetPrivateProfileString(L"Save", L"Snap Path", L"", back, 512, ini.c_str());
      EXPECT_EQ(std::wstring(back), host);
      EXPECT_EQ(IniReadString(L"Save", L"Snap Path", L"", ini), host);
      EXPECT_EQ(ResolvePath(std::wstring(back)), folder);
      EXPECT_EQ(IniReadString(std::string_view("Save"), "Snap Path", "", (folder / "history.ini").native()),
                folder.native() + "/");
      EXPECT_EQ(IniReadInt(L"Save", L"Missing", 7, ini), 7);
    }
  }
}

// The standard library's own conversion throws on the first name that is
// not ASCII, and Qt names a file by text, which it makes UTF-8: a name that
// holds other bytes is lost on either road. No source of the program takes
// one between its texts and its paths: platform/ui/host_files.h reads the
// files Qt shows, starts programs and makes URLs from the paths' bytes.
TEST(PathConversion, NoSourceUsesTheLibrarysWideConversion) {
  const struct {
    const char* road;
    std::regex pattern;
  } roads[] = {
      {"the library's wide conversion", std::regex(R"(\.(generic_)?wstring\(\)|path\(L")")},
      {"a path's bytes read as a QString",
       std::regex(R"(QString::from(StdString|Utf8|Local8Bit)\([^;]*\.(string|native|c_str)\(\)|)"
                  R"(QString::fromWCharArray\(path|QUrl::fromLocalFile|toLocalFile\(\)|\bQFile(Info)?\(|)"
                  R"(\bQDir\(|\b(QImage|QPixmap|QMovie|QImageReader)\(Q|\.load\(Q|QProcess::start\w*\(QString::from)")},
      {"a QString made a path",
       std::regex(R"((PathFromWide|ResolvePath|HostPath|HostFolder|WriteWholeFile|LoadPicture|filesystem::path|)"
                  R"(fs::path)\([^;]*\.to(StdW?String|Utf8|Local8Bit)\(\))")},
  };
  std::vector<std::string> found;
  for (const char* part :
       {"client", "platform", "player", "setup", "decodefilter", "modules", "net", "sim"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(CORVANE_SOURCE_DIR) / part)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(e.path());
      int n = 0;
      for (std::string line; std::getline(in, line);) {
        ++n;
        for (const auto& r : roads)
          if (std::regex_search(line, r.pattern))
            found.push_back(e.path().string() + ":" + std::to_string(n) + " " + r.road);
      }
    }
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
  // The lint sees each road.
  const char* detours[] = {
      "img.load(QString::fromStdString(host.string()), format)",
      "WriteWholeFile(std::filesystem::path(name.toStdString()), bytes)",
      "ResolvePath(folder + item->text().toStdWString())",
      "QDesktopServices::openUrl(QUrl::fromLocalFile(name))",
  };
  for (const char* line : detours) {
    bool seen = false;
    for (const auto& r : roads) seen |= std::regex_search(std::string(line), r.pattern);
    EXPECT_TRUE(seen) << line;
  }
}

}  // namespace

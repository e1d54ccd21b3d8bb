#include "platform/base/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/text.h"
#include "temp_folder.h"

// Every umask() the libraries make in this program lands here first: the
// program's own definition takes the place of the C library's.
std::atomic<int> g_umaskCalls{0};
extern "C" mode_t umask(mode_t mask) {
  g_umaskCalls.fetch_add(1);
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace {

bool IEqualsAscii(std::string a, std::string b) {
  auto fold = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return fold(a) == fold(b);
}

constexpr char kFile[] = ".\\Setup\\property.ini";

// A settings file as the program meets it: CRLF, comments, odd spacing,
// quotes, duplicates, names with trailing blanks.
const std::string kFixture =
    "; settings\r\n"
    "[Save]\r\n"
    "Language = \"English\" \r\n"
    "strlanguage='Chinese Simplified'\r\n"
    "Spaces =   padded value   \r\n"
    "Blank=\r\n"
    "Number=55zz\r\n"
    "Alpha=abc\r\n"
    "Hex=0x1F\r\n"
    "HexUpper= 0XfF\r\n"
    "Neg=-42\r\n"
    "Max=65535\r\n"
    "MinusOne=-1\r\n"
    "Wrap=0xFFFFFFFF\r\n"
    "Dup=first\r\n"
    "Dup=second\r\n"
    "; Hidden=1\r\n"
    "\r\n"
    "[transmission file path ]\r\n"
    "TranPath=C:\\Down\r\n"
    "[ Video Quality ]\r\n"
    "videodecode =1\r\n"
    "[save]\r\n"
    "Late=late\r\n";

class IniTest : public TempProgramFolder {
 protected:
  void SetUp() override {
    TempProgramFolder::SetUp();
    Put("Setup/property.ini", kFixture);
  }
};

struct StringCase {
  const char* section;
  const char* key;
  const char* def;
  DWORD size;
  const char* expected;
};

TEST_F(IniTest, ReadsStringsByTheProfileRules) {
  const StringCase cases[] = {
      {"Save", "Language", "x", 64, "English"},              // trimmed, quotes stripped
      {" SAVE ", "LANGUAGE ", "x", 64, "English"},           // names trimmed, any case
      {"Save", "strlanguage", "x", 64, "Chinese Simplified"},  // single quotes
      {"Save", "Spaces", "x", 64, "padded value"},
      {"Save", "Blank", "x", 64, ""},                        // present but empty
      {"Save", "Missing", "dflt", 64, "dflt"},
      {"Save", "Missing", "dflt  ", 64, "dflt"},             // default's trailing blanks dropped
      {"Save", "Missing", nullptr, 64, ""},
      {"Nope", "Language", "d", 64, "d"},
      {"Save", "Language", "x", 4, "Eng"},                   // cut to size - 1
      {"Save", "Language", "x", 1, ""},
      {"Save", "Dup", "x", 64, "first"},                     // first duplicate wins
      {"Save", "Late", "d", 64, "d"},                        // first duplicate section wins
      {"Save", "; Hidden", "d", 64, "d"},                    // comments are not keys
      {"transmission file path ", "TranPath", "x", 64, "C:\\Down"},
      {"transmission file path", "tranpath", "x", 64, "C:\\Down"},
      {"Video Quality", "videodecode ", "x", 64, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
    char out[64];
    const DWORD n = GetPrivateProfileString(c.section, c.key, c.def, out, c.size, kFile);
    EXPECT_STREQ(out, c.expected);
    EXPECT_EQ(n, std::string(c.expected).size());

    wchar_t wout[64];
    const std::wstring ws = Utf8ToWide(c.section), wk = Utf8ToWide(c.key);
    const std::wstring wd = c.def ? Utf8ToWide(c.def) : L"";
    const DWORD wn = GetPrivateProfileString(ws.c_str(), wk.c_str(), c.def ? wd.c_str() : nullptr,
                                             wout, c.size, L".\\Setup\\property.ini");
    EXPECT_EQ(WideToUtf8(wout), c.expected);
    EXPECT_EQ(wn, n);
  }
  // The same rules over a file's bytes, as the texts built into a program
  // are read: each section's value of one key, by the section's name.
  const auto dups = IniValuesOfKey(kFixture, "DUP ");
  EXPECT_EQ(dups, (std::unordered_map<std::string, std::string>{{"Save", "first"}}));
  EXPECT_EQ(IniValuesOfKey(kFixture, "language").at("Save"), "English");
  EXPECT_EQ(IniValuesOfKey(kFixture, "TranPath").at("transmission file path"), "C:\\Down");
}

TEST_F(IniTest, ReadsIntegersByTheProfileRules) {
  const struct {
    const char* key;
    int expected;
  } cases[] = {
      {"Number", 55},     {"Alpha", 0},    {"Hex", 31},      {"HexUpper", 255},
      {"Neg", -42},       {"Max", 65535},  {"MinusOne", -1}, {"Wrap", -1},
      {"Missing", 7},     {"Blank", 7},    {"Language", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GetPrivateProfileInt("save", c.key, 7, kFile), c.expected);
    EXPECT_EQ(GetPrivateProfileInt(L"SAVE", Utf8ToWide(c.key).c_str(), 7, L".\\setup\\PROPERTY.ini"),
              c.expected);
  }
  EXPECT_EQ(IniParseInt("  +12"), 12);
  EXPECT_EQ(IniParseInt("-0x10"), -16);
  EXPECT_EQ(IniParseInt(""), 0);
}

TEST_F(IniTest, WritesRoundTripThroughTrimmedAndCaseFoldedNames) {
  const struct {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
    const wchar_t* readSection;
    const wchar_t* readKey;
  } cases[] = {
      {L"Video Quality", L"videodecode ", L"0", L"video quality", L"VideoDecode"},
      {L"transmission file path ", L"TranPath", L"/home/u/down", L"Transmission File Path",
       L" tranpath"},
      {L"Remember User", L"ID", L"mi0012", L"remember user", L"id"},
      {L"Save", L"strlanguage", L"中文 (简体)", L"SAVE", L"STRLANGUAGE"},
      {L"New Section", L"k", L"v=w", L"new section", L"K"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.section) + "/" + WideToUtf8(c.key));
    ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, L".\\Setup\\property.ini"));
    EXPECT_EQ(IniReadString(c.readSection, c.readKey, L"?", L".\\Setup\\property.ini"), c.value);
  }
  // Integers as decimal text, hex read back.
  for (int v : {65535, -1, 0, -2147483647 - 1, 2147483647}) {
    ASSERT_TRUE(IniWriteInt("Volume", "Value", v, kFile));
    EXPECT_EQ(IniReadInt("volume", "value", 3, kFile), v);
  }
  ASSERT_TRUE(IniWriteString("Volume", "Value", "0x10", kFile));
  EXPECT_EQ(IniReadInt("Volume", "Value", 3, kFile), 16);
  // The replaced value stays in place: still only one Volume/Value line.
  const std::string text = Get("Setup/property.ini");
  EXPECT_EQ(text.find("Value="), text.rfind("Value="));
}

TEST_F(IniTest, WritesKeepEveryOtherLineAndTheLineEnds) {
  ASSERT_TRUE(WritePrivateProfileString("SAVE", "language", "French", kFile));  // replace in place
  ASSERT_TRUE(WritePrivateProfileString("Save", "Added", "1", kFile));          // append to section
  ASSERT_TRUE(WritePrivateProfileString("Skin", "value", "2", kFile));          // append section
  std::string expected = kFixture;
  expected.replace(expected.find("Language = \"English\" "), 21, "language=French");
  expected.replace(expected.find("; Hidden=1\r\n") + 12, 0, "Added=1\r\n");
  expected += "[Skin]\r\nvalue=2\r\n";
  EXPECT_EQ(Get("Setup/property.ini"), expected);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(P("Setup")), {}), 1);
}

TEST_F(IniTest, NullValueDeletesKeyAndNullKeyDeletesSection) {
  ASSERT_TRUE(WritePrivateProfileString("Save", "DUP", nullptr, kFile));
  EXPECT_EQ(IniReadString("Save", "Dup", "gone", kFile), "gone");  // every copy went
  EXPECT_EQ(IniReadString("Save", "Neg", "", kFile), "-42");

  ASSERT_TRUE(WritePrivateProfileString(L"SAVE ", nullptr, nullptr, L".\\Setup\\property.ini"));
  EXPECT_EQ(IniReadString("Save", "Language", "gone", kFile), "gone");
  EXPECT_EQ(IniReadString("Save", "Late", "gone", kFile), "gone");  // the duplicate too
  EXPECT_EQ(Get("Setup/property.ini"),
            "; settings\r\n[transmission file path ]\r\nTranPath=C:\\Down\r\n"
            "[ Video Quality ]\r\nvideodecode =1\r\n");

  // Deleting from a file that does not exist succeeds and creates nothing.
  EXPECT_TRUE(IniDeleteKey("Save", "x", ".\\Setup\\none.ini"));
  EXPECT_TRUE(IniDeleteSection("Save", ".\\Setup\\none.ini"));
  EXPECT_FALSE(std::filesystem::exists(P("Setup/none.ini")));
}

TEST_F(IniTest, WriteCreatesTheFileButNeverTheFolder) {
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "v", ".\\Setup\\fresh.ini"));
  EXPECT_EQ(Get("Setup/fresh.ini"), "[S]\r\nk=v\r\n");

  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", ".\\NoSuchFolder\\x.ini"));
  EXPECT_FALSE(WritePrivateProfileString(L"S", L"k", L"v", L".\\NoSuchFolder\\x.ini"));
  EXPECT_FALSE(std::filesystem::exists(P("NoSuchFolder")));
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", ""));
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", static_cast<const char*>(nullptr)));
  // A folder in place of the file: reads give defaults, writes fail.
  EXPECT_EQ(IniReadInt("S", "k", 9, ".\\Setup"), 9);
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", ".\\Setup"));
}

// Other threads create files while settings are saved: the umask they
// create with never changes, not even for a moment.
TEST_F(IniTest, CreatingAFileLeavesTheUmaskAlone) {
  std::ifstream status("/proc/self/status");
  std::string line;
  mode_t mask = 0;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  const int before = g_umaskCalls.load();
  ASSERT_TRUE(IniWriteString("S", "k", "v", ".\\Setup\\made.ini"));
  IniBatch batch(".\\Setup\\batch.ini");
  IniWriteString("S", "k", "v", ".\\Setup\\batch.ini");
  ASSERT_TRUE(batch.Commit());
  EXPECT_EQ(g_umaskCalls.load(), before);
  for (const char* f : {"Setup/made.ini", "Setup/batch.ini"}) {
    struct stat st {};
    ASSERT_EQ(::stat(P(f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << f;
  }
}

TEST_F(IniTest, RefusesTextsThatWouldChangeTheFileStructure) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Save", "Alias", "x\r\n[Evil]\r\nk=1"},
      {"Save", "Alias", "x\nk=1"},
      {"Save", "a=b", "1"},
      {"Save", "[Evil]", "1"},
      {"Save", ";c", "1"},
      {"Save", "  ", "1"},
      {"Sa]ve", "k", "1"},
      {"Save\nX", "k", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.value);
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, kFile));
  }
  EXPECT_EQ(Get("Setup/property.ini"), kFixture);
}

TEST_F(IniTest, ListsSectionAndKeyNames) {
  char out[256];
  DWORD n = GetPrivateProfileString(nullptr, nullptr, nullptr, out, sizeof out, kFile);
  EXPECT_EQ(std::string(out, n + 1),
            std::string("Save\0transmission file path\0Video Quality\0\0", 43));
  n = GetPrivateProfileString("video quality", nullptr, nullptr, out, sizeof out, kFile);
  EXPECT_EQ(std::string(out, n + 1), std::string("videodecode\0\0", 13));
  // A cut list ends with two NULs and returns size - 2.
  n = GetPrivateProfileString(nullptr, nullptr, nullptr, out, 8, kFile);
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::string(out, 8), std::string("Save\0t\0\0", 8));

  wchar_t wout[64];
  n = GetPrivateProfileString(L"Video Quality", nullptr, nullptr, wout, 64, L".\\Setup\\property.ini");
  EXPECT_EQ(std::wstring(wout, n + 1), std::wstring(L"videodecode\0\0", 13));
}

TEST_F(IniTest, ReadsEveryEncodingAndWritesUtf8) {
  const std::string body = "[Save]\r\nstrlanguage=中文\r\nLanguage=Chinese\r\n";
  // UTF-8 with BOM: read, and the BOM survives a write.
  Put("Setup/bom.ini", "\xEF\xBB\xBF" + body);
  EXPECT_EQ(IniReadString(L"Save", L"strlanguage", L"", L".\\Setup\\bom.ini"), L"中文");
  ASSERT_TRUE(IniWriteString("Save", "Language", "French", ".\\Setup\\bom.ini"));
  EXPECT_EQ(Get("Setup/bom.ini"), "\xEF\xBB\xBF[Save]\r\nstrlanguage=中文\r\nLanguage=French\r\n");

  // UTF-16LE with BOM, with a character outside the basic plane.
  const std::u16string u16 = u"[Save]\r\nstrlanguage=中文😀\r\n";
  std::string raw = "\xFF\xFE";
  for (char16_t c : u16) {
    raw.push_back(static_cast<char>(c & 0xFF));
    raw.push_back(static_cast<char>(c >> 8));
  }
  Put("Setup/u16.ini", raw);
  EXPECT_EQ(IniReadString(L"save", L"STRLANGUAGE", L"", L".\\Setup\\u16.ini"), L"中文😀");
  ASSERT_TRUE(IniWriteString("Save", "Language", "English", ".\\Setup\\u16.ini"));
  EXPECT_EQ(Get("Setup/u16.ini"), "\xEF\xBB\xBF[Save]\r\nstrlanguage=中文😀\r\nLanguage=English\r\n");

  // A UTF-16 text that itself begins with U+FEFF reads the same after a write.
  Put("Setup/u16bom.ini", std::string("\xFF\xFE\xFF\xFE[\0A\0]\0\r\0\n\0", 14));
  ASSERT_TRUE(IniWriteString("A", "x", "1", ".\\Setup\\u16bom.ini"));
  EXPECT_EQ(IniReadString("A", "x", "", ".\\Setup\\u16bom.ini"), "1");

  // LF files keep LF.
  Put("Setup/lf.ini", "[A]\nx=1\n");
  ASSERT_TRUE(IniWriteString("A", "y", "2", ".\\Setup\\lf.ini"));
  EXPECT_EQ(Get("Setup/lf.ini"), "[A]\nx=1\ny=2\n");
}

// Whatever line ends a file has, a write reads back and changes no other
// value. Files are drawn from a fixed seed: headers, entries, duplicates,
// comments, blanks and junk, joined by the variant's line ends.
TEST_F(IniTest, WritesReadBackWhateverTheLineEnds) {
  struct Variant {
    const char* name;
    std::vector<std::string> ends;
  } variants[] = {
      {"LF", {"\n"}}, {"CRLF", {"\r\n"}}, {"lone CR", {"\r"}}, {"mixed", {"\n", "\r\n", "\r", "\r\r\n"}}};
  const std::vector<std::string> sections = {"Save", "save ", "Channel", "Remember User", "A"};
  const std::vector<std::string> keys = {"Language", "language", "ID", "k", "Volume"};
  std::uint32_t seed = 20261214;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    for (int file = 0; file < 40; ++file) {
      std::string text;
      for (int line = 0, n = 1 + static_cast<int>(next(14)); line < n; ++line) {
        switch (next(6)) {
          case 0: text += "[" + sections[next(sections.size())]; text += next(4) ? "]" : ""; break;
          case 1: case 2: text += keys[next(keys.size())] + "=" + std::to_string(next(100)); break;
          case 3: text += next(2) ? "; note" : ""; break;
          case 4: text += "\x0e junk"; break;
          default: text += " " + keys[next(keys.size())] + " = v" + std::to_string(next(9)) + " "; break;
        }
        text += v.ends[next(v.ends.size())];
      }
      Put("Setup/v.ini", text);
      SCOPED_TRACE(::testing::PrintToString(text));
      auto snapshot = [&] {
        std::vector<std::string> values;
        for (const auto& s : sections)
          for (const auto& k : keys) values.push_back(IniReadString(s, k, "<none>", ".\\Setup\\v.ini"));
        return values;
      };
      for (int op = 0; op < 6; ++op) {
        const std::size_t si = next(sections.size()), ki = next(keys.size());
        const std::vector<std::string> before = snapshot();
        const bool remove = next(4) == 0;
        static const char* const kValues[] = {"w", " lead", "trail ", "\"q\"", "'s'", "", " \"a\" ", "x=y"};
        const std::string value = kValues[next(8)];
        ASSERT_TRUE(WritePrivateProfileString(sections[si].c_str(), keys[ki].c_str(),
                                              remove ? nullptr : value.c_str(), ".\\Setup\\v.ini"));
        const std::vector<std::string> after = snapshot();
        for (std::size_t s = 0; s < sections.size(); ++s)
          for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::size_t i = s * keys.size() + k;
            const bool same = IEqualsAscii(sections[s], sections[si]) && IEqualsAscii(keys[k], keys[ki]);
            if (same) EXPECT_EQ(after[i], remove ? "<none>" : value) << sections[s] << "/" << keys[k];
            else EXPECT_EQ(after[i], before[i]) << sections[s] << "/" << keys[k];
          }
      }
    }
  }
}

// Found by the fuzz target: a header cut by a lone CR read as "[Save" on
// its own, and came back from a rewrite as an empty [Save] hiding the value.
TEST_F(IniTest, ALoneCarriageReturnEndsALine) {
  Put("Setup/cr.ini", std::string("\x0e\n[Save\r\r", 9));
  ASSERT_TRUE(WritePrivateProfileString("Save", "Language", "English", ".\\Setup\\cr.ini"));
  EXPECT_EQ(IniReadString("save", "language", "", ".\\Setup\\cr.ini"), "English");
  EXPECT_EQ(Get("Setup/cr.ini"), "\x0e\n[Save\nLanguage=English\n\n");

  Put("Setup/cr2.ini", "[A]\rx=1\ry=2\r");
  EXPECT_EQ(IniReadString("A", "y", "", ".\\Setup\\cr2.ini"), "2");
  ASSERT_TRUE(WritePrivateProfileString("A", "x", "3", ".\\Setup\\cr2.ini"));
  EXPECT_EQ(Get("Setup/cr2.ini"), "[A]\r\nx=3\r\ny=2\r\n");
}

// A batch writes the file once, at its end, with all its writes; reads see
// them before. A batch on a file that cannot be written fails as a whole.
TEST_F(IniTest, ABatchWritesTheFileOnce) {
  const std::string path = P("Setup/property.ini").string();
  auto inode = [&] {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
  };
  const auto before = inode();
  {
    IniBatch batch(kFile);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(IniWriteInt("Batch", "k" + std::to_string(i), i, kFile));
    ASSERT_TRUE(IniDeleteKey("Save", "Neg", kFile));
    EXPECT_EQ(IniReadInt("batch", "K49", 0, kFile), 49);
    EXPECT_EQ(IniReadString("Save", "Neg", "gone", kFile), "gone");
    {
      IniBatch inner(L".\\Setup\\property.ini");
      ASSERT_TRUE(IniWriteString("Save", "Language", "French", kFile));
      EXPECT_TRUE(inner.Commit());
    }
    EXPECT_EQ(Get("Setup/property.ini"), kFixture);  // nothing written yet
    EXPECT_EQ(inode(), before);
  }
  EXPECT_NE(inode(), before);
  EXPECT_EQ(IniReadInt("Batch", "k0", -1, kFile), 0);
  EXPECT_EQ(IniReadString("Save", "Language", "", kFile), "French");
  EXPECT_EQ(IniReadString("Save", "Neg", "gone", kFile), "gone");

  // No folder to write into: the writes are held, the commit fails.
  IniBatch lost(".\\NoSuchFolder\\x.ini");
  EXPECT_TRUE(IniWriteString("S", "k", "v", ".\\NoSuchFolder\\x.ini"));
  EXPECT_FALSE(lost.Commit());
  EXPECT_FALSE(std::filesystem::exists(P("NoSuchFolder")));
}

TEST_F(IniTest, AFileThatIsNotIniGivesDefaults) {
  std::string junk;
  std::uint32_t s = 12345;
  for (int i = 0; i < 64 * 1024; ++i) {
    s = s * 1103515245u + 12345u;
    junk.push_back(static_cast<char>(s >> 16));
  }
  junk += "\n[\n=\n]\n\xFF\xFE";  // half a header, a bare '=', a BOM out of place
  Put("Setup/junk.ini", junk);
  for (const char* key : {"Language", "", "="}) {
    EXPECT_EQ(IniReadString("Save", key, "def", ".\\Setup\\junk.ini"), "def");
    EXPECT_EQ(IniReadInt("Save", key, -5, ".\\Setup\\junk.ini"), -5);
  }
  char out[32];
  GetPrivateProfileString(nullptr, nullptr, nullptr, out, sizeof out, ".\\Setup\\junk.ini");
  // A write on top keeps the junk and adds a readable entry.
  ASSERT_TRUE(IniWriteString("Save", "Language", "English", ".\\Setup\\junk.ini"));
  EXPECT_EQ(IniReadString("Save", "Language", "def", ".\\Setup\\junk.ini"), "English");
}

TEST_F(IniTest, SeesChangesMadeBehindItsBack) {
  // Parsed files are kept between reads; a change by another writer, in
  // place and with the same size, must still show.
  for (const char* v : {"1", "2", "3"}) {
    Put("Setup/lang.ini", std::string("[S]\r\nk=") + v + "\r\n");
    std::filesystem::last_write_time(P("Setup/lang.ini"),
                                     std::filesystem::file_time_type::clock::now() -
                                         std::chrono::hours(24 * (4 - (*v - '0'))));
    EXPECT_EQ(IniReadString("S", "k", "", ".\\Setup\\lang.ini"), v);
    EXPECT_EQ(IniReadString("S", "k", "", ".\\Setup\\lang.ini"), v);
  }
  Put("Setup/lang.ini", "[S]\r\nk=4\r\n");
  EXPECT_EQ(IniReadString("S", "k", "", ".\\Setup\\lang.ini"), "4");
  std::filesystem::remove(P("Setup/lang.ini"));
  EXPECT_EQ(IniReadString("S", "k", "gone", ".\\Setup\\lang.ini"), "gone");
}

}  // namespace

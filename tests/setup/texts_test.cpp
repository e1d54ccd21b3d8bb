// The wizard's texts, language choice, log and settings, on files of a
// program folder made for each test.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <regex>
#include <set>

#include "platform/base/ini.h"
#include "program_folder.h"
#include "setup/net_info.h"
#include "setup/settings.h"

namespace fs = std::filesystem;

namespace {

// Checks the wizard's text table, language detection, log and settings against small INI files
// written into a program folder. The texts live in the global g_TextMap: LoadLanguageTexts fills
// it, m_nLanguage picks the column at each GetText, and assigning a new CTextMap makes a fresh
// load possible. One test reads the real resources and the wizard's sources instead, so it sets
// the program folder itself and puts both globals back at the end. The two helpers count marks in
// a text and find whole lines in an INI file.
std::size_t Occurrences(const std::wstring& text, const std::wstring& what) {
  std::size_t n = 0;
  // The search goes on behind each hit, so hits do not overlap: "||||" holds "||" twice. The
  // searched text must not be empty, or the position would never move.
  for (auto at = text.find(what); at != std::wstring::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A line "key=value" of an INI text, whatever its line ends.
bool HasLine(const std::string& ini, const std::string& line) {
  // Only the first hit is judged, and it must fill its line: "Language=1" is not found in
  // "Language=10", because a 0 follows instead of a line end.
  const std::size_t at = ini.find(line);
  return at != std::string::npos && (at == 0 || ini[at - 1] == '\n') &&
         (at + line.size() == ini.size() || ini[at + line.size()] == '\r' || ini[at + line.size()] == '\n');
}

// Two identifiers lead to each named language; any other here falls back to English. 0x0409 and
// 0x0411 store the same entries, and only the word "Default" in the log tells them apart.
TEST_F(ProgramFolder, FirstRunLanguageByIdentifierWithItsLogLines) {
  struct Case {
    WORD id;
    const char* language;
    const char* name;
    const char* line;
  } cases[] = {
      {0x1404, "1", "Chinese Simplified", "system language:Chinese Simplified......\n"},
      {0x0804, "1", "Chinese Simplified", "system language:Chinese Simplified......\n"},
      {0x0C04, "2", "Chinese Traditional", "system language:Chinese Traditional......\n"},
      {0x0404, "2", "Chinese Traditional", "system language:Chinese Traditional......\n"},
      {0x3409, "0", "English", "system language:English......\n"},
      {0x0409, "0", "English", "system language:English......\n"},
      {0x0411, "0", "English", "Default system language:English......\n"},
      {0x0000, "0", "English", "Default system language:English......\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The log is compared as a whole below, so it has to start afresh for each case and hold just
    // that case's two lines.
    RestartLogForTests();
    DetectWizardLanguage(c.id);
    const std::string ini = ReadFile(dir_ / "Setup" / "property.ini");
    EXPECT_TRUE(HasLine(ini, std::string("Language=") + c.language)) << ini;
    EXPECT_TRUE(HasLine(ini, std::string("strlanguage=") + c.name)) << ini;
    EXPECT_EQ(ReadFile(dir_ / "MessageZira.log"), std::string("Start detecting system language:......\n") + c.line);
  }
}

TEST_F(ProgramFolder, TextsComeFromTheLanguageColumnWithEnglishBehindEmptyOnes) {
  WriteFile(dir_ / "Dozari.ini",
            "[IDS_OK]\neng=OK\nchs=OK-chs\ncht=OK-cht\njpn=OK-jpn\n"
            "[IDS_CANCEL]\neng=Cancel\njpn=\n"
            "[NOT_IN_THE_TABLE]\neng=never read\n");
  LoadLanguageTexts(g_TextMap);
  // Columns 0 to 3 are eng, chs, cht and jpn. For 4, -1 and 99 the file has no text, and the
  // lookup must give the English one and not read outside the columns.
  const struct {
    int language;
    const wchar_t* ok;
  } cases[] = {{0, L"OK"}, {1, L"OK-chs"}, {2, L"OK-cht"}, {3, L"OK-jpn"}, {4, L"OK"}, {-1, L"OK"}, {99, L"OK"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // The column is picked at the lookup, so changing the language needs no new load.
    g_TextMap.m_nLanguage = c.language;
    EXPECT_EQ(GetText(L"IDS_OK"), c.ok);
    // English stands in both for an entry that is there but empty (jpn) and for entries that are
    // absent (chs and cht).
    EXPECT_EQ(GetText(L"IDS_CANCEL"), L"Cancel");
  }
  EXPECT_EQ(GetText(L"NOT_IN_THE_TABLE"), L"");
  // A key nobody defined gives the empty text, and again the same one.
  g_TextMap.m_nLanguage = 3;
  const std::wstring& first = GetText(L"IDS_NO_SUCH_KEY");
  EXPECT_EQ(first, L"");
  // GetText returns a reference, and an unknown key must give the same string object again, not
  // one made anew for each call.
  EXPECT_EQ(&GetText(L"IDS_NO_SUCH_KEY"), &first);
  EXPECT_EQ(GetText(L"IDS_NO_SUCH_KEY"), L"");

  // The file is read once per run.
  WriteFile(dir_ / "Dozari.ini", "[IDS_OK]\neng=changed\n");
  // The map is already filled, so this second load must leave it as it is, and "changed" is not
  // seen.
  LoadLanguageTexts(g_TextMap);
  g_TextMap.m_nLanguage = 0;
  EXPECT_EQ(GetText(L"IDS_OK"), L"OK");
}

// No label is ever blank: without the file, or for a key it lacks, the
// English text built into the wizard; the other columns show it too.
TEST_F(ProgramFolder, AMissingFileOrTextGivesTheBuiltInEnglish) {
  LoadLanguageTexts(g_TextMap);
  EXPECT_TRUE(g_TextMap.m_bBuiltIn);
  // Without a file the map still gets an entry for each key of the table.
  EXPECT_EQ(g_TextMap.m_texts.size(), TEXT_KEY_TABLE.size());
  g_TextMap.m_nLanguage = 2;
  EXPECT_EQ(GetText(L"IDS_DOZARI_CAPTION"), L"Dozari Setup Wizard");
  EXPECT_EQ(GetText(L"IDS_REASON_DISK_FULL"), L"the disk is full");

  // A new map forgets the first load; the file written next would otherwise not be read.
  g_TextMap = CTextMap{};
  WriteFile(dir_ / "Dozari.ini", "[IDS_OK]\neng=Fine\ncht=好\n");
  LoadLanguageTexts(g_TextMap);
  EXPECT_FALSE(g_TextMap.m_bBuiltIn);
  g_TextMap.m_nLanguage = 2;
  EXPECT_EQ(GetText(L"IDS_OK"), L"好");
  // The fallback works key by key: the file was read, so m_bBuiltIn is false, yet a key it lacks
  // still gets the built-in English.
  EXPECT_EQ(GetText(L"IDS_WIZNEXT"), L"Next >");
}

TEST(DozariTexts, EveryKeyHasATextInEveryLanguageAndTheFileNoOthers) {
  SetProgramFolder(fs::path(CORVANE_SOURCE_DIR) / "resources");
  g_TextMap = CTextMap{};
  LoadLanguageTexts(g_TextMap);
  std::set<std::wstring> keys(TEXT_KEY_TABLE.begin(), TEXT_KEY_TABLE.end());
  // The set drops duplicates, so equal sizes mean that no key stands twice in the table.
  EXPECT_EQ(keys.size(), TEXT_KEY_TABLE.size());
  // Every key the wizard's code names is in the table.
  // Keys appear in code as literals (looked up directly or handed to a
  // page's message box or label table).
  const std::regex lookup(R"re(L?"(ID[SC]_[A-Za-z0-9_]+)")re");
  for (const auto& e : fs::recursive_directory_iterator(fs::path(CORVANE_SOURCE_DIR) / "setup")) {
    if (!e.is_regular_file()) continue;
    const std::string src = ReadFile(e.path());
    for (auto it = std::sregex_iterator(src.begin(), src.end(), lookup); it != std::sregex_iterator(); ++it) {
      const std::string key = (*it)[1].str();
      // A key named in the code but missing from the table joins the set here, gets the empty text
      // from GetText and fails in the loop below. The names are plain ASCII by the pattern, so
      // widening them byte by byte is enough.
      keys.insert(std::wstring(key.begin(), key.end()));
    }
  }
  g_TextMap.m_nLanguage = 0;
  for (const std::wstring& key : keys) {
    SCOPED_TRACE(std::string(key.begin(), key.end()));
    const std::wstring& text = GetText(key);
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), 200u);  // short enough for the pages' labels and boxes
  }
  // Every column has a text of its own, with the English one's placeholders
  // and line breaks, short enough to be read whole.
  for (const wchar_t* key : TEXT_KEY_TABLE) {
    SCOPED_TRACE(std::string(key, key + std::wcslen(key)));
    const std::wstring& english = g_TextMap.m_texts[key][0];
    for (int column = 0; column < TEXT_LANGUAGES; ++column) {
      SCOPED_TRACE(column);
      const std::wstring& text = g_TextMap.m_texts[key][column];
      EXPECT_FALSE(text.empty());
      EXPECT_LT(text.size(), static_cast<size_t>(TEXT_MAX_CHARS));
      // A translation with fewer or more percent signs than the English text would not match the
      // values put into it.
      EXPECT_EQ(std::count(text.begin(), text.end(), L'%'), std::count(english.begin(), english.end(), L'%'));
      EXPECT_EQ(Occurrences(text, L"||"), Occurrences(english, L"||"));
    }
  }
  // Sections of the file are keys of the table.
  char names[65536];
  // A null section name asks for the names of the sections, written one after another with a zero
  // byte behind each and one more at the end.
  const DWORD n = GetPrivateProfileString(static_cast<const char*>(nullptr), nullptr, "", names, sizeof names,
                                          ".\\Dozari.ini");
  // Each step passes a name and its zero byte, so "IDS_OK" moves p on by 7; the empty name at the
  // end stops the loop.
  for (const char* p = names; p < names + n && *p; p += std::strlen(p) + 1)
    EXPECT_TRUE(keys.count(std::wstring(p, p + std::strlen(p)))) << p;
  // Both are global and outlive this test, which has no fixture to restore them.
  g_TextMap = CTextMap{};
  SetProgramFolder({});
}

TEST_F(ProgramFolder, ConfigureIniOverridesTheSettingsWhenItHasTheSection) {
  // This file has no [Dozari] section, so the values read next are the built-in ones.
  WriteFile(dir_ / "configure.ini", "[IP1]\nip=0.0.0.0\n");
  const DozariSettings shipped = LoadDozariSettings();
  EXPECT_EQ(shipped.searchLocalPort, 8900);
  EXPECT_EQ(shipped.searchBoxPort, 8955);
  EXPECT_EQ(shipped.searchWaitMs, 3000);
  EXPECT_EQ(shipped.factoryAddress, "192.168.1.100");
  EXPECT_EQ(shipped.tempAddresses[9], "192.168.1.209");
  EXPECT_EQ(shipped.rtsp.replyTimeoutMs, 4000);
  EXPECT_EQ(shipped.connectWaitMs, 8000);
  EXPECT_EQ(shipped.setupLogin.user.size(), 15u);
  EXPECT_EQ(shipped.setupLogin.password.size(), 15u);
  EXPECT_FALSE(shipped.loopbackAdapter);

  // Seven entries, five of them usable. What is not named, or is out of range, must keep its
  // built-in value.
  WriteFile(dir_ / "configure.ini",
            "[Dozari]\nSearchWaitMs=150\nSearchBoxPort=18955\nTempAddress3=127.0.1.203\n"
            "SetupUser=other\nLoopbackAdapter=1\nSearchPasses=0\nRelayTestPort=99999\n");
  const DozariSettings s = LoadDozariSettings();
  EXPECT_EQ(s.searchWaitMs, 150);
  EXPECT_EQ(s.searchBoxPort, 18955);
  EXPECT_EQ(s.tempAddresses[3], "127.0.1.203");
  // Entries are taken one by one: TempAddress3 changes index 3 alone, and its neighbour keeps
  // 192.168.1.202.
  EXPECT_EQ(s.tempAddresses[2], "192.168.1.202");
  EXPECT_EQ(s.setupLogin.user, "other");
  EXPECT_EQ(s.setupLogin.password, shipped.setupLogin.password);
  EXPECT_TRUE(s.loopbackAdapter);
  EXPECT_EQ(s.searchPasses, 2);        // out of range: kept
  // 99999 is above 65535, the highest port there is, so the built-in port stays.
  EXPECT_EQ(s.relayTestPort, 4750);
}

TEST(DozariNetInfo, TheLoopbackStandInIsOneAdapterAndTheSystemListHasNoLoopback) {
  const auto stand = MakeLoopbackNetInfo()->Adapters();
  ASSERT_EQ(stand.size(), 1u);
  EXPECT_EQ(stand[0].address, "127.0.0.1");
  EXPECT_EQ(stand[0].mask, "255.0.0.0");
  // Linux numbers its interfaces from 1, so an index of 0 would mean that none was found.
  EXPECT_NE(stand[0].ifIndex, 0u);
  for (const SetupAdapter& a : MakeSystemNetInfo()->Adapters()) {
    EXPECT_NE(a.name, "lo");
    EXPECT_NE(a.ifIndex, 0u);
  }
  std::uint32_t context = 0;
  EXPECT_EQ(MakeSystemNetInfo()->AddAddress(1, "192.168.1.200", "255.255.255.0", context),
            TempAddressResult::Failed);
}

}  // namespace

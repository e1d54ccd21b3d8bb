/*
 * Checks how the settings store moves values between its members and property.ini: what Load fills
 * in for missing or odd text, what Save writes back, and which keys it leaves to others. A test
 * writes the ini text by hand or through a store, then runs Load, Save or both, and compares the
 * members with the text read back from disk. Order matters, because Save does nothing on a store
 * that was not loaded first. The tests share one Qt application for the process, while the program
 * folder and the prompter are new for each test.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <variant>
#include <vector>

#include "core/config.h"
#include "core/file_problems.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/prompter.h"
#include "program_folder.h"

namespace {

// Creates the QApplication on the first call and leaves it alive for the rest of the process,
// since Qt allows a single instance. The arguments are static because QApplication takes argc by
// reference and needs argc and argv for as long as it lives.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "client_core_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// gtest builds a new fixture object for each test, so an ini file written by one test is not there
// for the next. The members are constructed before SetUp runs, so the folder is already in place
// when a test body creates its store.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    ResetFileProblems();
    SetPrompter(&prompter);
  }
  // The global prompter points at a member of this fixture, so it is cleared here, before that
  // member is destroyed.
  void TearDown() override { SetPrompter(nullptr); }
  ScriptedPrompter prompter;
  std::string ini() const { return folder.setup("property.ini").string(); }
  // Reads the key from disk, past the store's members. The "<absent>" default keeps a missing key
  // apart from one that is present but empty, a difference several tests rely on.
  std::string get(const char* section, const char* key) const {
    return IniReadString(section, key, "<absent>", ini());
  }
  ProgramFolderFixture folder;
};

// Load returns 0 when there is no file, yet it still fills in the defaults and counts as a load:
// the Save at the end is allowed to create the file.
TEST_F(Settings, DefaultsWithoutAFile) {
  TZ_UI_Config c;
  EXPECT_EQ(c.Load(), 0);
  // The default snap and record paths are built from the program folder, which differs from run to
  // run, so the expected text is built here too.
  const std::wstring prog = WideFromPath(folder.dir()) + L"/";
  EXPECT_EQ(c.m_Volume, 500);
  EXPECT_EQ(c.m_CountryID, 39);
  EXPECT_EQ(c.m_strlanguage, L"English");
  EXPECT_EQ(c.m_Language, 0);
  EXPECT_EQ(c.m_SnapPath, prog + L"snap");
  EXPECT_EQ(c.m_RecordPath, prog + L"record");
  EXPECT_EQ(c.m_Lock, 1);
  EXPECT_EQ(c.m_FrameRate, 30);
  EXPECT_EQ(c.m_Signal, 1);
  EXPECT_EQ(c.m_nCurChannel, -1);
  EXPECT_EQ(c.m_snapformat, 1);
  EXPECT_EQ(c.m_jpegquality, 1);
  EXPECT_EQ(c.m_cv, 1);
  EXPECT_EQ(c.m_pal, 1);
  EXPECT_EQ(c.m_brightness, 32);
  EXPECT_EQ(c.m_saturation, 32);
  EXPECT_EQ(c.m_firstsetup, 1);
  EXPECT_EQ(c.m_FirstDetect, 1);
  EXPECT_EQ(c.m_nSelectedSource, 0);
  EXPECT_TRUE(c.m_ID.empty());
  // The first save creates the file.
  c.Save();
  EXPECT_EQ(get("Volume", "Value"), "500");
}

using IntMember = int TZ_UI_Config::*;
using StrMember = std::wstring TZ_UI_Config::*;
// Ties one ini key to the store member that holds it. The variant says whether the text is
// compared as a number or as a wide string.
struct KeyCase {
  const char* section;
  const char* key;
  // A number must be in plain decimal form, because the saved text is compared with this string as
  // well: "085" would load as 85 and come back as "85".
  const char* value;  // differs from the default
  std::variant<IntMember, StrMember> member;
};

// The table drives both round trip tests, so a key added here is covered by each. The space at the
// end of "videodecode " belongs to the key name.
const std::vector<KeyCase>& SavedKeys() {
  static const std::vector<KeyCase> keys = {
      {"Channel", "CountryID", "7", &TZ_UI_Config::m_CountryID},
      {"Channel", "TV Mode", "1", &TZ_UI_Config::m_TVMode},
      {"Channel", "Signal", "0", &TZ_UI_Config::m_Signal},
      {"Channel", "CurChannel", "12", &TZ_UI_Config::m_nCurChannel},
      {"Save", "Snap Path", "/data/shots", &TZ_UI_Config::m_SnapPath},
      {"Save", "Record Path", "/data/rec", &TZ_UI_Config::m_RecordPath},
      {"Save", "strlanguage", "Chinese Simplified", &TZ_UI_Config::m_strlanguage},
      {"Save", "snap format", "0", &TZ_UI_Config::m_snapformat},
      {"Save", "jpeg quality", "85", &TZ_UI_Config::m_jpegquality},
      {"Save", "Language", "1", &TZ_UI_Config::m_Language},
      {"Save", "videodecode ", "3", &TZ_UI_Config::m_videodecode},
      {"Save", "download_playback", "1", &TZ_UI_Config::m_download_playback},
      {"Save", "videomode", "2", &TZ_UI_Config::m_videomode},
      {"Save", "CurrAspect", "2", &TZ_UI_Config::m_CurrAspect},
      {"Save", "IsStartBuffOn", "1", &TZ_UI_Config::m_IsStartBuffOn},
      {"Video_setting", "brightness_n", "40", &TZ_UI_Config::m_brightness},
      {"Video_setting", "contrast_n", "41", &TZ_UI_Config::m_contrast},
      {"Video_setting", "hue_n", "42", &TZ_UI_Config::m_hue},
      {"Video_setting", "saturation_n", "43", &TZ_UI_Config::m_saturation},
      {"Video Quality", "Lock", "0", &TZ_UI_Config::m_Lock},
      {"Video Quality", "FrameRate", "25", &TZ_UI_Config::m_FrameRate},
      {"Video Quality", "BitsRate", "2048", &TZ_UI_Config::m_BitsRate},
      {"Video Quality", "BufferTime", "5", &TZ_UI_Config::m_BufferTime},
      {"Remoter_setting", "cv", "0", &TZ_UI_Config::m_cv},
      {"Remoter_setting", "sv", "1", &TZ_UI_Config::m_sv},
      {"Remoter_setting", "ntsc", "1", &TZ_UI_Config::m_ntsc},
      {"Remoter_setting", "pal", "0", &TZ_UI_Config::m_pal},
      {"Remoter_setting", "mute", "1", &TZ_UI_Config::m_mute},
      {"AudioVideo", "Select", "1", &TZ_UI_Config::m_Select},
      {"Connect_setting", "AutoLogin", "1", &TZ_UI_Config::m_AutoLogin},
      {"Connect_setting", "FullscreenWhenStart", "1", &TZ_UI_Config::m_FullscreenWhenStart},
      {"Connect_setting", "StartupUPnP", "1", &TZ_UI_Config::m_StartupUPnP},
      {"Connect_setting", "LanSearch", "1", &TZ_UI_Config::m_LanSearch},
      {"Connect_setting", "DLink", "2", &TZ_UI_Config::m_DLink},
      {"Connect_setting", "CustomIP", "127.0.0.1", &TZ_UI_Config::m_CustomIP},
      {"Connect_setting", "CustomRTSPPORT", "8554", &TZ_UI_Config::m_CustomRTSPPORT},
      {"Connect_setting", "CustomCMDPORT", "9000", &TZ_UI_Config::m_CustomCMDPORT},
      {"Connect_setting", "CustomAVPORT", "9001", &TZ_UI_Config::m_CustomAVPORT},
      {"Connect_setting", "RememberLastVideosize", "1", &TZ_UI_Config::m_RememberLastVideosize},
      {"Last Source", "Source", "3", &TZ_UI_Config::m_nVideoSource},
      {"TopMost", "Switch", "1", &TZ_UI_Config::m_TopMost},
      {"OSD", "Enable", "1", &TZ_UI_Config::m_OSDEnable},
      {"Volume", "Value", "730", &TZ_UI_Config::m_Volume},
      {"AfterDownload", "AutoDel", "1", &TZ_UI_Config::m_AutoDel},
      {"AfterDownload", "AutoLogout", "1", &TZ_UI_Config::m_AutoLogout},
      {"AfterRecord", "Logout", "1", &TZ_UI_Config::m_Logout},
  };
  return keys;
}

// Takes the values from file to members and back to a file. Every value differs from its default,
// so a key that Load failed to read would show up as a mismatch.
TEST_F(Settings, EveryKeyRoundTrips) {
  for (const KeyCase& k : SavedKeys()) ASSERT_TRUE(IniWriteString(k.section, k.key, k.value, ini()));
  TZ_UI_Config c;
  c.Load();
  for (const KeyCase& k : SavedKeys()) {
    SCOPED_TRACE(std::string(k.section) + "/" + k.key);
    // get_if yields a pointer to the member pointer, hence the double step in c.*(*m): the inner
    // star fetches the member pointer, the outer one applies it to the store.
    if (auto* m = std::get_if<IntMember>(&k.member)) {
      EXPECT_EQ(c.*(*m), std::stoi(k.value));
    } else {
      EXPECT_EQ(c.*std::get<StrMember>(k.member), Utf8ToWide(k.value));
    }
  }
  // With the seeded file gone, whatever is read below must have been written by Save. Otherwise a
  // key that Save skips would still be found with its old value.
  std::filesystem::remove(ini());
  c.Save();
  for (const KeyCase& k : SavedKeys()) {
    SCOPED_TRACE(std::string(k.section) + "/" + k.key);
    EXPECT_EQ(get(k.section, k.key), k.value);
  }
  // Names are written exactly as the file always had them.
  const std::string raw = ProgramFolderFixture::read(ini());
  // Searches the raw text so that the space before the equals sign is checked too. The leading
  // newline ties the match to the start of a line.
  EXPECT_NE(raw.find("\nvideodecode =3"), std::string::npos) << raw;
  EXPECT_NE(raw.find("[Remember User]"), std::string::npos);
  // These two keys have no entry in the table, so their saved values are checked by hand.
  EXPECT_EQ(get("Video_setting", "auto"), "1");
  EXPECT_EQ(get("Video_setting", "manual"), "0");
}

TEST_F(Settings, DefaultsSavedLoadBackAsTheSameValues) {
  TZ_UI_Config first;
  first.Load();
  first.Save();
  TZ_UI_Config second;
  second.Load();
  for (const KeyCase& k : SavedKeys()) {
    SCOPED_TRACE(std::string(k.section) + "/" + k.key);
    // Needed beside the comparison below: a key that Save left out would load as its default
    // again, and the two stores would still agree.
    EXPECT_NE(get(k.section, k.key), "<absent>");
    if (auto* m = std::get_if<IntMember>(&k.member)) EXPECT_EQ(second.*(*m), first.*(*m));
    else EXPECT_EQ(second.*std::get<StrMember>(k.member), first.*std::get<StrMember>(k.member));
  }
  // Resolv is the login's and the resolution change's to write; read, it
  // has its default until one of them did.
  EXPECT_EQ(get("Video Quality", "Resolv"), "<absent>");
  EXPECT_EQ(second.RememberedResolution(), TZ_UI_Config::kResolvDefault);
  ASSERT_TRUE(IniWriteString("Video Quality", "Resolv", "2", ini()));
  // The store was not loaded again after the write, so RememberedResolution takes the value from
  // the file at the time of the call.
  EXPECT_EQ(second.RememberedResolution(), 2);
}

// Covers keys whose saved value is not simply the loaded one. FirstDetect goes from 1 to 0 and
// firstsetup from 0 to 1 on Save, whereas BuffOn, Resolv and the keys of other owners keep their
// text.
TEST_F(Settings, OneTimeKeysAfterSaveAndKeysOthersOwn) {
  folder.write(ini(),
               "[Save]\nFirstDetect=1\nfirstsetup=0\nBuffOn=1\n"
               "[Remember User]\nID=qxVAB12CD34\nEnable=1\n"
               "[Video Quality]\nResolv=3\n"
               "[transmission file path ]\nTranPath=/data/dl/\n"
               "[Country]\nvalue=44\n");
  TZ_UI_Config c;
  c.Load();
  EXPECT_EQ(c.m_ID, L"qxVAB12CD34");
  EXPECT_EQ(c.m_FirstDetect, 1);
  EXPECT_EQ(c.m_firstsetup, 0);
  EXPECT_EQ(c.m_bBuffState, 1);
  EXPECT_EQ(c.RememberedResolution(), 3);
  // The members now disagree with the file, so a Save that wrote BuffOn would turn its 1 into 0
  // and be noticed below.
  c.m_BuffOn = c.m_bBuffState = 0;  // time-shift switched off meanwhile
  c.m_resolution = {1, 0};
  c.Save();
  EXPECT_EQ(get("Save", "FirstDetect"), "0");
  EXPECT_EQ(get("Save", "firstsetup"), "1");
  // The handed-over ID stays until a login takes it over (which empties
  // the member); the save after that lets go of it.
  EXPECT_EQ(get("Remember User", "ID"), "qxVAB12CD34");
  c.m_ID.clear();
  c.Save();
  // The key is emptied, not removed: a removed key would read as "<absent>".
  EXPECT_EQ(get("Remember User", "ID"), "");
  EXPECT_EQ(c.m_FirstDetect, 0);
  EXPECT_EQ(get("Save", "BuffOn"), "1");  // never written by the store
  EXPECT_EQ(get("Video Quality", "Resolv"), "3");
  EXPECT_EQ(get("Remember User", "Enable"), "1");
  EXPECT_EQ(get("transmission file path ", "TranPath"), "/data/dl/");
  EXPECT_EQ(get("Country", "value"), "44");
}

// Shows how unusual text is turned into members. For switches such as Lock and AutoDel just 1
// counts as on, so 2 and 7 become 0. An empty strlanguage falls back to its default, but an empty
// or non-numeric integer becomes 0.
TEST_F(Settings, ValueRules) {
  struct Case {
    const char* file;
    std::function<void(const TZ_UI_Config&)> check;
  };
  const Case cases[] = {
      {"[Video Quality]\nLock=2\n", [](const TZ_UI_Config& c) { EXPECT_EQ(c.m_Lock, 0); }},
      {"[Video Quality]\nLock=1\n", [](const TZ_UI_Config& c) { EXPECT_EQ(c.m_Lock, 1); }},
      {"[AfterDownload]\nAutoDel=2\nAutoLogout=1\n[AfterRecord]\nLogout=7\n",
       [](const TZ_UI_Config& c) {
         EXPECT_EQ(c.m_AutoDel, 0);
         EXPECT_EQ(c.m_AutoLogout, 1);
         EXPECT_EQ(c.m_Logout, 0);
       }},
      {"[Save]\nstrlanguage=\n", [](const TZ_UI_Config& c) { EXPECT_EQ(c.m_strlanguage, L"English"); }},
      {"[Channel]\nCountryID=abc\nCurChannel=\n",
       [](const TZ_UI_Config& c) {
         EXPECT_EQ(c.m_CountryID, 0);  // present but not a number
         // An empty value gives 0, whereas a missing CurChannel gives the default of -1.
         EXPECT_EQ(c.m_nCurChannel, 0);
       }},
      {"[Last Source]\nSource=3\n",
       [](const TZ_UI_Config& c) {
         EXPECT_EQ(c.m_nVideoSource, 3);
         // One key feeds two members: the selected source starts out as the last one used.
         EXPECT_EQ(c.m_nSelectedSource, 3);
       }},
      {"[Volume]\nValue=65535\n[Channel]\nCountryID=65535\n",
       [](const TZ_UI_Config& c) {
         EXPECT_EQ(c.m_Volume, 65535);  // a stored 65535 is a value
         EXPECT_EQ(c.m_CountryID, 65535);
       }},
      {"[Volume]\nValue=-5\n", [](const TZ_UI_Config& c) { EXPECT_EQ(c.m_Volume, -5); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    folder.write(ini(), k.file);
    // A new store for each case, so no member can carry over a value from the case before.
    TZ_UI_Config c;
    c.Load();
    k.check(c);
  }
  // Lock 2 is saved back as 0.
  folder.write(ini(), "[Video Quality]\nLock=2\n");
  TZ_UI_Config c;
  c.Load();
  c.Save();
  EXPECT_EQ(get("Video Quality", "Lock"), "0");
}

// The read functions set the output even when they return E_FAIL: GetString and GetInt store the
// caller's default, and GetNumber, which takes none, stores 0.
TEST_F(Settings, AccessFunctions) {
  TZ_UI_Config c;
  folder.write(ini(), "[A]\nempty=\nnum=42x\nbig=65535\ntext=hello\n");
  std::wstring s;
  EXPECT_EQ(c.GetString(L"A", L"text", &s, L"d"), S_OK);
  EXPECT_EQ(s, L"hello");
  // An empty string value is treated like a missing one, so the default replaces the "hello" left
  // from the call before.
  EXPECT_EQ(c.GetString(L"A", L"empty", &s, L"d"), E_FAIL);
  EXPECT_EQ(s, L"d");
  // Starts at a value that is neither the default nor in the file, so the 9 below proves that the
  // failing call wrote it.
  int v = -1;
  EXPECT_EQ(c.GetInt(L"A", L"missing", &v, 9), E_FAIL);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(c.GetInt(L"A", L"big", &v, 9), S_OK);
  EXPECT_EQ(v, 65535);
  // Parsing stops at the first character that is not a digit, so "42x" gives 42 and still counts
  // as success.
  EXPECT_EQ(c.GetNumber(L"A", L"num", &v), S_OK);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(c.GetNumber(L"A", L"empty", &v), E_FAIL);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(c.WriteInt(L"B", L"n", -3), S_OK);
  EXPECT_EQ(c.WriteLong(L"B", L"l", 1234567L), S_OK);
  EXPECT_EQ(get("B", "n"), "-3");
  EXPECT_EQ(get("B", "l"), "1234567");
  // A write that cannot happen reports 221, and the user hears why.
  EXPECT_EQ(c.WriteInt(L"B", L"n", 1, L".\\NoSuchFolder\\x.ini"), TZ_INI_WRITE_FAILED);
  // Exactly one record also shows that the failed reads above did not prompt the user.
  ASSERT_EQ(prompter.records.size(), 1u);
  EXPECT_EQ(prompter.records[0].key, "TZ_S_FILE_NOT_SAVED");
  EXPECT_NE(prompter.records[0].text.find(L"x.ini"), std::wstring::npos);
}

// Each picture value has an _n key and a _p key, and the store holds one set at a time. Save must
// write to the set that was loaded last, or the values of one standard would overwrite those of
// the other.
TEST_F(Settings, PictureValuesStayWithTheirStandard) {
  folder.write(ini(),
               "[Video_setting]\nbrightness_n=10\ncontrast_n=11\nhue_n=12\nsaturation_n=13\n"
               "brightness_p=20\ncontrast_p=21\nhue_p=22\nsaturation_p=23\n");
  {
    // A run without a login: the NTSC values loaded are saved as NTSC values
    // and the PAL ones are left alone.
    TZ_UI_Config c;
    c.Load();
    EXPECT_EQ(c.m_brightness, 10);
    // The flag is 0 although the _n values are loaded, so it does not tell which set the members
    // hold.
    EXPECT_EQ(c.m_resolution.ntsc, 0);
    c.m_brightness = 15;
    c.Save();
    EXPECT_EQ(get("Video_setting", "brightness_n"), "15");
    EXPECT_EQ(get("Video_setting", "brightness_p"), "20");
    EXPECT_EQ(get("Video_setting", "saturation_p"), "23");
  }
  {
    // A PAL box: the login re-reads the PAL values; changes go to the PAL keys.
    TZ_UI_Config c;
    c.Load();
    c.m_resolution.ntsc = 0;
    // This call is what moves the store to the _p keys. The flag was already 0 after Load in the
    // block above, and there Save still wrote the _n keys.
    c.LoadPictureValues(false);
    EXPECT_EQ(c.m_contrast, 21);
    c.m_contrast = 30;
    c.Save();
    EXPECT_EQ(get("Video_setting", "contrast_p"), "30");
    EXPECT_EQ(get("Video_setting", "contrast_n"), "11");
  }
}

// Without this rule a store holding just its defaults would replace the user's settings, for
// example the volume 123 here with 500. The whole text is compared, so even an added key or a
// FirstDetect set to 0 would fail.
TEST_F(Settings, AStoreThatWasNeverLoadedLeavesTheFileAlone) {
  const std::string before = "[Volume]\nValue=123\n[Save]\nFirstDetect=1\n";
  folder.write(ini(), before);
  TZ_UI_Config c;
  c.Save();
  EXPECT_EQ(ProgramFolderFixture::read(ini()), before);
}

// Follows the chain Save uses to find the table: the current user's ID names the folder under
// UserData, history.ini in it names the table file, and the channels go there.
TEST_F(Settings, SaveWritesTheChannelTableNamedInHistory) {
  std::filesystem::create_directories(folder.dir() / "UserData" / "qxVAB12CD34");
  const std::string table = (folder.dir() / "UserData" / "qxVAB12CD34" / "mine.tlb").string();
  folder.write(folder.dir() / "UserData" / "qxVAB12CD34" / "history.ini",
               "[Channel Table]\nTable=" + table + "\n");
  TZ_UI_Config c;
  c.Load();
  // Set after Load, so the table file is looked up during Save, which also leaves its path in
  // m_strTableFile.
  c.m_userRecord.m_current.m_strID = L"qxVAB12CD34";
  c.m_strTableName = L"Home";
  c.m_arrChannels.push_back({1, L"News", 5, 1000});
  c.m_arrChannels.push_back({0, L"Film", 6, 1100});
  c.Save();
  EXPECT_EQ(c.m_strTableFile, Utf8ToWide(table));
  EXPECT_EQ(IniReadString("Table Info", "Count", "", table), "2");
  EXPECT_EQ(IniReadString("Table Info", "Table Name", "", table), "Home");
  // Sections are numbered from zero in array order, so C1 is the second channel pushed and C0 the
  // first, whose leading 1 is its favourite flag.
  EXPECT_EQ(IniReadString("C1", "Name", "", table), "Film");
  EXPECT_EQ(IniReadString("C0", "Is_fav", "", table), "1");
}

}  // namespace

namespace {

// The list of users must be on disk before Load, which reads it when property.ini holds an ID. The
// handed-over ID itself is not added to the list, so the count stays at two.
TEST_F(Settings, AnIdFromTheSetupWizardLoadsTheRememberedLoginsFirst) {
  TZ_UI_UserRecord saved;
  saved.m_users.push_back({L"qxVAAAAAA1", L"one", L"", L"", L"", 0, 1});
  saved.m_users.push_back({L"qxKBBBBBB2", L"two", L"", L"", L"", 0, 1});
  ASSERT_EQ(saved.Save(), 1);
  folder.write(ini(), "[Remember User]\nID=qxDCCCCCC3\n");
  TZ_UI_Config c;
  c.Load();
  EXPECT_EQ(c.m_ID, L"qxDCCCCCC3");
  ASSERT_EQ(c.m_userRecord.m_users.size(), 2u);
  // Without a handed-over ID the record waits for the login dialog.
  folder.write(ini(), "[Volume]\nValue=1\n");
  TZ_UI_Config d;
  d.Load();
  EXPECT_TRUE(d.m_userRecord.m_users.empty());
}

}  // namespace

namespace {

TEST_F(Settings, LoadTakesTheKeypadPictureFromTheProgramFolder) {
  const std::filesystem::path built = std::filesystem::path(CORVANE_BIN_DIR) / "res" / "183.bmp";
  // The picture comes from the build output, so a build without it skips the test instead of
  // failing it.
  if (!std::filesystem::exists(built)) GTEST_SKIP() << "the program pictures are not built";
  std::filesystem::create_directories(folder.dir() / "res");
  // Copied under the same relative path, res/183.bmp, because Load looks in the test's program
  // folder and not in the build output.
  std::filesystem::copy_file(built, folder.dir() / "res" / "183.bmp");
  TZ_UI_Config c;
  c.Load();
  EXPECT_FALSE(c.m_skin.m_extImages[SKIN_EXT_KEYPAD].isNull());
}

}  // namespace

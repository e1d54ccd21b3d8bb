// Infra-red profiles: the .rpl bytes, the table bytes the box exchanges, the
// set's rules and the receivers of a table reply.
#include <gtest/gtest.h>

#include <set>

#include <cstring>
#include <filesystem>

#include "core/app.h"
#include "core/user_data.h"
#include "dialogs/ir_app.h"
#include "core/remoter_mapping.h"
#include "platform/base/text.h"
#include "platform/base/archive.h"
#include "platform/base/ini.h"
#include "program_folder.h"
#include "platform/base/paths.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes appended by hand, little-endian.
struct Hand {
  Bytes b;
  Hand& u8(std::uint8_t v) { b.push_back(v); return *this; }
  Hand& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  // A wide archive string of ASCII text.
  Hand& wstr(const char* s) {
    u8(0xFF).u8(0xFE).u8(0xFF).u8(static_cast<std::uint8_t>(std::strlen(s)));
    for (const char* p = s; *p; ++p) u8(static_cast<std::uint8_t>(*p)).u8(0);
    return *this;
  }
  Hand& raw(const Bytes& r) { b.insert(b.end(), r.begin(), r.end()); return *this; }
};

// A key record of key number k whose other bytes say which profile it is.
Bytes Record(std::int32_t k, std::uint8_t fill) {
  Bytes r(512, fill);
  for (int i = 0; i < 4; ++i) r[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(k) >> (8 * i));
  return r;
}

void Learn(TZ_UI_IREntry& e, int key, std::uint8_t fill) {
  RemoterMapEntry& s = e.m_keys[key - 1];
  s.m_nKeyID = key + 1042;
  s.m_bLearned = 1;
  const Bytes r = Record(key, fill);
  std::copy(r.begin(), r.end(), s.m_code.begin());
}

// The names' bytes of an upload of the set, as the box reads them; none
// when the set makes no upload.
std::set<std::string> NamesSent(const IRProfileSet& set) {
  IRUploadBuffer buf;
  std::set<std::string> names;
  if (set.BuildUploadBuffer(buf) != IRUploadRefusal::None) return names;
  if (auto sent = ParseIRTable(buf.m_bytes.data(), buf.Size()))
    for (const TZ_UI_IREntry& e : *sent) names.insert(e.m_boxName);
  return names;
}

// The .rpl bytes of one profile, written slot by slot.
void HandProfile(Hand& h, const char* name, int learnedKey, std::uint8_t fill) {
  h.wstr(name);
  for (int i = 1; i <= 36; ++i) {
    if (i == learnedKey) h.u32(i + 1042).u32(1).raw(Record(i, fill));
    else h.u32(0).u32(0).raw(Bytes(512, 0));
  }
}

TEST(IRProfileFile, GoldenBytes) {
  IRProfileSet empty;
  empty.m_strName = L"AB12";
  empty.m_bEmpty = 1;
  EXPECT_EQ(empty.SaveBytes(), Hand().wstr("AB12").u32(1).b);

  // Names compare by code unit: "B" (0x42) before "b" (0x62).
  IRProfileSet two;
  two.m_strName = L"b";
  Learn(two.GetProfile(L"b"), 5, 0xB1);
  two.GetProfile(L"b").m_strName = L"b";
  Learn(two.GetProfile(L"B"), 7, 0xB2);
  two.GetProfile(L"B").m_strName = L"B";
  Hand want;
  want.wstr("b").u32(0).u32(2);
  HandProfile(want, "B", 7, 0xB2);
  HandProfile(want, "b", 5, 0xB1);
  EXPECT_EQ(two.SaveBytes(), want.b);

  IRProfileSet back;
  ASSERT_EQ(back.LoadBytes(want.b), 1);
  EXPECT_EQ(back.SaveBytes(), want.b);
}

TEST(IRProfileFile, NamesOrderByUtf16CodeUnits) {
  // U+FF21 is one unit, U+1F600 two starting with 0xD83D: the surrogate sorts first.
  Utf16Less less;
  EXPECT_TRUE(less(std::wstring(1, wchar_t(0x1F600)), std::wstring(1, wchar_t(0xFF21))));
  EXPECT_FALSE(less(std::wstring(1, wchar_t(0xFF21)), std::wstring(1, wchar_t(0x1F600))));
  EXPECT_TRUE(less(L"A", L"AB"));
  EXPECT_TRUE(less(L"B", L"a"));
}

TEST(IRProfileFile, RepeatedNameKeepsTheFirst) {
  Hand h;
  h.wstr("set").u32(0).u32(2);
  HandProfile(h, "same", 3, 0x11);
  HandProfile(h, "same", 4, 0x22);
  IRProfileSet s;
  ASSERT_EQ(s.LoadBytes(h.b), 1);
  ASSERT_EQ(s.m_profiles.size(), 1u);
  EXPECT_EQ(s.m_profiles.begin()->second.m_keys[2].m_bLearned, 1);
  EXPECT_EQ(s.m_profiles.begin()->second.m_keys[3].m_bLearned, 0);
}

TEST(IRProfileFile, TruncationKeepsWholeProfilesAndFails) {
  Hand h;
  h.wstr("set").u32(0).u32(2);
  const std::size_t afterCount = h.b.size();
  HandProfile(h, "one", 1, 0x11);
  const std::size_t afterFirst = h.b.size();
  HandProfile(h, "two", 2, 0x22);
  // Cut at every field boundary of the header and the second profile.
  const std::size_t slot = 520;
  const std::size_t secondName = afterFirst + 4 + 3 * 2;
  struct Cut {
    std::size_t at;
    std::size_t profiles;
  };
  const Cut cuts[] = {{0, 0},         {3, 0},  {4, 0},  {7 + 4, 0}, {afterCount, 0},
                      {afterFirst, 1}, {afterFirst + 4, 1}, {secondName, 1},
                      {secondName + 4, 1}, {secondName + 8, 1}, {secondName + slot, 1},
                      {h.b.size() - 1, 1}};
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.at);
    IRProfileSet s;
    EXPECT_EQ(s.LoadBytes(Bytes(h.b.begin(), h.b.begin() + c.at)), 0);
    EXPECT_EQ(s.m_profiles.size(), c.profiles);
  }
}

TEST(IRProfileFile, StringLengthPastTheEndAllocatesNothing) {
  // A name that claims 0x7FFFFFFF units in a file of a few bytes.
  Hand h;
  h.u8(0xFF).u8(0xFE).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u32(0x7FFFFFFF).u8('A').u8(0);
  IRProfileSet s;
  EXPECT_EQ(s.LoadBytes(h.b), 0);
  // And a count of profiles that the file cannot hold.
  Hand c;
  c.wstr("x").u32(0).u32(0x7FFFFFFF);
  EXPECT_EQ(s.LoadBytes(c.b), 0);
  EXPECT_TRUE(s.m_profiles.empty());
}

// ---- table bytes --------------------------------------------------------------------------

TEST(IRTable, BuildsLearnedKeysInOrder) {
  IRProfileSet s;
  TZ_UI_IREntry& p = s.GetProfile(L"remote");
  p.m_strName = L"remote";
  Learn(p, 36, 0x36);
  Learn(p, 3, 0x03);
  Learn(p, 7, 0x07);
  s.GetProfile(L"");  // an unnamed profile is left out and not counted
  IRUploadBuffer buf;
  ASSERT_EQ(s.BuildUploadBuffer(buf), IRUploadRefusal::None);
  Hand want;
  want.u8(0x0A).u8(1).u8(6);
  for (char c : std::string("remote")) want.u8(static_cast<std::uint8_t>(c));
  want.u8(3).raw(Record(3, 0x03)).raw(Record(7, 0x07)).raw(Record(36, 0x36));
  EXPECT_EQ(buf.m_bytes, want.b);
  EXPECT_EQ(buf.Size(), 2 + 2 + 6 + 3 * 512u);

  // What is built parses back to the same profile.
  auto parsed = ParseIRTable(buf.m_bytes.data(), buf.Size());
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 1u);
  EXPECT_EQ((*parsed)[0].m_strName, L"remote");
  for (int k : {3, 7, 36}) EXPECT_EQ((*parsed)[0].m_keys[k - 1].m_nKeyID, k + 1042);
  for (int k = 1; k <= 36; ++k)
    EXPECT_EQ((*parsed)[0].m_keys[k - 1].m_code, p.m_keys[k - 1].m_code) << k;
}

// A profile name the box gave goes back in an upload as the box sent it,
// even bytes the code page cannot read; a name given here goes in the code
// page.
TEST(IRTable, TheBoxsNamesGoBackAsTheyCame) {
  struct Restore {
    ~Restore() { SetAnsiCodePage("UTF-8"); }
  } restore;
  const std::string unreadable = "TV\xFF\xFE", gbk = "\xD6\xD0\xD1\xEB";  // 中央 in GBK
  for (const char* codePage : {"UTF-8", "GBK"}) {
    SCOPED_TRACE(codePage);
    ASSERT_TRUE(SetAnsiCodePage(codePage));
    Hand box;
    box.u8(0x0A).u8(2);
    for (const std::string& name : {unreadable, gbk}) {
      box.u8(static_cast<std::uint8_t>(name.size()));
      for (char c : name) box.u8(static_cast<std::uint8_t>(c));
      box.u8(1).raw(Record(5, 0x55));
    }
    auto parsed = ParseIRTable(box.b.data(), box.b.size());
    ASSERT_TRUE(parsed);
    IRProfileSet s;
    for (TZ_UI_IREntry& e : *parsed) s.GetProfile(e.m_strName) = e;  // as a table from the box is taken
    TZ_UI_IREntry& mine = s.GetProfile(L"新");
    mine.m_strName = L"新";
    Learn(mine, 1, 1);
    EXPECT_EQ(NamesSent(s), (std::set<std::string>{unreadable, gbk, WideToAnsi(L"新")}));
  }
}

TEST(IRTable, ParseCases) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool ok;
    std::vector<int> learned;  // of the first profile
  };
  auto profile = [](const char* name, std::vector<std::int32_t> keys, std::uint8_t claimK = 0xFF) {
    Hand h;
    h.u8(static_cast<std::uint8_t>(std::strlen(name)));
    for (const char* p = name; *p; ++p) h.u8(static_cast<std::uint8_t>(*p));
    h.u8(claimK == 0xFF ? static_cast<std::uint8_t>(keys.size()) : claimK);
    for (std::int32_t k : keys) h.raw(Record(k, 0x5A));
    return h.b;
  };
  auto table = [](std::uint8_t count, std::vector<Bytes> profiles) {
    Hand h;
    h.u8(0x0A).u8(count);
    for (auto& p : profiles) h.raw(p);
    return h.b;
  };
  Bytes cutRecord = table(1, {profile("p", {4})});
  cutRecord.pop_back();
  const Case cases[] = {
      {"keys 0 and 37 skipped without shifting", table(1, {profile("p", {0, 5, 37, 6})}), true, {5, 6}},
      {"no profiles", table(0, {}), true, {}},
      {"empty", {}, false, {}},
      {"count byte only", {0x0A}, false, {}},
      {"more profiles claimed than sent", table(2, {profile("p", {1})}), false, {}},
      {"more keys claimed than sent", table(1, {profile("p", {1}, 2)}), false, {}},
      {"a record cut short", cutRecord, false, {}},
      {"name past the end", Bytes{0x0A, 1, 40, 'a'}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parsed = ParseIRTable(c.bytes.data(), c.bytes.size());
    ASSERT_EQ(parsed.has_value(), c.ok);
    if (!c.ok || parsed->empty()) continue;
    std::vector<int> learned;
    for (int k = 1; k <= 36; ++k)
      if ((*parsed)[0].m_keys[k - 1].m_bLearned) learned.push_back(k);
    EXPECT_EQ(learned, c.learned);
  }
}

TEST(IRTable, UploadRefusals) {
  auto withNames = [](std::vector<std::wstring> names, int learnedEach) {
    IRProfileSet s;
    for (auto& n : names) {
      TZ_UI_IREntry& e = s.GetProfile(n);
      e.m_strName = n;
      for (int k = 1; k <= learnedEach; ++k) Learn(e, k, 1);
    }
    return s;
  };
  std::vector<std::wstring> many;
  for (int i = 0; i < 256; ++i) many.push_back(L"p" + std::to_wstring(i));
  std::vector<std::wstring> fifteen(many.begin(), many.begin() + 15);
  std::vector<std::wstring> fourteen(many.begin(), many.begin() + 14);
  struct Case {
    const char* what;
    IRProfileSet set;
    IRUploadRefusal want;
  } cases[] = {
      {"fourteen full profiles fit", withNames(fourteen, 36), IRUploadRefusal::None},
      {"fifteen full profiles do not", withNames(fifteen, 36), IRUploadRefusal::TooLarge},
      {"256 profiles", withNames(many, 0), IRUploadRefusal::TooMany},
      {"a name of 256 bytes", withNames({std::wstring(256, L'n')}, 1), IRUploadRefusal::BadName},
      {"a name without an ANSI form", withNames({L"bad\xDC00"}, 1), IRUploadRefusal::BadName},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    IRUploadBuffer buf;
    EXPECT_EQ(c.set.BuildUploadBuffer(buf), c.want);
    EXPECT_EQ(buf.m_bytes.empty(), c.want != IRUploadRefusal::None);
    // A refused name is the one the user is told of.
    if (c.want == IRUploadRefusal::BadName) EXPECT_EQ(buf.m_badName, c.set.m_profiles.begin()->first);
  }
}

// ---- the set's rules and the mappings --------------------------------------------------------

TEST(IRProfileSet, NewProfileKeepsOthersOnlyOnKindTwo) {
  for (int kind : {0, 1, 2, 3}) {
    SCOPED_TRACE(kind);
    IRProfileSet s;
    s.GetProfile(L"old");
    s.m_bEmpty = 1;
    EXPECT_EQ(s.NewProfile(L"new", kind), 1);
    EXPECT_EQ(s.HasProfile(L"old"), kind == 2 ? 1 : 0);
    EXPECT_EQ(s.HasProfile(L"new"), 1);
    EXPECT_EQ(s.GetName(), L"new");
    EXPECT_EQ(s.m_bEmpty, 0);
    // An empty name changes nothing.
    s.NewProfile(L"", kind);
    EXPECT_EQ(s.GetName(), L"new");
  }
}

TEST(IRMapping, LoadProfileTakesOnlySlotsInTheirPlace) {
  IRProfileSet s;
  TZ_UI_IREntry& p = s.GetProfile(L"p");
  Learn(p, 4, 0x44);
  p.m_keys[9].m_bLearned = 1;  // learned but its id names no key: ignored
  TZ_UI_RemoterMapping m;
  m.m_keys[1050].m_bLearned = 1;
  EXPECT_FALSE(m.LoadProfile(L"unknown", s));
  EXPECT_TRUE(m.IsLearned(1050));
  EXPECT_TRUE(m.LoadProfile(L"p", s));
  EXPECT_EQ(m.m_strName, L"p");
  for (int id = 1043; id <= 1078; ++id) EXPECT_EQ(m.IsLearned(id), id == 1046) << id;
  EXPECT_EQ(m.m_keys[1046].m_code[4], 0x44);
  EXPECT_EQ(m.m_keys.size(), 36u);
}

TEST(IRMapping, ProfileSlotRule) {
  struct Case {
    int kind, source;
    bool has;
    int mapping;
    std::wstring key, suffix;
  } cases[] = {
      {0, 0, true, 0, L"Profile", L""},     {1, 2, true, 0, L"Profile", L""},
      {3, 1, true, 0, L"Profile", L""},     {2, 1, true, 0, L"Profile", L"-AV"},
      {2, 2, true, 1, L"ProfileCAM", L"-CAM"}, {2, 0, false, 0, L"", L""},
      {2, 3, false, 0, L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.source));
    auto slot = ProfileSlotFor(c.kind, c.source);
    ASSERT_EQ(slot.has_value(), c.has);
    if (!c.has) continue;
    EXPECT_EQ(slot->mapping, c.mapping);
    EXPECT_EQ(slot->historyKey, c.key);
    EXPECT_EQ(slot->suffix, c.suffix);
  }
}

// ---- the program's receivers, on a program folder of their own ---------------------------------

class IRReceivers : public ::testing::Test {
 protected:
  void SetUp() override {
    theApp.m_strLoginID = kBox;
    CreateUserDataFolder(kBox);
    theApp.m_config.m_nBoxKind = 0;
    theApp.m_config.m_nSelectedSource = 1;
    theApp.m_config.m_remoterA = TZ_UI_RemoterMapping();
    theApp.m_config.m_remoterB = TZ_UI_RemoterMapping();
    g_irProfileSet = IRProfileSet();
    g_strIRProfilePath.clear();
  }
  std::filesystem::path Rpl() const { return folder_.dir() / "UserData" / "AB12CD34EF56" / "AB12CD34EF56.rpl"; }

  static Bytes Table(std::vector<std::pair<std::string, std::vector<int>>> profiles) {
    Hand h;
    h.u8(0x0A).u8(static_cast<std::uint8_t>(profiles.size()));
    for (auto& [name, keys] : profiles) {
      h.u8(static_cast<std::uint8_t>(name.size()));
      for (char c : name) h.u8(static_cast<std::uint8_t>(c));
      h.u8(static_cast<std::uint8_t>(keys.size()));
      for (int k : keys) h.raw(Record(k, static_cast<std::uint8_t>(k)));
    }
    return h.b;
  }

  static constexpr const wchar_t* kBox = L"AB12CD34EF56";
  ProgramFolderFixture folder_;
};

TEST_F(IRReceivers, MainWindowStoresTheTableAndLoadsTheMapping) {
  ASSERT_TRUE(ReceiveIRTable(Table({{"tv", {1, 4}}}), IRTableReceiver::MainWindow));
  EXPECT_EQ(ReadProfileKey(L"Profile"), L"tv");
  EXPECT_TRUE(theApp.m_config.m_remoterA.IsLearned(1043));
  EXPECT_TRUE(theApp.m_config.m_remoterA.IsLearned(1046));
  EXPECT_FALSE(theApp.m_config.m_remoterA.IsLearned(1044));
  IRProfileSet onDisk;
  ASSERT_EQ(onDisk.Load(WideFromPath(Rpl())), 1);
  EXPECT_EQ(onDisk.HasProfile(L"tv"), 1);
}

TEST_F(IRReceivers, KindTwoWritesBothNamesAndKeepsBothProfiles) {
  theApp.m_config.m_nBoxKind = 2;
  ASSERT_TRUE(ReceiveIRTable(Table({{"x-AV", {2}}, {"x-CAM", {3}}}), IRTableReceiver::MainWindow));
  EXPECT_EQ(ReadProfileKey(L"Profile"), L"x-AV");
  EXPECT_EQ(ReadProfileKey(L"ProfileCAM"), L"x-CAM");
  EXPECT_TRUE(theApp.m_config.m_remoterA.IsLearned(1044));
  EXPECT_TRUE(theApp.m_config.m_remoterB.IsLearned(1045));
  EXPECT_EQ(g_irProfileSet.m_profiles.size(), 2u);
}

TEST_F(IRReceivers, DamagedTableChangesNothing) {
  ASSERT_TRUE(ReceiveIRTable(Table({{"tv", {1}}}), IRTableReceiver::MainWindow));
  const auto before = ArchiveReader::LoadFile(Rpl());
  Bytes bad = Table({{"other", {2, 3}}});
  bad.resize(bad.size() - 10);
  EXPECT_FALSE(ReceiveIRTable(bad, IRTableReceiver::LearnPage));
  EXPECT_EQ(ArchiveReader::LoadFile(Rpl()), before);
  EXPECT_EQ(ReadProfileKey(L"Profile"), L"tv");
  EXPECT_TRUE(theApp.m_config.m_remoterA.IsLearned(1043));
  EXPECT_EQ(g_irProfileSet.HasProfile(L"other"), 0);
}

TEST_F(IRReceivers, DownloadToAFileLeavesTheProgramsSetAlone) {
  ASSERT_TRUE(ReceiveIRTable(Table({{"tv", {1}}}), IRTableReceiver::MainWindow));
  const auto program = g_irProfileSet.SaveBytes();
  const std::wstring path = WideFromPath(folder_.dir() / "saved.rpl");
  ASSERT_TRUE(SaveIRTableToFile(Table({{"a", {5}}, {"b", {6}}, {"c", {7}}}), path));
  IRProfileSet saved;
  ASSERT_EQ(saved.Load(path), 1);
  EXPECT_EQ(saved.ListNames(), (std::list<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_EQ(g_irProfileSet.SaveBytes(), program);
  EXPECT_EQ(g_strIRProfilePath.find(L"saved"), std::wstring::npos);
}

// The box's names on a PC that cannot read them (GBK in UTF-8): two that
// show alike stay two profiles, the file keeps their bytes beside the shown
// names (behind what an older program reads), and they go back to the box
// as they came. A file of an older program, without bytes, reads as ever.
TEST_F(IRReceivers, TheBoxsNamesKeepTheirBytesThroughTheFile) {
  // 中央一台 and 中文一台 in GBK: "\uFFFD\uFFFD\uFFFD\uFFFD\u04BB\u0328" both.
  const std::string one = "\xD6\xD0\xD1\xEB\xD2\xBB\xCC\xA8", two = "\xD6\xD0\xCE\xC4\xD2\xBB\xCC\xA8";
  const std::wstring lost = PeerTextShown(one);
  ASSERT_EQ(lost, PeerTextShown(two));
  const std::wstring path = WideFromPath(folder_.dir() / "saved.rpl");
  ASSERT_TRUE(SaveIRTableToFile(Table({{one, {5}}, {two, {6}}}), path));
  IRProfileSet saved;
  ASSERT_EQ(saved.Load(path), 1);
  EXPECT_EQ(saved.ListNames(), (std::list<std::wstring>{L"(2) " + lost, lost}));
  EXPECT_EQ(saved.GetProfile(lost).m_boxName, one);
  EXPECT_EQ(saved.GetProfile(L"(2) " + lost).m_boxName, two);
  EXPECT_EQ(NamesSent(saved), (std::set<std::string>{one, two}));

  // What an older program wrote, and reads of this file: the same profiles.
  const auto file = ArchiveReader::LoadFile(PathFromWide(path));
  ASSERT_TRUE(file);
  IRProfileSet older = saved;
  for (auto& [name, profile] : older.m_profiles) profile.m_boxName.clear();
  const Bytes before = older.SaveBytes();
  ASSERT_LT(before.size(), file->size());
  EXPECT_EQ(Bytes(file->begin(), file->begin() + static_cast<long>(before.size())), before);
  EXPECT_EQ(std::string(file->begin() + static_cast<long>(before.size()), file->begin() + static_cast<long>(before.size()) + 4),
            "BOXN");
  IRProfileSet old;
  ASSERT_EQ(old.LoadBytes(before), 1);
  EXPECT_EQ(old.m_profiles.size(), 2u);
  // The box's next table finds its profiles by their bytes, an older file's by name.
  const Bytes again = Table({{two, {}}});
  const TZ_UI_IREntry fromBox = ParseIRTable(again.data(), again.size())->front();
  EXPECT_EQ(saved.NameForBoxProfile(fromBox), L"(2) " + lost);
  EXPECT_EQ(old.NameForBoxProfile(fromBox), lost);
  // Bytes that name no profile are no profile file.
  Bytes damaged = *file;
  damaged[before.size() + 2] = 'Y';
  EXPECT_EQ(IRProfileSet().LoadBytes(damaged), 0);
}

TEST_F(IRReceivers, OpenNeverEmptiesAnExistingFile) {
  ASSERT_TRUE(ReceiveIRTable(Table({{"tv", {1}}}), IRTableReceiver::MainWindow));
  const auto before = ArchiveReader::LoadFile(Rpl());
  for (int kind : {0, 2}) {
    theApp.m_config.m_nBoxKind = kind;
    EXPECT_EQ(OpenBoxProfiles(), 1);
    EXPECT_EQ(ArchiveReader::LoadFile(Rpl()), before) << kind;
  }
  // A box without its folder opens nothing.
  theApp.m_strLoginID = L"ZZ99";
  EXPECT_EQ(OpenBoxProfiles(), 0);
}

}  // namespace

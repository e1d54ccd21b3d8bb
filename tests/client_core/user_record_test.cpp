/*
 * Pins down the byte format of userec.urc, the file of remembered logins, and how saving and
 * loading behave around it. Records are saved into a fixture's Setup folder and compared with
 * hand-built bytes, or bytes are written there and loaded back. From there the tests go on to cut
 * and falsified files, a full disk and the older style of 8-bit strings. The last test stays in
 * memory and checks the order of the user list.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include <QApplication>

#include "core/file_problems.h"
#include "core/user_record.h"
#include "platform/ui/prompter.h"
#include "platform/base/paths.h"
#include "program_folder.h"
#include "small_disk.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Converts to unsigned values, so that bytes from 0x80 up compare equal to literals such as 0xFF.
Bytes FileBytes(const std::filesystem::path& p) {
  std::string s = ProgramFolderFixture::read(p);
  return Bytes(s.begin(), s.end());
}

void Append(Bytes& b, std::initializer_list<int> v) {
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
}

// Low byte first: U+4E2D becomes 2D 4E. A character beyond U+FFFF arrives as two units and so
// takes four bytes.
void AppendUtf16(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) Append(b, {c & 0xFF, c >> 8});
}

// The password is filled in even when remember is 0, so a test can see that it does not come back
// from the file.
TZ_UI_UserInfo Info(const wchar_t* id, const wchar_t* alias = L"", int remember = 1) {
  TZ_UI_UserInfo u;
  u.m_strID = id;
  u.m_strAlias = alias;
  u.m_strUser = L"admin";
  u.m_strPassword = L"pw";
  u.m_dwIP = 0x7F000001;
  u.m_bRemember = remember;
  return u;
}

TEST(UserRecordFile, GoldenBytes) {
  ProgramFolderFixture folder;
  TZ_UI_UserRecord r;
  r.m_current.m_strID = L"qxV";
  r.m_current.m_strAlias = L"Tür 中";  // non-ASCII
  r.m_current.m_strPassword = L"secret";
  r.m_current.m_dwIP = 0xC0A80102;
  r.m_current.m_bRemember = 1;
  r.m_bShowAlias = 1;
  ASSERT_EQ(r.Save(), 1);

  Bytes want;
  // FF FE FF marks a 16-bit string and the next byte is its length in characters, not bytes: 3
  // here, followed by 6 bytes of text.
  Append(want, {0xFF, 0xFE, 0xFF, 3});
  AppendUtf16(want, u"qxV");
  Append(want, {0xFF, 0xFE, 0xFF, 5});
  AppendUtf16(want, u"Tür 中");
  Append(want, {0xFF, 0xFE, 0xFF, 0});  // user
  Append(want, {0xFF, 0xFE, 0xFF, 6});
  AppendUtf16(want, u"secret");
  Append(want, {0xFF, 0xFE, 0xFF, 0});                // host name
  // Numbers are stored low byte first, so 0xC0A80102 appears as 02 01 A8 C0.
  Append(want, {0x02, 0x01, 0xA8, 0xC0, 1, 0, 0, 0});  // IP, remember
  Append(want, {1, 0, 0, 0, 0, 0, 0, 0});              // alias flag, count
  EXPECT_EQ(FileBytes(folder.setup("userec.urc")), want);

  struct stat st {};
  ASSERT_EQ(::stat(folder.setup("userec.urc").c_str(), &st), 0);
  // The file holds the password as readable text, so only its owner may read or write it. The mask
  // drops the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(UserRecordFile, LengthPrefixForms) {
  ProgramFolderFixture folder;
  struct Case {
    size_t length;
    Bytes prefix;
  };
  // The lengths sit on both sides of a change of form. Up to 254 fits in one byte; FF there means
  // that a 16-bit length follows, so 255 itself needs the longer form. FF FF in that place
  // announces a 32-bit length: 70000 is 0x11170, stored as 70 11 01 00.
  const Case cases[] = {
      {0, {0xFF, 0xFE, 0xFF, 0x00}},
      {3, {0xFF, 0xFE, 0xFF, 0x03}},
      {254, {0xFF, 0xFE, 0xFF, 0xFE}},
      {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
      {70000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    TZ_UI_UserRecord r;
    r.m_current.m_strID = std::wstring(c.length, L'x');
    r.m_current.m_strAlias = L"a";
    ASSERT_EQ(r.Save(), 1);
    Bytes got = FileBytes(folder.setup("userec.urc"));
    // An assertion that ends the test, because the slice and the indexes below would run past the
    // end of a shorter file.
    ASSERT_GE(got.size(), c.prefix.size() + c.length * 2);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + c.prefix.size()), c.prefix);
    if (c.length > 0) {
      EXPECT_EQ(got[c.prefix.size()], 'x');
      EXPECT_EQ(got[c.prefix.size() + 1], 0);
    }
    TZ_UI_UserRecord back;
    ASSERT_EQ(back.Load(), 1);
    EXPECT_EQ(back.m_current.m_strID, r.m_current.m_strID);
  }
}

TEST(UserRecordFile, RoundTripAndOnlyRememberedPasswords) {
  ProgramFolderFixture folder;
  TZ_UI_UserRecord r;
  r.m_current = Info(L"qxVAAAAAA1", L"", 0);
  r.m_users.push_back(Info(L"qxVAAAAAA1", L"", 0));
  r.m_users.push_back(Info(L"qxKBBBBBB2", L"Living room 😀", 1));
  ASSERT_EQ(r.Save(), 1);
  // An empty alias became the ID, in memory too.
  EXPECT_EQ(r.m_users.front().m_strAlias, L"qxVAAAAAA1");

  TZ_UI_UserRecord back;
  ASSERT_EQ(back.Load(), 1);
  ASSERT_EQ(back.m_users.size(), 2u);
  EXPECT_EQ(back.m_current.m_strPassword, L"");  // not remembered
  EXPECT_EQ(back.m_users.front().m_strAlias, L"qxVAAAAAA1");
  EXPECT_EQ(back.m_users.front().m_strPassword, L"");
  // The emoji lies beyond U+FFFF, so the file holds it as two 16-bit units that loading has to
  // join again.
  EXPECT_EQ(back.m_users.back().m_strAlias, L"Living room 😀");
  EXPECT_EQ(back.m_users.back().m_strPassword, L"pw");
  EXPECT_EQ(back.m_users.back().m_dwIP, 0x7F000001u);
  EXPECT_EQ(LookupIdByAlias(L"Living room 😀", back.m_users), L"qxKBBBBBB2");
  // Aliases match exactly: a small l finds nothing, and no match gives an empty ID.
  EXPECT_EQ(LookupIdByAlias(L"living room 😀", back.m_users), L"");
}

TEST(UserRecordFile, DamagedFilesLoadWhatTheyCan) {
  ProgramFolderFixture folder;
  TZ_UI_UserRecord r;
  r.m_current = Info(L"qxVAAAAAA1");
  r.m_users.push_back(Info(L"qxVAAAAAA1", L"one"));
  r.m_users.push_back(Info(L"qxKBBBBBB2", L"two"));
  ASSERT_EQ(r.Save(), 1);
  const Bytes good = FileBytes(folder.setup("userec.urc"));
  const auto path = folder.setup("userec.urc");
  auto put = [&](const Bytes& b) {
    folder.write(path, std::string(b.begin(), b.end()));
  };

  // Every truncation: no crash, failure reported, no element beyond the cut.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    put(Bytes(good.begin(), good.begin() + cut));
    TZ_UI_UserRecord t;
    EXPECT_EQ(t.Load(), 0) << cut;
    // Users come last in the file, so even the longest cut, one byte short, falls inside the
    // second one and leaves at most the first complete.
    EXPECT_LE(t.m_users.size(), 1u);
  }

  // An absurd count: the elements that are there are kept.
  {
    TZ_UI_UserRecord only;
    only.m_current = Info(L"qxVAAAAAA1");
    ASSERT_EQ(only.Save(), 1);
    const size_t countAt = FileBytes(path).size() - 4;  // the count closes a record without users
    TZ_UI_UserRecord one;
    one.m_current = Info(L"qxVAAAAAA1");
    one.m_users.push_back(Info(L"qxVAAAAAA1", L"one"));
    ASSERT_EQ(one.Save(), 1);
    Bytes b = FileBytes(path);
    // Both records have the same current login and the users follow the count, so the offset found
    // in the file without users holds here too. The count now reads 0xFFFFFFFF while a single user
    // follows; loading keeps that one and fails at the end of the data.
    for (size_t i = 0; i < 4; ++i) b[countAt + i] = 0xFF;
    put(b);
    TZ_UI_UserRecord t;
    EXPECT_EQ(t.Load(), 0);
    ASSERT_EQ(t.m_users.size(), 1u);
    EXPECT_EQ(t.m_users.front().m_strAlias, L"one");
  }

  // Absurd string lengths (32-bit and 64-bit forms) fail without allocating them.
  for (const Bytes& head : {Bytes{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
                            Bytes{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}) {
    Bytes b = head;
    // Only 64 bytes follow a length of 0x7FFFFFFF in the first case and 0x7FFFFFFFFFFFFFFF in the
    // second, so the claim can't be met.
    b.resize(b.size() + 64, 'x');
    put(b);
    TZ_UI_UserRecord t;
    t.m_current.m_strID = L"kept";
    EXPECT_EQ(t.Load(), 0);
  }

  // Missing file: failure, the record keeps what it held.
  std::filesystem::remove(path);
  TZ_UI_UserRecord t;
  t.m_users.push_back(Info(L"qxVAAAAAA1"));
  EXPECT_EQ(t.Load(), 0);
  EXPECT_EQ(t.m_users.size(), 1u);
}

// A save that cannot be written (the disk is full) keeps the remembered
// logins as they were, byte for byte; a save that fits replaces them.
TEST(UserRecordFile, AFullDiskKeepsTheOldFile) {
  ProgramFolderFixture folder;
  const auto disk = folder.dir() / "disk";
  std::filesystem::create_directories(disk);
  // The body reports by returned text instead of test assertions: a sentence names the step that
  // failed, an empty string means that all went well.
  const small_disk::Outcome o = small_disk::Run(disk, 256 * 1024, [&]() -> std::string {
    std::filesystem::create_directories(disk / "Setup");
    // Moves the program folder from the fixture's own to the small disk, so that Save and Load
    // work on disk/Setup.
    SetProgramFolder(disk);
    // QApplication keeps references to argc and argv, so they are static and outlive this body.
    static int argc = 1;
    static char name[] = "client_core_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    ScriptedPrompter told;
    SetPrompter(&told);
    ResetFileProblems();
    TZ_UI_UserRecord r;
    r.m_current = Info(L"qxVAAAAAA1");
    r.m_users.push_back(Info(L"qxVAAAAAA1", L"one"));
    if (r.Save() != 1) return "the first save failed";
    const Bytes old = FileBytes(disk / "Setup" / "userec.urc");
    small_disk::Fill(disk);
    // Larger than the pages the old file frees when it is emptied.
    const std::wstring longAlias(6000, L'w');
    // 6000 characters take 12000 bytes in the file. The new user stays in r after the failed save,
    // and the same record is saved again once the filler is gone, which gives two users.
    r.m_users.push_back(Info(L"qxKBBBBBB2", longAlias.c_str()));
    if (r.Save() != 0) return "a save on a full disk reported success";
    if (told.messages().size() != 1 || told.messages()[0].key != "TZ_S_FILE_NOT_SAVED") return "the failed save was not told";
    if (FileBytes(disk / "Setup" / "userec.urc") != old) return "the old file changed";
    // One entry is expected in Setup, userec.urc itself.
    if (std::distance(std::filesystem::directory_iterator(disk / "Setup"), {}) != 1)
      return "a temporary file was left behind";
    TZ_UI_UserRecord back;
    if (back.Load() != 1 || back.m_users.size() != 1) return "the old logins do not load";
    std::filesystem::remove(disk / "filler");
    if (r.Save() != 1 || back.Load() != 1 || back.m_users.size() != 2) return "the save after freeing space failed";
    return {};
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << "); the full-disk case did not run";
  EXPECT_EQ(o.failure, "");
}

TEST(UserRecordFile, EightBitStringsAreRead) {
  ProgramFolderFixture folder;
  Bytes b;
  // Without the FF FE FF mark the first byte is the length and each character takes one byte.
  Append(b, {3, 'q', 'x', 'V'});  // ID as an 8-bit string
  // Alias, user, password and host name, each empty: a single zero length byte.
  for (int i = 0; i < 4; ++i) Append(b, {0});
  // Four 32-bit numbers: IP 1, remember 1, alias flag 0 and a user count of 0.
  Append(b, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  folder.write(folder.setup("userec.urc"), std::string(b.begin(), b.end()));
  TZ_UI_UserRecord r;
  ASSERT_EQ(r.Load(), 1);
  EXPECT_EQ(r.m_current.m_strID, L"qxV");
  EXPECT_EQ(r.m_current.m_dwIP, 1u);
  EXPECT_TRUE(r.m_users.empty());
}

TEST(UserRecord, AddUserKeepsEachIdOnceMostRecentLast) {
  TZ_UI_UserRecord r;
  r.m_current.m_strID = L"qxVCURRENT";
  r.AddUser(Info(L"qxVAAAAAA1", L"a"));
  EXPECT_EQ(r.m_current.m_strAlias, L"qxVCURRENT");  // a new ID copies the current ID
  // Overwritten so that the later check sees a fresh copy of the current ID, not the one left by
  // the first call.
  r.m_current.m_strAlias = L"changed";
  r.AddUser(Info(L"qxKBBBBBB2", L"b"));
  TZ_UI_UserInfo again = Info(L"qxVAAAAAA1", L"a2");
  again.m_strDDNS = L"box.example";
  // The list holds A1, B2 at this point. A known ID replaces its old entry and moves to the end,
  // giving B2, A1 with the new alias and DDNS name.
  r.AddUser(again);
  EXPECT_EQ(r.m_current.m_strAlias, L"qxVCURRENT");
  ASSERT_EQ(r.m_users.size(), 2u);
  EXPECT_EQ(r.m_users.front().m_strID, L"qxKBBBBBB2");
  EXPECT_EQ(r.m_users.back().m_strAlias, L"a2");
  EXPECT_EQ(r.m_users.back().m_strDDNS, L"box.example");
}

}  // namespace

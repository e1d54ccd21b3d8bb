// Channel tables moved between the box, its table file and the user's
// files: the upload payload against bytes written by hand, the loads and
// their refusals.
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "channel_fixture.h"
#include "platform/base/paths.h"

namespace {

using P = TZ_UI_Channel_Page;

// Checks channel tables as they pass between the box, its table file and files the user picks. Two
// plain tests call BuildChannelUpload and ReadBoxChannelTable directly and compare the result with
// bytes laid out by hand. The fixture tests drive the Channel page instead: table files and ini
// entries are written, the page is opened, the menu answer is queued and the button clicked. They
// then look at what reached the simulated box, the messages, the list rows, the files and the
// tables in theApp.m_config. That configuration is global, so a test sets the tables it compares
// after opening the page.
void Le(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
// 32 bytes of text, NUL-padded.
void Text32(std::vector<std::uint8_t>& out, const char* s) {
  // The zeroed buffer supplies the padding. Text of 32 bytes or more fills the field and leaves no
  // terminator.
  std::uint8_t f[32] = {};
  std::memcpy(f, s, std::min<size_t>(std::strlen(s), 32));
  out.insert(out.end(), f, f + 32);
}

// Holds one opened-on-demand page environment for each test. Upload and RecordTable act on fx
// only, so tests that build a local ChannelFixture spell those steps out themselves.
class ChannelTransferTest : public ::testing::Test {
 protected:
  // fx is a member and so is constructed before this body runs; the setting is written with the
  // fixture already in place.
  ChannelTransferTest() { theApp.m_config.WriteString(L"Country", L"value", L"1"); }
  // The Save menu's upload item chosen.
  void Upload() {
    // The answer must be queued before the click, because the menu takes it while the click is
    // being handled.
    fx.prompter.answers.push_back(int(P::ID_UPLOAD_TO_BOX));
    QTest::mouseClick(fx.Ctl<QAbstractButton>(P::IDC_SAVE), Qt::LeftButton);
  }
  // Names the table file in the box folder's history.ini, where the page finds what to upload. The
  // tests here call it before the page is opened.
  void RecordTable(const std::filesystem::path& p) {
    WritePrivateProfileString("Channel Table", "Table", p.string().c_str(),
                              (fx.BoxDir() / "history.ini").string().c_str());
  }
  // A table as the box sends it: name, then {id, freq, name} records.
  static std::vector<std::uint8_t> BoxTable(const char* name, std::initializer_list<std::pair<int, int>> recs) {
    std::vector<std::uint8_t> b;
    Text32(b, name);
    for (auto [id, freq] : recs) {
      // A record is 4 + 4 + 32 = 40 bytes, so a table of two records is 32 + 80 = 112 bytes.
      Le(b, id);
      Le(b, freq);
      // The same name goes into each record, so a list showing C4 or C7 proves that names are made
      // from the channel numbers.
      Text32(b, "BoxName");
    }
    return b;
  }
  void DeliverBoxTable(const std::vector<std::uint8_t>& bytes, int count) {
    fx.DeliverTable(bytes.data(), bytes.size(), count);
  }
  ChannelFixture fx;
};

TEST(ChannelUploadPayload, HundredChannelsByHand) {
  std::vector<TZ_UI_FRQ_TABLE_ITEM2> recs(100);
  for (int i = 0; i < 100; ++i) {
    recs[i].id = i + 2;
    recs[i].freq = 1000 + 8 * i;
    std::snprintf(recs[i].name, sizeof recs[i].name, "N%d", i);
  }
  const std::vector<std::uint8_t> p = BuildChannelUpload(L"Mine", {}, recs);
  // 4 bytes of count and 32 of table name make a 36-byte head; 100 records of 40 bytes bring it to
  // 4036.
  ASSERT_EQ(p.size(), 4036u);
  // The elements not listed are zero, so the comparison also covers the upper count bytes and the
  // name's padding.
  const std::uint8_t head[36] = {100, 0, 0, 0, 'M', 'i', 'n', 'e'};
  EXPECT_EQ(0, std::memcmp(p.data(), head, 36));
  // Id 2, then frequency 1000 = 0x3E8 with its low byte first, then the name padded to 32 bytes.
  const std::uint8_t first[40] = {2, 0, 0, 0, 0xE8, 0x03, 0, 0, 'N', '0'};
  EXPECT_EQ(0, std::memcmp(p.data() + 36, first, 40));
  // id 101, freq 1792 = 0x700
  const std::uint8_t last[40] = {101, 0, 0, 0, 0x00, 0x07, 0, 0, 'N', '9', '9'};
  EXPECT_EQ(0, std::memcmp(p.data() + 36 + 40 * 99, last, 40));

  // A 31-character table name goes whole with its terminator, a 32-character
  // one not at all (never cut); 250 records are refused.
  const std::vector<std::uint8_t> named = BuildChannelUpload(std::wstring(31, L'x'), {}, {});
  ASSERT_EQ(named.size(), 36u);
  // The string is built up to the first NUL, so it equals 31 letters only if the terminator is in
  // the last byte of the head.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(named.data() + 4)), std::string(31, 'x'));
  EXPECT_TRUE(BuildChannelUpload(std::wstring(32, L'x'), {}, {}).empty());
  EXPECT_TRUE(BuildChannelUpload(L"", {}, std::vector<TZ_UI_FRQ_TABLE_ITEM2>(250)).empty());
  // 249 is the largest count accepted: 36 + 40 * 249 = 9996 bytes.
  EXPECT_EQ(BuildChannelUpload(L"", {}, std::vector<TZ_UI_FRQ_TABLE_ITEM2>(249)).size(), 9996u);
}

TEST(ChannelBoxTable, NameUpToItsNulAndOnlyTablesThatHoldTheirRecords) {
  std::vector<std::uint8_t> b(32, 'n');  // no NUL in the name's 32 bytes
  for (int i = 0; i < 3; ++i) {
    Le(b, 10 + i);
    Le(b, 2000 + i);
    Text32(b, "x");
  }
  BoxChannelTable t;
  // The record count travels in the upper 16 bits of the third argument, hence 3u << 16. The
  // buffer is exactly 32 + 3 * 40 = 152 bytes.
  ASSERT_TRUE(ReadBoxChannelTable(b.data(), b.size(), 3u << 16, t));
  EXPECT_EQ(t.name, std::wstring(32, L'n'));
  ASSERT_EQ(t.channels.size(), 3u);
  EXPECT_EQ(t.channels[1], (std::pair<int, int>{11, 2001}));
  // The last record cut short, or more records announced than a table holds.
  EXPECT_FALSE(ReadBoxChannelTable(b.data(), b.size() - 1, 3u << 16, t));
  EXPECT_FALSE(ReadBoxChannelTable(b.data(), b.size(), 129u << 16, t));
  const char shortName[32] = "Tab\0junk";
  std::vector<std::uint8_t> c(shortName, shortName + 32);
  // A count of 0 is valid with the name field alone, and what follows the NUL inside that field is
  // ignored.
  ASSERT_TRUE(ReadBoxChannelTable(c.data(), c.size(), 0, t));
  EXPECT_EQ(t.name, L"Tab");
}

TEST_F(ChannelTransferTest, UploadSendsTheRecordedTableFileWithoutTouchingTheTables) {
  const auto file = fx.WriteTable("hundred.tlb", 100);
  RecordTable(file);
  fx.Open();
  // One channel in memory against 100 in the file: the upload's size then shows which of the two
  // was sent.
  theApp.m_config.m_arrChannels = {{0, L"Kept", 3, 900}};
  theApp.m_config.m_arrScanTable.resize(1);
  theApp.m_config.m_arrScanTable[0].id = 3;
  Upload();
  ASSERT_EQ(fx.Uploads().size(), 1u);
  const auto p = fx.Uploads()[0];
  ASSERT_EQ(p.size(), 4036u);
  std::vector<std::uint8_t> head;
  Le(head, 100);
  Text32(head, "Mine");
  EXPECT_TRUE(std::equal(head.begin(), head.end(), p.begin()));
  std::vector<std::uint8_t> last;
  Le(last, 101);
  Le(last, 1000 + 8 * 99);
  Text32(last, "N99");
  // The hundredth record starts at 36 + 40 * 99 = 3996 and ends the payload.
  EXPECT_TRUE(std::equal(last.begin(), last.end(), p.begin() + 36 + 40 * 99));
  // The page's tables stay as they were, in step.
  EXPECT_EQ(theApp.m_config.m_arrScanTable.size(), 1u);
  EXPECT_EQ(theApp.m_config.m_arrScanTable[0].id, 3);
  // The box's two possible replies are delivered by hand; each must give its own message.
  fx.Deliver(TZ_UI_MSG_TV_UPLOAD_OK);
  fx.Deliver(TZ_UI_MSG_TV_UPLOAD_FAILED);
  EXPECT_EQ(fx.MessageKeys(), (std::vector<std::string>{"IDS_TIP_UPLOAD_OK", "IDS_TIP_UPLOAD_FAIL"}));
}

TEST_F(ChannelTransferTest, UploadRefusesTablesItCannotSendWhole) {
  struct Case {
    const char* file;
    int count, skip;
    const char* key;
  };
  // One record over the limit of 249, a table with record 3 of 5 left out, and a table with none.
  // A gap counts as an empty table rather than a shorter one.
  for (const Case k : {Case{"big.tlb", 250, -1, "TZ_S_SET_CHN_TABLE_TOO_BIG"},
                       Case{"holed.tlb", 5, 3, "TZ_S_SET_CHN_TABLE_EMPTY"},
                       Case{"empty.tlb", 0, -1, "TZ_S_SET_CHN_TABLE_EMPTY"}}) {
    SCOPED_TRACE(k.file);
    // A fresh fixture for each case, so commands and messages from an earlier case cannot satisfy
    // or spoil the checks.
    ChannelFixture local;
    theApp.m_config.WriteString(L"Country", L"value", L"1");
    const auto file = local.WriteTable(k.file, k.count, "T", k.skip);
    WritePrivateProfileString("Channel Table", "Table", file.string().c_str(),
                              (local.BoxDir() / "history.ini").string().c_str());
    local.Open();
    local.prompter.answers.push_back(int(P::ID_UPLOAD_TO_BOX));
    QTest::mouseClick(local.Ctl<QAbstractButton>(P::IDC_SAVE), Qt::LeftButton);
    EXPECT_TRUE(local.libs.TvCmds().empty());
    // Stops the test here if no message came, since the next lines index the first one.
    ASSERT_EQ(local.prompter.messages().size(), 1u);
    EXPECT_EQ(local.prompter.messages()[0].key, k.key);
    EXPECT_EQ(local.prompter.messages()[0].caption, L"Duvuriz Player");
  }
}

TEST_F(ChannelTransferTest, LoadFromFileStoresInTheBoxFileAndTunesTheFirst) {
  const auto file = fx.WriteTable("mine.tlb", 3);
  fx.Open();
  fx.prompter.answers.push_back(int(P::ID_LOAD_FROM_FILE));
  // The load takes two scripted replies: the menu item above, then this path for the file picker.
  fx.prompter.paths.push_back(WideFromPath(file));
  QTest::mouseClick(fx.Ctl<QAbstractButton>(P::IDC_LOAD), Qt::LeftButton);
  ASSERT_EQ(theApp.m_config.m_arrChannels.size(), 3u);
  // Frequencies are stored in sixteenths of a MHz: the third channel has 1000 + 8 * 2 = 1016, and
  // 1016 / 16 = 63.50.
  EXPECT_EQ(fx.Row(2), (QStringList{"  4", "N2", "63.50 MHz"}));
  EXPECT_EQ(fx.IniValue(fx.BoxDir() / "default.tlb", "C1", "Is_fav"), "1");
  ASSERT_EQ(fx.TvOfType(0).size(), 1u);
  // Type 0 is the tune command; the first channel of the file has id 2.
  EXPECT_EQ(fx.TvOfType(0)[0].channel_id, 2u);
  // The chosen file is not recorded as the box's table.
  EXPECT_NE(fx.IniValue(fx.BoxDir() / "history.ini", "Channel Table", "Table").find("default.tlb"),
            std::string::npos);
}

TEST_F(ChannelTransferTest, UnreadableFilesReplaceNothing) {
  const auto empty = fx.WriteTable("empty.tlb", 0);
  const auto holed = fx.WriteTable("holed.tlb", 4, "H", 2);
  const auto box = fx.WriteTable("box.tlb", 2);
  RecordTable(box);
  // The file's whole text is kept, so that any rewrite by a refused load would show.
  const std::string before = ProgramFolderFixture::read(box);
  fx.Open();
  theApp.m_config.m_arrChannels = {{0, L"Kept", 3, 900}};
  // The channel was put straight into the configuration, so the list has to be refilled before its
  // row can be compared.
  fx.page->FillChannelList();
  for (const auto& file : {empty, holed}) {
    fx.prompter.answers.push_back(int(P::ID_LOAD_FROM_FILE));
    fx.prompter.paths.push_back(WideFromPath(file));
    QTest::mouseClick(fx.Ctl<QAbstractButton>(P::IDC_LOAD), Qt::LeftButton);
  }
  EXPECT_EQ(fx.MessageKeys(), (std::vector<std::string>{"TZ_S_SET_CHN_TABLE_EMPTY", "TZ_S_SET_CHN_TABLE_EMPTY"}));
  ASSERT_EQ(theApp.m_config.m_arrChannels.size(), 1u);
  EXPECT_EQ(fx.Row(0)[1], QStringLiteral("Kept"));
  EXPECT_EQ(ProgramFolderFixture::read(box), before);
  EXPECT_TRUE(fx.libs.TvCmds().empty());
}

TEST_F(ChannelTransferTest, ATableFromTheBoxIsNamedByNumberStoredAndTuned) {
  struct Case {
    int source;
    const char* last;
    int tunedId;  // 0: nothing tuned
  };
  // No table from the box, or one short of its records: the message, nothing replaced.
  fx.Open();
  theApp.m_config.m_arrChannels = {{0, L"Kept", 3, 900}};
  fx.Deliver(TZ_UI_MSG_TV_TABLE_EMPTY);
  const auto cut = BoxTable("Box", {{4, 1100}, {7, 1300}});
  // Two records are announced, but 8 of the 112 bytes are missing, so the second is incomplete and
  // the whole table is refused.
  fx.DeliverTable(cut.data(), cut.size() - 8, 2);
  EXPECT_EQ(fx.MessageKeys(), (std::vector<std::string>{"TZ_S_EXTRA_LOAD_CHN_FAIL", "TZ_S_EXTRA_LOAD_CHN_FAIL"}));
  ASSERT_EQ(theApp.m_config.m_arrChannels.size(), 1u);
  EXPECT_EQ(theApp.m_config.m_arrChannels[0].name, L"Kept");
  // With source 2 the last channel watched is tuned if the table has it (7), otherwise the table's
  // first (99 is absent, so 4). With source 1 the table is stored but nothing is tuned.
  for (const Case k : {Case{2, "7", 7}, Case{2, "99", 4}, Case{1, "7", 0}}) {
    SCOPED_TRACE(std::to_string(k.source) + " " + k.last);
    ChannelFixture local;
    theApp.m_config.WriteString(L"Country", L"value", L"1");
    theApp.m_config.m_nVideoSource = k.source;
    WritePrivateProfileString("Last Channel", "channel", k.last, (local.BoxDir() / "history.ini").string().c_str());
    local.Open();
    local.prompter.answers.push_back(int(P::ID_LOAD_FROM_BOX));
    QTest::mouseClick(local.Ctl<QAbstractButton>(P::IDC_LOAD), Qt::LeftButton);
    // Choosing the item only sends the request, type 3; the table arrives separately, and the test
    // plays the box by delivering it below.
    ASSERT_EQ(local.TvOfType(3).size(), 1u);
    const auto bytes = BoxTable("Box", {{4, 1100}, {7, 1300}});
    local.DeliverTable(bytes.data(), bytes.size(), 2);
    // 1300 / 16 = 81.25, and the number 7 gives the name C7 in place of the BoxName that was sent.
    EXPECT_EQ(local.Row(1), (QStringList{"  7", "C7", "81.25 MHz"}));
    EXPECT_STREQ(theApp.m_config.m_arrScanTable[0].name, "C4");
    EXPECT_EQ(theApp.m_config.m_strTableName, L"Box");
    EXPECT_EQ(local.IniValue(local.BoxDir() / "default.tlb", "C0", "Name"), "C4");
    const auto tunes = local.TvOfType(0);
    if (k.tunedId) {
      ASSERT_EQ(tunes.size(), 1u);
      EXPECT_EQ(tunes[0].channel_id, std::uint32_t(k.tunedId));
      EXPECT_EQ(theApp.m_config.CurChannelName(), L"C" + std::to_wstring(k.tunedId));
    } else {
      EXPECT_TRUE(tunes.empty());
    }
  }
}

TEST_F(ChannelTransferTest, SaveToFileWritesTheTablesAndKeepsTheBoxFile) {
  fx.Open();
  theApp.m_config.m_arrChannels = {{1, L"One", 1, 900}, {0, L"Two", 2, 950}};
  // A marker value: saving a copy elsewhere must not make that copy the box's own table file.
  theApp.m_config.m_strTableFile = L"unchanged";
  const auto written = fx.folder.dir() / "out.tlb";
  fx.prompter.answers.push_back(int(P::ID_SAVE_TO_FILE));
  fx.prompter.paths.push_back(WideFromPath(written));
  QTest::mouseClick(fx.Ctl<QAbstractButton>(P::IDC_SAVE), Qt::LeftButton);
  // The dialog opens in the box's folder with the offered name, and itself
  // gives a bare name the table ending (before it asks about replacing).
  const PromptRecord& picker = fx.prompter.records.back();
  ASSERT_EQ(picker.kind, PromptRecord::SaveFile);
  EXPECT_EQ(PathFromWide(picker.caption), fx.BoxDir() / "MyTV_Freq.tlb");
  EXPECT_EQ(picker.suffix, L"tlb");
  EXPECT_EQ(fx.IniValue(written, "Table Info", "Count"), "2");
  // The first field of a channel entry is its favourite mark, set for One and written under C0.
  EXPECT_EQ(fx.IniValue(written, "C0", "Is_fav"), "1");
  EXPECT_EQ(theApp.m_config.m_strTableFile, L"unchanged");
  // Cancelled: nothing.
  fx.prompter.answers.push_back(int(P::ID_SAVE_TO_FILE));
  // No path is queued this time, so the picker comes back as cancelled, and that must pass without
  // a message.
  QTest::mouseClick(fx.Ctl<QAbstractButton>(P::IDC_SAVE), Qt::LeftButton);
  EXPECT_TRUE(fx.prompter.messages().empty());
}

}  // namespace

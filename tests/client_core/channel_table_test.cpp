#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/channel_table.h"
#include "core/config.h"
#include "net/event_records.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "program_folder.h"

namespace {

class ChannelTable : public ::testing::Test {
 protected:
  ProgramFolderFixture folder;
  TZ_UI_Config config;
  std::wstring path = L".\\UserData\\t.tlb";

  void Add(int id, int freq, const std::wstring& name, int fav = 0) {
    config.m_arrChannels.push_back({fav, name, id, freq});
    TZ_UI_FRQ_TABLE_ITEM2 s;
    s.id = id;
    s.freq = freq;
    CopyChannelName(s.name, name);
    config.m_arrScanTable.push_back(s);
  }
  std::string File() { return folder.read(folder.dir() / "UserData" / "t.tlb"); }
  void Write(const std::string& text) { folder.write(folder.dir() / "UserData" / "t.tlb", text); }
};

TEST_F(ChannelTable, SaveLoadRoundTripKeepsEveryField) {
  config.m_strTableName = L"Home";
  Add(7, 5000, L"News", 1);
  Add(3, 6100, L"Sport");
  Add(12, 7300, L"Films");
  ASSERT_EQ(config.SaveChannelTable(path), 0);

  const std::string text = File();
  // A new file gets its keys in this order.
  EXPECT_LT(text.find("Count=3"), text.find("Table Name=Home"));
  EXPECT_LT(text.find("[C0]"), text.find("[C1]"));
  EXPECT_LT(text.find("Name=News"), text.find("Is_fav=1"));

  TZ_UI_Config other;
  ASSERT_EQ(other.LoadChannelTable(path), 0);
  EXPECT_EQ(other.m_strTableName, L"Home");
  ASSERT_EQ(other.m_arrChannels.size(), 3u);
  ASSERT_EQ(other.m_arrScanTable.size(), 3u);
  EXPECT_EQ(other.m_arrChannels[0].isFav, 1);
  EXPECT_EQ(other.m_arrChannels[1].name, L"Sport");
  EXPECT_EQ(other.m_arrChannels[2].id, 12);
  EXPECT_EQ(other.m_arrChannels[2].freq, 7300);
  EXPECT_EQ(other.m_arrScanTable[2].id, 12);
  EXPECT_EQ(other.m_arrScanTable[2].freq, 7300);
  EXPECT_STREQ(other.m_arrScanTable[1].name, "Sport");
}

TEST_F(ChannelTable, CountGovernsOverLeftoverSections) {
  for (int i = 0; i < 5; ++i) Add(i + 1, 100 * i, L"Ch" + std::to_wstring(i));
  ASSERT_EQ(config.SaveChannelTable(path), 0);
  config.m_arrChannels.resize(3);
  config.m_arrScanTable.resize(3);
  ASSERT_EQ(config.SaveChannelTable(path), 0);
  EXPECT_NE(File().find("[C4]"), std::string::npos);

  TZ_UI_Config other;
  ASSERT_EQ(other.LoadChannelTable(path), 0);
  EXPECT_EQ(other.m_arrChannels.size(), 3u);
}

TEST_F(ChannelTable, BadFilesLeaveTheTablesInMemory) {
  Add(9, 900, L"Kept");
  config.m_strTableName = L"Mine";
  struct Case {
    const char* what;
    std::string text;
    int result;
    int scanResult;  // the scan read takes no Is_fav
  };
  const std::vector<Case> cases = {
      {"no file", "", 1, 1},
      {"count 0", "[Table Info]\nCount=0\n", 1, 1},
      {"no count", "[Table Info]\nTable Name=x\n", 1, 1},
      {"entry lacks Is_fav",
       "[Table Info]\nCount=3\nTable Name=Bad\n"
       "[C0]\nName=A\nId=1\nFreq=10\nIs_fav=0\n"
       "[C1]\nName=B\nId=2\nFreq=20\nIs_fav=0\n"
       "[C2]\nName=C\nId=3\nFreq=30\n",
       220, 0},
      {"empty name", "[Table Info]\nCount=1\n[C0]\nName=\nId=1\nFreq=10\nIs_fav=0\n", 220, 220},
      {"empty freq", "[Table Info]\nCount=1\n[C0]\nName=A\nId=1\nFreq=\nIs_fav=0\n", 220, 0},
      {"missing entry", "[Table Info]\nCount=2\n[C0]\nName=A\nId=1\nFreq=10\nIs_fav=0\n", 220, 220},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(folder.dir() / "UserData" / "t.tlb");
    if (!c.text.empty()) Write(c.text);
    EXPECT_EQ(config.LoadChannelTable(path), c.result);
    ASSERT_EQ(config.m_arrChannels.size(), 1u);
    ASSERT_EQ(config.m_arrScanTable.size(), 1u);
    EXPECT_EQ(config.m_arrChannels[0].name, L"Kept");
    EXPECT_EQ(config.m_strTableName, L"Mine");
    std::vector<unsigned char> upload(10000, 0xAB);
    EXPECT_EQ(config.ReadScanTableFile(path, upload.data(), upload.size()), c.scanResult);
    if (c.scanResult != 0) {
      EXPECT_EQ(config.m_arrScanTable.size(), 1u);
      EXPECT_EQ(upload[36], 0xAB);
    } else {
      EXPECT_GE(config.m_arrScanTable.size(), 1u);
      EXPECT_EQ(upload[36], 1);
      config.m_arrScanTable.resize(1);
      config.m_strTableName = L"Mine";
    }
  }
}

TEST_F(ChannelTable, LongNamesAreNeverCut) {
  // 40 characters of table name read back as 31.
  const std::wstring longName(40, L'N');
  config.m_strTableName = longName;
  // 20 two-byte characters do not fit 31 bytes: the field holds none of
  // them (an upload is refused, naming the name) rather than a part.
  const std::wstring wide(20, L'\u00e9');
  Add(1, 10, wide);
  ASSERT_EQ(config.SaveChannelTable(path), 0);
  EXPECT_EQ(std::strlen(config.m_arrScanTable[0].name), 0u);

  TZ_UI_Config other;
  ASSERT_EQ(other.LoadChannelTable(path), 0);
  EXPECT_EQ(other.m_strTableName, longName.substr(0, 31));
  EXPECT_EQ(other.m_arrChannels[0].name, wide);  // the list keeps the whole name
  std::vector<unsigned char> upload(10000, 0);
  ChannelNameRefusal refused;
  EXPECT_EQ(other.ReadScanTableFile(path, upload.data(), upload.size(), &refused), TZ_TABLE_NAME_REFUSED);
  EXPECT_EQ(refused.name, wide);
  EXPECT_EQ(refused.fit.bytes.size(), 40u);
}

TEST_F(ChannelTable, CountIsCutAtTheTableLimitAndTheCallersBuffer) {
  auto write = [this](int count) {
    std::string text = "[Table Info]\nCount=" + std::to_string(count) + "\nTable Name=Big\n";
    for (int i = 0; i < count; ++i)
      text += "[C" + std::to_string(i) + "]\nName=N" + std::to_string(i) + "\nId=" +
              std::to_string(i + 1) + "\nFreq=" + std::to_string(1000 + i) + "\nIs_fav=0\n";
    Write(text);
  };
  // A full scan's table (249 channels) comes back whole, in both readers;
  // a longer file gives its first 249.
  for (int count : {kMaxTableChannels, 300}) {
    write(count);
    ASSERT_EQ(config.LoadChannelTable(path), 0) << count;
    ASSERT_EQ(config.m_arrChannels.size(), size_t(kMaxTableChannels)) << count;
    EXPECT_EQ(config.m_arrChannels.back().id, kMaxTableChannels);
    EXPECT_EQ(config.m_arrScanTable.size(), size_t(kMaxTableChannels));
    std::vector<unsigned char> upload(10000, 0);
    ASSERT_EQ(config.ReadScanTableFile(path, upload.data(), upload.size()), 0) << count;
    ASSERT_EQ(config.m_arrScanTable.size(), size_t(kMaxTableChannels)) << count;
    TZ_UI_FRQ_TABLE_ITEM2 last;
    std::memcpy(&last, upload.data() + 36 + 40 * (kMaxTableChannels - 1), 40);
    EXPECT_EQ(last.id, kMaxTableChannels);
    EXPECT_EQ(last.freq, 1000 + kMaxTableChannels - 1);
  }

  // A buffer for 5 elements, with guard bytes after it.
  const size_t len = 36 + 40 * 5;
  std::vector<unsigned char> upload(len + 64, 0xCD);
  ASSERT_EQ(config.ReadScanTableFile(path, upload.data(), len), 0);
  EXPECT_EQ(config.m_arrScanTable.size(), 5u);
  for (size_t i = len; i < upload.size(); ++i) ASSERT_EQ(upload[i], 0xCD) << i;
  TZ_UI_FRQ_TABLE_ITEM2 last;
  std::memcpy(&last, upload.data() + 36 + 40 * 4, 40);
  EXPECT_EQ(last.id, 5);
  EXPECT_EQ(last.freq, 1004);
  EXPECT_STREQ(last.name, "N4");
}

TEST_F(ChannelTable, SaveMakesMissingScanElementsAndRenameFindsById) {
  config.m_arrChannels.push_back({0, L"A", 4, 40});
  config.m_arrChannels.push_back({0, L"B", 8, 80});
  ASSERT_EQ(config.SaveChannelTable(path), 0);
  ASSERT_EQ(config.m_arrScanTable.size(), 2u);
  EXPECT_EQ(config.m_arrScanTable[1].id, 8);
  EXPECT_STREQ(config.m_arrScanTable[1].name, "B");

  EXPECT_TRUE(RenameChannelById(config, 8, L"Bee"));
  EXPECT_FALSE(RenameChannelById(config, 1, L"none"));
  EXPECT_EQ(config.m_arrChannels[1].name, L"Bee");
  EXPECT_STREQ(config.m_arrScanTable[1].name, "Bee");
  ASSERT_EQ(config.SaveChannelTable(path), 0);
  TZ_UI_Config other;
  ASSERT_EQ(other.LoadChannelTable(path), 0);
  EXPECT_EQ(other.m_arrChannels[1].name, L"Bee");
  EXPECT_EQ(FindChannelIndexById(other, 8), 1);
  EXPECT_EQ(FindChannelIndexById(other, 5), -1);
}

// The box's names stay its bytes through the table file: a name the user
// did not change goes back exactly as it came, whatever code page reads it
// (a character cut by its field, a field with no terminator), and shows
// readable once the right code page is set; a renamed channel goes in the
// code page in use, and no box bytes linger beside it.
TEST_F(ChannelTable, TheBoxsNamesKeepTheirBytesThroughTheFile) {
  struct CodePage {
    ~CodePage() { SetAnsiCodePage("UTF-8"); }
  } restore;
  const std::string gbk = "\xD6\xD0\xD1\xEB\xD2\xBB\xCC\xA8";  // 中央一台
  const std::string cut = "CCTV-" + gbk + gbk + gbk + "\xD6\xD0\xD6";  // 32 bytes, the last cut
  const std::string full = gbk + gbk + gbk + gbk;                     // 32 bytes, no terminator
  NET_CHANNEL_TABLE box;
  box.name = gbk;
  box.channels = {{1, 884, gbk}, {2, 2000, "News"}, {3, 3000, cut}, {4, 4000, full}};
  auto scanName = [](const TZ_UI_Config& c, std::size_t i) { return ReadField(c.m_arrScanTable[i].name, 32); };

  // Read first in UTF-8, as a PC with no code page set does: unreadable,
  // and kept.
  ASSERT_TRUE(SetAnsiCodePage("UTF-8"));
  ASSERT_EQ(LoadBoxChannelRecords(config, box), 4);
  config.m_strTableName = AnsiToWide(box.name);
  config.m_boxTableName = box.name;
  EXPECT_NE(config.m_arrChannels[0].name, L"中央一台");
  ASSERT_EQ(config.SaveChannelTable(path), 0);
  EXPECT_NE(File().find("Box Name=d6d0d1ebd2bbcca8"), std::string::npos) << File();
  EXPECT_NE(File().find("Code Page=UTF-8"), std::string::npos);

  // The code page set: the same file shows the names, bytes unchanged.
  ASSERT_TRUE(SetAnsiCodePage("GBK"));
  TZ_UI_Config gb;
  ASSERT_EQ(gb.LoadChannelTable(path), 0);
  EXPECT_EQ(gb.m_strTableName, L"中央一台");
  EXPECT_EQ(gb.m_boxTableName, gbk);
  const std::wstring shown[] = {L"中央一台", L"News", L"CCTV-中央一台中央一台中央一台中\uFFFD",
                                L"中央一台中央一台中央一台中央一台"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gb.m_arrChannels[i].name, shown[i]);
    EXPECT_EQ(scanName(gb, i), box.channels[i].name);
  }

  // A rename and a save in GBK; the others go back as they came.
  ASSERT_TRUE(RenameChannelById(gb, 1, L"新闻"));
  EXPECT_EQ(scanName(gb, 0), "\xD0\xC2\xCE\xC5");
  gb.m_arrChannels[1].isFav = 1;  // a favourite saves the table too
  ASSERT_EQ(gb.SaveChannelTable(path), 0);
  EXPECT_EQ(File().find("\xEF\xBF\xBD"), File().rfind("\xEF\xBF\xBD")) << "only the cut name shows U+FFFD";
  TZ_UI_Config again;
  ASSERT_EQ(again.LoadChannelTable(path), 0);
  EXPECT_EQ(again.m_arrChannels[0].name, L"新闻");
  EXPECT_TRUE(again.m_arrChannels[0].boxName.empty());
  EXPECT_EQ(scanName(again, 0), "\xD0\xC2\xCE\xC5");
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(scanName(again, i), box.channels[i].name) << i;
  std::vector<unsigned char> upload(10000, 0);
  ASSERT_EQ(again.ReadScanTableFile(path, upload.data(), upload.size()), 0);
  EXPECT_EQ(again.m_boxTableName, gbk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(upload.data()) + 36 + 40 * 3 + 8, 32), full);

  // Back in UTF-8 the renamed name is the user's text, not mojibake.
  ASSERT_TRUE(SetAnsiCodePage("UTF-8"));
  TZ_UI_Config utf8;
  ASSERT_EQ(utf8.LoadChannelTable(path), 0);
  EXPECT_EQ(utf8.m_arrChannels[0].name, L"新闻");
  EXPECT_EQ(scanName(utf8, 0), WideToAnsi(L"新闻"));
  EXPECT_EQ(scanName(utf8, 3), full);
}

// A box's name with a line break (or another control byte) never blocks the
// table: it shows on one line, the file saves and keeps the bytes, and the
// upload carries them as they came.
TEST_F(ChannelTable, ANameWithALineBreakSavesAndGoesBackAsItCame) {
  NET_CHANNEL_TABLE box;
  box.name = "tv\r\nA";
  box.channels = {{5, 884, "tv\nA"}, {6, 900, std::string("x\x01\ty", 4)}};
  ASSERT_EQ(LoadBoxChannelRecords(config, box), 2);
  config.m_strTableName = PeerTextShown(box.name);
  config.m_boxTableName = box.name;
  EXPECT_EQ(config.m_arrChannels[0].name, L"tv\u21B5A");
  EXPECT_EQ(config.m_strTableName, L"tv\u21B5\u21B5A");
  ASSERT_EQ(config.SaveChannelTable(path), 0);
  EXPECT_NE(File().find("Name=tv\xE2\x86\xB5" "A"), std::string::npos) << File();

  TZ_UI_Config again;
  ASSERT_EQ(again.LoadChannelTable(path), 0);
  EXPECT_EQ(again.m_arrChannels[0].name, L"tv\u21B5A");
  EXPECT_EQ(again.m_arrChannels[1].boxName, box.channels[1].name);
  std::vector<unsigned char> upload(10000, 0);
  ASSERT_EQ(again.ReadScanTableFile(path, upload.data(), upload.size()), 0);
  EXPECT_EQ(again.m_boxTableName, box.name);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(ReadField(reinterpret_cast<char*>(upload.data()) + 36 + 40 * i + 8, 32), box.channels[i].name) << i;
}

// A table file whose name cannot go to the box whole (a character the code
// page lacks, more bytes than the field) is refused before anything is
// sent, naming the name; nothing is cut and nothing becomes a '?'.
TEST_F(ChannelTable, AnUploadOfANameTheBoxCannotTakeIsRefusedNamingIt) {
  struct CodePage {
    ~CodePage() { SetAnsiCodePage("UTF-8"); }
  } restore;
  const struct {
    const char* codePage;
    const char* file;
    std::wstring refused;
    BoxTextFit::Verdict why;
  } rows[] = {
      {"BIG5", "Table Name=Home\n[C0]\nName=AB\xF0\x9F\x98\x80Z\n", L"AB😀Z", BoxTextFit::Verdict::Unwritable},
      {"UTF-8", "Table Name=\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD"
                "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\n[C0]\nName=One\n",
       L"中中中中中中中中中中中", BoxTextFit::Verdict::TooLong},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.codePage);
    ASSERT_TRUE(SetAnsiCodePage(r.codePage));
    Write(std::string("[Table Info]\nCount=1\n") + r.file + "Id=1\nFreq=10\nIs_fav=0\n");
    std::vector<unsigned char> upload(10000, 0);
    ChannelNameRefusal refused;
    EXPECT_EQ(config.ReadScanTableFile(path, upload.data(), upload.size(), &refused), TZ_TABLE_NAME_REFUSED);
    EXPECT_EQ(refused.name, r.refused);
    EXPECT_EQ(refused.fit.verdict, r.why);
    EXPECT_EQ(upload, std::vector<unsigned char>(10000, 0));
  }
}

// A name changed in the file since the box's bytes were kept (by hand, or by
// a program that keeps no bytes) is the file's; a file without kept bytes
// loads as it always did.
TEST_F(ChannelTable, ANameChangedInTheFileIsNotTheBoxs) {
  struct CodePage {
    ~CodePage() { SetAnsiCodePage("UTF-8"); }
  } restore;
  ASSERT_TRUE(SetAnsiCodePage("GBK"));
  Write("[Table Info]\nCount=2\nTable Name=Mine\nBox Table Name=d6d0\nCode Page=GBK\n"
        "[C0]\nName=Mine\nBox Name=d6d0d1eb\nId=1\nFreq=10\nIs_fav=0\n"
        "[C1]\nName=\xE4\xB8\xAD\nBox Name=zz\nId=2\nFreq=20\nIs_fav=0\n");
  ASSERT_EQ(config.LoadChannelTable(path), 0);
  EXPECT_EQ(config.m_strTableName, L"Mine");
  EXPECT_TRUE(config.m_boxTableName.empty());
  EXPECT_EQ(config.m_arrChannels[0].name, L"Mine");
  EXPECT_STREQ(config.m_arrScanTable[0].name, "Mine");
  EXPECT_EQ(config.m_arrChannels[1].name, L"中");
  EXPECT_STREQ(config.m_arrScanTable[1].name, "\xD6\xD0");
  ASSERT_EQ(config.SaveChannelTable(path), 0);
  EXPECT_EQ(File().find("Box Name"), std::string::npos) << File();
  EXPECT_EQ(File().find("Code Page"), std::string::npos);
}

TEST(BoxChannelRecords, ReadsOnlyWholeRecordsUpToTheLimits) {
  auto table = [](int records) {
    std::vector<std::uint8_t> t(32 + 40 * records, 0);
    for (int i = 0; i < records; ++i) {
      std::uint8_t* r = t.data() + 32 + 40 * i;
      r[0] = static_cast<std::uint8_t>(i + 1);
      r[4] = 0x10;
      r[5] = static_cast<std::uint8_t>(i);
      std::memset(r + 8, 'x', 32);  // no terminator from the box
    }
    return t;
  };
  TZ_UI_Config c;
  struct Case {
    int records, count;
    size_t cut;  // bytes removed from the end
    int expect;
  };
  const Case cases[] = {{3, 3, 0, 3}, {3, 2, 0, 2}, {3, 9, 0, 3}, {3, 3, 1, 2},
                        {200, 200, 0, kMaxBoxChannels}, {0, 5, 0, 0}};
  for (const Case& k : cases) {
    auto t = table(k.records);
    t.resize(t.size() - k.cut);
    EXPECT_EQ(LoadBoxChannelRecords(c, t.data(), t.size(), k.count), k.expect);
    ASSERT_EQ(c.m_arrChannels.size(), size_t(k.expect));
    if (k.expect > 1) {
      EXPECT_EQ(c.m_arrChannels[1].id, 2);
      EXPECT_EQ(c.m_arrChannels[1].freq, 0x110);
      EXPECT_EQ(c.m_arrChannels[1].name, std::wstring(32, L'x'));
      // All 32 bytes, as the box sent them.
      EXPECT_EQ(std::string(c.m_arrScanTable[1].name, 32), std::string(32, 'x'));
    }
  }
  EXPECT_EQ(LoadBoxChannelRecords(c, nullptr, 0, 3), 0);
}

}  // namespace

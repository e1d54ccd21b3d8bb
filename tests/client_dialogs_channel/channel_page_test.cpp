// The Channel page driven through its widgets: the scan command from the
// fields, channels arriving and stored by Apply, stop, the country change,
// tuning, rename and delete.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>

#include "channel_fixture.h"
#include "controls/name_edits.h"
#include "core/country_table.h"
#include "platform/base/paths.h"

namespace {

using P = TZ_UI_Channel_Page;

// Each test gets a fresh fixture and drives it in the same order: SetCountry first, because the
// page takes its country from the stored setting when it opens, then fx.Open(), then clicks on the
// widgets and box replies passed in through fx.Deliver. What the page did is read back from the
// commands it sent, the configuration and the table file.
class ChannelPageTest : public ::testing::Test {
 protected:
  void SetCountry(int code) { theApp.m_config.WriteString(L"Country", L"value", std::to_wstring(code)); }
  void Click(int id) { QTest::mouseClick(fx.Ctl<QAbstractButton>(id), Qt::LeftButton); }
  // The row rectangle is in viewport coordinates, so the click goes to the viewport and not to the
  // tree itself. The row must exist, since topLevelItem returns null past the end.
  void ClickRow(int r) {
    QTreeWidget* list = fx.List();
    const QRect rect = list->visualItemRect(list->topLevelItem(r));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  }
  // A double click as the system delivers it: press, release, press, double click, release.
  static void DoubleClick(QWidget* w, QPoint at) {
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    // sendEvent handles the event before it returns and does not take ownership, so an event on
    // the stack is enough.
    QApplication::sendEvent(w, &dbl);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
  }
  // A finished scan of these {number, freq} channels, stored as the
  // program's sheet stores a page on Apply.
  void Scan(std::initializer_list<std::pair<int, int>> found) {
    Click(P::IDC_SCAN);
    // The frequency travels in WPARAM and the channel number in LPARAM, the reverse of the pair's
    // order: {5, 884} is delivered as 884, 5.
    for (auto [n, f] : found) fx.Deliver(TZ_UI_MSG_TV_SCAN_FOUND, WPARAM(f), LPARAM(n));
    fx.Deliver(TZ_UI_MSG_TV_SCAN_DONE);
    // Without this the found channels would stay on the page only. Storing them also tunes the
    // first one, so a test that counts tunes afterwards clears the recorded commands first.
    fx.page->ApplyChanges(false);
  }
  ChannelFixture fx;
};

TEST_F(ChannelPageTest, TheCountryListHasTheTableInTheUserLanguage) {
  SetCountry(23);
  theApp.m_config.m_Language = 3;
  fx.Open();
  QComboBox* c = fx.Ctl<QComboBox>(P::IDC_COUNTRY);
  ASSERT_EQ(c->count(), 45);
  // The position in the list equals the country code, so stored code 23 selects entry 23. Codes
  // run from 0 to 44.
  EXPECT_EQ(c->currentIndex(), 23);
  EXPECT_EQ(c->itemText(14).toStdWString(), L"フランス");
  EXPECT_EQ(c->itemData(44).toInt(), 44);
  // Korean has no names of its own.
  theApp.m_config.m_Language = 4;
  // The names are filled in again for the language now set; one without names of its own falls
  // back to English, so entry 44 reads USA.
  fx.page->SetTexts();
  EXPECT_EQ(c->itemText(44), QStringLiteral("USA"));
  // The band fields show the selected country's band.
  EXPECT_EQ(fx.Ctl<QLineEdit>(P::IDC_HIGH)->text(), QStringLiteral("847.0"));
  EXPECT_EQ(fx.Ctl<QLineEdit>(P::IDC_LOW)->text(), QStringLiteral("100.0"));
  EXPECT_EQ(fx.Ctl<QAbstractButton>(P::IDC_SCAN)->text(), QStringLiteral("Scan"));
}

// The radio button decides two fields of the command: the frequency choice sets freq_mode, air
// sets air, and cable leaves both at 0.
TEST_F(ChannelPageTest, ScanCommandComesFromTheFieldsAndLocksTheSheet) {
  struct Case {
    int radio;
    std::uint32_t range, air;
  };
  for (const Case k : {Case{P::IDC_FREQ, 1, 0}, Case{P::IDC_AIR, 0, 1}, Case{P::IDC_CABLE, 0, 0}}) {
    SCOPED_TRACE(k.radio);
    // A page of its own for each case, so that one scan command is the right count every time.
    ChannelFixture local;
    theApp.m_config.WriteString(L"Country", L"value", L"1");
    local.Open();
    QTest::mouseClick(local.Ctl<QAbstractButton>(k.radio), Qt::LeftButton);
    local.Ctl<QLineEdit>(P::IDC_HIGH)->setText(QStringLiteral("881.1"));
    local.Ctl<QLineEdit>(P::IDC_LOW)->setText(QStringLiteral("87.1"));
    QTest::mouseClick(local.Ctl<QAbstractButton>(P::IDC_SCAN), Qt::LeftButton);
    // The number picks the kind of command: 0 tunes, 1 starts a scan, 2 stops it, 3 asks for the
    // box's table and 4 sets the country.
    const auto scans = local.TvOfType(1);
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].freq_mode, k.range);
    EXPECT_EQ(scans[0].air, k.air);
    EXPECT_EQ(scans[0].region, 1u);
    // The command counts in steps of 0.0625 MHz, 16 to the MHz, and the fraction typed is dropped
    // first: 87.1 becomes 87 x 16 = 1392, and 881.1 becomes 881 x 16 = 14096.
    EXPECT_EQ(scans[0].freq_low, 1392u);
    EXPECT_EQ(scans[0].freq_high, 14096u);
    // Scanning: the page off but Stop, the sheet's OK and Cancel off, the
    // other pages locked.
    EXPECT_TRUE(local.page->Scanning());
    EXPECT_EQ(local.Ctl<QAbstractButton>(P::IDC_SCAN)->text(), QStringLiteral("Stop scan"));
    EXPECT_TRUE(local.Ctl(P::IDC_SCAN)->isEnabled());
    for (int id : {P::IDC_LOAD, P::IDC_SAVE, P::IDC_CABLE, P::IDC_COUNTRY, P::IDC_LIST})
      EXPECT_FALSE(local.Ctl(id)->isEnabled()) << id;
    EXPECT_FALSE(local.sheet->GetButton(IDOK)->isEnabled());
    EXPECT_FALSE(local.sheet->GetButton(IDCANCEL)->isEnabled());
    EXPECT_EQ(local.sheet->pageMessages, std::vector<UINT>{TZ_UI_MSG_LOCK_PAGES});
    EXPECT_EQ(local.sheet->lockedFor, std::vector<WPARAM>{0});
  }
}

TEST_F(ChannelPageTest, FoundChannelsShowRawWhileScanningAndFormattedOnceStored) {
  SetCountry(15);
  fx.Open();
  Click(P::IDC_SCAN);
  // Progress alone adds no row: the channel delivered next is still row 0.
  fx.Deliver(TZ_UI_MSG_TV_SCAN_PROGRESS);
  fx.Deliver(TZ_UI_MSG_TV_SCAN_FOUND, 884, 5);
  // 884 x 0.0625 is 55.25, and the name is made from the number as C5. During the scan the number
  // is not padded and the frequency has no unit.
  EXPECT_EQ(fx.Row(0), (QStringList{"5", "C5", "55.25"}));
  fx.Deliver(TZ_UI_MSG_TV_SCAN_FOUND, 1000, 9);
  fx.Deliver(TZ_UI_MSG_TV_SCAN_DONE);
  // The end of the scan rewrites the rows: the number is padded to three places and the frequency
  // gets two decimals and its unit, so 1000 shows as 62.50 MHz.
  EXPECT_EQ(fx.Row(0), (QStringList{"  5", "C5", "55.25 MHz"}));
  EXPECT_EQ(fx.Row(1), (QStringList{"  9", "C9", "62.50 MHz"}));
  // Shown, but not yet the table: nothing stored, nothing tuned.
  const auto table = fx.BoxDir() / "default.tlb";
  EXPECT_TRUE(theApp.m_config.m_arrChannels.empty());
  EXPECT_FALSE(std::filesystem::exists(table));
  EXPECT_TRUE(fx.TvOfType(0).empty());
  EXPECT_TRUE(fx.page->IsModified());
  // Apply: stored in default.tlb, recorded in the history, the first channel tuned.
  fx.page->ApplyChanges(false);
  EXPECT_EQ(theApp.m_config.m_arrChannels.size(), 2u);
  EXPECT_EQ(fx.IniValue(table, "Table Info", "Count"), "2");
  // Sections count from zero by position, not by channel number: C1 is the second channel, whose
  // name happens to be C9.
  EXPECT_EQ(fx.IniValue(table, "C1", "Name"), "C9");
  EXPECT_NE(fx.IniValue(fx.BoxDir() / "history.ini", "Channel Table", "Table").find("default.tlb"),
            std::string::npos);
  const auto tunes = fx.TvOfType(0);
  ASSERT_EQ(tunes.size(), 1u);
  EXPECT_EQ(tunes[0].freq, 884u);
  EXPECT_EQ(tunes[0].channel_id, 5u);
  // Back to idle: the sheet's buttons on, the pages unlocked.
  EXPECT_FALSE(fx.page->Scanning());
  EXPECT_TRUE(fx.sheet->GetButton(IDOK)->isEnabled());
  EXPECT_TRUE(fx.Ctl(P::IDC_LOAD)->isEnabled());
  // One lock when the scan starts and one unlock for the whole run; a missing unlock would leave
  // the other pages shut.
  EXPECT_EQ(fx.sheet->pageMessages, (std::vector<UINT>{TZ_UI_MSG_LOCK_PAGES, TZ_UI_MSG_UNLOCK_PAGES}));
  // A found reply after the end is not a channel.
  fx.Deliver(TZ_UI_MSG_TV_SCAN_FOUND, 2000, 40);
  EXPECT_EQ(theApp.m_config.m_arrChannels.size(), 2u);
}

TEST_F(ChannelPageTest, StopSendsTheListIndexAndIgnoresTheLateEnd) {
  SetCountry(33);
  fx.Open();
  Click(P::IDC_SCAN);
  fx.Deliver(TZ_UI_MSG_TV_SCAN_FOUND, 1500, 3);
  // The same button stops a running scan. The page goes idle on this click and does not wait for
  // the box to report the end.
  Click(P::IDC_SCAN);
  const auto stops = fx.TvOfType(2);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].region, 33u);
  EXPECT_EQ(fx.List()->topLevelItemCount(), 1);
  fx.page->ApplyChanges(false);
  EXPECT_EQ(fx.IniValue(fx.BoxDir() / "default.tlb", "Table Info", "Count"), "1");
  ASSERT_EQ(fx.TvOfType(0).size(), 1u);
  EXPECT_EQ(fx.TvOfType(0)[0].channel_id, 3u);
  // Counted after Apply has sent its tune, so anything the late end makes the page send shows up
  // as a difference.
  const size_t sent = fx.libs.TvCmds().size();
  fx.Deliver(TZ_UI_MSG_TV_SCAN_DONE);
  EXPECT_EQ(fx.libs.TvCmds().size(), sent);
  // The lock and the unlock of the stop; the late end must not unlock a second time.
  EXPECT_EQ(fx.sheet->pageMessages.size(), 2u);
}

TEST_F(ChannelPageTest, AScanKeepsAtMostWhatAnUploadCarries) {
  SetCountry(1);
  fx.Open();
  Click(P::IDC_SCAN);
  // More channels than the limit, each with its own number and frequency, so none can be left out
  // as a duplicate.
  for (int n = 1; n <= 260; ++n) fx.Deliver(TZ_UI_MSG_TV_SCAN_FOUND, WPARAM(1400 + n), LPARAM(n));
  fx.Deliver(TZ_UI_MSG_TV_SCAN_DONE);
  fx.page->ApplyChanges(false);
  EXPECT_EQ(theApp.m_config.m_arrChannels.size(), size_t(kMaxUploadChannels));
  // The two arrays describe the same channels index by index, so the limit has to hold for both,
  // and for the rows shown.
  EXPECT_EQ(theApp.m_config.m_arrScanTable.size(), size_t(kMaxUploadChannels));
  EXPECT_EQ(fx.List()->topLevelItemCount(), kMaxUploadChannels);
}

TEST_F(ChannelPageTest, WithoutACountryNothingIsSent) {
  // 45 is one past the last code, 44, and -3 lies below the first.
  for (const wchar_t* stored : {L"", L"45", L"-3"}) {
    ChannelFixture local;
    if (*stored) theApp.m_config.WriteString(L"Country", L"value", stored);
    local.Open();
    QTest::mouseClick(local.Ctl<QAbstractButton>(P::IDC_SCAN), Qt::LeftButton);
    EXPECT_TRUE(local.libs.TvCmds().empty());
    EXPECT_FALSE(local.page->Scanning());
    // The user is asked to choose a country, and the scan never starts, so the sheet's buttons
    // stay on.
    EXPECT_EQ(local.MessageKeys(), std::vector<std::string>{"TZ_S_SET_CHN_CHOOSE_COUNTRY"});
    EXPECT_TRUE(local.sheet->GetButton(IDOK)->isEnabled());
  }
}

TEST_F(ChannelPageTest, AnAcceptedCountryIsStoredARefusedOneRestored) {
  SetCountry(1);
  fx.Open();
  QComboBox* c = fx.Ctl<QComboBox>(P::IDC_COUNTRY);
  c->setCurrentIndex(14);
  // Qt emits activated only when a user picks an entry, not from setCurrentIndex, so the signal is
  // sent by hand.
  emit c->activated(14);
  ASSERT_EQ(fx.TvOfType(4).size(), 1u);
  EXPECT_EQ(fx.TvOfType(4)[0].region, 14u);
  // Until the box answers, the choice is neither stored nor dropped. The controls and Cancel are
  // off meanwhile, so no second command or closing sheet can cross the reply.
  EXPECT_FALSE(c->isEnabled());
  EXPECT_FALSE(fx.Ctl(P::IDC_SCAN)->isEnabled());
  EXPECT_FALSE(fx.sheet->GetButton(IDCANCEL)->isEnabled());
  fx.Deliver(TZ_UI_MSG_TV_SETTING_OK);
  TZ_UI_Config& cfg = theApp.m_config;
  EXPECT_EQ(cfg.m_CountryID, 14);
  // The band follows the accepted country in the same 0.0625 MHz steps: 1307 is 81.6875 MHz and
  // 14306 is 894.125 MHz.
  EXPECT_EQ(cfg.m_nMinFreq, 1307);
  EXPECT_EQ(cfg.m_nMaxFreq, 14306);
  int stored = -1;
  cfg.GetInt(L"Country", L"value", &stored, -1);
  EXPECT_EQ(stored, 14);
  EXPECT_TRUE(c->isEnabled());
  EXPECT_TRUE(fx.Ctl(P::IDC_SCAN)->isEnabled());
  EXPECT_TRUE(fx.sheet->GetButton(IDCANCEL)->isEnabled());

  // Refused: the list shows the stored country again, nothing stored.
  c->setCurrentIndex(9);
  emit c->activated(9);
  fx.Deliver(TZ_UI_MSG_TV_SETTING_FAILED);
  EXPECT_EQ(c->currentIndex(), 14);
  EXPECT_EQ(cfg.m_CountryID, 14);
  cfg.GetInt(L"Country", L"value", &stored, -1);
  EXPECT_EQ(stored, 14);
  EXPECT_TRUE(c->isEnabled());
  EXPECT_TRUE(fx.Ctl(P::IDC_LOAD)->isEnabled());
}

TEST_F(ChannelPageTest, ARowClickTunesAndMarksTheChannel) {
  SetCountry(1);
  fx.Open();
  Scan({{5, 884}, {7, 900}, {12, 1200}});
  // Scan has already tuned the first channel; that command is cleared so the one counted below
  // comes from the click.
  fx.libs.Clear();
  EXPECT_FALSE(fx.Ctl(P::IDC_DELETE)->isEnabled());
  ClickRow(1);
  ASSERT_EQ(fx.TvOfType(0).size(), 1u);
  EXPECT_EQ(fx.TvOfType(0)[0].freq, 900u);
  EXPECT_EQ(fx.TvOfType(0)[0].channel_id, 7u);
  EXPECT_EQ(theApp.m_config.CurChannelName(), L"C7");
  EXPECT_TRUE(fx.Ctl(P::IDC_DELETE)->isEnabled());
  // The box refuses: the message, the page stays as it is.
  fx.Deliver(TZ_UI_MSG_TV_CMD_FAILED);
  EXPECT_EQ(fx.MessageKeys(), std::vector<std::string>{"TZ_S_TV_SET_CHN_FAIL"});
}

TEST_F(ChannelPageTest, RenameInPlaceTakesTwelveCharacters) {
  SetCountry(1);
  fx.Open();
  Scan({{5, 884}, {7, 900}});
  QTreeWidget* list = fx.List();
  const QRect r = list->visualItemRect(list->topLevelItem(1));
  // Column 1 holds the name. The point lies just inside its left edge, at the height of the row's
  // middle.
  const QPoint inName(list->columnViewportPosition(1) + 5, r.center().y());
  DoubleClick(list->viewport(), inName);
  ASSERT_TRUE(fx.page->m_bEditing);
  TZ_UI_EditName* edit = fx.page->m_pEditName;
  EXPECT_EQ(edit->text(), QStringLiteral("C7"));
  edit->selectAll();
  // The edit itself stops at twelve, so the exclamation mark never gets in.
  QTest::keyClicks(edit, QStringLiteral("News Channel!"));  // 13 characters
  EXPECT_EQ(edit->text(), QStringLiteral("News Channel"));
  QTest::keyClick(edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_FALSE(fx.page->m_bEditing);
  // Enter and Esc would normally close a dialog, so the edit has to keep both keys from reaching
  // the sheet.
  EXPECT_TRUE(fx.sheet->isVisible()) << "Enter in the rename closed the sheet";
  EXPECT_EQ(fx.Row(1)[1], QStringLiteral("News Channel"));
  // The scan was already stored, so a rename needs no Apply: it goes straight into both arrays and
  // the table file.
  EXPECT_EQ(theApp.m_config.m_arrChannels[1].name, L"News Channel");
  EXPECT_STREQ(theApp.m_config.m_arrScanTable[1].name, "News Channel");
  EXPECT_EQ(fx.IniValue(fx.BoxDir() / "default.tlb", "C1", "Name"), "News Channel");
  EXPECT_EQ(fx.libs.FirstArgs("ShowChannelText").back(), "News Channel");
  // Esc drops a rename and leaves the sheet open.
  DoubleClick(list->viewport(), inName);
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("Dropped"));
  QTest::keyClick(edit, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(fx.page->m_bEditing);
  EXPECT_TRUE(fx.sheet->isVisible()) << "Esc in the rename closed the sheet";
  EXPECT_EQ(theApp.m_config.m_arrChannels[1].name, L"News Channel");
  // A name too long for the edit (set from elsewhere) is refused with the message.
  DoubleClick(list->viewport(), inName);
  // setText cuts its text to the maximum length. Only with the limit raised do all 13 characters
  // reach the check in EndNameEdit.
  edit->setMaxLength(32);
  edit->setText(QStringLiteral("Thirteen chrs"));
  fx.page->EndNameEdit();
  EXPECT_EQ(theApp.m_config.m_arrChannels[1].name, L"News Channel");
  EXPECT_EQ(fx.MessageKeys(), std::vector<std::string>{"TZ_S_CHN_NAME_TOOL_LEN"});
}

TEST_F(ChannelPageTest, DeleteRemovesTheSelectedRow) {
  SetCountry(1);
  fx.Open();
  Scan({{5, 884}, {7, 900}, {12, 1200}});
  TZ_UI_Config& cfg = theApp.m_config;
  cfg.m_nCurChannel = 2;  // the box is on C12
  ClickRow(0);
  Click(P::IDC_DELETE);
  ASSERT_EQ(cfg.m_arrChannels.size(), 2u);
  EXPECT_EQ(cfg.m_arrChannels[0].id, 7);
  // Both arrays lose the same entry; otherwise their indexes would no longer name the same
  // channel.
  EXPECT_EQ(cfg.m_arrScanTable[0].id, 7);
  // The deleted row stood before the current one, so the index moves from 2 to 1 to stay on id 12.
  EXPECT_EQ(cfg.m_nCurChannel, 1);  // still C12
  EXPECT_EQ(cfg.m_arrChannels[cfg.m_nCurChannel].id, 12);
  EXPECT_EQ(fx.IniValue(fx.BoxDir() / "default.tlb", "Table Info", "Count"), "2");

  // Deleting down to nothing: no current channel, Delete off.
  ClickRow(1);
  Click(P::IDC_DELETE);
  ClickRow(0);
  Click(P::IDC_DELETE);
  EXPECT_TRUE(cfg.m_arrChannels.empty());
  EXPECT_EQ(fx.List()->topLevelItemCount(), 0);
  EXPECT_EQ(cfg.m_nCurChannel, -1);
  EXPECT_FALSE(fx.Ctl(P::IDC_DELETE)->isEnabled());
}

TEST_F(ChannelPageTest, ARefusedScanEndsItAndAsksForTheTable) {
  SetCountry(1);
  fx.Open();
  Click(P::IDC_SCAN);
  fx.Deliver(TZ_UI_MSG_PERMISSION_DENIED);
  EXPECT_FALSE(fx.page->Scanning());
  // The page asks the box for its table once the scan is refused.
  EXPECT_EQ(fx.TvOfType(3).size(), 1u);
  EXPECT_EQ(fx.MessageKeys(), std::vector<std::string>{"TZ_S_PERMISSION_DENIED"});
  EXPECT_TRUE(fx.sheet->GetButton(IDOK)->isEnabled());
  fx.Deliver(TZ_UI_MSG_TV_TABLE_EMPTY);
}

// A scan's channels are the page's until OK or Apply: tuned by a click and
// edited there, dropped by Cancel, stored as edited by OK.
TEST_F(ChannelPageTest, AScanIsStoredByOkAndDroppedByCancel) {
  SetCountry(1);
  const auto table = fx.WriteTable("default.tlb", 2);
  TZ_UI_Config& cfg = theApp.m_config;
  ASSERT_EQ(cfg.LoadChannelTable(WideFromPath(table)), 0);
  cfg.m_strTableFile = WideFromPath(table);
  const std::string stored = ProgramFolderFixture::read(table);
  // Cancel goes first because it must leave the table as it was; the OK pass then starts from that
  // same table.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    fx.Open();
    Click(P::IDC_SCAN);
    // The Scan helper ends by storing the channels, so the replies are delivered one by one here
    // to leave them pending.
    for (auto [n, f] : {std::pair{5, 884}, {7, 900}, {12, 1200}}) fx.Deliver(TZ_UI_MSG_TV_SCAN_FOUND, WPARAM(f), LPARAM(n));
    fx.Deliver(TZ_UI_MSG_TV_SCAN_DONE);
    fx.libs.Clear();
    ClickRow(1);
    ASSERT_EQ(fx.TvOfType(0).size(), 1u);
    EXPECT_EQ(fx.TvOfType(0)[0].channel_id, 7u);
    ClickRow(0);
    Click(P::IDC_DELETE);
    EXPECT_EQ(fx.List()->topLevelItemCount(), 2);
    EXPECT_EQ(cfg.m_arrChannels.size(), 2u);
    // The table and the page's list both hold two channels now, so the count cannot tell them
    // apart. The id can: 2 belongs to the stored table, 7 would be the scan's.
    EXPECT_EQ(cfg.m_arrChannels[0].id, 2) << "the table changed before OK";
    EXPECT_EQ(ProgramFolderFixture::read(table), stored);
    fx.sheet->OnCommand(ok ? IDOK : IDCANCEL);
    if (!ok) {
      EXPECT_EQ(cfg.m_arrChannels[0].id, 2);
      EXPECT_EQ(ProgramFolderFixture::read(table), stored);
      continue;
    }
    ASSERT_EQ(cfg.m_arrChannels.size(), 2u);
    // OK stores the list as edited: 5 was deleted, which leaves 7 first and 12 second.
    EXPECT_EQ(cfg.m_arrChannels[0].id, 7);
    EXPECT_EQ(cfg.m_arrScanTable[1].id, 12);
    EXPECT_EQ(fx.IniValue(table, "Table Info", "Count"), "2");
    EXPECT_EQ(fx.IniValue(table, "C1", "Name"), "C12");
  }
}

TEST_F(ChannelPageTest, ApplyWhileShownSavesNothingOkSavesTheTable) {
  SetCountry(1);
  fx.Open();
  Scan({{5, 884}});
  // Scan has just written this file. With it gone, its return shows which of the two calls below
  // saves the table.
  std::filesystem::remove(fx.BoxDir() / "default.tlb");
  EXPECT_FALSE(fx.page->OnApply());
  EXPECT_FALSE(std::filesystem::exists(fx.BoxDir() / "default.tlb"));
  fx.page->OnOK();
  EXPECT_EQ(fx.IniValue(fx.BoxDir() / "default.tlb", "Table Info", "Count"), "1");
}

}  // namespace

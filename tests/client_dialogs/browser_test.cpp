// The box file browser and the download dialog over a recording fake of the
// network library: the tree, the download list, the transfer lists, the
// deletion batch and what the download sends.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <cstring>

#include "box_dialogs_fixture.h"
#include "core/box_files.h"
#include "core/lang_text.h"
#include "core/user_data.h"
#include "dialogs/box_file_dialogs.h"
#include "net/events.h"
#include "platform/base/paths.h"

namespace {

// Sets folder, id and name only; a name must be shorter than its field, since strncpy adds no
// terminator to one that fills it.
BOX_FILE_RECORD Piece(std::uint16_t folder, std::uint16_t id, const char* name) {
  BOX_FILE_RECORD p;
  p.folder = folder;
  p.fileId = id;
  std::strncpy(p.name, name, sizeof p.name);
  return p;
}

// The number is not copied into the pieces, so callers must give Piece the same folder number for
// the two to match.
BOX_FOLDER_RECORD Folder(std::uint16_t number, const char* name, std::vector<BOX_FILE_RECORD> pieces) {
  BOX_FOLDER_RECORD f;
  f.folder = number;
  std::strncpy(f.name, name, sizeof f.name);
  f.pieces = std::move(pieces);
  return f;
}

// Recordings of 2, 1 and 3 pieces; the second's piece has the first's name
// and the third holds one whose name begins the others'.
BOX_FOLDER_LIST ThreeRecordings() {
  // File id 11 comes before 10 on purpose, so the sorting by name shows. Id 20 carries the same
  // name as id 10, so a lookup by name alone would confuse them, and the name of id 32 is a prefix
  // of both.
  return {Folder(0, "C-261201-0800.mp4", {Piece(0, 11, "C-261201-0800_01.tzd"), Piece(0, 10, "C-261201-0800_00.tzd")}),
          Folder(1, "AV-261202-0900.mp4", {Piece(1, 20, "C-261201-0800_00.tzd")}),
          Folder(2, "AV-261203-1000.mp4",
                 {Piece(2, 30, "AV-261203-1000_00.tzd"), Piece(2, 31, "AV-261203-1000_01.tzd"), Piece(2, 32, "C-261201")})};
}

class BrowserTest : public BoxDialogsFixture {
 protected:
  void SetUp() override {
    BoxDialogsFixture::SetUp();
    // OK in the browser opens the download dialog held by theApp, so it has to exist before a test
    // presses OK. The base SetUp runs first because it provides the folder used below.
    theApp.m_dlgTranFilePro = std::make_unique<TZ_UI_TranFilePro>();
    localDir = folder.dir() / "downloads";
    std::filesystem::create_directories(localDir);
  }
  void TearDown() override {
    // Destroyed before the base fixture takes down what the dialog may still use.
    theApp.m_dlgTranFilePro.reset();
    BoxDialogsFixture::TearDown();
  }
  // Runs the browser; `drive` works its widgets while it is open.
  int Run(TZ_UI_TranFileDlg& b, const std::function<void(TZ_UI_TranFileDlg&)>& drive) {
    // `drive` runs inside DoModal, while the dialog is open. Run returns IDOK only if the work in
    // `drive` left the dialog's result at IDOK, and IDCANCEL otherwise. A failed ASSERT leaves
    // `drive` alone; the dialog still ends normally.
    prompter.onModal = [&](QDialog* d) -> std::optional<int> {
      if (d == &b) {
        drive(b);
        return b.result() == IDOK ? IDOK : IDCANCEL;
      }
      return 0;  // the deletion notice and the download dialog
    };
    return b.DoModal();
  }
  // Delivers a list directly as the window message, without the event bridge. The list is taken by
  // value, so a caller can send the same one again.
  void List(TZ_UI_TranFileDlg& b, BOX_FOLDER_LIST list) {
    SendRecord<TZ_UI_MSG_DL_FILE_LIST>(HandleFromObject(&b), 0, 16, std::move(list));
  }
  // Setting the state from code emits the tree's itemChanged signal just as a click does, so the
  // dialog's handling of parents and children runs too.
  static void Check(QTreeWidgetItem* item, bool on = true) { item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }
  static std::vector<std::string> Entries(const TZ_UI_TranFileDlg& b) {
    std::vector<std::string> out;
    for (int i = 0; i < b.m_list->count(); ++i) out.push_back(b.m_list->item(i)->text().toStdString());
    return out;
  }
  // Keeps the order of the records, so a comparison with a fixed vector also checks the order.
  static std::vector<int> Ids(const std::vector<BOX_FILE_RECORD>& v) {
    std::vector<int> out;
    for (const auto& r : v) out.push_back(r.fileId);
    return out;
  }
  std::filesystem::path localDir;
};

TEST_F(BrowserTest, OpensAsksForTheListAndFillsTheTree) {
  // The temporary dialog lives until the end of the whole statement. It is thus still there while
  // Run works and gone when the receiver is checked after it.
  Run(*std::make_unique<TZ_UI_TranFileDlg>(), [&](TZ_UI_TranFileDlg& b) {
    // The state before any list has arrived: the dialog is registered as receiver, one command of
    // type 0 has gone out and OK (control 1) is disabled.
    EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::FileBrowser), HandleFromObject(&b));
    EXPECT_EQ(theApp.m_nFileListTarget.load(), 2);
    EXPECT_EQ(DlTypes(), std::vector<std::uint32_t>{0});
    EXPECT_FALSE(FindControl(&b, 1)->isEnabled());
    EXPECT_EQ(g_strTranPath, WideFromPath(folder.dir() / "record") + L"/");
    List(b, ThreeRecordings());
    ASSERT_EQ(b.m_tree->topLevelItemCount(), 3);
    QTreeWidgetItem* first = b.m_tree->topLevelItem(0);
    EXPECT_EQ(first->text(0), "C-261201-0800.mp4");
    // Pieces sorted by name under their recording.
    EXPECT_EQ(first->child(0)->text(0), "C-261201-0800_00.tzd");
    EXPECT_EQ(first->child(1)->text(0), "C-261201-0800_01.tzd");
    // Checking a recording checks its pieces; unchecking a piece unchecks it.
    Check(first);
    EXPECT_EQ(first->child(1)->checkState(0), Qt::Checked);
    // The rule works upwards for the parent only: the recording loses its check, but the sibling
    // piece keeps its own.
    Check(first->child(0), false);
    EXPECT_EQ(first->checkState(0), Qt::Unchecked);
    EXPECT_EQ(first->child(1)->checkState(0), Qt::Checked);
  });
  EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::FileBrowser), nullptr);
}

TEST_F(BrowserTest, ListCopyOutlivesTheLibrarysList) {
  EventBridgeStart();
  Run(*std::make_unique<TZ_UI_TranFileDlg>(), [&](TZ_UI_TranFileDlg& b) {
    BOX_FOLDER_LIST library = ThreeRecordings();
    // Goes through the real callback, with the address of the list as the event's data, so the
    // bridge must be running by now.
    OnNetUICallBack(static_cast<int>(NET_EVT_DL), static_cast<int>(NET_EVT_DL_LIST),
                    reinterpret_cast<char*>(&library), 16);
    // The library replaces its list once the event has returned.
    library = {Folder(9, "other.mp4", {Piece(9, 99, "other_00.tzd")})};
    // The queued events run only after the original list was replaced by a single recording. Three
    // rows with the old names therefore prove that the bridge made its own copy.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(b.m_tree->topLevelItemCount(), 3);
    EXPECT_EQ(b.m_tree->topLevelItem(2)->child(2)->text(0), "C-261201");
    Check(b.m_tree->topLevelItem(2));
    ASSERT_TRUE(ClickControl(&b, 1128));
    std::vector<BOX_FILE_RECORD> out;
    // Turns the selection back into full records and returns their number. The short name
    // "C-261201" is kept here because no longer name starting with it was added.
    EXPECT_EQ(BuildTransferList(*b.m_boxFolders, b.m_vecDownloadSel, out), 3);
    EXPECT_EQ(Ids(out), (std::vector<int>{30, 31, 32}));
  });
  EventBridgeStop();
}

TEST_F(BrowserTest, NamesEqualByPrefixEnterOnce) {
  Run(*std::make_unique<TZ_UI_TranFileDlg>(), [&](TZ_UI_TranFileDlg& b) {
    List(b, ThreeRecordings());
    for (int r = 0; r < 3; ++r) Check(b.m_tree->topLevelItem(r));
    ASSERT_TRUE(ClickControl(&b, 1128));
    // Six pieces are checked but four enter. Id 20 has the same name as id 10, and "C-261201" is
    // the beginning of names already listed. The entries come out sorted, not in the order of the
    // recordings.
    EXPECT_EQ(Entries(b), (std::vector<std::string>{"AV-261203-1000_00.tzd", "AV-261203-1000_01.tzd",
                                                    "C-261201-0800_00.tzd", "C-261201-0800_01.tzd"}));
    EXPECT_EQ(b.m_vecDownloadSel.size(), 4u);
    EXPECT_TRUE(FindControl(&b, 1)->isEnabled());
    // Remove (the Delete key) takes the selected entry and its selection.
    b.m_list->setCurrentRow(0);
    QTest::keyClick(b.m_list, Qt::Key_Delete);
    EXPECT_EQ(Entries(b).size(), 3u);
    EXPECT_EQ(b.m_vecDownloadSel.size(), 3u);
    // The next entry moves up into row 0 and becomes current, so Delete can be pressed again
    // without choosing a row.
    EXPECT_EQ(b.m_list->currentRow(), 0);
  });
}

TEST_F(BrowserTest, SelectAllStopsAtTheFirstRecordingWithoutPieces) {
  Run(*std::make_unique<TZ_UI_TranFileDlg>(), [&](TZ_UI_TranFileDlg& b) {
    BOX_FOLDER_LIST list = ThreeRecordings();
    // The recording without pieces becomes row 1, which moves the other two to rows 2 and 3.
    // Button 1083 checks row 0, stops at row 1 and leaves the rest unchecked.
    list.insert(list.begin() + 1, Folder(7, "empty.mp4", {}));
    List(b, list);
    ASSERT_TRUE(ClickControl(&b, 1083));
    EXPECT_EQ(b.m_tree->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(b.m_tree->topLevelItem(0)->child(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(b.m_tree->topLevelItem(2)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(b.m_tree->topLevelItem(3)->child(0)->checkState(0), Qt::Unchecked);
  });
}

TEST_F(BrowserTest, NewListEmptiesTheSelectionsAndOkReportsNone) {
  const int r = Run(*std::make_unique<TZ_UI_TranFileDlg>(), [&](TZ_UI_TranFileDlg& b) {
    List(b, ThreeRecordings());
    Check(b.m_tree->topLevelItem(0));
    ASSERT_TRUE(ClickControl(&b, 1128));
    // The second list drops the selection but not the two visible texts. OK then has entries on
    // show and nothing to fetch, so it gives the notice and the dialog stays open.
    List(b, ThreeRecordings());
    EXPECT_TRUE(b.m_vecDownloadSel.empty());
    EXPECT_EQ(Entries(b).size(), 2u);  // the texts stay until the next Add
    ASSERT_TRUE(ClickControl(&b, 1));
    EXPECT_TRUE(Shown("TZ_TRANFILE_NO_SEL_DOWNLOAD_FILE"));
  });
  EXPECT_EQ(r, IDCANCEL);
  // Only the browser ran as a modal dialog: the download dialog was never opened.
  EXPECT_EQ(Modals(), std::vector<std::string>{"TZ_UI_TranFileDlg"});
}

TEST_F(BrowserTest, OkFindsPiecesByFolderAndFileId) {
  // The answer for the folder picker behind button 1195, queued before the dialog asks for it.
  prompter.paths.push_back(WideFromPath(localDir));
  std::vector<int> fetched;
  TZ_UI_TranFileDlg browser;
  // Set directly instead of through Run, because the download dialog's call is needed as well: the
  // files to fetch are read while that dialog is open.
  prompter.onModal = [&](QDialog* d) -> std::optional<int> {
    if (d == &browser) {
      List(browser, ThreeRecordings());
      Check(browser.m_tree->topLevelItem(1));  // piece 20, named like piece 10
      Check(browser.m_tree->topLevelItem(2)->child(1));
      EXPECT_TRUE(ClickControl(&browser, 1128));
      EXPECT_TRUE(ClickControl(&browser, 1195));
      EXPECT_TRUE(ClickControl(&browser, 1));
      return IDOK;
    }
    fetched = Ids(g_vecDownloadFiles);
    return IDCANCEL;
  };
  EXPECT_EQ(browser.DoModal(), IDOK);
  EXPECT_EQ(Modals(), (std::vector<std::string>{"TZ_UI_TranFileDlg", "TZ_UI_TranFilePro"}));
  // The size and the two searches together fix the set {20, 31} without fixing its order. Had the
  // lookup gone by name, id 10 could have come in place of 20.
  EXPECT_EQ(fetched.size(), 2u);
  EXPECT_TRUE(std::find(fetched.begin(), fetched.end(), 20) != fetched.end());
  EXPECT_TRUE(std::find(fetched.begin(), fetched.end(), 31) != fetched.end());
  std::wstring stored;
  // The section name ends in a space, which is part of the key; without it the lookup would ask
  // for another section. The path is stored with a closing separator.
  theApp.m_config.GetString(L"transmission file path ", L"TranPath", &stored, L"");
  EXPECT_EQ(stored, WideFromPath(localDir) + L"/");
}

TEST_F(BrowserTest, EveryDeletionFailingStillEndsWithAListRequest) {
  Run(*std::make_unique<TZ_UI_TranFileDlg>(), [&](TZ_UI_TranFileDlg& b) {
    List(b, ThreeRecordings());
    Check(b.m_tree->topLevelItem(0));
    Check(b.m_tree->topLevelItem(2)->child(0));
    // Drops the list request sent on opening, so that the commands below start with the first
    // deletion.
    libs.Clear();
    ASSERT_TRUE(ClickControl(&b, 1200));
    EXPECT_TRUE(Shown("TZ_TRANFILE_SURE_TO_DEL"));
    EXPECT_FALSE(FindControl(&b, 1200)->isEnabled());
    // One failure reply for each of the three pieces: 10 and 11 from the checked recording, and
    // 30. After the last one the list is requested again, although nothing was deleted.
    for (int i = 0; i < 3; ++i) SendMessage(HandleFromObject(&b), TZ_UI_MSG_DL_DELETE_FAILED, 0, 0);
    EXPECT_EQ(DlTypes(), (std::vector<std::uint32_t>{4, 4, 4, 0}));
    // Id 10 goes first although the list named 11 first: the batch follows the sorted tree.
    EXPECT_EQ(libs.DlCmds()[0].file.fileId, 10);
    EXPECT_EQ(libs.DlCmds()[2].file.fileId, 30);
    EXPECT_EQ(theApp.m_nFileListTarget.load(), 2);
    // The button was disabled for the length of the batch, and failures must release it too.
    EXPECT_TRUE(FindControl(&b, 1200)->isEnabled());
  });
}

TEST_F(BrowserTest, NothingCheckedDeletesNothing) {
  Run(*std::make_unique<TZ_UI_TranFileDlg>(), [&](TZ_UI_TranFileDlg& b) {
    List(b, ThreeRecordings());
    // Without this the list request from opening would make the check for no commands fail.
    libs.Clear();
    ASSERT_TRUE(ClickControl(&b, 1200));
    EXPECT_TRUE(Shown("TZ_TRANFILE_NO_SELFILE_WANT_DEL"));
    EXPECT_TRUE(libs.DlCmds().empty());
  });
}

TEST_F(BrowserTest, CancelledPickerStillChecksTheFolder) {
  // Written before the browser opens. The folder does not exist, and the cancelled picker leaves
  // it in place, so the check after the picker fails and OK stays disabled.
  theApp.m_config.WriteString(L"transmission file path ", L"TranPath", L".\\nowhere\\");
  Run(*std::make_unique<TZ_UI_TranFileDlg>(), [&](TZ_UI_TranFileDlg& b) {
    ASSERT_TRUE(ClickControl(&b, 1195));  // no path: cancelled
    EXPECT_TRUE(Shown("Error Path"));
    EXPECT_FALSE(FindControl(&b, 1)->isEnabled());
    EXPECT_EQ(g_strTranPath, WideFromPath(folder.dir() / "nowhere") + L"/");
  });
}

TEST_F(BrowserTest, EmptyListEmptiesTheTreeWithTheMainWindowsWords) {
  Run(*std::make_unique<TZ_UI_TranFileDlg>(), [&](TZ_UI_TranFileDlg& b) {
    List(b, ThreeRecordings());
    // The first parameter picks the words: 1 gives the USB tip and 0 the load failure. The tree is
    // emptied first, so the old recordings do not stay beside the message.
    SendMessage(HandleFromObject(&b), TZ_UI_MSG_DL_LIST_EMPTY, 1, 0);
    EXPECT_EQ(b.m_tree->topLevelItemCount(), 0);
    EXPECT_TRUE(Shown("IDS_TIP_NO_USB"));
    SendMessage(HandleFromObject(&b), TZ_UI_MSG_DL_LIST_EMPTY, 0, 0);
    EXPECT_TRUE(Shown("IDS_LOAD_RECORDED_FILE_FAIL"));
  });
}

// ---- the download dialog ---------------------------------------------------------------

class DownloadTest : public BrowserTest {
 protected:
  // Only prepares the run; the caller starts it with DoModal. `drive` is therefore copied into the
  // handler, while the dialog is held by reference and must outlive the run. The handler returns
  // the result the dialog set itself, so the tests see how it really ended.
  void Start(TZ_UI_TranFilePro& dlg, std::function<void(TZ_UI_TranFilePro&)> drive) {
    g_strTranPath = WideFromPath(localDir) + L"\\";
    g_vecDownloadFiles = {Piece(0, 10, "C-261201-0800_00.tzd")};
    prompter.onModal = [&, drive](QDialog* d) -> std::optional<int> {
      if (d == &dlg) drive(dlg);
      return d->result();
    };
  }
};

TEST_F(DownloadTest, EndCommandCarriesSourceAndLastChannel) {
  // `table` says whether the channel table is filled, `last` is the stored last channel and
  // `value` the id expected in the end command. Channel 5 is found in the table and gives 7777;
  // channel 6 is not in it and gives 0, as does an empty table.
  struct Case {
    bool table;
    int last;
    std::uint32_t value;
  } cases[] = {{false, 5, 0}, {true, 5, 7777}, {true, 6, 0}};
  theApp.m_strLoginID = L"BOXID1";
  theApp.m_config.m_nVideoSource = 2;
  // The history file is written into this folder, and writing a file does not create its folder.
  std::filesystem::create_directories(folder.dir() / "UserData" / "BOXID1");
  const std::wstring history = GetHistoryIniPath(L"BOXID1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    theApp.m_config.m_arrChannels.clear();
    if (c.table) theApp.m_config.m_arrChannels = {{0, L"one", 4, 1234}, {0, L"five", 5, 7777}};
    theApp.m_config.WriteInt(L"Last Channel", L"channel", c.last, history);
    // Starts the record afresh for each case, so that index 0 is the start command and index 1 the
    // end command.
    libs.Clear();
    TZ_UI_TranFilePro dlg;
    Start(dlg, [&](TZ_UI_TranFilePro& d) {
      EXPECT_EQ(theApp.m_config.m_bTransferActive, 1);
      ASSERT_TRUE(ClickControl(&d, 2));  // Cancel: the end command at once
      // The end command is already out when this reply arrives; the reply is what lets the dialog
      // close.
      SendMessage(HandleFromObject(&d), TZ_UI_MSG_DL_END_OK, 0, 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(DlTypes(), (std::vector<std::uint32_t>{1, 3}));
    // The source comes from m_nVideoSource, set to 2 above.
    EXPECT_EQ(libs.DlCmds()[1].ui_state, 2u);
    EXPECT_EQ(libs.DlCmds()[1].channel_id, c.value);
    EXPECT_EQ(theApp.m_config.m_bTransferActive, 0);
  }
  // theApp outlives the test, so the login is cleared for the tests that follow.
  theApp.m_strLoginID.clear();
}

TEST_F(DownloadTest, ProgressTextByLanguage) {
  struct Case {
    int language;
    const char* text;
  } cases[] = {{0, "Total 1 files,Current #1 file,bitrate:512kbps"},
               {2, "共1個文件,當前1個文件,速率：512kbps"},
               {4, "Total 1 files,Current #1 file,bitrate:512kbps"}};
  theApp.m_config.m_nBitRate = 512;
  for (const Case& c : cases) {
    // Set before the dialog is built, so that it starts in this language. Language 4 expects the
    // same English text as 0.
    theApp.m_config.m_Language = c.language;
    TZ_UI_TranFilePro dlg;
    Start(dlg, [&](TZ_UI_TranFilePro& d) {
      // The size must be known before the tick: 500 of 2000 bytes then gives 25%. The labels are
      // checked after the clock has moved, since the timer updates them.
      SendMessage(HandleFromObject(&d), TZ_UI_MSG_DL_FILE_SIZE, 2000, 0);
      g_nDownloadReceived = 500;
      timers.advance(1000);
      EXPECT_EQ(FindControlAs<QLabel>(&d, 1197)->text(), QString::fromUtf8(c.text));
      EXPECT_EQ(FindControlAs<QLabel>(&d, 1199)->text(), "25%");
      // A box that sends more than it announced.
      g_nDownloadReceived = 2600;
      timers.advance(1000);
      EXPECT_EQ(FindControlAs<QLabel>(&d, 1199)->text(), "100%");
      ASSERT_TRUE(ClickControl(&d, 2));
      // The first Cancel leaves the dialog waiting for the box. No reply is sent here, so only the
      // second Cancel can end it.
      ASSERT_TRUE(ClickControl(&d, 2));  // a second Cancel does not wait for the reply
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  }
  // Back to the default, since the setting is shared with later tests.
  theApp.m_config.m_Language = 0;
}

}  // namespace

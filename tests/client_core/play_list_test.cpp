// The play list on a temporary record folder: the rescan, drops, rename,
// delete (local and on the box), Enter, and the state a started file gives.
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QToolTip>

#include <chrono>
#include <cstring>

#include "files_fixture.h"
#include "platform/base/text.h"

namespace {

using PlayList = FilesFixture;

std::vector<std::wstring> Paths(const std::vector<std::filesystem::path>& files) {
  std::vector<std::wstring> out;
  for (const auto& f : files) out.push_back(QString::fromStdString(f.string()).toStdWString());
  return out;
}

TEST_F(PlayList, RescanListsTheFolderAndKeepsWhatTheUserAdded) {
  Touch("b.mp4");
  Touch("A.MP4");
  Touch("notes.txt");
  std::filesystem::create_directories(records / "sub.mp4");
  Touch("sub.mp4/inner.mp4");
  playList->ScanRecordFolder();
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"A.MP4", L"b.mp4"}));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));

  // A file added by hand from elsewhere; the same path once only.
  const auto outside = folder.dir() / "elsewhere.mp4";
  folder.write(outside, "x");
  playList->AddMp4File(L"elsewhere.mp4", W(outside));
  playList->AddMp4File(L"elsewhere.mp4", W(outside));
  EXPECT_EQ(Rows().size(), 3u);
  // It stays after the folder's files while it is on disk.
  playList->ScanRecordFolder();
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"A.MP4", L"b.mp4", L"elsewhere.mp4"}));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
  std::filesystem::remove(outside);
  playList->ScanRecordFolder();
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"A.MP4", L"b.mp4"}));
}

// Logged out, the side-pane button is the only way to the play list: it
// shows what the record folder holds each time it opens.
TEST_F(PlayList, TheSidePaneButtonListsTheRecordFolderLoggedOut) {
  Touch("a.mp4");
  Touch("b.mp4");
  State(UI_STATE_TV_PLAY);
  Command(1005);  // log out
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  ASSERT_FALSE(dlg->TitleButton(6)->isEnabled());  // no back button to reach it by
  ASSERT_TRUE(ClickControl(dlg.get(), 1002));
  ASSERT_TRUE(playList->isVisible());
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"a.mp4", L"b.mp4"}));

  // A recording that lands while the list is closed is there when it opens.
  ASSERT_TRUE(ClickControl(dlg.get(), 1002));
  ASSERT_FALSE(playList->isVisible());
  Touch("c.mp4");
  ASSERT_TRUE(ClickControl(dlg.get(), 1002));
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"a.mp4", L"b.mp4", L"c.mp4"}));
}

// A record folder kept the Windows way, as property.ini may hold it: every
// file dialog opens in the folder it names on this PC.
TEST_F(PlayList, PickersStartInTheRecordFolderTheSettingNames) {
  theApp.m_config.m_RecordPath = L".\\record\\";
  const std::wstring host = W(records) + L"/";
  State(UI_STATE_TV_PLAY);
  ASSERT_TRUE(ClickControl(playList.get(), 1200));  // add files, cancelled
  Command(32884);                                  // open a local file, cancelled
  ASSERT_EQ(prompter.records.size(), 2u);
  for (const PromptRecord& r : prompter.records) EXPECT_EQ(r.caption, host) << r.kind;
}

TEST_F(PlayList, DropsTakeLowerCaseMp4Only) {
  const auto upper = Touch("LOUD.MP4");
  const auto lower = Touch("quiet.mp4");
  const auto text = Touch("readme.txt");
  playList->OnDropFiles(Paths({upper, text, lower}));
  EXPECT_EQ(Rows(), std::vector<std::wstring>{L"quiet.mp4"});
  EXPECT_TRUE(PlayerCalls().empty());  // the list's own drop plays nothing
  EXPECT_TRUE(prompter.messages().empty());

  // On the main window the first file is played, an upper-case one refused.
  State(UI_STATE_INIT);
  dlg->OnDropFiles(Paths({upper}));
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"TZ_S_UNSUPPORT_FILE_FORMAT"});
  EXPECT_TRUE(PlayerCalls().empty());
  const auto clip = Touch("clip.mp4");
  dlg->OnDropFiles(Paths({clip, lower}));
  EXPECT_EQ(PlayerCalls(), std::vector<std::string>{"CreateFileSource(" + clip.string() + ")"});
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_FILE_PLAY);
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"quiet.mp4", L"clip.mp4"}));
}

TEST_F(PlayList, AddTakesTheChosenFilesOnceInOrderAndPlaysNothing) {
  const auto outside = folder.dir() / "picked.mp4";
  folder.write(outside, "x");
  for (int i = 0; i < 2; ++i) {
    prompter.paths.push_back(W(outside));
    ClickControl(playList.get(), 1200);
  }
  ClickControl(playList.get(), 1200);  // cancelled
  EXPECT_EQ(Rows(), std::vector<std::wstring>{L"picked.mp4"});
  ASSERT_FALSE(prompter.records.empty());
  EXPECT_EQ(prompter.records.back().caption, W(records) + L"/");  // starts in the record folder

  // Several chosen at once come in the dialog's order.
  std::vector<std::wstring> chosen;
  for (const char* name : {"c.mp4", "a.mp4", "b.mp4"}) {
    folder.write(folder.dir() / name, "x");
    chosen.push_back(W(folder.dir() / name));
  }
  prompter.pathLists.push_back(chosen);
  ClickControl(playList.get(), 1200);
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"picked.mp4", L"c.mp4", L"a.mp4", L"b.mp4"}));
  EXPECT_TRUE(PlayerCalls().empty());
}

TEST_F(PlayList, RenameKeepsTheFolderAndNeverReplaces) {
  struct Case {
    const char* what;
    std::wstring typed;
    std::string wantFile;  // the file's name afterwards
    bool refused;
  };
  const Case cases[] = {
      {"a name without its extension", L"holiday", "holiday.mp4", false},
      {"another case of the extension", L"x.MP4", "x.MP4.mp4", false},
      {"the name of another file", L"taken.mp4", "clip.mp4", true},
      {"a way out of the folder", L"../x", "clip.mp4", true},
      {"a separator", L"sub/x", "clip.mp4", true},
      {"a control character", std::wstring(L"a\x01" L"b"), "clip.mp4", true},
      {"the same text", L"clip.mp4", "clip.mp4", false},
      {"nothing", L"", "clip.mp4", false},
  };
  // The folder holds clip.mp4 and taken.mp4 again, listed, with no message.
  auto Fresh = [&] {
    std::filesystem::remove_all(records);
    std::filesystem::create_directories(records);
    Touch("clip.mp4", "clip");
    Touch("taken.mp4", "taken");
    playList->ScanRecordFolder();
    prompter.records.clear();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    const int row = Row(L"clip.mp4");
    ASSERT_GE(row, 0);
    playList->m_list->SetCurSel(row);
    playList->OnRename();
    EXPECT_EQ(playList->m_bRenaming, 1);
    EXPECT_EQ(playList->m_pRenameEdit->text(), QStringLiteral("clip.mp4"));
    playList->m_pRenameEdit->setText(QString::fromStdWString(c.typed));
    QTest::keyClick(playList->m_pRenameEdit, Qt::Key_Return);
    QCoreApplication::processEvents();  // the edit posts its end
    EXPECT_EQ(playList->m_bRenaming, 0);
    EXPECT_TRUE(playList->m_pRenameEdit->isHidden());
    EXPECT_TRUE(std::filesystem::exists(records / c.wantFile));
    EXPECT_EQ(ProgramFolderFixture::read(records / "taken.mp4"), "taken");
    EXPECT_EQ(ProgramFolderFixture::read(records / c.wantFile), "clip");
    EXPECT_EQ(MessageKeys(), c.refused ? std::vector<std::string>{"TZ_S_ADD9"} : std::vector<std::string>{});
    // The item shows the name the file has, and keeps its path.
    std::wstring path;
    const int id = playList->m_list->GetItemData(row);
    playList->m_list->GetItemPath(id, path);
    EXPECT_EQ(path, W(records / c.wantFile));
    std::wstring name;
    playList->m_list->GetItemName(id, name);
    EXPECT_EQ(name, QString::fromStdString(c.wantFile).toStdWString());
    EXPECT_FALSE(std::filesystem::exists(folder.dir() / "x.mp4"));
  }

  // A click on another row ends the rename: the item under rename is the one
  // renamed, and its unchanged name is no rename at all.
  for (const auto& [typed, want] : {std::pair{L"clip.mp4", "clip.mp4"}, std::pair{L"beach", "beach.mp4"}}) {
    Fresh();
    playList->m_list->SetCurSel(Row(L"clip.mp4"));
    playList->OnRename();
    playList->m_pRenameEdit->setText(QString::fromWCharArray(typed));
    playList->m_list->SetCurSel(Row(L"taken.mp4"));
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(playList->m_pRenameEdit, &out);
    QCoreApplication::processEvents();
    EXPECT_EQ(playList->m_bRenaming, 0);
    EXPECT_TRUE(MessageKeys().empty()) << want;
    EXPECT_EQ(ProgramFolderFixture::read(records / want), "clip");
    EXPECT_EQ(ProgramFolderFixture::read(records / "taken.mp4"), "taken");
    EXPECT_GE(Row(QString::fromLatin1(want).toStdWString()), 0) << want;
    EXPECT_GE(Row(L"taken.mp4"), 0);
  }
}

// The edit's own context menu (a right click) leaves the rename open; the
// name typed is still taken by Enter.
TEST_F(PlayList, ARightClickInTheRenameFieldKeepsTheRename) {
  Touch("clip.mp4", "clip");
  playList->show();
  playList->ScanRecordFolder();
  playList->m_list->SetCurSel(Row(L"clip.mp4"));
  playList->OnRename();
  ASSERT_EQ(playList->m_bRenaming, 1);
  TZ_UI_RenameEdit* edit = playList->m_pRenameEdit;
  QApplication::setActiveWindow(playList.get());
  edit->setFocus();
  edit->setText(QStringLiteral("假期"));
  QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(edit, &right);
  QCoreApplication::processEvents();  // what the menu's taking the focus posted
  QWidget* menu = QApplication::activePopupWidget();
  ASSERT_NE(menu, nullptr) << "no context menu";
  EXPECT_EQ(playList->m_bRenaming, 1);
  EXPECT_TRUE(edit->isVisible());
  menu->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(playList->m_bRenaming, 1);
  EXPECT_TRUE(edit->isVisible());
  QTest::keyClick(edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(playList->m_bRenaming, 0);
  EXPECT_EQ(ProgramFolderFixture::read(records / "\xE5\x81\x87\xE6\x9C\x9F.mp4"), "clip");
  EXPECT_TRUE(MessageKeys().empty());
}

// A row too narrow for its name shows the whole name in a tool tip; a row
// that shows it all has none.
TEST_F(PlayList, ACutRowShowsItsWholeNameInATip) {
  const std::wstring longName = L"电视剧 山海情 第十二集 完整版 高清 2026年12月25日 晚上.mp4";
  Touch(WideToUtf8(longName));
  Touch("a.mp4");
  State(UI_STATE_TV_PLAY);
  playList->show();
  playList->ScanRecordFolder();
  QCoreApplication::processEvents();
  for (const auto& [name, cut] :
       {std::pair{longName, true}, std::pair{std::wstring(L"a.mp4"), false}}) {
    SCOPED_TRACE(WideToUtf8(name));
    QToolTip::hideText();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (QToolTip::isVisible() && std::chrono::steady_clock::now() < until) QTest::qWait(10);
    ASSERT_FALSE(QToolTip::isVisible());
    const QRect row = playList->m_list->visualItemRect(playList->m_list->item(Row(name)));
    QWidget* viewport = playList->m_list->viewport();
    QHelpEvent tip(QEvent::ToolTip, row.center(), viewport->mapToGlobal(row.center()));
    QCoreApplication::sendEvent(viewport, &tip);
    QCoreApplication::processEvents();
    if (cut) {
      EXPECT_TRUE(QToolTip::isVisible());
      EXPECT_EQ(QToolTip::text().toStdWString(), name);
    } else {
      EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    }
  }
}

TEST_F(PlayList, DeleteAsksFirst) {
  const auto clip = Touch("clip.mp4");
  playList->ScanRecordFolder();
  playList->m_list->SetCurSel(0);
  prompter.answers.push_back(IDNO);
  ClickControl(playList.get(), 1273);
  EXPECT_TRUE(std::filesystem::exists(clip));
  EXPECT_EQ(Rows().size(), 1u);
  prompter.answers.push_back(IDYES);
  ClickControl(playList.get(), 1273);
  EXPECT_FALSE(std::filesystem::exists(clip));
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(MessageKeys(), (std::vector<std::string>{"TZ_S_ADD7", "TZ_S_ADD7"}));
}

TEST_F(PlayList, DeletingABoxRecordingAsksAndKeepsThePlayingPiece) {
  BOX_FOLDER_LIST list(1);
  list[0].pieces.resize(3);
  for (int i = 0; i < 3; ++i) std::snprintf(list[0].pieces[i].name, 32, "AV-100524-0800_0%d.tzd", i);
  State(UI_STATE_TV_PLAY);
  SendRecord<TZ_UI_MSG_DL_FILE_LIST>(dlg->hwnd(), 0, 16, list);
  ASSERT_EQ(playList->m_list->GetCount(), 3);
  dlg->m_nCurBoxFile = 1;
  // No selection; the piece that plays.
  playList->m_list->SetCurSel(-1);
  playList->OnDeleteFile();
  playList->m_list->SetCurSel(1);
  playList->OnDeleteFile();
  EXPECT_EQ(MessageKeys(), (std::vector<std::string>{"IDS_SEL_DEL_RECORDED_FILE_WARN", "IDS_NOT_ALLOWED_DEL_RECORDED_FILE"}));
  // Another piece: asked first, by a question that names the box; No sends
  // nothing, Yes the delete.
  playList->m_list->SetCurSel(2);
  prompter.answers.push_back(IDNO);
  playList->OnDeleteFile();
  EXPECT_TRUE(libs.DlCmds().empty());
  ASSERT_FALSE(prompter.messages().empty());
  EXPECT_EQ(prompter.messages().back().key, "TZ_S_DEL_BOX_RECORDING");
  EXPECT_NE(prompter.messages().back().text.find(L"box"), std::wstring::npos);
  prompter.answers.push_back(IDYES);
  playList->OnDeleteFile();
  ASSERT_EQ(libs.DlCmds().size(), 1u);
  EXPECT_EQ(libs.DlCmds()[0].type, 4u);
  EXPECT_STREQ(libs.DlCmds()[0].file.name, "AV-100524-0800_02.tzd");
  EXPECT_EQ(dlg->m_strBoxFile, "AV-100524-0800_01.tzd");
  // A refused delete keeps the item; a done one asks for the list again.
  Send(TZ_UI_MSG_DL_DELETE_FAILED);
  EXPECT_EQ(playList->m_list->GetCount(), 3);
  Send(TZ_UI_MSG_DL_DELETE_OK);
  ASSERT_EQ(libs.DlCmds().size(), 2u);
  EXPECT_EQ(libs.DlCmds()[1].type, 0u);
}

TEST_F(PlayList, EnterStartsTheItemUnlessARenameIsOpen) {
  const auto clip = Touch("clip.mp4");
  playList->ScanRecordFolder();
  playList->m_list->SetCurSel(0);
  playList->OnRename();
  QTest::keyClick(playList->m_list, Qt::Key_Return);
  EXPECT_TRUE(PlayerCalls().empty());
  playList->m_pRenameEdit->setText(QStringLiteral("clip.mp4"));
  QTest::keyClick(playList->m_pRenameEdit, Qt::Key_Return);
  QCoreApplication::processEvents();
  ASSERT_EQ(playList->m_bRenaming, 0);

  // Started without a link: state 11; while linked: 17.
  for (const auto& [stat, from, want] : {std::tuple{0x1030, UI_STATE_INIT, UI_STATE_FILE_PLAY},
                                         std::tuple{0x1020, UI_STATE_TV_PLAY, UI_STATE_FILE_PLAY_L}}) {
    libs.netStat = stat;
    State(from);
    libs.Clear();
    playList->m_list->SetCurSel(0);
    QTest::keyClick(playList->m_list, Qt::Key_Return);
    EXPECT_EQ(theApp.m_nUIState, want) << stat;
    EXPECT_EQ(PlayerCalls().back(), "CreateFileSource(" + clip.string() + ")");
    EXPECT_EQ(playList->m_list->m_mapItems[1].marked, 1);
  }
}

}  // namespace

// The about box, the firmware upload and wait dialogs, and the snapshot
// browser, driven through their widgets.
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <fstream>

#include "box_dialogs_fixture.h"
#include "controls/picture_ex.h"
#include "core/lang_text.h"
#include "core/ui_state.h"
#include "dialogs/about_dialog.h"
#include "dialogs/lang_format.h"
#include "dialogs/snap_dialog.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace {

// Runs real dialogs against fakes for the network library, the prompts and the clock, and reads
// back what the user would see. A modal test sets the shared application state and installs an
// onModal hook first; DoModal calls the hook while the dialog is open, and there the test clicks
// controls, sends messages or moves virtual time. The recorded prompts and library calls are
// mostly checked once DoModal has returned. The snapshot tests need no hook: they work on the
// dialog directly and compare its list and preview with the files on disk.
QString Text(QWidget* w, int id) {
  QWidget* c = FindControl(w, id);
  if (auto* l = qobject_cast<QLabel*>(c)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(c)) return e->text();
  return {};
}

class AboutTest : public BoxDialogsFixture {
 protected:
  std::wstring WriteImage(std::uint64_t size) {
    const auto p = folder.dir() / ("image_" + std::to_string(size) + ".bin");
    std::ofstream f(p, std::ios::binary);
    if (size) {
      // Seeking to the last byte and writing just that one gives the exact length without filling
      // a buffer of megabytes. Size 0 skips this, because size - 1 would wrap round, and leaves an
      // empty file.
      f.seekp(static_cast<std::streamoff>(size - 1));
      f.put('\x5a');
    }
    return WideFromPath(p);
  }
};

// The limit is 5 * 1024 * 1024 = 5242880 bytes and is itself refused, so 5242879 is the largest
// image accepted. An empty image is refused too, with the general failure message and not the size
// message.
TEST_F(AboutTest, ImageSizeDecidesWhetherTheUploadStarts) {
  struct Case {
    std::uint64_t size;
    bool accepted;
    const char* message;
  } cases[] = {{5242879, true, nullptr}, {5242880, false, "TZ_S_EXTRA_FILE_TOO_LARGE"}, {0, false, "TZ_S_UPDATE_FAIL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    prompter.records.clear();
    libs.Clear();
    // Queued before DoModal, because the click that needs a path happens inside it.
    prompter.paths.push_back(WriteImage(c.size));
    prompter.onModal = [](QDialog* d) -> std::optional<int> {
      // The hook also runs for the upload dialog when one opens, so the click is limited to the
      // about box. Returning 0 ends either dialog at once.
      if (d->objectName() == "TZ_UI_CAboutDialog") EXPECT_TRUE(ClickControl(d, 1129));
      return 0;
    };
    TZ_UI_CAboutDialog about;
    about.DoModal();
    if (c.accepted) {
      // The length given with the image and the length announced to the box must be the same
      // number.
      EXPECT_EQ(Copied(), std::vector<int>{static_cast<int>(c.size)});
      EXPECT_EQ(Announced(), std::vector<unsigned>{static_cast<unsigned>(c.size)});
      EXPECT_EQ(Modals(), (std::vector<std::string>{"TZ_UI_CAboutDialog", "TZ_UI_UpdateDialog"}));
    } else {
      EXPECT_TRUE(Copied().empty());
      EXPECT_TRUE(Shown(c.message));
      // A refused image must stop before the upload dialog, so the about box is the only modal
      // recorded.
      EXPECT_EQ(Modals(), std::vector<std::string>{"TZ_UI_CAboutDialog"});
    }
  }
}

// Two separate decisions hang on the state. With user type 0, states 1, 2 and 19 enable the update
// button, while 2, 3, 16, 19, 22 and 24 send a request for box information. State 1 therefore
// allows an update without asking, and state 3 asks without allowing one. The last row shows that
// user type 1 takes away the button in state 2 but leaves the request.
TEST_F(AboutTest, UiStateDecidesUpdateAndBoxInformation) {
  struct Case {
    int state, userType;
    bool update, asks;
  } cases[] = {{0, 0, false, false},  {1, 0, true, false},   {2, 0, true, true},
               {3, 0, false, true},   {22, 0, false, true},  {24, 0, false, true},
               {11, 0, false, false}, {13, 0, false, false}, {16, 0, false, true},
               {19, 0, true, true},   {2, 1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " user " << c.userType);
    theApp.m_nUIState = c.state;
    theApp.m_config.m_nUserType = c.userType;
    libs.Clear();
    bool enabled = false;
    prompter.onModal = [&](QDialog* d) -> std::optional<int> {
      // Read while the dialog is open and kept in a local, so that it can be compared after
      // DoModal.
      enabled = FindControl(d, 1129)->isEnabled();
      return IDOK;
    };
    TZ_UI_CAboutDialog about;
    about.DoModal();
    EXPECT_EQ(enabled, c.update);
    EXPECT_EQ(libs.Count("NetSndOtherGetBoxInfoCmd"), c.asks ? 1u : 0u);
  }
}

TEST_F(AboutTest, WanAddressByLinkAndRelayId) {
  theApp.m_config.SetBoxAddress(L"203.0.113.9");
  struct Case {
    int netStat, relay;
    const char* shown;
  } cases[] = {{0x1010, 0, "0.0.0.0"}, {0x1020, 0, "203.0.113.9"}, {0x1010, 1, "203.0.113.9"}};
  for (const Case& c : cases) {
    libs.netStat = c.netStat;
    theApp.m_config.m_bRelayID = c.relay;
    TZ_UI_CAboutDialog about;
    prompter.onModal = [&](QDialog* d) -> std::optional<int> {
      EXPECT_EQ(Text(d, 1224).toStdString(), c.shown) << c.netStat << "/" << c.relay;
      return IDOK;
    };
    about.DoModal();
  }
}

TEST_F(AboutTest, BoxInformationTextsStopAtTheirFields) {
  // The block is filled by byte offset, so the test also pins where each text lies in the record.
  // The 80 letters at 628 end exactly at 708, where the date starts: a reader that looked for a
  // terminator would run on and show the date as part of the first text.
  std::vector<std::uint8_t> block(948, 0);
  auto put = [&](std::size_t at, const std::string& s) { std::memcpy(block.data() + at, s.data(), s.size()); };
  put(32, "192.168.1.20");
  put(64, "00-11-22-33-44-55");
  put(628, std::string(80, 'P'));  // fills its field: no terminator
  put(708, "Dec 14 2026");
  block[144] = 2;
  theApp.m_config.m_nBoxRtspPort = 554;
  theApp.m_config.m_nBoxCmdPort = 5000;
  theApp.m_config.m_nBoxAVPort = 5001;
  TZ_UI_CAboutDialog about;
  prompter.onModal = [&](QDialog* d) -> std::optional<int> {
    NET_BOX_INFO info;
    EXPECT_TRUE(NetRead(block.data(), block.size(), info));
    // The message is handled before this call returns, so the labels can be read on the next
    // lines.
    SendRecord<TZ_UI_MSG_BOX_INFO>(HandleFromObject(d), 0, 948, info);
    EXPECT_EQ(Text(d, 1131), QString(80, 'P'));
    EXPECT_EQ(Text(d, 1132), "Dec 14 2026");
    EXPECT_EQ(Text(d, 1128), "00-11-22-33-44-55");
    EXPECT_EQ(Text(d, 1151), "192.168.1.20");
    EXPECT_EQ(Text(d, 1309), "554/5000/5001");
    EXPECT_EQ(Text(d, 1234).toStdWString(), LangText("TZ_S_DHCP"));
    // A short block reaches the window as no record: a failure.
    EXPECT_FALSE(NetRead(block.data(), 100, info));
    // No record goes with this message, only the length 100 where 948 is wanted. The dialog has to
    // report the failure from that alone.
    SendMessage(HandleFromObject(d), TZ_UI_MSG_BOX_INFO, 0, 100);
    return IDOK;
  };
  about.DoModal();
  EXPECT_TRUE(Shown("TZ_S_UPDATE_GET_BOX_INFO_FAIL"));
  // The slot is given back when the box goes.
  EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::AboutBox), nullptr);
}

TEST_F(AboutTest, UploadShowsProgressThenWaits) {
  theApp.m_config.m_nUploadBytes = 777;  // left by an earlier upload
  TZ_UI_UpdateDialog upload(3000);
  prompter.onModal = [&](QDialog* d) -> std::optional<int> {
    if (d->objectName() != "TZ_UI_UpdateDialog") return 0;
    EXPECT_EQ(ReceiverWindow(TZ_UI_Receiver::UpdateDialog), HandleFromObject(d));
    // The leftover 777 bytes must not show: the bar starts at 0.
    EXPECT_EQ(FindControlAs<QProgressBar>(d, 1137)->value(), 0);
    theApp.m_config.m_nUploadBytes = 1500;
    timers.advance(1000);
    // The bar counts in thousandths: 1500 of 3000 bytes gives 500, while the text beside it says
    // 50 percent. The new count is picked up by the timer, so virtual time has to advance before
    // either is read.
    EXPECT_EQ(FindControlAs<QProgressBar>(d, 1137)->value(), 500);
    EXPECT_EQ(Text(d, 1138).toStdWString(), FormatLangProgress("TZ_S_UPDATE_INFO", 50.0, 1500, 3000));
    // This message is what leads on to the wait dialog; the hook's first line then closes that one
    // at once.
    SendMessage(HandleFromObject(d), TZ_UI_MSG_UPDATE_DONE, 0, 0);
    return 0;
  };
  upload.DoModal();
  EXPECT_EQ(Modals(), (std::vector<std::string>{"TZ_UI_UpdateDialog", "TZ_UI_WaitUpdateDlg"}));
  EXPECT_FALSE(Shown("TZ_S_UPDATE_FAIL"));
}

TEST_F(AboutTest, TheUploadDialogDragsByItsBody) {
  TZ_UI_UpdateDialog upload(3000);
  upload.show();
  upload.move(100, 100);
  const QPoint from = upload.pos();
  QTest::mousePress(&upload, Qt::LeftButton, {}, QPoint(4, 4));
  QTest::mouseMove(&upload, QPoint(44, 34));
  // The window has already moved, so this same local point now lies another (40, 30) further on
  // the screen. The release must not be taken as one more drag step.
  QTest::mouseRelease(&upload, Qt::LeftButton, {}, QPoint(44, 34));
  EXPECT_EQ(upload.pos() - from, QPoint(40, 30));
}

TEST_F(AboutTest, RefusedAnnouncementFails) {
  // An answer of 0 from the library counts as a refusal.
  libs.Answer("NetSndOtherUpdateVSCmd", 0);
  TZ_UI_UpdateDialog upload(3000);
  prompter.onModal = [&](QDialog* d) -> std::optional<int> {
    // Without a turn of the event loop the queued failure message would not arrive before the hook
    // returns, and the result would be read too early.
    QCoreApplication::processEvents();  // the dialog's own failure message
    return d->result();
  };
  upload.DoModal();
  EXPECT_EQ(upload.m_nOutcome, -1);
  EXPECT_TRUE(Shown("TZ_S_UPDATE_FAIL"));
  EXPECT_EQ(Modals(), std::vector<std::string>{"TZ_UI_UpdateDialog"});
}

// One tick is 300 ms of virtual time. The loop runs the same wait twice, once with the login
// succeeding and once without, and the two may differ only in the text and the closing message.
TEST_F(AboutTest, WaitLogsInOnceAtTick50AndEndsAt800) {
  for (const bool back : {true, false}) {
    SCOPED_TRACE(back);
    prompter.records.clear();
    int logins = 0;
    std::vector<int> loginTicks;
    // These hooks are static and shared by all wait dialogs, so they are set before the dialog is
    // built and put back at the end.
    TZ_UI_WaitUpdateDlg::LoginAction() = [&] {
      ++logins;
      loginTicks.push_back(g_nUpdateWaitTicks);
    };
    TZ_UI_WaitUpdateDlg::LoggedIn() = [&] { return back; };
    theApp.m_nUIState = UI_STATE_INIT;
    g_nUpdateWaitTicks = 123;  // an earlier wait's count is not this one's
    TZ_UI_WaitUpdateDlg wait;
    prompter.onModal = [&](QDialog* d) -> std::optional<int> {
      // Forty-nine ticks must not log in; the fiftieth does, and the 749 after it bring the count
      // to 799, one short of the end. The recorded login tick of 50 also proves that the stale 123
      // was dropped.
      timers.advance(300 * 49);
      EXPECT_EQ(logins, 0);
      timers.advance(300);
      EXPECT_EQ(logins, 1);
      timers.advance(300 * 749);
      EXPECT_FALSE(wait.m_bWaited);
      // After the login the text says how it went.
      EXPECT_EQ(Text(d, 1153).toStdWString(),
                FormatLangInts(back ? "TZ_S_UPDATE_WAIT_LOGGED_IN" : "TZ_S_UPDATE_WAIT_NOT_IN", 798 / 8));
      timers.advance(300);
      EXPECT_TRUE(wait.m_bWaited);
      // If the timer still ran, these ticks would raise the count, which is checked to be 0 below.
      timers.advance(300 * 100);  // the timer is gone
      return 0;
    };
    wait.DoModal();
    EXPECT_EQ(loginTicks, std::vector<int>{50});
    EXPECT_EQ(g_nUpdateWaitTicks, 0);
    EXPECT_EQ(Shown("TZ_S_UPDATE_OK"), back);
    EXPECT_EQ(Shown("TZ_S_UPDATE_NO_LOGIN"), !back);
  }
  // The lambdas refer to locals of the loop body that no longer exist, so leaving them installed
  // would break the next wait dialog.
  TZ_UI_WaitUpdateDlg::LoginAction() = nullptr;
  TZ_UI_WaitUpdateDlg::LoggedIn() = &TZ_UI_WaitUpdateDlg::LoggedInSinceWaitBegan;
}

// The second argument lists the argument types in order. A format may use fewer than are supplied,
// and a doubled percent sign takes none. A different type, a different order, one conversion too
// many, a length modifier such as the l in %ld, or a lone percent sign at the end makes it unfit,
// since passing it to a printf-style call would be undefined.
TEST(LangFormat, OnlyFittingConversionsAreFormatted) {
  EXPECT_TRUE(LangFormatFits(L"%.0f%% (%u of %u)", "fuu"));
  EXPECT_TRUE(LangFormatFits(L"%.1f%%", "fuu"));
  EXPECT_FALSE(LangFormatFits(L"%s", "fuu"));
  EXPECT_FALSE(LangFormatFits(L"%u %f", "fuu"));
  EXPECT_FALSE(LangFormatFits(L"%d %d", "d"));
  EXPECT_FALSE(LangFormatFits(L"%ld", "d"));
  EXPECT_FALSE(LangFormatFits(L"100%", "d"));
}

// ---- snapshots -------------------------------------------------------------------------

class SnapTest : public BoxDialogsFixture {
 protected:
  void SetUp() override {
    // The base must run first: it clears m_SnapPath, which would undo the folder set below.
    BoxDialogsFixture::SetUp();
    snapDir = folder.dir() / "shots";
    std::filesystem::create_directories(snapDir);
    theApp.m_config.m_SnapPath = WideFromPath(snapDir);
  }
  // Written by its bytes: Qt could not name a folder that is not UTF-8.
  void Picture(const char* name, const char* format, QColor colour) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&out, format));
    folder.write(snapDir / name, bytes.toStdString());
  }
  bool Exists(const char* name) const { return std::filesystem::exists(snapDir / name); }
  static std::vector<std::string> Entries(const TZ_UI_SnapDialog& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.m_list->count(); ++i) out.push_back(d.m_list->item(i)->text().toStdString());
    return out;
  }
  void Rename(TZ_UI_SnapDialog& d, const QString& name) {
    // The rename button is disabled until this box is checked, so the order matters.
    d.m_check->setChecked(true);
    d.m_name->setText(name);
    ASSERT_TRUE(ClickControl(&d, 1108));
  }
  std::filesystem::path snapDir;
};

TEST_F(SnapTest, RenameMovesTheSelectedEntryNotThePreview) {
  Picture("SNAP1.jpg", "JPG", Qt::red);
  folder.write(snapDir / "SNAP2.bmp", "not a picture");
  TZ_UI_SnapDialog d;
  d.AddSnapshot(L"SNAP1.jpg");
  d.AddSnapshot(L"SNAP2.bmp");  // fails to load: the preview keeps SNAP1
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.m_preview->GetPicturePath(), theApp.m_config.m_SnapPath + L"\\SNAP1.jpg");
  // Selection and preview now differ: the list and the name field are on SNAP2 while the picture
  // is still SNAP1. Renaming has to follow the selection.
  EXPECT_EQ(d.m_name->text(), "SNAP2");
  EXPECT_FALSE(FindControl(&d, 1108)->isEnabled());  // until renaming is checked
  Rename(d, "evening");
  EXPECT_TRUE(Exists("SNAP1.jpg"));
  EXPECT_FALSE(Exists("SNAP2.bmp"));
  // The extension comes from the selected entry, and the content is moved unread, so even a file
  // that is no picture survives.
  EXPECT_EQ(ProgramFolderFixture::read(snapDir / "evening.bmp"), "not a picture");
  EXPECT_EQ(Entries(d), (std::vector<std::string>{"SNAP1.jpg", "evening.bmp"}));
  EXPECT_TRUE(d.m_name->text().isEmpty());
  EXPECT_TRUE(prompter.messages().empty());
}

// One three-byte sequence 85 times is 255 bytes, which fits a Linux file name exactly; the four
// bytes of the extension are what exceed it. Counted in characters it is only 89, so a check that
// does not count bytes would let it through.
constexpr const char* kEightyFive =
    "\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5"
    "\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5"
    "\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5"
    "\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5"
    "\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5"
    "\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5"
    "\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5"
    "\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5"
    "\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5"
    "\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5"
    "\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5\xE7\x94\xB5";

// A snapshot folder named on an older system (its name is not UTF-8): the
// snapshot is shown and renamed where it lies, and a name a file can take
// is taken whatever its characters.
TEST_F(SnapTest, AFolderNamedOnAnOlderSystemKeepsItsSnapshots) {
  // A lone E9 byte followed by a plain letter is not valid UTF-8, so this path survives only if it
  // is carried as bytes.
  snapDir = folder.dir() / "T\xE9l\xE9";
  std::filesystem::create_directories(snapDir);
  theApp.m_config.m_SnapPath = WideFromPath(snapDir);
  Picture("SNAP1.bmp", "BMP", Qt::red);
  TZ_UI_SnapDialog d;
  d.AddSnapshot(L"SNAP1.bmp");
  EXPECT_TRUE(d.m_preview->HasPicture());
  Rename(d, QString::fromUtf8("\xC3\xA9t\xC3\xA9: 20:30"));
  // front() is evaluated only when the expectation fails, so it is not called on an empty list.
  EXPECT_TRUE(prompter.messages().empty()) << prompter.messages().front().key;
  EXPECT_FALSE(Exists("SNAP1.bmp"));
  EXPECT_TRUE(Exists("\xC3\xA9t\xC3\xA9: 20:30.bmp"));
}

TEST_F(SnapTest, RefusedNamesChangeNothing) {
  Picture("SNAP1.bmp", "BMP", Qt::blue);
  Picture("taken.bmp", "BMP", Qt::green);
  TZ_UI_SnapDialog d;
  d.AddSnapshot(L"SNAP1.bmp");
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {{"taken", "TZ_S_EXTRA_SNAP_FILE_EXISTS"},
               {"a/b", "TZ_S_SNAP_BAD_FILE_NAME"},
               {"..", "TZ_S_SNAP_BAD_FILE_NAME"},
               {"..\\up", "TZ_S_SNAP_BAD_FILE_NAME"},
               {"tab\there", "TZ_S_SNAP_BAD_FILE_NAME"},
               // 85 Chinese characters and ".bmp": 259 bytes, more than a name holds.
               {kEightyFive, "TZ_S_FILE_NAME_TOO_LONG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompter.records.clear();
    // Selects the entry again, so that each refusal is tested on the same row whatever the one
    // before left behind.
    d.m_list->setCurrentRow(0);
    Rename(d, QString::fromUtf8(c.name));
    ASSERT_EQ(prompter.messages().size(), 1u);
    EXPECT_EQ(prompter.messages()[0].key, c.key);
    EXPECT_TRUE(Exists("SNAP1.bmp"));
    EXPECT_EQ(Entries(d), std::vector<std::string>{"SNAP1.bmp"});
  }
  // The colour shows that the existing file was not overwritten by the blue picture.
  const QImage kept(QString::fromStdString((snapDir / "taken.bmp").string()));
  EXPECT_EQ(kept.pixelColor(0, 0), QColor(Qt::green));
  // An empty name asks for one.
  prompter.records.clear();
  Rename(d, "");
  EXPECT_TRUE(Shown("TZ_S_SNAP_PLEASE_INPUT_FILENAME"));
}

// A name longer than its field shows its start, where names differ.
TEST_F(SnapTest, ALongNameShowsItsStart) {
  const std::wstring name = L"客厅电视 2026年12月25日 晚上七点半 新年音乐会 直播 第二部分 截图.jpg";
  folder.write(snapDir / WideToUtf8(name), "x");
  TZ_UI_SnapDialog d;
  d.AddSnapshot(name);
  QCoreApplication::processEvents();
  const QString shown = d.m_name->text();
  ASSERT_EQ(shown.toStdWString(), name.substr(0, name.size() - 4));
  // A precondition of the test: with a font so narrow that the name fits, the checks below would
  // pass without proving anything.
  ASSERT_GT(d.m_name->fontMetrics().horizontalAdvance(shown), d.m_name->width())
      << "the name fits: nothing to see";
  // Setting the text of a line edit leaves the cursor at the end and scrolls there, so the dialog
  // has to move it back to 0.
  EXPECT_EQ(d.m_name->cursorPosition(), 0);
  EXPECT_LT(d.m_name->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(),
            d.m_name->width() / 4);
}

TEST_F(SnapTest, AfterClearListRenameDoesNothing) {
  Picture("SNAP1.jpg", "JPG", Qt::red);
  TZ_UI_SnapDialog d;
  d.AddSnapshot(L"SNAP1.jpg");
  EXPECT_TRUE(d.m_preview->HasPicture());
  // Clearing empties the list and the preview but leaves the files on disk.
  ASSERT_TRUE(ClickControl(&d, 1111));
  EXPECT_EQ(d.m_list->count(), 0);
  EXPECT_FALSE(d.m_preview->HasPicture());
  Rename(d, "later");
  EXPECT_TRUE(Exists("SNAP1.jpg"));
  EXPECT_TRUE(prompter.messages().empty());
  // Close hides it; a later snapshot shows it again.
  ASSERT_TRUE(ClickControl(&d, 2));
  EXPECT_FALSE(d.isVisible());
}

TEST_F(SnapTest, EmptySettingUsesTheProgramsSnapFolder) {
  theApp.m_config.m_SnapPath.clear();
  EXPECT_EQ(TZ_UI_SnapDialog::SnapFolder(), L".\\snap\\");
  // The setting is relative to the program folder, so the helpers are pointed at the same place by
  // its full path.
  snapDir = folder.dir() / "snap";
  std::filesystem::create_directories(snapDir);
  Picture("SNAP9.jpg", "JPG", Qt::yellow);
  theApp.m_config.m_snapformat = 1;  // showing the browser shows the format's extension
  TZ_UI_SnapDialog d;
  d.AddSnapshot(L"SNAP9.jpg");
  EXPECT_TRUE(d.m_preview->HasPicture());
  EXPECT_EQ(d.m_preview->GetPicturePath(), L".\\snap\\SNAP9.jpg");
  Rename(d, "kept");
  EXPECT_TRUE(Exists("kept.jpg"));
}

}  // namespace

// The start page (its task texts, pictures, colours and Next label, the
// router test) and the login page (search progress and results, the
// hand-over to the client program, the password dialog), with a fake box
// behind the set-up client.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "dlg_input_pwd.h"
#include "net/boxid.h"
#include "platform/base/file_replace.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "small_disk.h"
#include "wizard_fixture.h"

namespace {

// Drives the wizard's first two pages through their own widgets and compares the page texts with
// what GetText gives for the same keys. A test opens the frame with Open, moves on with
// Click(ID_WIZNEXT), and on the login page calls FinishSearch with a number of boxes before it
// uses the list. The fixture's fakes are set up before the click that uses them, and their records
// (client.calls, upnpTest->ports, prompter, launched) are read after it. The hand-over tests also
// write and read Setup/Property.ini under the test's folder.
std::wstring Key(const char* key) { return GetText(Utf8ToWide(key)); }

// The information box's text with its line ends as the page wrote them.
std::wstring Info(const CSwitchInitPage& page) {
  std::wstring t = page.m_info->toPlainText().toStdWString();
  // The expected texts are joined with a bare \n, so a carriage return left in would make equal
  // texts differ.
  std::erase(t, L'\r');
  return t;
}

using StartPage = WizardTest;

TEST_F(StartPage, EachChoiceShowsItsTextPictureAndNextLabel) {
  struct Row {
    int choice;
    std::vector<std::vector<const char*>> paragraphs;  // keys of each line, blank lines between groups
    bool note;
    const char* next;
  };
  const Row rows[] = {
      {CHOICE_SETUP, {{"IDS_STC_SW_INFO_SETUP_BEGIN"}, {"IDS_STC_SW_INFO_SETUP1", "IDS_STC_SW_INFO_SETUP2"}}, false, "IDS_WIZNEXT"},
      {CHOICE_GUIDE, {{"IDS_STC_SW_INFO_GUIDE_BEGIN"}, {"IDS_STC_SW_INFO_GUIDE1", "IDS_STC_SW_INFO_GUIDE2"}}, true, "IDS_WIZNEXT"},
      {CHOICE_UPNP, {{"IDS_STC_SW_INFO_UPNP_BEGIN"}, {"IDS_STC_SW_INFO_UPNP1", "IDS_STC_SW_INFO_UPNP2"}}, false, "IDS_TEST"},
      {CHOICE_ASSIST, {{"IDS_STC_SW_INFO_ASSISTANT1"}, {"IDS_STC_SW_INFO_ASSISTANT2"}}, false, "IDS_WIZNEXT"},
      {CHOICE_REGION, {{"IDS_STC_SW_INFO_CABLE_SEL"}}, false, "IDS_WIZNEXT"},
  };
  RecordingFrame& f = Open();
  CSwitchInitPage& page = f.m_SwitchInitPage;
  // The guide and the region are never offered; set-up, UPnP and assistance are.
  EXPECT_FALSE(page.m_radios[CHOICE_GUIDE]->isVisibleTo(&f));
  // isVisibleTo asks whether the widget would show if the frame did, so the answer does not depend
  // on the frame being on screen.
  EXPECT_FALSE(page.m_radios[CHOICE_REGION]->isVisibleTo(&f));
  EXPECT_FALSE(page.m_language->isVisibleTo(&f));
  for (int c : {CHOICE_SETUP, CHOICE_UPNP, CHOICE_ASSIST}) EXPECT_TRUE(page.m_radios[c]->isVisibleTo(&f));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.choice);
    // setChecked emits no clicked signal, so the page is refreshed by hand on the next line. This
    // also reaches the guide and region rows, whose radio buttons are hidden from the user.
    page.m_radios[r.choice]->setChecked(true);
    page.UpdateSwitchTexts();
    std::wstring expected;
    // Groups are parted by a blank line and lines inside a group by one line end: for CHOICE_SETUP
    // the text is BEGIN, \n\n, SETUP1, \n, SETUP2.
    for (std::size_t g = 0; g < r.paragraphs.size(); ++g) {
      if (g) expected += L"\n\n";
      for (std::size_t k = 0; k < r.paragraphs[g].size(); ++k) expected += (k ? L"\n" : L"") + Key(r.paragraphs[g][k]);
    }
    EXPECT_EQ(Info(page), expected);
    // Exactly one of the five pictures may show, the one whose index equals the choice. The pixmap
    // check after it is needed because a label without an image would still count as visible.
    for (int p = 0; p < 5; ++p) EXPECT_EQ(page.m_pictures[p]->isVisibleTo(&f), p == r.choice) << p;
    EXPECT_FALSE(page.m_pictures[r.choice]->pixmap().isNull());
    EXPECT_EQ(page.m_note->isVisibleTo(&f), r.note);
    if (r.note) {
      EXPECT_EQ(page.m_note->text().toStdWString(), Key("IDS_STC_SW_INFO_GUIDE_NOTE"));
      EXPECT_EQ(page.m_note->palette().color(QPalette::WindowText), kInfoRed);
    }
    EXPECT_EQ(page.m_info->palette().color(QPalette::Text), kInfoBlue);
    EXPECT_EQ(page.m_info->palette().color(QPalette::Base), kInfoBack);
    EXPECT_EQ(Button(ID_WIZNEXT)->text().toStdWString(), Key(r.next));
  }
}

// With UPnP chosen, Next runs the test instead of turning the page, so the same button can be
// pressed once per row. Two codes, UPNPR_NO_CONNECTION and UPNPR_NOT_BEHIND_ROUTER, share one
// text.
TEST_F(StartPage, TheRouterTestShowsItsResultAndStays) {
  struct Row {
    int code;
    const char* key;
    QColor colour;
  };
  const Row rows[] = {
      {UPNPR_OK, "IDS_STC_SW_INFO_UPNP_RET3", kInfoGreen},
      {UPNPR_NO_ROUTER, "IDS_STC_SW_INFO_UPNP_RET2", kInfoRed},
      {UPNPR_PORT_IN_USE, "IDS_STC_SW_INFO_UPNP_RET4", kInfoRed},
      {UPNPR_NO_CONNECTION, "IDS_STC_SW_INFO_UPNP_RET1", kInfoRed},
      {UPNPR_NOT_BEHIND_ROUTER, "IDS_STC_SW_INFO_UPNP_RET1", kInfoRed},
  };
  RecordingFrame& f = Open();
  CSwitchInitPage& page = f.m_SwitchInitPage;
  // click() emits the clicked signal as a user's click would, so here the page has to follow the
  // choice without a call to UpdateSwitchTexts.
  page.m_radios[CHOICE_UPNP]->click();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    upnpTest->code = r.code;
    ASSERT_TRUE(Click(ID_WIZNEXT));
    // Index 0 is the start page: neither a good nor a bad result may move the wizard on.
    EXPECT_EQ(f.GetActiveIndex(), 0);
    EXPECT_EQ(Info(page), Key(r.key));
    EXPECT_EQ(page.m_info->palette().color(QPalette::Text), r.colour);
  }
  EXPECT_EQ(upnpTest->descriptions.back(), L"Test_UDP_Port");
  // The result is told in the information box alone, with no message box, even for the failures.
  EXPECT_TRUE(prompter.messages().empty());
  EXPECT_EQ(client.m_nSetupChoice, CHOICE_UPNP);

  // Shown again, the page has no result until it tests again.
  ASSERT_TRUE(f.SetActivePage(&f.m_DynamicDNSPage));
  // Coming back to the page has to drop the last row's red result; otherwise an old answer would
  // pass for a new one.
  ASSERT_TRUE(f.SetActivePage(&page));
  EXPECT_EQ(page.m_nUpnpState, UPNP_NOT_TESTED);
  // rfind with position 0 can match only at the start, so this is a "begins with" check on the
  // first paragraph.
  EXPECT_EQ(Info(page).rfind(Key("IDS_STC_SW_INFO_UPNP_BEGIN"), 0), 0u);
  EXPECT_EQ(page.m_info->palette().color(QPalette::Text), kInfoBlue);
}

TEST_F(StartPage, TheTestPortComesFromTheRandomValue) {
  // The rows agree with r * 100000 / 32767 cut to a whole number, then modulo 60000, plus 5000. So
  // 16384 gives 50001 and port 55001, 19660 gives 59999 and the top port 64999, and 32767 gives
  // 100000, which wraps to 40000 and port 45000.
  const std::pair<int, int> rows[] = {{0, 5000}, {32767, 45000}, {19660, 64999}, {16384, 55001}};
  RecordingFrame& f = Open();
  f.m_SwitchInitPage.m_radios[CHOICE_UPNP]->click();
  for (const auto& [r, port] : rows) {
    random = r;
    ASSERT_TRUE(Click(ID_WIZNEXT));
    EXPECT_EQ(upnpTest->ports.back(), port) << r;
  }
}

using LoginPage = WizardTest;

TEST_F(LoginPage, NoBoxLeavesBackAloneAndSaysSoOnce) {
  RecordingFrame& f = Open();
  ASSERT_TRUE(Click(ID_WIZNEXT));
  // Arriving on the page starts the search by itself; Search was not pressed.
  EXPECT_EQ(client.calls, std::vector<std::string>{"search"});
  EXPECT_FALSE(f.m_LoginPage.m_search->isEnabled());
  // A search that ends with no box leaves Next off, since there is nothing to log in to, and gives
  // Search back for another try.
  FinishSearch(0);
  EXPECT_TRUE(Button(ID_WIZBACK)->isEnabled());
  EXPECT_FALSE(Button(ID_WIZNEXT)->isEnabled());
  EXPECT_TRUE(f.m_LoginPage.m_search->isEnabled());
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_SEARCH_COMPLETE"});
}

// Follows one list through its life: filled by the first search, emptied by a second, filled
// again, and then used for a login.
TEST_F(LoginPage, BoxesAreListedWithTheirFullIdsAndTheFirstChosen) {
  RecordingFrame& f = Open();
  ASSERT_TRUE(Click(ID_WIZNEXT));
  FinishSearch(2);
  QTableWidget* list = f.m_LoginPage.m_list;
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(list->item(0, 0)->text().toStdString(), BoxIdCheckSymbols(std::string("HAmy2F")));
  EXPECT_EQ(list->item(1, 0)->text().toStdString(), BoxIdCheckSymbols(std::string("AmyF2H")));
  // The fake's ids have six characters; the listed form has ten, the id and the symbols
  // BoxIdCheckSymbols adds to it.
  EXPECT_EQ(list->item(1, 0)->text().size(), 10);
  EXPECT_EQ(list->item(1, 1)->text(), QStringLiteral("127.0.0.3"));
  EXPECT_EQ(list->item(1, 2)->text(), QStringLiteral("02:00:7f:00:00:03"));
  EXPECT_TRUE(list->item(0, 0)->isSelected());
  EXPECT_TRUE(prompter.messages().empty());

  // Search clears the list and turns every button off until it ends.
  f.masks.clear();
  // The masks are cleared just before this click, so the single 0 expected below comes from the
  // new search and not from opening the page.
  ASSERT_TRUE(ClickControl(&f, 1037));
  Pump();
  EXPECT_EQ(list->rowCount(), 0);
  EXPECT_FALSE(f.m_LoginPage.m_search->isEnabled());
  EXPECT_EQ(f.masks, std::vector<DWORD>{0});

  // Next logs in to the chosen box with the set-up account.
  FinishSearch(2);
  // The first row is chosen by default, so picking the second shows that the login follows the
  // selection.
  list->selectRow(1);
  ASSERT_TRUE(Click(ID_WIZNEXT));
  // The login takes the six-character id, not the ten characters listed. It is third from the end
  // because a successful login is followed by two more client calls.
  EXPECT_EQ(client.calls[client.calls.size() - 3], "login AmyF2H 127.0.0.3:5541");
  EXPECT_EQ(client.lastUser, theApp.m_settings.setupLogin.user);
  EXPECT_EQ(client.lastPassword, theApp.m_settings.setupLogin.password);
}

TEST_F(LoginPage, ProgressClimbsByTenHoldsAt99AndEndsAt100) {
  RecordingFrame& f = Open();
  ASSERT_TRUE(Click(ID_WIZNEXT));
  CLoginPage& page = f.m_LoginPage;
  auto progress = [&](int n) {
    // PostMessage only queues, so Pump has to deliver the messages before the fake clock moves on
    // 200 ms and the bar is read.
    for (int i = 0; i < n; ++i) PostMessage(page.GetSafeHwnd(), WM_SEARCH_PROGRESS, 0, 0);
    Pump();
    timers.advance(200);
    return page.m_progress->GetPos();
  };
  EXPECT_EQ(progress(3), 30);
  EXPECT_EQ(progress(6), 90);
  // The tenth message would make 100, but the bar holds at 99 however many more come: 100 is kept
  // for the end of the search, which FinishSearch brings below.
  EXPECT_EQ(progress(1), 99);
  EXPECT_EQ(progress(4), 99);
  FinishSearch(1);
  timers.advance(200);
  EXPECT_EQ(page.m_progress->GetPos(), 100);
}

// Statuses 2039 and 2040 have texts of their own; 201 and 0 both end in the general login failure.
TEST_F(LoginPage, LoginRefusalsAreToldApart) {
  const std::pair<std::int32_t, const char*> rows[] = {
      {2039, "IDS_LOCAL_BOX_BUSY"}, {2040, "IDS_LOCAL_BOX_REC"}, {201, "IDS_DEVICE_LOGIN_FAIL"}, {0, "IDS_DEVICE_LOGIN_FAIL"}};
  RecordingFrame& f = Open();
  ASSERT_TRUE(Click(ID_WIZNEXT));
  FinishSearch(1);
  client.loginOk = false;
  for (const auto& [status, key] : rows) {
    client.loginStatus = status;
    // Without this the count of one message below would also take in the earlier rows.
    prompter.records.clear();
    ASSERT_TRUE(Click(ID_WIZNEXT));
    // A refused login stays on the login page, index 1, which also lets the next row press Next
    // again.
    EXPECT_EQ(f.GetActiveIndex(), 1);
    ASSERT_EQ(prompter.messages().size(), 1u);
    EXPECT_EQ(prompter.messages()[0].key, key);
    EXPECT_EQ(prompter.messages()[0].caption, L"Dozari");
  }
}

TEST_F(LoginPage, ADoubleClickHandsTheBoxToTheClientProgram) {
  // Only the remembered ID may change. Alias shares its section and Language and Size sit in
  // others, so a rewrite of the section or of the whole file would be noticed.
  WriteFile(dir_ / "Setup" / "Property.ini",
            "[Save]\r\nFirstDetect=0\r\nLanguage=1\r\n[Remember User]\r\nID=old\r\nAlias=kept\r\n[Video]\r\nSize=2\r\n");
  RecordingFrame& f = Open();
  ASSERT_TRUE(Click(ID_WIZNEXT));
  FinishSearch(2);
  QTableWidget* list = f.m_LoginPage.m_list;
  // visualItemRect is in viewport coordinates, so the mouse events go to the viewport and not to
  // the table itself.
  const QRect cell = list->visualItemRect(list->item(1, 1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  Pump();
  // The client program is handed the ten-character id with its check symbols, unlike the login,
  // which uses the short one.
  EXPECT_EQ(IniReadString("Remember User", "ID", "", ".\\Setup\\Property.ini"), BoxIdCheckSymbols(std::string("AmyF2H")));
  EXPECT_EQ(IniReadString("Remember User", "Alias", "", ".\\Setup\\Property.ini"), "kept");
  EXPECT_EQ(GetPrivateProfileInt("Save", "Language", -1, ".\\Setup\\Property.ini"), 1);
  EXPECT_EQ(GetPrivateProfileInt("Video", "Size", -1, ".\\Setup\\Property.ini"), 2);
  EXPECT_EQ(launched, std::vector<std::string>{".\\Duvuriz 2012"});
  EXPECT_TRUE(f.isVisible() || !f.Ended());  // the wizard stays open
  EXPECT_FALSE(f.Ended());
}

// A hand-over the file does not take (a folder in its place, a full disk: a
// small tmpfs in a mount namespace of the test's own) is told with its
// cause, the client is not started to an empty login, and what the file
// held stays.
TEST_F(LoginPage, AHandOverThatCannotBeSavedIsToldAndStartsNoClient) {
  namespace fs = std::filesystem;
  const fs::path file = dir_ / "Setup" / "Property.ini";
  const std::string settings = "[Remember User]\r\nID=qxVabcWXYZ\r\n[Volume]\r\nValue=321\r\n";
  const struct Fault {
    const char* what;
    bool fullDisk;
  } faults[] = {{"a folder in the file's place", false}, {"a full disk", true}};
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    // Runs in the child of the small disk: no assertions, a failure text.
    const auto body = [&]() -> std::string {
      prompter.records.clear();
      std::wstring cause;
      if (fault.fullDisk) {
        // The settings have to be on the disk before Fill takes the room that is left.
        WriteFile(file, settings);
        small_disk::Fill(file.parent_path());
        cause = L"the disk is full";
      } else {
        // Writing a note two levels below makes Property.ini itself a folder, hence EISDIR as the
        // cause. The note is read back at the end to show the folder was not replaced.
        WriteFile(file / "kept" / "note", settings);
        cause = Utf8ToWide(std::strerror(EISDIR));
      }
      RecordingFrame& f = Open(!fault.fullDisk);
      Click(ID_WIZNEXT);
      FinishSearch(2);
      f.m_LoginPage.m_list->selectRow(1);
      f.m_LoginPage.OnDoubleClick();
      Pump();
      // The first check that fails ends the body with its text; an empty string means that the
      // fault was handled as expected.
      if (!launched.empty()) return "the client was started";
      if (MessageKeys() != std::vector<std::string>{"IDS_HANDOVER_NOT_SAVED"})
        return "not told once: " + std::to_string(MessageKeys().size()) + " messages";
      const std::wstring said = prompter.messages()[0].text;
      if (said.find(WideFromPath(file)) == std::wstring::npos || said.find(cause) == std::wstring::npos)
        return "not told with its cause: " + WideToUtf8(said);
      if (f.Ended()) return "the wizard ended";
      if (ReadFile(fault.fullDisk ? file : file / "kept" / "note") != settings) return "what the file held changed";
      // A save that goes through a temporary file must also remove it when it fails.
      for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (IsOwnTempName(e.path())) return "a temporary file stayed: " + e.path().string();
      return {};
    };
    if (!fault.fullDisk) {
      EXPECT_EQ(body(), "");
      continue;
    }
    // The small disk of 1 MiB (1u << 20 bytes) stands at the Setup folder, the one that holds
    // Property.ini.
    const small_disk::Outcome o = small_disk::Run(file.parent_path(), 1u << 20, body);
    // The folder case comes first in faults, so it has already run when a machine without mount
    // namespaces skips here.
    if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
    EXPECT_EQ(o.failure, "");
  }
}

TEST_F(LoginPage, ADoubleClickOnNoBoxDoesNothing) {
  WriteFile(dir_ / "Setup" / "Property.ini", "[Remember User]\r\nID=HAmy2FKjs9\r\n");
  RecordingFrame& f = Open();
  ASSERT_TRUE(Click(ID_WIZNEXT));
  FinishSearch(1);
  QTableWidget* list = f.m_LoginPage.m_list;
  // Below the rows, and on a row when none is chosen.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 5));
  // The search left the first row chosen, so the selection is cleared to reach the case of no
  // chosen box.
  list->clearSelection();
  f.m_LoginPage.OnDoubleClick();
  Pump();
  EXPECT_EQ(IniReadString("Remember User", "ID", "", ".\\Setup\\Property.ini"), "HAmy2FKjs9");
  EXPECT_TRUE(launched.empty());
}

TEST_F(LoginPage, ThePasswordDialogWantsAPasswordThatFitsTheBoxField) {
  CDlgInputPwd dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Input Password"));
  EXPECT_EQ(dlg.m_edit->echoMode(), QLineEdit::Password);
  dlg.OnOK();
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_TIPS_WARN_NO_SERECT"});
  EXPECT_EQ(prompter.messages()[0].caption, L"Dozari");
  // Result 0 means the dialog was not accepted: an empty password is told and the entry goes on.
  EXPECT_EQ(dlg.result(), 0);
  // 63 bytes fit the entry with its terminator; the 64th is refused as typed.
  QTest::keyClicks(dlg.m_edit, QString(70, QLatin1Char('k')));
  EXPECT_EQ(dlg.m_edit->text().size(), 63);
  dlg.m_edit->clear();
  for (int i = 0; i < 40; ++i) dlg.m_edit->insert(QString(QChar(0x00E9)));  // two bytes each
  // The limit counts UTF-8 bytes, not characters: 31 letters take 62 bytes, and a 32nd would make
  // 64, one more than the 63 allowed.
  EXPECT_EQ(dlg.m_edit->text().size(), 31);
  dlg.OnOK();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_strPassword, std::wstring(31, L'\u00E9'));
}

}  // namespace

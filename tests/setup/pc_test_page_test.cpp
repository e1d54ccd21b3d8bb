// The PC test page in a wizard sheet of nine pages (it is the sixth) and
// the UPnP note dialog, as real widgets under the offscreen platform, with
// the relay and router stand-ins in the test's namespace.
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "pc_test_sheet.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"
#include "program_folder.h"
#include "setup/text_progress_ctrl.h"
#include "setup/texts.h"
#include "upnp_note_dlg.h"

namespace {

// Every key shows as itself, so tests read which key a control shows.
void KeysAsTexts() {
  // Starts from a new table, which also puts the language back to its default, and enters each key
  // once for each of the four languages.
  g_TextMap = CTextMap{};
  for (const wchar_t* key : TEXT_KEY_TABLE) g_TextMap.m_texts[key] = {key, key, key, key};
  g_TextMap.m_bLoaded = true;
}

// Adds scripted answers and a clock moved by hand to the wizard sheet, so no message box waits for
// a user and no timer runs by itself.
class PcTestPageTest : public PcTestSheet {
 protected:
  void SetUp() override {
    PcTestSheet::SetUp();
    KeysAsTexts();
    SetPrompter(&prompter);
    SetTimerService(&timers);
  }
  // The sheet is closed while the prompter and the timers are still in place, because closing it
  // may use them; only then are they taken away, in the reverse order of SetUp.
  void TearDown() override {
    Close();
    SetTimerService(nullptr);
    SetPrompter(nullptr);
    PcTestSheet::TearDown();
  }
  // Sends a message through the queue as the worker would. The second round handles what the first
  // one's handlers have posted.
  void Post(UINT msg) {
    PostMessage(page->GetSafeHwnd(), msg, 0, 0);
    QApplication::processEvents();
    QApplication::processEvents();
  }
  // Gives the text a control shows, whichever of the four kinds it is, and an empty text if it is
  // none of them.
  QString Text(int id) {
    QWidget* w = FindControl(page, id);
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
  }
  // Lists messages and dialogs together in the order they came: a message by its key, a dialog by
  // its name.
  std::vector<std::string> MessageKeys() {
    std::vector<std::string> out;
    for (const auto& r : prompter.records) out.push_back(r.kind == PromptRecord::Modal ? r.dialog : r.key);
    return out;
  }
  // The direct-connection note dialog is named with its note's text (the
  // key, as the texts are the keys).
  void NameNotes() {
    // Both notes use the same dialog class, so the text is added to the record to tell them apart.
    // No answer is returned here, which leaves the decision to the scripted answers.
    prompter.onModal = [this](QDialog* d) -> std::optional<int> {
      if (d->objectName() == "CPPPoEDlg")
        if (auto* note = qobject_cast<QLabel*>(FindControl(d, 1093)))
          prompter.records.back().dialog += ":" + note->text().toStdString();
      return std::nullopt;
    };
  }

  ScriptedPrompter prompter;
  VirtualTimerService timers;
};

// Follows one whole run: the buttons go off, the question comes, and after Cancel the page is
// ready for another run with the port mapping taken off the router.
TEST_F(PcTestPageTest, ShowingThePageRunsTheTestAndLeadsOnAtItsEnd) {
  prompter.answers = {IDCANCEL};  // the "UPnP works" question: stay
  Open();
  EXPECT_EQ(Text(1068), "IDS_STATIC_TEST_AUTO");
  EXPECT_EQ(Text(1046), "IDS_BTN_PCTEST");
  EXPECT_EQ(Text(1092), "IDS_STC_TEST_GD");
  // The test starts from the event queue and not while the page is being opened, so the buttons
  // are looked at after this.
  QApplication::processEvents();
  EXPECT_EQ(sheet->WizardButtons(), 0u);  // all off while the test runs
  EXPECT_FALSE(FindControl(page, 1046)->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return !prompter.records.empty(); }));
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_NT_CHECK_LANUPNPOK"});
  EXPECT_EQ(prompter.records[0].caption, L"Dozari");
  EXPECT_EQ(prompter.records[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION));
  ASSERT_TRUE(WaitFor([&] { return Text(1091) == "IDS_STC_PROINFO_GD_5"; }));
  EXPECT_EQ(Text(1089), "IDS_UPNP_CHECK_ERR3");
  EXPECT_TRUE(FindControl(page, 1046)->isEnabled());
  EXPECT_EQ(sheet->WizardButtons(), PSWIZB_BACK);
  EXPECT_TRUE(router.Mappings().empty());
  // The bar moves by timer, so the hand-moved clock has to go on before it can reach its end.
  timers.advance(200);
  EXPECT_EQ(FindControlAs<CTextProgressCtrl>(page, 1087)->GetPos(), 100);
  EXPECT_EQ(sheet->GetActiveIndex(), 5);

  // Back goes to the start page; the button starts the test again.
  ASSERT_TRUE(ClickControl(sheet.get(), ID_WIZBACK));
  EXPECT_EQ(sheet->GetActiveIndex(), 0);
}

// First a real run with no site to reach, then each end message posted by hand. Each row gives the
// message, the UPnP result in the state, the user's answers, what is shown and the page that
// follows.
TEST_F(PcTestPageTest, EachOutcomeHasItsMessageAndWayOn) {
  NameNotes();
  settings.internetSites = {"http://127.0.0.1:1/", "", ""};  // the shown test fails at once
  Open();
  ASSERT_TRUE(WaitFor([&] { return !prompter.records.empty(); }));
  // Once the worker is joined nothing more can be posted, so one round of events delivers all it
  // left.
  page->Test().Join();
  QApplication::processEvents();
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_STC_IN_INFO_FAILED"});
  EXPECT_TRUE(FindControl(page, 1046)->isEnabled());
  EXPECT_EQ(sheet->WizardButtons(), PSWIZB_BACK);

  // Where the result matters, rows differ only by it: the failed UPnP message leads to the note
  // dialog, or to one of three texts. An accepted modem note leads to page 6, an accepted static
  // note to page 7, and a cancelled one stays on 5.
  struct Case {
    const char* name;
    UINT msg;
    int upnp;
    std::deque<int> answers;
    std::vector<std::string> shown;
    int pageAfter;
  } cases[] = {
      {"relay", WM_PCTEST_RELAY_FAILED, 3, {}, {"IDS_STC_SER_INFO_FAILED"}, 5},
      {"modem, cancelled", WM_PCTEST_MODEM, 3, {IDCANCEL}, {"CPPPoEDlg:IDS_STC_PPPOE_NOTE"}, 5},
      {"modem", WM_PCTEST_MODEM, 3, {IDOK}, {"CPPPoEDlg:IDS_STC_PPPOE_NOTE"}, 6},
      {"static", WM_PCTEST_LAN_STATIC, 3, {IDOK}, {"CPPPoEDlg:IDS_STC_STATICIP_NOTE"}, 7},
      {"no router", WM_PCTEST_LAN_UPNP_FAIL, PCTEST_UPNP_NO_ROUTER, {}, {"CUPnPNoteDlg"}, 5},
      {"refused", WM_PCTEST_LAN_UPNP_FAIL, PCTEST_UPNP_REFUSED, {}, {"CUPnPNoteDlg"}, 5},
      {"nothing in", WM_PCTEST_LAN_UPNP_FAIL, PCTEST_UPNP_NOTHING_IN, {}, {"IDS_UPNP_CHECK_ERR5"}, 5},
      {"not behind", WM_PCTEST_LAN_UPNP_FAIL, PCTEST_UPNP_NO_TEST, {}, {"IDS_UPNP_CHECK_ERR1"}, 5},
      {"untested", WM_PCTEST_LAN_UPNP_FAIL, 3, {}, {"IDS_STC_NP_INFO_NOT_TEST"}, 5},
      {"proxy", WM_PCTEST_PROXY, 3, {}, {"IDS_STC_NT_INFO_PROXY"}, 5},
      {"other", WM_PCTEST_OTHER, 3, {}, {"IDS_STC_NT_INFO_NO_ONLINE"}, 5},
      {"end", WM_PCTEST_ENDED, 3, {}, {}, 5},
  };
  for (const Case& c : cases) {
    // Rows such as "modem" leave the page, so each row returns to it. That can start another real
    // test, which is joined and its messages cleared before the row's own message is posted.
    sheet->SetActivePage(5);
    page->Test().Join();
    WaitFor([&] { return prompter.records.size() >= 1; }, 0);
    prompter.records.clear();
    prompter.answers = c.answers;
    Post(WM_PCTEST_STATE);
    Post(PSM_SETWIZBUTTONS);  // a no-op message: the queue is drained
    // Set before the message is handled, because the page chooses what to show by this value, and
    // after the join, so the worker cannot write over it.
    page->Test().m_state.upnp = c.upnp;
    Post(c.msg);
    EXPECT_EQ(MessageKeys(), c.shown) << c.name;
    EXPECT_EQ(sheet->GetActiveIndex(), c.pageAfter) << c.name;
    if (c.pageAfter == 5) {
      EXPECT_EQ(sheet->WizardButtons(), PSWIZB_BACK) << c.name;
    }
    for (const auto& r : prompter.records)
      if (r.kind == PromptRecord::Message) EXPECT_EQ(r.caption, L"Dozari") << c.name;
  }

  // "UPnP works", answered OK: the wizard ends.
  sheet->SetActivePage(5);
  page->Test().Join();
  QApplication::processEvents();
  // The same question as in the first test, now answered with OK, which closes the wizard instead
  // of staying.
  prompter.answers = {IDOK};
  Post(WM_PCTEST_LAN_UPNP_OK);
  EXPECT_TRUE(sheet->Ended());
}

TEST_F(PcTestPageTest, CancellingTheWizardMidTestTakesTheMappingOff) {
  relay2.SetConfig({.silent = true});
  // With the second relay silent and a wait of a minute, the test is surely still in the
  // reflection when Cancel is pressed. It must be set before the page is opened.
  settings.relayWaitMs = 60000;
  Open();
  // Waiting for the mapping and then for the relay proves that there is something to take off;
  // otherwise the empty list at the end would show nothing.
  ASSERT_TRUE(router.WaitMappings(1, 60000));
  ASSERT_TRUE(relay2.WaitReceived(1, 60000));
  ASSERT_TRUE(ClickControl(sheet.get(), IDCANCEL));
  EXPECT_TRUE(sheet->Ended());
  EXPECT_FALSE(page->Test().Running());
  EXPECT_TRUE(router.Mappings().empty());
}

class NoteDialog : public ProgramFolder {
 protected:
  void SetUp() override {
    PcTestApp();
    ProgramFolder::SetUp();
    KeysAsTexts();
  }
};

// Help must open the page that fits the language set at the time of the click, and leave the note
// open so that the user can read both.
TEST_F(NoteDialog, HelpOpensThePageOfTheLanguageAndStaysOpen) {
  std::vector<std::string> opened;
  // Collects the paths, so that no document is really opened. It refers to a local list and is
  // therefore taken out again before the test ends.
  SetDocumentOpener([&](const std::string& p) { opened.push_back(p); });
  CUPnPNoteDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Dozari");
  EXPECT_EQ(FindControlAs<QGroupBox>(&dlg, 1110)->title(), "IDS_STC_UPNP_NOTEGD");
  EXPECT_EQ(FindControlAs<QLabel>(&dlg, 1107)->text(), "IDS_STC_UPNP1GD");
  EXPECT_EQ(FindControlAs<QLabel>(&dlg, 1109)->text(), "IDS_STC_UPNP3GD");
  EXPECT_EQ(FindControlAs<QPushButton>(&dlg, 1106)->text(), "IDS_HELP");
  dlg.show();
  // Four languages share three pages: 2 and 3 both lead to the one ending in cht, which is why
  // only three files are looked for at the end.
  for (int language : {0, 1, 2, 3}) {
    g_TextMap.m_nLanguage = language;
    ASSERT_TRUE(ClickControl(&dlg, 1106));
  }
  EXPECT_EQ(opened, (std::vector<std::string>{".\\helphtml\\UPnPHelp_eng.html", ".\\helphtml\\UPnPHelp_chs.html",
                                              ".\\helphtml\\UPnPHelp_cht.html", ".\\helphtml\\UPnPHelp_cht.html"}));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), 0);
  ASSERT_TRUE(ClickControl(&dlg, 2));
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  SetDocumentOpener({});
  // The three pages are in the program folder the build makes.
  for (int language : {0, 1, 2})
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(CORVANE_BIN_DIR) /
                                        ResolvePath(UpnpHelpPage(language)).lexically_relative(dir_)))
        << language;
}

}  // namespace

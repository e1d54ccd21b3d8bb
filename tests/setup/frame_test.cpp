// The wizard sheet: its pages and their order, the buttons it opens with
// and the masks it applies in post order, its texts in the current
// language, no Help button, page data put back on a later visit, and the
// whole wizard's jump table with a fake box behind the set-up client.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "wizard_fixture.h"

namespace {

using FrameTest = WizardTest;

TEST_F(FrameTest, NinePagesInTheirOrderOpeningOnTheStartPageWithNextAlone) {
  RecordingFrame& f = Open();
  const CPropertyPage* order[] = {&f.m_SwitchInitPage, &f.m_LoginPage,  &f.m_NetworkPage,
                                  &f.m_HelpSetPage,    &f.m_DynamicDNSPage, &f.m_PCTestPage,
                                  &f.m_PPPoEPage,      &f.m_StaticIPpage, &f.m_ChSelectPage};
  const UINT templates[] = {145, 103, 104, 153, 105, 132, 141, 142, 156};
  ASSERT_EQ(f.GetPageCount(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(f.GetPage(i), order[i]) << i;
    EXPECT_EQ(f.GetPage(i)->GetTemplateId(), templates[i]) << i;
    EXPECT_EQ(f.GetPage(i)->m_psp.dwFlags & PSP_HASHELP, 0u) << i;
  }
  EXPECT_TRUE(f.IsWizard());
  EXPECT_EQ(f.GetActiveIndex(), 0);
  EXPECT_FALSE(f.m_LoginPage.IsCreated());
  EXPECT_FALSE(Button(ID_WIZBACK)->isEnabled());
  EXPECT_TRUE(Button(ID_WIZNEXT)->isEnabled());
  EXPECT_FALSE(Button(ID_WIZFINISH)->isVisibleTo(&f));
  EXPECT_TRUE(Button(IDCANCEL)->isEnabled());
  // The hidden Finish leaves no gap; shown, it sits between Next and Cancel.
  EXPECT_EQ(Button(IDCANCEL)->x(), Button(ID_WIZNEXT)->geometry().right() + 1 + 6);
  PostMessage(f.GetSafeHwnd(), PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT | PSWIZB_FINISH);
  Pump();
  EXPECT_EQ(Button(ID_WIZFINISH)->x(), Button(ID_WIZNEXT)->geometry().right() + 1 + 6);
  EXPECT_EQ(Button(IDCANCEL)->x(), Button(ID_WIZFINISH)->geometry().right() + 1 + 6);
  // No Help button, on the sheet or from a page.
  EXPECT_FALSE(Button(IDHELP)->isVisibleTo(&f));
  EXPECT_EQ(f.m_psh.dwFlags & PSH_HASHELP, 0u);
  EXPECT_FALSE(f.windowIcon().isNull());
}

TEST_F(FrameTest, ButtonMasksApplyInTheOrderTheyArePosted) {
  RecordingFrame& f = Open();
  // The sheet's first state, then the start page's Next and the frame's.
  EXPECT_EQ(f.masks, (std::vector<DWORD>{PSWIZB_BACK | PSWIZB_NEXT, PSWIZB_NEXT, PSWIZB_NEXT}));
  f.masks.clear();
  ASSERT_TRUE(Click(ID_WIZNEXT));
  // The login page offers Back and Next, then its search turns all off.
  EXPECT_EQ(f.masks, (std::vector<DWORD>{PSWIZB_BACK | PSWIZB_NEXT, 0}));
  EXPECT_FALSE(Button(ID_WIZBACK)->isEnabled());
  EXPECT_FALSE(Button(ID_WIZNEXT)->isEnabled());
  FinishSearch(1);
  EXPECT_EQ(f.masks.back(), PSWIZB_BACK | PSWIZB_NEXT);
  EXPECT_TRUE(Button(ID_WIZBACK)->isEnabled());

  // Posted masks land in post order, whatever the sheet held.
  f.masks.clear();
  for (DWORD m : {PSWIZB_FINISH, PSWIZB_BACK | PSWIZB_DISABLEDFINISH | PSWIZB_NEXT, DWORD(0), PSWIZB_BACK | PSWIZB_FINISH})
    PostMessage(f.GetSafeHwnd(), PSM_SETWIZBUTTONS, 0, m);
  Pump();
  EXPECT_EQ(f.masks, (std::vector<DWORD>{4, 11, 0, 5}));
  EXPECT_TRUE(Button(ID_WIZFINISH)->isEnabled());
  EXPECT_TRUE(Button(ID_WIZBACK)->isEnabled());
  EXPECT_FALSE(Button(ID_WIZNEXT)->isEnabled());
}

TEST_F(FrameTest, ALanguageChangeRelabelsTheCaptionAndAllFiveButtons) {
  // Texts of a second language for the frame's keys.
  const char* keys[] = {"IDS_DOZARI_CAPTION", "IDS_CANCEL", "IDS_WIZBACK", "IDS_WIZNEXT", "IDS_WIZFINISH", "IDS_HELP"};
  for (const char* k : keys) {
    g_TextMap.m_texts[Utf8ToWide(k)][1] = L"chs " + Utf8ToWide(k);
  }
  RecordingFrame& f = Open();
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Dozari Setup Wizard"));
  EXPECT_EQ(Button(ID_WIZNEXT)->text(), QStringLiteral("Next >"));
  // The list is hidden from the user; its handler is what a change runs.
  f.m_SwitchInitPage.m_language->setCurrentIndex(1);
  EXPECT_EQ(g_TextMap.m_nLanguage, 1);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("chs IDS_DOZARI_CAPTION"));
  const std::pair<int, const char*> buttons[] = {{IDCANCEL, "IDS_CANCEL"},       {ID_WIZBACK, "IDS_WIZBACK"},
                                                 {ID_WIZNEXT, "IDS_WIZNEXT"},    {ID_WIZFINISH, "IDS_WIZFINISH"},
                                                 {IDHELP, "IDS_HELP"}};
  for (const auto& [id, key] : buttons) EXPECT_EQ(Button(id)->text(), QString("chs ") + key) << key;
  EXPECT_EQ(GetPrivateProfileInt("Option", "Language", -1, ".\\configure.ini"), 1);
  // The settings file the next start reads is left alone.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Setup" / "Property.ini"));
}

TEST_F(FrameTest, APageGetsItsDataBackOnALaterVisit) {
  RecordingFrame& f = Open();
  CDynamicDNSPage& ddns = f.m_DynamicDNSPage;
  ASSERT_TRUE(f.SetActivePage(&ddns));
  ddns.m_domain->setText(QStringLiteral("box.example"));
  ASSERT_TRUE(f.SetActivePage(&f.m_SwitchInitPage));
  EXPECT_EQ(ddns.m_strDomain, L"box.example");  // leaving read the controls
  // The page's data changes while it is away; back on it, the controls show it.
  ddns.m_strDomain = L"other.example";
  ddns.m_strUser = L"owner";
  ddns.m_domain->setText(QStringLiteral("stale"));
  ASSERT_TRUE(f.SetActivePage(&ddns));
  EXPECT_EQ(ddns.m_domain->text(), QStringLiteral("other.example"));
  EXPECT_EQ(ddns.m_user->text(), QStringLiteral("owner"));
}

// Every jump of the wizard, each from a fresh sheet.
TEST_F(FrameTest, TheJumpTable) {
  enum Leave { StartNext, LoginNext, LoginBack, PcTestBack };
  struct Row {
    const char* name;
    int choice;
    Leave leave;
    int boxes;          // the login page's search finds these
    bool selected;      // a row of the device list is chosen
    bool loginOk;
    int to;             // page index afterwards
    const char* read;   // what was read of the box before the jump
  };
  const Row rows[] = {
      {"set-up goes to the login page", CHOICE_SETUP, StartNext, 0, false, true, 1, nullptr},
      {"remote assistance goes to the login page", CHOICE_ASSIST, StartNext, 0, false, true, 1, nullptr},
      {"cable region goes to the login page", CHOICE_REGION, StartNext, 0, false, true, 1, nullptr},
      {"the guide goes to the PC test page", CHOICE_GUIDE, StartNext, 0, false, true, 5, nullptr},
      {"the UPnP test stays", CHOICE_UPNP, StartNext, 0, false, true, 0, nullptr},
      {"login, set-up: network page", CHOICE_SETUP, LoginNext, 2, true, true, 2, "wifi"},
      {"login, assistance: router help page", CHOICE_ASSIST, LoginNext, 1, true, true, 3, "help"},
      {"login, region: region page", CHOICE_REGION, LoginNext, 1, true, true, 8, "region"},
      {"login refused: stays", CHOICE_SETUP, LoginNext, 1, true, false, 1, nullptr},
      {"no box chosen: stays", CHOICE_SETUP, LoginNext, 1, false, true, 1, nullptr},
      {"another choice: stays", CHOICE_UPNP, LoginNext, 1, true, true, 1, nullptr},
      {"login Back: start page", CHOICE_SETUP, LoginBack, 1, true, true, 0, nullptr},
      {"PC test Back: start page", CHOICE_GUIDE, PcTestBack, 0, false, true, 0, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    client.calls.clear();
    client.loginOk = r.loginOk;
    RecordingFrame& f = Open();
    // Choices 2 never leaves the start page: the login page takes it as set.
    const int choice = r.leave == LoginNext && r.choice == CHOICE_UPNP ? CHOICE_SETUP : r.choice;
    f.m_SwitchInitPage.m_radios[choice]->setChecked(true);
    ASSERT_TRUE(Click(ID_WIZNEXT));
    if (r.leave == LoginNext || r.leave == LoginBack) {
      ASSERT_EQ(f.GetActiveIndex(), 1);
      client.m_nSetupChoice = r.choice;
      FinishSearch(r.boxes);
      if (!r.selected) f.m_LoginPage.m_list->clearSelection();
      ASSERT_TRUE(Click(r.leave == LoginNext ? ID_WIZNEXT : ID_WIZBACK));
    } else if (r.leave == PcTestBack) {
      ASSERT_EQ(f.GetActiveIndex(), 5);
      PostMessage(f.GetSafeHwnd(), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK);
      Pump();
      ASSERT_TRUE(Click(ID_WIZBACK));
    }
    EXPECT_EQ(f.GetActiveIndex(), r.to);
    EXPECT_EQ(client.m_nSetupChoice, r.choice);
    const auto login = std::find_if(client.calls.begin(), client.calls.end(),
                                    [](const std::string& c) { return c.rfind("login ", 0) == 0; });
    EXPECT_EQ(login != client.calls.end(), r.leave == LoginNext && r.selected);
    // The read comes right after the login, before the next page is shown.
    if (r.read) {
      ASSERT_NE(login, client.calls.end());
      ASSERT_NE(login + 1, client.calls.end());
      EXPECT_EQ(*(login + 1), r.read);
    } else if (login != client.calls.end()) {
      EXPECT_EQ(login + 1, client.calls.end());
    }
    frame.reset();
  }
}

}  // namespace

// The settings sheet on real widgets: which pages a state shows and which
// one opens, titles that follow the language, locked pages, and the close
// request that applies the active page only.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>

#include "core/app_style.h"
#include "core/ui_state.h"
#include "dialogs/set_sheet.h"
#include "dialogs/video_page.h"
#include "platform/ui/commands.h"
#include "settings_fixture.h"

namespace {

// Stand-ins for the Channel and Schedule pages, which other windows make.
class PlainPage : public TZ_UI_SettingsPage {
 public:
  PlainPage(UINT id, const char* key) : TZ_UI_SettingsPage(id, key, std::nullopt) {}
};

class SheetTest : public ::testing::Test {
 protected:
  SheetTest() {
    // The maker is a function and not a finished page, because one test builds many sheets and
    // each needs a page object of its own.
    SetSettingsPageMaker(SettingsPageKind::Channel,
                         [] { return std::make_unique<PlainPage>(3000, "TZ_S_SET_CHN_TITLE"); });
    SetSettingsPageMaker(SettingsPageKind::Schedule,
                         [] { return std::make_unique<PlainPage>(3004, "TZ_S_SET_SCHEDULE_TITLE"); });
  }
  ~SheetTest() override {
    SetSettingsPageMaker(SettingsPageKind::Channel, nullptr);
    SetSettingsPageMaker(SettingsPageKind::Schedule, nullptr);
  }
  static std::vector<std::string> ListTitles(const TZ_UI_Set_Sheet& sheet) {
    std::vector<std::string> out;
    for (int i = 0; i < sheet.m_pageList->count(); ++i) out.push_back(sheet.m_pageList->item(i)->text().toStdString());
    return out;
  }
  // The title in the strip at the top, as the user reads it.
  static std::string StripText(const TZ_UI_Set_Sheet& sheet) {
    // isVisibleTo asks whether the label would show once the sheet does, so this works for sheets
    // that are created but never shown, where isVisible would be false. A label that is absent,
    // hidden or 40 or more pixels down gives "<no strip>", which matches no title.
    const auto* strip = sheet.findChild<QLabel*>(QStringLiteral("SheetTitle"));
    return strip && strip->isVisibleTo(&sheet) && strip->geometry().top() < 40 ? strip->text().toStdString()
                                                                              : "<no strip>";
  }
  SettingsFixture fx;
};

TEST_F(SheetTest, PagesFollowTheStateTheBoxKindAndTheChannelMap) {
  // start is the page index asked for and active the one expected. Kind 3 in TV play drops
  // Channels, so start 3 lands on Schedule. In the CV_PLAY row start 4 lies past the last index,
  // 3, and the sheet falls back to page 0.
  const struct {
    int state, kind, map, start;
    std::vector<std::string> titles;
    int active;
  } cases[] = {
      {UI_STATE_INIT, -1, 0, 0, {"General"}, 0},
      {UI_STATE_TV_PLAY, 0, 0, 0, {"General", "Channels", "Video", "Connection", "Schedule"}, 0},
      {UI_STATE_TV_PLAY, 3, 0, 3, {"General", "Video", "Connection", "Schedule"}, 3},
      {UI_STATE_TV_PLAY, 0, 1, 0, {"General", "Video", "Connection"}, 0},
      {UI_STATE_CV_PLAY, 1, 0, 4, {"General", "Video", "Connection", "Schedule"}, 0},
      {UI_STATE_Real_SV_PLAY, 2, 0, 1, {"General", "Video", "Connection", "Schedule"}, 1},
      {UI_STATE_FILE_PAUSE, 0, 0, 0, {"General"}, 0},
      {UI_STATE_FILE_PLAY_L, 0, 0, 1, {"General", "Connection"}, 1},
  };
  for (const auto& c : cases) {
    // The rows share the same checks, so a failure needs the state, kind and map to tell which row
    // it came from.
    SCOPED_TRACE(testing::Message() << "state " << c.state << " kind " << c.kind << " map " << c.map);
    // The globals are set before the sheet is made, so its pages come from this row and not from
    // the one before.
    theApp.m_nUIState = c.state;
    theApp.m_config.m_nBoxKind = c.kind;
    theApp.m_config.m_bChannelIdMap = c.map;
    TZ_UI_Set_Sheet sheet(L"Settings", nullptr, c.start);
    sheet.Create();
    EXPECT_EQ(ListTitles(sheet), c.titles);
    EXPECT_EQ(sheet.GetActiveIndex(), c.active);
    EXPECT_EQ(StripText(sheet), c.titles[size_t(c.active)]);
    // A sheet with no help button and one with a hidden help button both pass.
    EXPECT_TRUE(!sheet.GetButton(IDHELP) || sheet.GetButton(IDHELP)->isHidden());
    // The global handle must name this row's sheet, not the one destroyed at the end of the
    // previous pass.
    EXPECT_EQ(g_hSettingsSheet.load(), sheet.GetSafeHwnd());
  }
  theApp.m_config.m_bChannelIdMap = 0;
}

TEST_F(SheetTest, AStateWithoutPagesOpensNoSheet) {
  theApp.m_nUIState = UI_STATE_TV_RECORD;
  TZ_UI_Set_Sheet sheet(L"Settings", nullptr, 0);
  EXPECT_EQ(sheet.GetPageCount(), 0);
  // With nothing to show, DoModal returns as if cancelled, and the empty prompter record proves
  // that no dialog was run on the way.
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_TRUE(fx.prompter.records.empty());
}

TEST_F(SheetTest, ALanguageSwitchRetitlesListTabsAndButtons) {
  // Each section is a text key and each entry a language. The file is written before the sheet is
  // made, so the English titles come from it too.
  fx.folder.write(fx.folder.setup("Language.ini"),
                  "[TZ_S_SET_SAVE_TITLE]\nEnglish=General\nDeutsch=Allgemein\n"
                  "[TZ_S_SET_CONNECT_TITLE]\nEnglish=Connection\nDeutsch=Verbindung\n"
                  "[TZ_S_SET_OK]\nEnglish=OK\nDeutsch=Gut\n"
                  "[TZ_S_SET_CANCEL]\nEnglish=Cancel\nDeutsch=Abbrechen\n"
                  "[TZ_S_SET_APPLY]\nEnglish=Apply\nDeutsch=Anwenden\n");
  theApp.m_nUIState = UI_STATE_FILE_STOP_L;
  TZ_UI_Set_Sheet sheet(L"Settings", nullptr, 0);
  sheet.Create();
  EXPECT_EQ(ListTitles(sheet), (std::vector<std::string>{"General", "Connection"}));
  theApp.m_config.m_strlanguage = L"Deutsch";
  // The message renews the page titles only in the sheet's list, tabs and strip; the buttons get
  // their texts from the separate SetButtonTexts call, so a language switch needs both while the
  // new language is set.
  SendMessage(sheet.GetSafeHwnd(), TZ_UI_MSG_RELOAD_PAGE_TITLES, 0, 0);
  sheet.SetButtonTexts();
  // English is set back before the checks, so the German texts found below must already be stored
  // in the widgets and not looked up when asked for.
  theApp.m_config.m_strlanguage = L"English";
  EXPECT_EQ(ListTitles(sheet), (std::vector<std::string>{"Allgemein", "Verbindung"}));
  EXPECT_EQ(sheet.GetTabControl()->tabText(1), QStringLiteral("Verbindung"));
  EXPECT_EQ(sheet.GetButton(IDOK)->text(), QStringLiteral("Gut"));
  EXPECT_EQ(sheet.GetButton(IDCANCEL)->text(), QStringLiteral("Abbrechen"));
  EXPECT_EQ(sheet.GetButton(ID_APPLY_NOW)->text(), QStringLiteral("Anwenden"));
  // Renewing the titles must not move the user: the same page stays active and its list row stays
  // selected.
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_TRUE(sheet.m_pageList->item(0)->isSelected());
  EXPECT_EQ(StripText(sheet), "Allgemein");
  // The strip follows the page the user picks, in the new language.
  sheet.OnClickPageList(1);
  EXPECT_EQ(StripText(sheet), "Verbindung");
}

TEST_F(SheetTest, ALockedPageBouncesBackUntilUnlocked) {
  theApp.m_nUIState = UI_STATE_CV_PLAY;
  TZ_UI_Set_Sheet sheet(L"Settings", nullptr, 0);
  sheet.Create();
  // The lock arrives while page 0 is active, so that is the page the sheet has to return to.
  SendMessage(sheet.GetSafeHwnd(), TZ_UI_MSG_LOCK_PAGES, 0, 0);
  sheet.OnClickPageList(2);
  // Lets anything the click queued run before the check, so a return to the old page that goes
  // through the event loop is counted as well.
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  SendMessage(sheet.GetSafeHwnd(), TZ_UI_MSG_UNLOCK_PAGES, 0, 0);
  // The same click as before, now index 2 (Connection) of General, Video, Connection and Schedule,
  // so only the unlock can explain the different outcome.
  sheet.OnClickPageList(2);
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet.GetActiveIndex(), 2);
}

TEST_F(SheetTest, TheCloseRequestAppliesOnlyTheActiveVideoPage) {
  theApp.m_nUIState = UI_STATE_CV_PLAY;
  TZ_UI_Set_Sheet sheet(L"Settings", nullptr, 0);
  HWND during = nullptr;
  // The hook runs inside DoModal, the one moment when the test can act on the open sheet. It
  // returns no value of its own, so the IDOK below comes from the close request.
  fx.prompter.onModal = [&](QDialog*) -> std::optional<int> {
    during = g_hSettingsSheet.load();
    // The General page was shown; with empty folders its apply would complain.
    sheet.OnClickPageList(1);
    SendMessage(g_hSettingsSheet.load(), TZ_UI_MSG_CLOSE_SETTINGS, 0, 0);
    return std::nullopt;
  };
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(during, sheet.GetSafeHwnd());
  // The handle is cleared when the modal run ends, though the sheet object still exists; code that
  // posts to the sheet can rely on null meaning that none is open.
  EXPECT_EQ(g_hSettingsSheet.load(), nullptr);
  EXPECT_TRUE(fx.MessageKeys().empty());
  // One format command shows that the video page was applied, and applied once.
  EXPECT_EQ(fx.libs.Count("NetSndOtherSetAVFormatCmd"), 1u);
  EXPECT_EQ(theApp.m_config.m_bVideoPageShown, 1);  // the main window clears it
}

TEST_F(SheetTest, PagesStayDarkOnWhiteInTheProgramsDarkStyle) {
  // ApplyAppStyle changes the whole application, so the old look is saved for the tests that
  // follow. The style is kept by name because Qt deletes the old style object when a new one is
  // set.
  const QString rules = qApp->styleSheet();
  const QPalette palette = QApplication::palette();
  const QString style = QApplication::style()->name();
  ApplyAppStyle(*qApp);
  {
    theApp.m_nUIState = UI_STATE_CV_PLAY;
    TZ_UI_Set_Sheet sheet(L"Settings", nullptr, 0);
    sheet.Create();
    sheet.show();
    QCoreApplication::processEvents();
    QWidget* page = sheet.GetActivePage();
    ASSERT_NE(page, nullptr);
    for (QWidget* w : page->findChildren<QWidget*>()) {
      // Labels and check boxes draw their text straight on the page's background, so these are the
      // ones that would become unreadable with light text.
      if (!qobject_cast<QLabel*>(w) && !qobject_cast<QCheckBox*>(w)) continue;
      if (!w->isEnabled()) continue;  // turned off: grey on purpose
      SCOPED_TRACE(w->metaObject()->className());
      EXPECT_LT(w->palette().color(QPalette::WindowText).lightness(), 100);
    }
    // The folder field: a light field with dark text, not the program's dark one.
    auto* edit = FindControlAs<QLineEdit>(page, 3208);
    ASSERT_NE(edit, nullptr);
    // Reads one pixel four columns from the right edge at half height, away from the start of the
    // text, so it shows the field's background.
    const QImage img = edit->grab().toImage();
    EXPECT_GT(QColor(img.pixel(img.width() - 4, img.height() / 2)).lightness(), 200);
    // A button turned off looks off: lighter text than one that is on.
    auto* button = page->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    const QImage on = button->grab().toImage();
    button->setEnabled(false);
    const QImage off = button->grab().toImage();
    button->setEnabled(true);
    // Lightness runs from 0 to 255, and the darkest pixel stands for the text. If the enabled
    // button's darkest is 20, the disabled one must stay above 60.
    auto darkest = [](const QImage& im) {
      int d = 255;
      for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) d = std::min(d, QColor(im.pixel(x, y)).lightness());
      return d;
    };
    EXPECT_GT(darkest(off), darkest(on) + 40);
    // A message the page opens keeps the program's own colours.
    auto* box = new QWidget(page, Qt::Dialog);
    box->show();
    QCoreApplication::processEvents();
    EXPECT_GT(box->palette().color(QPalette::WindowText).lightness(), 150);
    delete box;
  }
  qApp->setStyleSheet(rules);
  QApplication::setPalette(palette);
  QApplication::setStyle(QStyleFactory::create(style));
}

}  // namespace

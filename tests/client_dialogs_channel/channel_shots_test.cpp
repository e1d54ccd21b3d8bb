// The Channel page in the settings sheet during a scan and its Load and
// Save menus, in the program's own style: pictures for docs/ and the look
// check (tests/look/look_shot.h).
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "channel_fixture.h"
#include "core/app_style.h"
#include "core/lang_text.h"
#include "core/ui_state.h"
#include "look_shot.h"
#include "shot_language.h"

namespace {

using P = TZ_UI_Channel_Page;

// The menus the page pops up are shown over the sheet for their picture,
// instead of run.
struct ShotPrompter : ScriptedPrompter {
  QString name;
  QWidget* around = nullptr;
  int PopupMenu(QWidget* parent, QMenu* menu, QPoint at) override {
    menu->popup(at);
    look::ScreenShot(around->frameGeometry().united(menu->geometry()), name);
    menu->hide();
    return ScriptedPrompter::PopupMenu(parent, menu, at);
  }
};

TEST(ChannelShots, ThePageDuringAScanAndItsMenus) {
  ChannelFixture fx;
  ApplyAppStyle(*qApp);
  UseShotLanguage();
  // The skin pictures the build made (heading bar, row marks).
  for (const char* sub : {"skins", "res"})
    std::filesystem::copy(std::filesystem::path(CORVANE_BIN_DIR) / sub, fx.folder.dir() / sub,
                          std::filesystem::copy_options::recursive);
  ShotPrompter shots;
  SetPrompter(&shots);
  TZ_UI_Config& cfg = theApp.m_config;
  cfg.WriteString(L"Country", L"value", L"15");
  cfg.m_resolution.ntsc = 0;
  cfg.m_nBoxKind = 0;
  theApp.m_nUIState = UI_STATE_TV_PLAY;
  // The sheet as the program opens it, on its Channel page.
  SetSettingsPageMaker(SettingsPageKind::Channel, [] { return std::make_unique<P>(); });
  TZ_UI_Set_Sheet sheet(LangText("TZ_S_SET_TITLE"), nullptr, 1);
  sheet.Create();
  sheet.show();
  auto* page = dynamic_cast<P*>(sheet.PageOf(SettingsPageKind::Channel));
  ASSERT_NE(page, nullptr);
  shots.around = &sheet;
  auto ctl = [page](int id) { return FindControlAs<QAbstractButton>(page, id); };
  QTest::mouseClick(ctl(P::IDC_SCAN), Qt::LeftButton);
  const std::pair<int, int> found[] = {{3, 1700}, {5, 2868}, {6, 2980}, {8, 3124}, {10, 3348}, {21, 7684}, {33, 9604}};
  for (auto [n, f] : found) SendMessage(page->GetSafeHwnd(), TZ_UI_MSG_TV_SCAN_FOUND, WPARAM(f), LPARAM(n));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  look::Shot(&sheet, QStringLiteral("channel-page-scanning"));

  QTest::mouseClick(ctl(P::IDC_SCAN), Qt::LeftButton);  // stop
  ASSERT_FALSE(page->Scanning());
  shots.name = QStringLiteral("channel-load-menu");
  QTest::mouseClick(ctl(P::IDC_LOAD), Qt::LeftButton);
  shots.name = QStringLiteral("channel-save-menu");
  QTest::mouseClick(ctl(P::IDC_SAVE), Qt::LeftButton);
  SetPrompter(&fx.prompter);
  SetSettingsPageMaker(SettingsPageKind::Channel, nullptr);
}

}  // namespace

// The Channel page in the settings sheet during a scan and its Load and
// Save menus, saved as pictures: to $CORVANE_CHANNEL_SHOTS (default:
// channel-shots beside the build's test programs). scripts/channel-shots
// makes the pictures in docs/ with it under Xvfb.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include "channel_fixture.h"
#include "core/lang_text.h"
#include "core/ui_state.h"

namespace {

using P = TZ_UI_Channel_Page;

QString ShotFolder() {
  QString out = qEnvironmentVariable("CORVANE_CHANNEL_SHOTS");
  if (out.isEmpty()) out = QStringLiteral(CORVANE_BIN_DIR "/../channel-shots");
  QDir().mkpath(out);
  return out;
}

bool Varied(const QImage& img) {
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3)
      if (img.pixel(x, y) != img.pixel(0, 0)) return true;
  return false;
}

// Pictures of the menus the page pops up, instead of running them: the
// screen around the sheet with the menu over it where a display is there
// to read back, else the menu alone.
struct ShotPrompter : ScriptedPrompter {
  QString file;
  QWidget* around = nullptr;
  int PopupMenu(QWidget* parent, QMenu* menu, QPoint at) override {
    menu->popup(at);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    QImage img;
    if (QScreen* screen = QGuiApplication::primaryScreen(); screen && around) {
      const QRect r = around->frameGeometry().united(menu->geometry());
      img = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    }
    if (img.isNull() || !Varied(img)) img = menu->grab().toImage();
    EXPECT_TRUE(Varied(img)) << file.toStdString();
    EXPECT_TRUE(img.save(file, "PNG"));
    menu->hide();
    return ScriptedPrompter::PopupMenu(parent, menu, at);
  }
};

TEST(ChannelShots, ThePageDuringAScanAndItsMenus) {
  ChannelFixture fx;
  // The skin pictures the build made (heading bar, row marks).
  for (const char* sub : {"skins", "res"})
    std::filesystem::copy(std::filesystem::path(CORVANE_BIN_DIR) / sub, fx.folder.dir() / sub,
                          std::filesystem::copy_options::recursive);
  ShotPrompter shots;
  SetPrompter(&shots);
  const QString out = ShotFolder();
  TZ_UI_Config& cfg = theApp.m_config;
  cfg.WriteString(L"Country", L"value", L"15");
  cfg.m_bNTSC = 0;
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
  const QImage scanning = sheet.grab().toImage();
  EXPECT_TRUE(Varied(scanning));
  EXPECT_TRUE(scanning.save(out + "/channel-page-scanning.png", "PNG"));

  QTest::mouseClick(ctl(P::IDC_SCAN), Qt::LeftButton);  // stop
  ASSERT_FALSE(page->Scanning());
  shots.file = out + "/channel-load-menu.png";
  QTest::mouseClick(ctl(P::IDC_LOAD), Qt::LeftButton);
  shots.file = out + "/channel-save-menu.png";
  QTest::mouseClick(ctl(P::IDC_SAVE), Qt::LeftButton);
  SetPrompter(&fx.prompter);
  SetSettingsPageMaker(SettingsPageKind::Channel, nullptr);
}

}  // namespace

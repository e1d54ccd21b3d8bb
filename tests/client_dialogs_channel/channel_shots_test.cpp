// The Channel page during a scan and its Load and Save menus, saved as
// pictures: to $CORVANE_CHANNEL_SHOTS (default: channel-shots beside the
// build's test programs). The pictures in docs/ are made with it.
#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QTest>

#include "channel_fixture.h"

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

// Pictures of the menus the page pops up, instead of running them.
struct ShotPrompter : ScriptedPrompter {
  QString file;
  int PopupMenu(QWidget* parent, QMenu* menu, QPoint at) override {
    menu->popup(at);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const QImage img = menu->grab().toImage();
    EXPECT_TRUE(Varied(img)) << file.toStdString();
    EXPECT_TRUE(img.save(file, "PNG"));
    menu->hide();
    return ScriptedPrompter::PopupMenu(parent, menu, at);
  }
};

TEST(ChannelShots, ThePageDuringAScanAndItsMenus) {
  ChannelFixture fx;
  ShotPrompter shots;
  SetPrompter(&shots);
  const QString out = ShotFolder();
  theApp.m_config.WriteString(L"Country", L"value", L"15");
  theApp.m_config.m_bNTSC = 0;
  TZ_UI_Channel_Page& page = fx.Open();
  fx.sheet->resize(420, 420);
  QTest::mouseClick(fx.Ctl<QAbstractButton>(P::IDC_SCAN), Qt::LeftButton);
  const std::pair<int, int> found[] = {{2, 772}, {3, 884}, {4, 996}, {5, 1099}, {6, 2858}, {7, 2970}, {8, 3082}};
  for (auto [n, f] : found) fx.Deliver(TZ_UI_MSG_TV_SCAN_FOUND, WPARAM(f), LPARAM(n));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QImage scanning = fx.sheet->grab().toImage();
  EXPECT_TRUE(Varied(scanning));
  EXPECT_TRUE(scanning.save(out + "/channel-page-scanning.png", "PNG"));

  QTest::mouseClick(fx.Ctl<QAbstractButton>(P::IDC_SCAN), Qt::LeftButton);  // stop
  ASSERT_FALSE(page.Scanning());
  shots.file = out + "/channel-load-menu.png";
  QTest::mouseClick(fx.Ctl<QAbstractButton>(P::IDC_LOAD), Qt::LeftButton);
  shots.file = out + "/channel-save-menu.png";
  QTest::mouseClick(fx.Ctl<QAbstractButton>(P::IDC_SAVE), Qt::LeftButton);
  const QImage idle = fx.sheet->grab().toImage();
  EXPECT_TRUE(idle.save(out + "/channel-page.png", "PNG"));
  SetPrompter(&fx.prompter);
}

}  // namespace

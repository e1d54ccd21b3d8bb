#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QRegion>

#include "dialogs/dialogs.h"
#include "platform/ui/prompter.h"
#include "program_folder.h"

namespace {

TEST(DialogHelpers, BitmapToRegionLeavesOutTheKeyColour) {
  QImage img(6, 2, QImage::Format_RGB32);
  img.fill(qRgb(0, 255, 0));
  img.setPixel(1, 0, qRgb(200, 10, 10));
  img.setPixel(2, 0, qRgb(18, 250, 0));   // red just above the key range
  img.setPixel(4, 0, qRgb(0, 237, 0));    // green just below it
  img.setPixel(5, 1, qRgb(10, 240, 17));  // inside the range: key colour
  const QRegion r = BitmapToRegion(img);
  std::vector<QRect> rects(r.begin(), r.end());
  EXPECT_TRUE(r.contains(QPoint(1, 0)));
  EXPECT_TRUE(r.contains(QPoint(2, 0)));
  EXPECT_TRUE(r.contains(QPoint(4, 0)));
  EXPECT_FALSE(r.contains(QPoint(3, 0)));
  EXPECT_FALSE(r.contains(QPoint(0, 0)));
  EXPECT_FALSE(r.contains(QPoint(5, 1)));
  EXPECT_TRUE(BitmapToRegion(QImage()).isEmpty());
}

TEST(DialogHelpers, AppendBackslashAndPermissionMessage) {
  EXPECT_EQ(AppendBackslash(L"C:\\rec"), L"C:\\rec\\");
  EXPECT_EQ(AppendBackslash(L"C:\\rec\\"), L"C:\\rec\\");
  EXPECT_EQ(AppendBackslash(L""), L"\\");

  static int argc = 1;
  static char name[] = "client_core_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  ProgramFolderFixture folder;
  folder.write(folder.setup("Language.ini"), "[TZ_S_PERMISSION_DENIED]\nEnglish=Not allowed\n");
  ScriptedPrompter p;
  SetPrompter(&p);
  EXPECT_EQ(OnPermissionDenied(nullptr), 0);
  SetPrompter(nullptr);
  ASSERT_EQ(p.messages().size(), 1u);
  EXPECT_EQ(p.messages()[0].text, L"Not allowed");
  EXPECT_EQ(p.messages()[0].caption, L"Message");
  EXPECT_EQ(p.messages()[0].type, MB_ICONINFORMATION);

  // Every dialog runs through the prompter, so none blocks.
  TZ_UI_ErrorInfoDlg err(nullptr, nullptr, 10);
  SetPrompter(&p);
  EXPECT_EQ(err.DoModal(), IDCANCEL);
  SetPrompter(nullptr);
  EXPECT_EQ(p.records.back().dialog, "TZ_UI_ErrorInfoDlg");
}

}  // namespace

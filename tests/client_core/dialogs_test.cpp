#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegion>

#include "core/app.h"
#include "dialogs/dialog_helpers.h"
#include "core/box_files.h"
#include "dialogs/notices.h"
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
  TZ_UI_ErrorInfoDlg err(nullptr, 10);
  SetPrompter(&p);
  EXPECT_EQ(err.DoModal(), IDCANCEL);
  SetPrompter(nullptr);
  EXPECT_EQ(p.records.back().dialog, "TZ_UI_ErrorInfoDlg");
}

}  // namespace

namespace {

// The error dialog is never empty: it shows the message of its code.
TEST(ErrorDialog, ShowsTheMessageOfItsCode) {
  static int argc = 1;
  static char name[] = "client_core_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  const struct {
    int code, linkType;
    const char* key;
  } cases[] = {
      {0, 0, "TZ_S_LOGIN_ERR_UNKNOWN"},     {4, 0, "TZ_S_LOGIN_ERR_4"},
      {12, 1, "TZ_S_LOGIN_ERR_12"},         {12, 2, "COR_DIRECTLINK_RTSP_FAILED"},
      {13, 0, "TZ_S_LOGIN_ERR_13"},         {14, 0, "TZ_S_AV_INSIDE_ERROR"},
      {1010, 0, "TZ_S_LOGIN_ERR_BOX_NOT_FOUND"}, {0xDF8015, 0, "TZ_S_LOGIN_ERR_BOX_NOT_FOUND"},
      {0xDF8010, 0, "TZ_S_LOGIN_ERR_SERVER_FAIL"},
      {static_cast<int>(0x80040229u), 0, "TZ_S_AV_E_CREATENETGRAPH"}, {-5, 0, "TZ_S_AV_INSIDE_ERROR"},
  };
  for (const auto& c : cases) EXPECT_STREQ(ErrorInfoTextKey(c.code, c.linkType), c.key) << c.code;

  ProgramFolderFixture folder;
  folder.write(folder.setup("Language.ini"),
               "[TZ_S_LOGIN_ERR_4]\nEnglish=The connection could not be opened.\n[TZ_S_SET_OK]\nEnglish=OK\n");
  theApp.m_config.m_strlanguage = L"English";
  TZ_UI_ErrorInfoDlg dlg(nullptr, 4);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Message"));
  auto* text = dlg.findChild<QLabel*>(QStringLiteral("ctl_1188"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("The connection could not be opened."));
  auto* ok = dlg.findChild<QPushButton*>(QStringLiteral("ctl_1"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
}

}  // namespace

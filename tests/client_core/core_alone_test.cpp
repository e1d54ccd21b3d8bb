// The core linked whole and alone, without the dialogs library: the main
// window opens each dialog through its opener, and a dialog nobody
// installed opens nothing.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/dialog_openers.h"
#include "core/main_window.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"
#include "program_folder.h"

namespace {

class CoreAlone : public ::testing::Test {
 protected:
  ProgramFolderFixture folder;
  ScriptedPrompter prompter;
  VirtualTimerService timers;
  std::unique_ptr<TZ_UI_RavavPlayDlg> dlg;
  std::vector<std::pair<std::string, QWidget*>> opened;

  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "core_alone_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    SetPrompter(&prompter);
    SetTimerService(&timers);
    dlg = std::make_unique<TZ_UI_RavavPlayDlg>();
    dlg->show();
  }
  void TearDown() override {
    dlg.reset();
    ResetDialogOpeners();
    SetTimerService(nullptr);
    SetPrompter(nullptr);
  }
  void FakeOpeners() {
    TZ_UI_DialogOpeners& o = DialogOpeners();
    o.aboutBox = [this](QWidget* p) {
      opened.emplace_back("about", p);
      return IDOK;
    };
    o.boxFileBrowser = [this](QWidget* p) {
      opened.emplace_back("browser", p);
      return IDOK;
    };
  }
};

TEST_F(CoreAlone, MenuCommandsOpenTheirDialogsThroughTheOpeners) {
  FakeOpeners();
  const struct {
    int command;
    const char* dialog;
  } cases[] = {{32915, "about"}, {32881, "browser"}, {32936, "browser"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    opened.clear();
    dlg->OnCommand(c.command);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, c.dialog);
    EXPECT_EQ(opened[0].second, dlg.get());  // over the main window
  }
}

TEST_F(CoreAlone, NothingInstalledOpensNothing) {
  FakeOpeners();
  ResetDialogOpeners();
  dlg->OnCommand(32915);
  dlg->OnCommand(32881);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(prompter.records.empty());  // no window ran modally, no message
  EXPECT_EQ(DialogOpeners().makeRemotePad(), nullptr);
  EXPECT_EQ(DialogOpeners().settingsSheetWindow(), nullptr);
}

}  // namespace

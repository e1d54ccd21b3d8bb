// The box maintenance dialogs over a recording fake of the network library,
// in a program folder of their own, with scripted prompts and virtual timers.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../client_core/program_folder.h"
#include "core/app.h"
#include "core/event_bridge.h"
#include "core/recording_libraries.h"
#include "core/receivers.h"
#include "core/box_files.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"

// Replaces the outside world for one test: prompts, timers and the network library become
// recording fakes, and files live in a folder of the test's own. Setup installs the fakes and
// resets the global application state that an earlier test may have changed; teardown removes them
// again. The helpers turn the raw recordings into short lists in the order of the calls, ready to
// compare. A derived setup must call this one first.
class BoxDialogsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // QApplication keeps references to these for its whole life, so they are static. It is created
    // once and reused by later tests, because Qt allows one application object at a time.
    static int argc = 1;
    static char arg0[] = "box_dialogs_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    std::filesystem::copy_file(std::filesystem::path(CORVANE_BIN_DIR) / "Setup" / "Language.ini",
                               folder.setup("Language.ini"));
    folder.write(folder.setup("property.ini"), "");
    SetPrompter(&prompter);
    SetTimerService(&timers);
    libs.netStat = 0x1010;  // logged in
    SetLibraries(&libs);
    TZ_UI_Config& c = theApp.m_config;
    c.m_strIniPath = L".\\Setup\\property.ini";
    c.m_strlanguage = L"English";
    c.m_nUserType = 0;
    c.m_bRelayID = 0;
    c.m_AutoDel = c.m_AutoLogout = 0;
    c.m_bTransferActive = c.m_bDeleteAfterDownload = 0;
    c.m_arrChannels.clear();
    c.m_SnapPath.clear();
    c.m_snapformat = 0;
    // With user type 0 this state enables the about box's update button.
    theApp.m_nUIState = 2;
    ClearAllReceivers();
  }
  void TearDown() override {
    // The globals point at members of this fixture, so they are cleared before those members are
    // destroyed.
    SetLibraries(nullptr);
    SetTimerService(nullptr);
    SetPrompter(nullptr);
    theApp.m_nUIState = -1;
    theApp.m_nFileListTarget = -1;
    g_strTranPath.clear();
  }
  bool Shown(const std::string& key) const {
    for (const PromptRecord& r : prompter.messages())
      if (r.key == key) return true;
    return false;
  }
  std::vector<std::string> Modals() const {
    std::vector<std::string> out;
    for (const PromptRecord& r : prompter.records)
      if (r.kind == PromptRecord::Modal) out.push_back(r.dialog);
    return out;
  }

  // Declared first, so it is destroyed last and the folder outlives the fakes.
  ProgramFolderFixture folder;
  ScriptedPrompter prompter;
  VirtualTimerService timers;
  RecordingLibraries libs;

  // The dl_cmd types sent, in order.
  std::vector<std::uint32_t> DlTypes() const {
    std::vector<std::uint32_t> t;
    for (const dl_cmd& c : libs.DlCmds()) t.push_back(c.type);
    return t;
  }
  // The lengths of the firmware images handed to the library; each buffer
  // must carry one zero byte more.
  std::vector<int> Copied() const {
    std::vector<int> out;
    for (const RecordingLibraries::Call& c : libs.CallsOf("CopyUpdateFile")) {
      // The recording keeps arguments as text, so the length is converted back to a number.
      out.push_back(std::stoi(c.args[0]));
      EXPECT_TRUE(!c.bytes.empty() && c.bytes.back() == 0);
    }
    return out;
  }
  std::vector<unsigned> Announced() const {
    std::vector<unsigned> out;
    for (const auto& n : libs.NumbersOf("NetSndOtherUpdateVSCmd")) out.push_back(static_cast<unsigned>(n[0]));
    return out;
  }
};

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
#include "../client_core/quiet_net_link.h"
#include "core/app.h"
#include "core/event_bridge.h"
#include "core/event_bridge_links.h"
#include "core/receivers.h"
#include "core/box_files.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"

struct RecordingNet : QuietNetLink {
  std::vector<dl_cmd> dl;
  int boxInfoRequests = 0;
  int netStat = 0x1010;
  std::vector<int> copied;       // CopyUpdateFile lengths
  std::vector<unsigned> announced;
  bool announceOk = true;
  bool dlOk = true;

  bool NetSndDLCmd(dl_cmd& c) override {
    dl.push_back(c);
    return dlOk;
  }
  bool NetSndOtherGetBoxInfoCmd() override {
    ++boxInfoRequests;
    return true;
  }
  int NetGetNetStat() override { return netStat; }
  void CopyUpdateFile(char* data, int len) override {
    // The buffer carries one zero byte more.
    EXPECT_EQ(data[len], '\0');
    copied.push_back(len);
  }
  bool NetSndOtherUpdateVSCmd(unsigned length) override {
    announced.push_back(length);
    return announceOk;
  }
  std::vector<std::uint32_t> Types() const {
    std::vector<std::uint32_t> t;
    for (const dl_cmd& c : dl) t.push_back(c.type);
    return t;
  }
};

class BoxDialogsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "box_dialogs_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    std::filesystem::copy_file(std::filesystem::path(CORVANE_BIN_DIR) / "Setup" / "Language.ini",
                               folder.setup("Language.ini"));
    folder.write(folder.setup("property.ini"), "");
    SetPrompter(&prompter);
    SetTimerService(&timers);
    SetNetLink(&net);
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
    theApp.m_nUIState = 2;
    ClearAllReceivers();
  }
  void TearDown() override {
    SetNetLink(nullptr);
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

  ProgramFolderFixture folder;
  ScriptedPrompter prompter;
  VirtualTimerService timers;
  RecordingNet net;
};

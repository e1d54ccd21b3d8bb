// A program folder with the skins, an English box login, scripted prompts,
// virtual timers and a network link that keeps every IR command: what the
// pad and the wizard need to run headless.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/skin_loader.h"
#include "core/app.h"
#include "core/user_data.h"
#include "core/remoter_mapping.h"
#include "dialogs/remote_pane.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"
#include "core/recording_libraries.h"
#include "program_folder.h"

// Prepares global program state for tests of the pad and the wizard, and undoes the parts that
// point into the fixture. SetUp fills the program folder first, then installs the scripted
// services, resets the shared config and profile set, and builds the pad last. Tests drive the pad
// and read the outcome from the prompter's records or from the commands kept in libs. A derived
// fixture calls this SetUp before its own steps and this TearDown after them.
class IRWindows : public ::testing::Test {
 protected:
  static constexpr const wchar_t* kBox = L"AB12CD34EF56";

  void SetUp() override {
    // Static because QApplication keeps a reference to argc and the argv pointer for as long as it
    // lives, which is past this test.
    static int argc = 1;
    static char arg0[] = "ir_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    // Both spellings are tried since file names may be case-sensitive; where they are not, the
    // second copy overwrites the first.
    for (const char* sub : {"skins", "Skins", "Setup"}) {
      const std::filesystem::path from = std::filesystem::path(CORVANE_BIN_DIR) / sub;
      if (std::filesystem::exists(from))
        std::filesystem::copy(from, folder.dir() / sub,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
    folder.write(folder.setup("property.ini"), "");
    SetPrompter(&prompter);
    SetTimerService(&timers);
    SetLibraries(&libs);
    // theApp outlives each test, so values an earlier test left behind are reset here.
    TZ_UI_Config& c = theApp.m_config;
    c.m_strlanguage = L"English";
    c.m_nBoxKind = 0;
    c.m_nSelectedSource = 1;
    c.m_nIRLearnState = 0;
    c.m_nIRLearnKey = -1;
    c.m_nIRPendingKey = -1;
    c.m_remoterA = TZ_UI_RemoterMapping();
    c.m_remoterB = TZ_UI_RemoterMapping();
    g_irProfileSet = IRProfileSet();
    g_strIRProfilePath.clear();
    theApp.m_strLoginID = kBox;
    CreateUserDataFolder(kBox);
    LoadPadSkin(c.m_skin);
    pad = std::make_unique<TZ_UI_RemotePaneDlg>();
    theApp.m_pRemotePane = pad.get();
  }
  void TearDown() override {
    // Cleared before the pad dies so theApp holds no dangling pointer; the services go after it,
    // so its destructor still finds them installed.
    theApp.m_pRemotePane = nullptr;
    pad.reset();
    SetLibraries(nullptr);
    SetTimerService(nullptr);
    SetPrompter(nullptr);
    theApp.m_strLoginID.clear();
  }

  static void LoadPadSkin(SkinLayout& skin) {
    const std::string ini = ".\\skins\\skin.ini";
    LoadSkinWindowRects(skin, ini);
    LoadSkinAvKeyRects(skin, ini);
    LoadSkinWindowImages(skin, ini);
  }

  std::vector<std::string> MessageKeys() const {
    std::vector<std::string> keys;
    for (const PromptRecord& r : prompter.messages()) keys.push_back(r.key);
    return keys;
  }

  ProgramFolderFixture folder;
  ScriptedPrompter prompter;
  VirtualTimerService timers;
  RecordingLibraries libs;

  // The rm_cmds sent: type, remote name, key and the table bytes.
  struct SentRm {
    std::uint32_t type;
    std::wstring name;
    std::uint32_t key;
    std::vector<std::uint8_t> table;
  };
  // Commands and calls are paired by index, so both lists must have the same length and order.
  std::vector<SentRm> Rm() const {
    const std::vector<rm_cmd> cmds = libs.RmCmds();
    const std::vector<RecordingLibraries::Call> calls = libs.CallsOf("NetSndRMCmd");
    std::vector<SentRm> out;
    for (std::size_t i = 0; i < cmds.size(); ++i)
      out.push_back({cmds[i].type, cmds[i].remote_name, cmds[i].key_no, calls[i].bytes});
    return out;
  }
  // The command types sent, as "0,2,2,1".
  std::string RmTypes() const {
    std::string s;
    for (const SentRm& c : Rm()) s += (s.empty() ? "" : ",") + std::to_string(c.type);
    return s;
  }
  std::unique_ptr<TZ_UI_RemotePaneDlg> pad;
};

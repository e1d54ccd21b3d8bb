// A program folder with the texts, the scripted prompter, virtual timers and
// the recording fake of the two libraries, which keeps what the settings
// windows ask.
#pragma once

#include <QApplication>

#include <array>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/receivers.h"
#include "core/recording_libraries.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"
#include "program_folder.h"

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "client_dialogs_settings";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

class SettingsFixture {
 public:
  SettingsFixture() {
    EnsureApp();
    // The program's own texts, so every key reads as a user sees it.
    std::filesystem::copy_file(std::filesystem::path(CORVANE_SOURCE_DIR) / "resources/Setup/Language.ini",
                               folder.setup("Language.ini"));
    theApp.m_config.m_strlanguage = L"English";
    theApp.m_config.m_strIniPath = L".\\setup\\property.ini";
    libs.onCall = [this](const std::string& name) {
      if (name == "NetSndOtherSetAVFormatCmd") formatTimes.push_back(timers.now());
    };
    SetLibraries(&libs);
    SetPrompter(&prompter);
    SetTimerService(&timers);
    ClearAllReceivers();
  }
  ~SettingsFixture() {
    SetLibraries(nullptr);
    SetPrompter(nullptr);
    SetTimerService(nullptr);
    theApp.m_nUIState = -1;
  }
  // The windows the player was asked to draw the live picture into.
  std::vector<HWND> VideoWindows() const {
    std::vector<HWND> out;
    for (const auto& args : libs.NumbersOf("ChangeVideoWindow"))
      out.push_back(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(args[1])));
    return out;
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
  std::vector<std::uint64_t> formatTimes;  // when each A/V format command went
};

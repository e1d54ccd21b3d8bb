// A program folder with the texts, the scripted prompter, virtual timers and
// fakes of the two libraries that record what the settings windows ask.
#pragma once

#include <QApplication>

#include <array>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/event_bridge_links.h"
#include "core/receivers.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"
#include "program_folder.h"
#include "quiet_net_link.h"

struct SettingsNet : QuietNetLink {
  struct Port {
    unsigned mode, cmd, rtsp, av, flag;
  };
  struct Format {
    int frameRate, bitRate, audio, code;
    bool first, audioChanged;
    std::uint64_t at;
  };
  std::vector<Port> ports;
  std::vector<account_cmd> accounts;
  std::vector<std::array<int, 4>> pictures;  // as sent: brightness, hue, saturation, contrast
  std::vector<Format> formats;
  std::vector<LOGIN_PM> logins;
  int teardowns = 0;
  bool sendOk = true;
  VirtualTimerService* clock = nullptr;

  bool NetSndOtherSetPortCmd(unsigned m, unsigned c, unsigned r, unsigned a, unsigned f) override {
    ports.push_back({m, c, r, a, f});
    return sendOk;
  }
  bool NetSndAccountCmd(account_cmd& cmd) override {
    accounts.push_back(cmd);
    return sendOk;
  }
  bool NetSndOtherSetVPParamCmd(int b, int h, int s, int c) override {
    pictures.push_back({b, h, s, c});
    return true;
  }
  bool NetSndOtherSetAVFormatCmd(int fr, int br, int a, int code, bool first, bool changed) override {
    formats.push_back({fr, br, a, code, first, changed, clock ? clock->now() : 0});
    return true;
  }
  bool NetLogin(const LOGIN_PM& pm) override {
    logins.push_back(pm);
    return true;
  }
  bool NetTearDown() override {
    ++teardowns;
    return true;
  }
};

struct SettingsPlayer : TZ_UI_PlayerLink {
  std::vector<HWND> windows;
  int releases = 0;
  int Video_Write_RingBuffer(unsigned char*, unsigned) override { return 0; }
  int Audio_Write_RingBuffer(unsigned char*, unsigned) override { return 0; }
  long SetResolution(int, int) override { return 0; }
  long ReBuildNetGraph() override { return 0; }
  long SetRenderMode(int, int&) override { return 0; }
  long GetRenderMode(int&, int&) override { return 0; }
  long SetTimeShiftState(int) override { return 0; }
  long SetPlayWnd(HWND, HWND) override { return 0; }
  long CreateNetSource() override { return 0; }
  long Release() override { return ++releases, 0; }
  long SetSound(long, int) override { return 0; }
  long ShowChangeSourceText(const std::wstring&) override { return 0; }
  long ShowChannelText(const std::wstring&, int) override { return 0; }
  long ChangeVideoWindow(int, HWND video) override {
    windows.push_back(video);
    return 0;
  }
};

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
    net.clock = &timers;
    SetNetLink(&net);
    SetPlayerLink(&player);
    SetPrompter(&prompter);
    SetTimerService(&timers);
    ClearAllReceivers();
  }
  ~SettingsFixture() {
    SetNetLink(nullptr);
    SetPlayerLink(nullptr);
    SetPrompter(nullptr);
    SetTimerService(nullptr);
    theApp.m_nUIState = -1;
  }
  std::vector<std::string> MessageKeys() const {
    std::vector<std::string> keys;
    for (const PromptRecord& r : prompter.messages()) keys.push_back(r.key);
    return keys;
  }

  ProgramFolderFixture folder;
  ScriptedPrompter prompter;
  VirtualTimerService timers;
  SettingsNet net;
  SettingsPlayer player;
};

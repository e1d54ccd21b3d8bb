// The main window and the play list over the recording fake of the two
// libraries: what the window asks of the player and the network library is
// logged, and the answers are set by the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/image_button.h"
#include "controls/name_edits.h"
#include "core/app.h"
#include "core/box_files.h"
#include "core/event_bridge.h"
#include "core/full_screen_pane.h"
#include "core/recording_libraries.h"
#include "core/main_window.h"
#include "core/play_list.h"
#include "core/ui_state.h"
#include "core/user_data.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"
#include "program_folder.h"

// The player calls the file and time-shift paths are judged by; queries and
// the live picture's upkeep are left out.
inline const char* const kPlayerSteps[] = {
    "SetResolution", "ReBuildNetGraph", "CreateNetSource", "Release", "CreateFileSource", "FilePlay",
    "FilePause", "FileStop", "FileSetCurrentPosition", "OpenTimeShift", "TimeShiftPlay", "TimeShiftPasue",
    "SetTSPlayPos", "SetNetFileDuration", "SetRecordPause"};

// Builds a fresh main window and play list for each test and wires them to the global theApp.
// SetUp installs the fakes first, then fills in the configuration, then makes the play list, the
// optional pane and the window; TearDown undoes this in the opposite direction. Tests drive the
// window through State, Send and Command, then read back the library log, the prompter's messages
// or the list's rows.
class FilesFixture : public ::testing::Test {
 protected:
  // The fakes are declared ahead of the windows, and members are destroyed in reverse, so they
  // outlive the windows even if TearDown is not reached.
  ProgramFolderFixture folder;
  ScriptedPrompter prompter;
  VirtualTimerService timers;
  RecordingLibraries libs;
  std::unique_ptr<CPlayList> playList;
  // Made only where a fixture asks for it (WithFullScreenPane).
  std::unique_ptr<TZ_UI_FullScreenPane> bar;
  std::unique_ptr<TZ_UI_RavavPlayDlg> dlg;
  std::filesystem::path records;

  void SetUp() override {
    // QApplication keeps references to argc and argv, so they are static. The application is made
    // once per process and left for the tests that follow.
    static int argc = 1;
    static char arg0[] = "files_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    const std::filesystem::path skins = std::filesystem::path(CORVANE_BIN_DIR) / "skins";
    if (std::filesystem::exists(skins))
      std::filesystem::copy(skins, folder.dir() / "skins", std::filesystem::copy_options::recursive);
    // Unlike the skins, this file is required: copy_file throws when it is absent.
    std::filesystem::copy_file(std::filesystem::path(CORVANE_BIN_DIR) / "Setup" / "Language.ini",
                               folder.setup("Language.ini"));
    records = folder.dir() / "record";
    std::filesystem::create_directories(records);
    // The fakes go in before any window is constructed, so calls made by the constructors reach
    // them too.
    SetPrompter(&prompter);
    SetTimerService(&timers);
    libs.duration = 120.0;
    libs.avState = 3;
    SetLibraries(&libs);
    // theApp outlives each test and TearDown leaves m_config as it is, so what a test relies on is
    // set afresh here.
    TZ_UI_Config& c = theApp.m_config;
    c.m_strlanguage = L"English";
    c.m_nBoxKind = 1;
    c.m_nUserType = 0;
    c.m_bRelayID = 0;
    c.m_BuffOn = c.m_bBuffState = 0;
    c.m_Volume = 500;
    c.m_mute = 0;
    c.m_nBoxVersionClass = 1;
    c.m_nVideoSource = 2;
    c.m_RecordPath = QString::fromStdString(records.string()).toStdWString();
    c.m_arrChannels.clear();
    theApp.m_strLoginID = L"AB12CD34";
    CreateUserDataFolder(theApp.m_strLoginID);
    playList = std::make_unique<CPlayList>();
    theApp.m_pPlayList = playList.get();
    if (WithFullScreenPane()) {
      bar = std::make_unique<TZ_UI_FullScreenPane>();
      theApp.m_pFullScreenPane = bar.get();
    }
    dlg = std::make_unique<TZ_UI_RavavPlayDlg>();
    theApp.m_pMainWnd = dlg.get();
    dlg->show();
  }
  void TearDown() override {
    // The window goes first, while theApp still points at a live play list and pane. Each of those
    // pointers is then cleared before its object is deleted, and the fakes are taken out last.
    dlg.reset();
    theApp.m_pMainWnd = nullptr;
    theApp.m_pFullScreenPane = nullptr;
    bar.reset();
    theApp.m_pPlayList = nullptr;
    playList.reset();
    SetLibraries(nullptr);
    SetTimerService(nullptr);
    SetPrompter(nullptr);
    theApp.m_nUIState = -1;
    theApp.m_strLoginID.clear();
    theApp.m_nFileListTarget = -1;
  }

  // Asked from SetUp, when the object is fully constructed, so a derived fixture's override takes
  // effect.
  virtual bool WithFullScreenPane() const { return false; }

  // The player's steps, as "Name" or "Name(args)", in order.
  std::vector<std::string> PlayerCalls() const {
    std::vector<std::string> out;
    // Only the part before "(" is compared, and it must match whole: "FilePlay(1)" counts as
    // "FilePlay", but a longer name beginning the same way does not. Without a parenthesis, find
    // gives npos and the entire entry is compared.
    for (const std::string& c : libs.Calls())
      for (const char* step : kPlayerSteps)
        if (c.compare(0, c.find('('), step) == 0) out.push_back(c);
    return out;
  }
  // The source letters sent to the box.
  std::vector<char> Sources() const {
    std::vector<char> out;
    // An empty argument becomes 0 rather than being dropped, so the result has one entry per
    // logged command.
    for (const std::string& a : libs.FirstArgs("NetSndOtherSetSourceCmd")) out.push_back(a.empty() ? 0 : a[0]);
    return out;
  }

  // Forces the state directly, without the steps that normally lead to it, then has the window
  // refresh its controls.
  void State(int s) {
    theApp.m_nUIState = s;
    dlg->UpdateControls(0x1111);
  }
  LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessage(dlg->hwnd(), msg, w, l); }
  void Command(int id) { Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0)); }
  std::vector<std::string> MessageKeys() const {
    std::vector<std::string> keys;
    for (const PromptRecord& r : prompter.messages()) keys.push_back(r.key.empty() ? QString::fromStdWString(r.text).toStdString() : r.key);
    return keys;
  }
  // Only writes the file; the play list is not told of it.
  std::filesystem::path Touch(const std::string& name, const std::string& content = "x") {
    const auto p = records / name;
    folder.write(p, content);
    return p;
  }
  static std::wstring W(const std::filesystem::path& p) { return QString::fromStdString(p.string()).toStdWString(); }
  // Shown texts of the play list, in row order.
  std::vector<std::wstring> Rows() const {
    // Reads the names stored in m_mapItems, in the map's order, whereas Ids and Row walk the rows
    // of the list itself.
    std::vector<std::wstring> out;
    for (const auto& [id, rec] : playList->m_list->m_mapItems) out.push_back(rec.name);
    return out;
  }
  std::vector<int> Ids() const {
    std::vector<int> out;
    for (int r = 0; r < playList->m_list->GetCount(); ++r) out.push_back(playList->m_list->GetItemData(r));
    return out;
  }
  // The text must match exactly; the first of several equal rows wins, and -1 means none.
  int Row(const std::wstring& name) const {
    for (int r = 0; r < playList->m_list->GetCount(); ++r)
      if (playList->m_list->item(r)->text().toStdWString() == name) return r;
    return -1;
  }
};

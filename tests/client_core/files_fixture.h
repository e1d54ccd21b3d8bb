// The main window and the play list over recording fakes of the two
// libraries: what the window asks of the player and the network library is
// logged, and the answers are set by the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "controls/image_button.h"
#include "controls/name_edits.h"
#include "core/app.h"
#include "core/box_files.h"
#include "core/event_bridge.h"
#include "core/event_bridge_links.h"
#include "quiet_net_link.h"
#include "core/main_links.h"
#include "core/main_window.h"
#include "core/play_list.h"
#include "core/ui_state.h"
#include "core/user_data.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"
#include "program_folder.h"

// Every call as "Name" or "Name(arg)"; results by name (default 0).
struct CallLog {
  std::vector<std::string> calls;
  std::map<std::string, long> results;
  long Call(const std::string& name, const std::string& arg = {}) {
    calls.push_back(arg.empty() ? name : name + "(" + arg + ")");
    auto it = results.find(name);
    return it == results.end() ? 0 : it->second;
  }
  void Clear() { calls.clear(); }
};

struct RecordingPlayer : TZ_UI_PlayerLink {
  CallLog log;
  double duration = 120.0, position = 0.0;
  unsigned tsSize = 0, tsPos = 0;
  int netFileMs = 0;
  int avState = 3;

  int Video_Write_RingBuffer(unsigned char*, unsigned) override { return 0; }
  int Audio_Write_RingBuffer(unsigned char*, unsigned) override { return 0; }
  long SetResolution(int i, int s) override { return log.Call("SetResolution", std::to_string(i) + "," + std::to_string(s)); }
  long ReBuildNetGraph() override { return log.Call("ReBuildNetGraph"); }
  long SetRenderMode(int, int&) override { return 0; }
  long GetRenderMode(int&, int&) override { return 0; }
  long SetTimeShiftState(int) override { return 0; }
  long SetPlayWnd(HWND, HWND) override { return 0; }
  long CreateNetSource() override { return log.Call("CreateNetSource"); }
  long Release() override { return log.Call("Release"); }
  long SetSound(long, int) override { return 0; }
  long ShowChangeSourceText(const std::wstring&) override { return 0; }
  long ShowChannelText(const std::wstring&, int) override { return 0; }
  long CreateFileSource(const std::wstring& path) override {
    return log.Call("CreateFileSource", QString::fromStdWString(path).toStdString());
  }
  long FilePlay() override { return log.Call("FilePlay"); }
  long FilePause() override { return log.Call("FilePause"); }
  long FileStop() override { return log.Call("FileStop"); }
  long FileGetDuration(double& s) override {
    s = duration;
    return 0;
  }
  long FileGetCurrentPosition(double& s) override {
    s = position;
    return 0;
  }
  long FileSetCurrentPosition(double s) override { return log.Call("FileSetCurrentPosition", std::to_string(static_cast<int>(s))); }
  long OpenTimeShift(int on, int netFile) override {
    return log.Call("OpenTimeShift", std::to_string(on) + "," + std::to_string(netFile));
  }
  long TimeShiftPlay() override { return log.Call("TimeShiftPlay"); }
  long TimeShiftPasue() override { return log.Call("TimeShiftPasue"); }
  long SetTSPlayPos(unsigned p) override { return log.Call("SetTSPlayPos", std::to_string(p)); }
  long GetTSPlayPos(unsigned& p) override {
    p = tsPos;
    return 0;
  }
  long GetTSBufSize(unsigned& s) override {
    s = tsSize;
    return 0;
  }
  void SetNetFileDuration(int ms) override {
    netFileMs = ms;
    log.Call("SetNetFileDuration", std::to_string(ms));
  }
  int GetNetFileDuration() override { return netFileMs; }
  long GetAVState(int& state) override {
    state = avState;
    return 0;
  }
  void SetRecordPause(int pause) override { log.Call("SetRecordPause", std::to_string(pause)); }
};

struct RecordingNet : QuietNetLink {
  std::vector<dl_cmd> dl;
  std::vector<pb_cmd> pb;
  int netStat = 0x1030;
  std::mutex lock;  // the box-file worker sends from its own thread

  bool NetSndDLCmd(dl_cmd& c) override {
    std::lock_guard<std::mutex> lk(lock);
    dl.push_back(c);
    return true;
  }
  bool NetSndPBCmd(pb_cmd& c) override {
    std::lock_guard<std::mutex> lk(lock);
    pb.push_back(c);
    return true;
  }
  int NetGetNetStat() override { return netStat; }
  std::vector<pb_cmd> Pb() {
    std::lock_guard<std::mutex> lk(lock);
    return pb;
  }
};

// The main window's own calls of the libraries that are not files.
struct QuietLinks : TZ_UI_MainLinks {
  bool SetSource(char, int) override { return true; }
  bool SendTVCmd(int, int, int) override { return true; }
  int GetChgTvChid(int id) override { return id; }
  void TearDown() override { ++tearDowns; }
  long SetSound(long, int) override { return 0; }
  long Release() override { return 0; }
  void ChangeSource() override {}
  void ChangeChannel() override {}
  void ShowChannelText(const std::wstring&, int) override {}
  void ShowChangeSourceText(const std::wstring&) override {}
  void ReSizeWindow(int) override {}
  int tearDowns = 0;
};

class FilesFixture : public ::testing::Test {
 protected:
  ProgramFolderFixture folder;
  ScriptedPrompter prompter;
  VirtualTimerService timers;
  RecordingPlayer player;
  RecordingNet net;
  QuietLinks links;
  std::unique_ptr<CPlayList> playList;
  std::unique_ptr<TZ_UI_RavavPlayDlg> dlg;
  std::filesystem::path records;

  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "files_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    const std::filesystem::path skins = std::filesystem::path(CORVANE_BIN_DIR) / "skins";
    if (std::filesystem::exists(skins))
      std::filesystem::copy(skins, folder.dir() / "skins", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(std::filesystem::path(CORVANE_BIN_DIR) / "Setup" / "Language.ini",
                               folder.setup("Language.ini"));
    records = folder.dir() / "record";
    std::filesystem::create_directories(records);
    SetPrompter(&prompter);
    SetTimerService(&timers);
    SetMainLinks(&links);
    SetPlayerLink(&player);
    SetNetLink(&net);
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
    dlg = std::make_unique<TZ_UI_RavavPlayDlg>();
    theApp.m_pMainWnd = dlg.get();
    dlg->show();
  }
  void TearDown() override {
    dlg.reset();
    theApp.m_pMainWnd = nullptr;
    theApp.m_pPlayList = nullptr;
    playList.reset();
    SetNetLink(nullptr);
    SetPlayerLink(nullptr);
    SetMainLinks(nullptr);
    SetTimerService(nullptr);
    SetPrompter(nullptr);
    theApp.m_nUIState = -1;
    theApp.m_strLoginID.clear();
    theApp.m_nFileListTarget = -1;
  }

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
  std::filesystem::path Touch(const std::string& name, const std::string& content = "x") {
    const auto p = records / name;
    folder.write(p, content);
    return p;
  }
  static std::wstring W(const std::filesystem::path& p) { return QString::fromStdString(p.string()).toStdWString(); }
  // Shown texts of the play list, in row order.
  std::vector<std::wstring> Rows() const {
    std::vector<std::wstring> out;
    for (const auto& [id, rec] : playList->m_list->m_mapItems) out.push_back(rec.name);
    return out;
  }
  std::vector<int> Ids() const {
    std::vector<int> out;
    for (int r = 0; r < playList->m_list->GetCount(); ++r) out.push_back(playList->m_list->GetItemData(r));
    return out;
  }
  int Row(const std::wstring& name) const {
    for (int r = 0; r < playList->m_list->GetCount(); ++r)
      if (playList->m_list->item(r)->text().toStdWString() == name) return r;
    return -1;
  }
};

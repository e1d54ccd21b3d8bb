// The wizard sheet on a program folder of its own, with a fake box behind
// the set-up client, a scripted prompter, virtual timers, a fake router
// test and a recording launcher in place of the PC's.
#pragma once

#include <QApplication>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "dozari_app.h"
#include "fake_client.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"
#include "program_folder.h"
#include "qt_app.h"
#include "setup/texts.h"
#include "wizard_frame.h"

class FakeUpnpTest : public CUpnpPortTest {
 public:
  int TestUdpPort(std::uint16_t port, const std::wstring& description) override {
    ports.push_back(port);
    descriptions.push_back(description);
    return code;
  }
  int code = UPNPR_OK;
  std::vector<int> ports;
  std::vector<std::wstring> descriptions;
};

// Records the button masks the sheet applies, in order.
class RecordingFrame : public CWizardFrame {
 public:
  void SetWizardButtons(DWORD flags) override {
    masks.push_back(flags);
    CWizardFrame::SetWizardButtons(flags);
  }
  std::vector<DWORD> masks;
};

class WizardTest : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    std::filesystem::copy_file(std::filesystem::path(CORVANE_SOURCE_DIR) / "resources" / "Dozari.ini",
                               dir_ / "Dozari.ini");
    // The program's bitmaps, as the build drew them.
    std::filesystem::create_directory_symlink(std::filesystem::path(CORVANE_BIN_DIR) / "res", dir_ / "res");
    LoadLanguageTexts(g_TextMap);
    SetPrompter(&prompter);
    SetTimerService(&timers);
    auto upnp = std::make_unique<FakeUpnpTest>();
    upnpTest = upnp.get();
    theApp.m_pUpnpTest = std::move(upnp);
    theApp.m_random = [this] { return random; };
    theApp.m_launch = [this](const std::string& path) {
      launched.push_back(path);
      return true;
    };
    theApp.m_pClient = &client;
  }
  void TearDown() override {
    // A message with OK alone says something; it never asks.
    for (const PromptRecord& r : prompter.messages()) {
      const std::wstring text = QString::fromStdWString(r.text).trimmed().toStdWString();
      const bool okAlone = (r.type & 0xF) == MB_OK;
      EXPECT_FALSE(okAlone && !text.empty() && text.back() == L'?') << r.key;
    }
    frame.reset();
    theApp.m_pClient = nullptr;
    SetTimerService(nullptr);
    SetPrompter(nullptr);
    ProgramFolder::TearDown();
  }

  // The sheet as the program runs it, open on its start page. Not shown in
  // a forked child (a small disk's): Qt's drawing threads are not there.
  RecordingFrame& Open(bool shown = true) {
    frame = std::make_unique<RecordingFrame>();
    CDozariApp::PrepareSheet(*frame);
    frame->Create();
    if (shown) frame->show();
    Pump();
    return *frame;
  }
  static void Pump() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  bool Click(int id) {
    const bool clicked = ClickControl(frame.get(), id);
    Pump();
    return clicked;
  }
  // The login page's search ends having found these boxes.
  void FinishSearch(int boxes) {
    static const char* const ids[] = {"HAmy2F", "AmyF2H", "y2FHAm"};
    for (int i = 0; i < boxes; ++i)
      client.AddFoundBox(ids[i % 3], "127.0.0." + std::to_string(i + 2), "02:00:7f:00:00:0" + std::to_string(i + 2),
                         5540 + i);
    client.FinishSearch();
    Pump();
  }
  QPushButton* Button(int id) const { return frame->GetButton(id); }
  std::vector<std::string> MessageKeys() const {
    std::vector<std::string> keys;
    for (const PromptRecord& r : prompter.messages()) keys.push_back(r.key);
    return keys;
  }

  QApplication& app_ = TestQtApp();
  ScriptedPrompter prompter;
  VirtualTimerService timers;
  std::shared_ptr<FakeNetInfo> net = std::make_shared<FakeNetInfo>();
  FakeSetupClient client{net};
  FakeUpnpTest* upnpTest = nullptr;
  int random = 0;
  std::vector<std::string> launched;
  std::unique_ptr<RecordingFrame> frame;
};

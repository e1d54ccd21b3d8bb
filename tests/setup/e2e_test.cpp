// The wizard from start to end, as a user goes through it: the program's
// application object (the steps main() takes) on a program folder of its
// own, against the simulated box program corvane-boxsim on 127.0.0.2 (the
// test runs in a network namespace of its own, so the search keeps its
// fixed ports). Offscreen; the sheet is driven through its real widgets.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "net/boxid.h"
#include "platform/base/ini.h"
#include "platform/ui/program.h"
#include "setup/report_ctrl.h"
#include "wizard_fixture.h"
#include "../support/shell.h"

namespace fs = std::filesystem;

namespace {

class EndToEnd : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    TestQtApp();
    fs::copy_file(fs::path(CORVANE_SOURCE_DIR) / "resources" / "Dozari.ini", dir_ / "Dozari.ini");
    fs::create_directory_symlink(fs::path(CORVANE_BIN_DIR) / "res", dir_ / "res");
    // All of the wizard's traffic stays on loopback; short waits.
    WriteFile(dir_ / "configure.ini",
              "[Dozari]\nLoopbackAdapter=1\nSearchWaitMs=1000\nSearchClosePauseMs=0\nAcceptWaitMs=2000\n"
              "RtspConnectPauseMs=0\n");
    WriteFile(dir_ / "Setup" / "Property.ini", "[Save]\nFirstDetect=0\nLanguage=0\n[Video]\nSize=1\n");
    // The client program the hand-over starts: it notes how it was started.
    WriteFile(dir_ / "Duvuriz 2012", "#!/bin/sh\necho \"$PWD\" > started.txt\n");
    fs::permissions(dir_ / "Duvuriz 2012", fs::perms::owner_all);
    StartBox();
    SetPrompter(&prompter);
    theApp.m_launch = [](const std::string& path) { return StartProgram(path); };
  }
  void TearDown() override {
    SetPrompter(nullptr);
    StopBox();
    ProgramFolder::TearDown();
  }

  void StartBox(const char* kind = nullptr) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    sim_ = ::fork();
    ASSERT_GE(sim_, 0);
    if (sim_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      const std::string exe = std::string(CORVANE_BIN_DIR) + "/corvane-boxsim";
      const std::string record = (dir_ / "box.record").string();
      ::execl(exe.c_str(), exe.c_str(), "--address", "127.0.0.2", "--lan-port", "8955",
              "--configured-ports", "--record", record.c_str(), kind ? "--kind" : nullptr, kind,
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // Its ports, once it serves.
    std::FILE* in = ::fdopen(out[0], "r");
    char line[256];
    while (std::fgets(line, sizeof line, in)) {
      std::istringstream words(line);
      std::string key, value;
      words >> key >> value;
      if (key == "id") boxId_ = value;
      if (key == "rtsp") rtspPort_ = value;
      if (key == "lan") break;
    }
    std::fclose(in);
    ASSERT_EQ(boxId_.size(), 10u);
  }
  // Stops the box; its record of what it received.
  std::vector<std::string> StopBox() {
    if (sim_ > 0) {
      ::kill(sim_, SIGTERM);
      int status = 0;
      ::waitpid(sim_, &status, 0);
      sim_ = -1;
    }
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "box.record");
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  static bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    return done();
  }
  static void Click(CWizardFrame* f, int id) {
    ASSERT_TRUE(PumpUntil([&] { return f->GetButton(id)->isEnabled(); })) << id;
    ASSERT_TRUE(ClickControl(f, id));
    QApplication::processEvents();
  }
  // Runs the program's steps with the sheet driven by `drive`.
  void RunWizard(const std::function<void(CWizardFrame*)>& drive) {
    prompter.onModal = [&](QDialog* d) -> std::optional<int> {
      auto* f = dynamic_cast<CWizardFrame*>(d);
      if (!f) return std::nullopt;
      f->show();
      drive(f);
      if (!f->Ended()) ClickControl(f, IDCANCEL);
      return std::nullopt;
    };
    theApp.InitInstance();
    theApp.ExitInstance();
  }
  // From the start page with the task chosen to the login page's list.
  static void ToLogin(CWizardFrame* f, int choice) {
    f->m_SwitchInitPage.m_radios[choice]->setChecked(true);
    Click(f, ID_WIZNEXT);
    ASSERT_TRUE(PumpUntil([&] { return f->m_LoginPage.m_list->rowCount() == 1; }));
  }

  // A double click on the box the login page found hands it to the client.
  static void HandOverTheFoundBox(CWizardFrame* f) {
    QTableWidget* list = f->m_LoginPage.m_list;
    const QPoint at = list->visualItemRect(list->item(0, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }

  ScriptedPrompter prompter;
  pid_t sim_ = -1;
  std::string boxId_, rtspPort_;
};

bool WaitUntil(const std::function<bool()>& done, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < until) ::usleep(50000);
  return done();
}

// The processes whose program file is `exe`.
std::vector<pid_t> ProcessesOf(const fs::path& exe) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    if (fs::equivalent(fs::read_symlink(it->path() / "exe", gone), exe, gone) && !gone)
      out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

// From a program folder named in Chinese, the double click starts the real
// client, which logs in to the box it was handed.
TEST_F(EndToEnd, TheHandOverStartsTheClientThatLogsIn) {
  // A box of a kind the client knows.
  StopBox();
  StartBox("1");
  const fs::path bin(CORVANE_BIN_DIR);
  fs::copy_file(bin / "Duvuriz 2012", dir_ / "Duvuriz 2012", fs::copy_options::overwrite_existing);
  for (const char* m : {"TZAudioDecode.so", "TZVideoDecode.so", "MP4Splitter.so"})
    fs::copy_file(bin / m, dir_ / m);
  fs::copy_file(bin / "Setup" / "Language.ini", dir_ / "Setup" / "Language.ini");
  if (fs::exists(bin / "skins")) fs::create_directory_symlink(bin / "skins", dir_ / "skins");
  // The box at the address the user gave; the client logs in by itself.
  WriteFile(dir_ / "Setup" / "Property.ini",
            "[Save]\nFirstDetect=0\nLanguage=1\nstrlanguage=Chinese Simplified\n"
            "[Connect_setting]\nAutoLogin=1\n");
  const fs::path history = dir_ / "UserData" / boxId_ / "history.ini";
  // The client logs in only from a PC on a network: a LAN of the test's own
  // (a veth pair, both ends here), so nothing it sends can leave.
  shell::Sh("ip link del hand0");  // none yet: harmless
  ASSERT_TRUE(
      shell::Sh("ip link add hand0 type veth peer name hand1 && ip addr add 10.254.46.1/24 dev hand0 && "
         "ip link set hand1 up && ip link set hand0 up"));
  WriteFile(history, "[Last Config]\nLinkTypeFlag=2\nSpecifyIP=127.0.0.2\nSpecifyRtspPort=" +
                         rtspPort_ + "\n");

  RunWizard([&](CWizardFrame* f) {
    ToLogin(f, CHOICE_SETUP);
    HandOverTheFoundBox(f);
  });
  const fs::path client = fs::canonical(dir_ / "Duvuriz 2012");
  const auto running = [&] { return !ProcessesOf(client).empty(); };
  const auto loggedIn = [&] { return ReadFile(history).find("\nIP=") != std::string::npos; };
  ASSERT_TRUE(WaitUntil(running, 60)) << "no client started";
  EXPECT_TRUE(WaitUntil([&] { return loggedIn() || !running(); }, 120) && loggedIn())
      << (running() ? "the client did not log in" : "the client ended") << "\n"
      << ReadFile(dir_ / "Message.log") << ReadFile(history);
  for (pid_t pid : ProcessesOf(client)) ::kill(pid, SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return !running(); }, 60)) << "the client did not end";
  for (pid_t pid : ProcessesOf(client)) ::kill(pid, SIGKILL);
  shell::Sh("ip link del hand0");
}

TEST_F(EndToEnd, SetUpRouterHelpRegionAndTheHandOver) {
  // Set-up: the login page finds the box, the network page lists its Wi-Fi
  // networks, Finish sends the setting and then the ports.
  RunWizard([&](CWizardFrame* f) {
    ToLogin(f, CHOICE_SETUP);
    EXPECT_EQ(f->m_LoginPage.m_list->item(0, 0)->text().toStdString(), boxId_);
    Click(f, ID_WIZNEXT);
    ASSERT_EQ(f->GetActiveIndex(), 2);
    CNetworkPage& net = f->m_NetworkPage;
    ASSERT_EQ(net.m_wifi->GetItemCount(), 2);
    net.m_modes[NET_CHOICE_WIFI]->click();
    net.m_wifi->selectRow(0);  // the open network
    EXPECT_EQ(net.m_wifi->GetItemText(0, 1), QStringLiteral("CornerCafe"));
    Click(f, ID_WIZFINISH);
    EXPECT_TRUE(f->Ended());
  });
  // Remote assistance: router help, Finish.
  RunWizard([&](CWizardFrame* f) {
    ToLogin(f, CHOICE_ASSIST);
    Click(f, ID_WIZNEXT);
    ASSERT_EQ(f->GetActiveIndex(), 3);
    CHelpSetPage& help = f->m_HelpSetPage;
    help.m_on->click();
    help.m_id->setText(QString::fromStdString(boxId_));
    help.m_account->setText(QStringLiteral("admin"));
    help.m_password->setText(QStringLiteral("router"));
    help.m_phone->setText(QStringLiteral("0223456789"));
    Click(f, ID_WIZFINISH);
    EXPECT_TRUE(f->Ended());
  });
  // The cable region, chosen directly (the start page does not offer it).
  RunWizard([&](CWizardFrame* f) {
    ToLogin(f, CHOICE_REGION);
    Click(f, ID_WIZNEXT);
    ASSERT_EQ(f->GetActiveIndex(), 8);
    f->m_ChSelectPage.m_regions->setCurrentRow(5);
    f->m_ChSelectPage.m_operators->setCurrentRow(3);
    Click(f, ID_WIZFINISH);
    EXPECT_TRUE(f->Ended());
  });
  // A double click hands the box to the client program, and the wizard stays.
  RunWizard([&](CWizardFrame* f) {
    ToLogin(f, CHOICE_SETUP);
    HandOverTheFoundBox(f);
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(dir_ / "started.txt"); }));
    EXPECT_FALSE(f->Ended());
  });
  EXPECT_EQ(IniReadString("Remember User", "ID", "", ".\\Setup\\Property.ini"), boxId_);
  EXPECT_EQ(GetPrivateProfileInt("Video", "Size", -1, ".\\Setup\\Property.ini"), 1);
  EXPECT_EQ(fs::canonical(ReadFile(dir_ / "started.txt").substr(0, ReadFile(dir_ / "started.txt").size() - 1)),
            fs::canonical(dir_));

  // What the box received, in order.
  std::vector<std::string> commands;
  for (const std::string& l : StopBox()) {
    std::istringstream words(l);
    std::string cmd, code;
    words >> cmd >> code;
    commands.push_back(code);
  }
  const std::vector<std::string> expected = {
      "0101003F", "0A03003F", "0807003F", "080A003F", "0801003F",  // set-up: login, Wi-Fi, info, setting, ports
      "0101003F", "0812003F", "0811003F",                          // router help: login, read, send
      "0101003F", "080E003F", "080D003F",                          // region: login, read, send
  };
  EXPECT_EQ(commands, expected);
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out;
    std::ifstream in(dir_ / "box.record");
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }();
  ASSERT_EQ(lines.size(), expected.size());
  EXPECT_NE(lines[3].find("mode 3 address  wifi CornerCafe"), std::string::npos) << lines[3];
  EXPECT_NE(lines[10].find("body 5 3 "), std::string::npos) << lines[10];
}

}  // namespace

// A relay-ID login over the real libraries: the simulated relay server names
// the simulated box (both on loopback) and the program logs in to it by
// itself. Such a link has an idle limit: with no input the idle notice comes
// after 120 minutes (virtual time), answering it gives the user 120 minutes
// more, and logging out ends the count. Every way such a login can fail is
// told, and leaves the window whole; a logout never waits for the relay
// servers.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../net/closed_port.h"
#include "../net/loopback_settings.h"
#include "core/idle_watch.h"
#include "core/main_states.h"
#include "core/ui_state.h"
#include "dialogs/notices.h"
#include "net/boxid.h"
#include "net/relay_packets.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "platform/net/socket.h"
#include "platform/ui/commands.h"
#include "relay_answers.h"
#include "road_media.h"
#include "sim/relay_server.h"
#include "windows_over_libraries.h"

namespace {

constexpr char kBoxAddress[] = "127.0.0.14";
constexpr char kRelayAddress[] = "127.0.0.15";
constexpr UINT kMinute = 60000;

// A box with a relay ID at address, streaming.
bool StartRelayIdBox(boxsim::BoxSim& box, const char* address) {
  boxsim::BoxSimOptions opt;
  opt.address = address;
  opt.lan = false;
  opt.boxId = "miHHWm";
  if (!box.Start(opt)) return false;
  box.av.StartStream(RoadMedia(), boxsim::AvStreamOptions{});
  return true;
}

class RelayRoad : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    StartApp();
    SetLibraries(nullptr);

    ASSERT_TRUE(StartRelayIdBox(box_, kBoxAddress));

    // The relay server finds the box; it hears how the login went.
    ASSERT_TRUE(relay_.Start(kRelayAddress));
    ScriptFindingTheBox(relay_, kBoxAddress, box_.RtspPort());
    folder_.write(folder_.dir() / "configure.ini", RelayServersIni(kRelayAddress));

    TZ_NET_Settings s = LoopbackNetSettings();
    PointAtRelay(s, kRelayAddress, relay_.Port(), 2000000);
    s.relayNoticePauseMs = 20;
    s.relay.noticeJoinMs = 5000;
    s.configureIni = (folder_.dir() / "configure.ini").string();
    StartManagers(s);

    StartFromLiveTvSettings();
    id_ = BoxIdCheckSymbols(L"miHHWm");
    prompter_.onModal = [this](QDialog* d) -> std::optional<int> {
      modals_.push_back(d->objectName().toStdString());
      if (d->objectName() != QStringLiteral("TZ_UI_NotifyWait")) return IDCANCEL;
      ClickControl(d, 801);  // the user is there
      return d->result();
    };
    OpenWindows();
  }
  void TearDown() override {
    WindowsOverLibraries::TearDown();
    relay_.Stop();
    box_.Stop();
  }
  int Notices() const {
    int n = 0;
    for (const std::string& m : modals_) n += m == "TZ_UI_NotifyWait";
    return n;
  }

  boxsim::BoxSim box_;
  boxsim::RelayServer relay_;
  std::vector<std::string> modals_;
};

TEST_F(RelayRoad, TheIdleNoticeComesAfterTheLimitWithoutInputAndAnAnswerRestartsIt) {
  const unsigned before = LoginSessionsCompleted();
  ASSERT_TRUE(WaitFor([&] { return LoginSessionsCompleted() > before; })) << "no relay login" << Messages();
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  ASSERT_EQ(theApp.m_config.m_bRelayID, 1);

  // No input at all: the notice at the limit, not before.
  timers_.advance(119 * kMinute);
  EXPECT_EQ(Notices(), 0) << "before the limit";
  timers_.advance(kMinute);
  ASSERT_EQ(Notices(), 1) << "no idle notice after 120 minutes without input";

  // Answered: 120 minutes more, then the notice again.
  timers_.advance(119 * kMinute);
  EXPECT_EQ(Notices(), 1);
  timers_.advance(kMinute);
  ASSERT_EQ(Notices(), 2) << "the answer did not start the count again";

  // Answered again, then logged out: no notice for a link that is gone.
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  timers_.advance(121 * kMinute);
  EXPECT_EQ(Notices(), 2);
  EXPECT_FALSE(timers_.IsSet(dlg_->hwnd(), TZ_UI_IdleWatch::IDT_IDLE));
}

}  // namespace

// ---- every way a relay-ID login can fail ---------------------------------------

namespace {

using namespace std::chrono_literals;

constexpr char kFailBox[] = "127.0.0.24";
constexpr char kFailRelay[] = "127.0.0.25";
constexpr char kFailBackup[] = "127.0.0.26";
constexpr char kNotABox[] = "127.0.0.27";
constexpr const char* kLanguages[] = {"English", "Chinese Simplified", "Chinese Traditional", "Japanese",
                                      "Korean"};

// Something that is not a box at an address the relay servers name: it
// takes the connection and answers with bytes no box sends.
class NotABox {
 public:
  ~NotABox() { Stop(); }
  bool Start(const std::string& ip) {
    listen_ = pnet::TcpListen(ip, 0, 4);
    if (!listen_.valid()) return false;
    run_ = true;
    thread_ = std::thread([this] {
      while (run_) {
        pnet::Socket c = pnet::Accept(listen_.fd(), nullptr, 100);
        if (!c.valid()) continue;
        const char junk[] = "SSH-2.0-not-a-box\r\n\r\n";
        pnet::Send(c.fd(), junk, sizeof junk - 1);
      }
    });
    return true;
  }
  void Stop() {
    run_ = false;
    if (thread_.joinable()) thread_.join();
    listen_.Close();
  }
  std::uint16_t Port() const { return pnet::LocalPort(listen_.fd()); }

 private:
  pnet::Socket listen_;
  std::atomic<bool> run_{false};
  std::thread thread_;
};

// The program's windows and files over the real libraries; a relay server
// that finds the box, a backup relay server, and the box.
class RelayFailureRoad : public WindowsOverLibraries {
 public:  // the rows of the table arrange through it
  using WindowsOverLibraries::login_;
  void SetUp() override {
    StartWithProgramFiles();
    ASSERT_TRUE(StartRelayIdBox(box_, kFailBox));
    rtsp_ = box_.rtsp.Config();
    ASSERT_TRUE(StartRelays());
    ASSERT_TRUE(notABox_.Start(kNotABox));
    found_ = boxsim::CodeAnswer(CMS_ACK_FOUND);
    found_.address = kFailBox;
    found_.port = box_.RtspPort();
    found_.passwordText = "box-pass";
    found_.text = "session";

    // Waits short enough for a table; the notice pause and the bound at
    // the end are the program's own.
    settings_ = LoopbackNetSettings();
    PointAtRelay(settings_, kFailRelay, relay_.Port(), 300000);
    settings_.relayConnectTimeoutMs = 2000;
    settings_.loginReplyTimeoutMs = 1500;
    settings_.configureIni = (folder_.dir() / "configure.ini").string();
    id_ = BoxIdCheckSymbols(L"miHHWm");
    prompter_.onModal = [this](QDialog* d) -> std::optional<int> {
      modals_.push_back(d->objectName().toStdString());
      if (QWidget* text = FindControl(d, 1188)) {
        told_.push_back({d->objectName().toStdString(), static_cast<QLabel*>(text)->text().toStdWString()});
        if (auto* e = dynamic_cast<TZ_UI_ErrorInfoDlg*>(d); e && e->m_strKey) told_.back().key = e->m_strKey;
      }
      return IDCANCEL;
    };
  }
  void TearDown() override {
    WindowsOverLibraries::TearDown();
    other_.reset();
    notABox_.Stop();
    backup_.Stop();
    relay_.Stop();
    box_.Stop();
  }

  // Both relay servers on one run of ports, as the service's are.
  bool StartRelays() {
    for (int attempt = 0; attempt < 16; ++attempt) {
      if (relay_.Start(kFailRelay) && backup_.Start(kFailBackup, relay_.Port())) return true;
      relay_.Stop();
      backup_.Stop();
    }
    return false;
  }

  // A fresh program run: windows, managers, relay servers that find the
  // box, a box that takes the login, the language of the row.
  void OpenRow(const char* language) {
    prompter_.records.clear();
    modals_.clear();
    told_.clear();
    folder_.write(folder_.dir() / "configure.ini",
                  std::string("[MainQhubIP]\nip=") + kFailRelay + "\n[BackQhubIP]\nip=" + kFailBackup +
                      "\n[IP1]\nip=" + kFailRelay + "\n[IP2]\nip=" + kFailRelay + "\n");
    relay_.Script(boxsim::RelayRole::Lookup, {}, found_);
    relay_.Script(boxsim::RelayRole::Notice, {}, boxsim::CodeAnswer(CMS_ACK_FOUND));
    relay_.Script(boxsim::RelayRole::BoxQuery, {});
    backup_.Script(boxsim::RelayRole::Lookup, {});
    backup_.Script(boxsim::RelayRole::Notice, {}, boxsim::CodeAnswer(CMS_ACK_FOUND));
    box_.firmware.SetLogin(boxsim::LoginAnswer{});
    box_.rtsp.SetConfig(rtsp_);
    StartManagers(settings_);
    StartFromLiveTvSettings();
    theApp.m_config.m_AutoLogin = 0;
    theApp.m_config.m_strlanguage = QString::fromLatin1(language).toStdWString();
    OpenWindows();
    login_->m_editPassword->setText(QStringLiteral("user-pass"));
  }
  void CloseRow() {
    other_.reset();
    CloseWindowsAndManagers();
  }

  // The window logs in through its login pane's own button.
  bool ClickLogin() {
    if (!login_->isVisible() && !ClickControl(dlg_.get(), 1005)) return false;
    return ClickControl(login_.get(), 900);
  }
  bool LoginEnded() const {
    return theApp.m_nUIState == UI_STATE_INIT && !login_->Connecting() && login_->m_btnLogin->isEnabled();
  }
  // The window goes on with another manager whose relay client can bind no
  // local port: an address this PC does not have.
  void UseManagerThatCannotBind() {
    TZ_NET_Settings s = settings_;
    s.relay.bindAddress = "192.0.2.1";
    other_ = std::make_unique<TZ_NET_Manager>(s);
    theApp.m_pNetManager = other_.get();
    RegisterLibraryCallbacks();
  }
  void UseOwnManager() {
    theApp.m_pNetManager = net_.get();
    RegisterLibraryCallbacks();
  }

  struct Told {
    std::string dialog;
    std::wstring text;
    std::string key;
  };

  boxsim::BoxSim box_;
  boxsim::RelayServer relay_, backup_;
  NotABox notABox_;
  boxsim::RelayAnswer found_;
  boxsim::RtspConfig rtsp_;
  TZ_NET_Settings settings_;
  std::unique_ptr<TZ_NET_Manager> other_;
  std::vector<std::string> modals_;
  std::vector<Told> told_;
};

// Whether `shown` is `text` with its "%s" filled in: every other part of
// the text in order.
bool ShowsText(const std::wstring& shown, const std::wstring& text) {
  std::vector<std::wstring> parts;
  for (std::size_t from = 0;;) {
    const std::size_t mark = text.find(L"%s", from);
    parts.push_back(text.substr(from, mark == std::wstring::npos ? mark : mark - from));
    if (mark == std::wstring::npos) break;
    from = mark + 2;
  }
  if (parts.size() == 1) return shown == text;
  if (shown.compare(0, parts.front().size(), parts.front()) != 0) return false;
  std::size_t at = parts.front().size();
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    at = shown.find(parts[i], at);
    if (at == std::wstring::npos) return false;
    at += parts[i].size();
  }
  const std::wstring& last = parts.back();
  return shown.size() >= at + last.size() && shown.compare(shown.size() - last.size(), last.size(), last) == 0;
}

struct FailureRow {
  const char* name;
  std::function<void(RelayFailureRoad&)> arrange;
  const char* key;  // what the user is told
};

// Each failure is told in words in the row's language; afterwards every
// title button the logged-out window offers works, a second login succeeds
// at once, and the window closes from its own close button.
TEST_F(RelayFailureRoad, EveryFailureIsToldAndLeavesTheWindowWhole) {
  using boxsim::RelayRole;
  auto refuse = [](int status) {
    return [status](RelayFailureRoad& f) { f.relay_.Script(RelayRole::Lookup, {boxsim::CodeAnswer(status)}, f.found_); };
  };
  const FailureRow rows[] = {
      {"relay refusal 0xED16", refuse(CMS_ACK_REFUSED_16), "COR_MINI_QHUB_ACK_REFUSED"},
      {"relay account disabled 0xED17", refuse(CMS_ACK_DISABLED), "COR_MINI_QHUB_ACK_DISABLE"},
      {"password refused by the relay service 0xED18", refuse(CMS_ACK_PASSWORD), "COR_MINI_QHUB_ACK_PSDERROR"},
      {"no free relay connection 0xED19", refuse(CMS_ACK_NO_FREE), "COR_MINI_QHUB_ACK_NOFREE_A2"},
      {"relay account expired 0xED1C", refuse(CMS_ACK_REFUSED_1C), "COR_MINI_QHUB_ACK_ACOUNT_MATURITY"},
      {"asked to wait, then silence 0xED1B",
       [](RelayFailureRoad& f) {
         f.relay_.Script(RelayRole::Lookup, {boxsim::CodeAnswer(CMS_ACK_WAIT)}, boxsim::SilentAnswer());
       },
       "COR_MINI_QHUB_ACK_ACOUNT_REPEAT"},
      // Refused, and refused again by the servers the resolve step names.
      {"relay refusal 0xED15 after the resolve step",
       [](RelayFailureRoad& f) {
         boxsim::RelayAnswer named = boxsim::CodeAnswer(RELAY_BOX_FOUND);
         named.text = "srv";
         named.address = kFailBackup;
         f.relay_.Script(RelayRole::Lookup, {boxsim::CodeAnswer(CMS_ACK_REFUSED)}, f.found_);
         f.relay_.Script(RelayRole::BoxQuery, {named, named});
         f.backup_.Script(RelayRole::Lookup, {boxsim::CodeAnswer(CMS_ACK_REFUSED)});
       },
       "COR_MINI_QHUB_ACK_REFUSED"},
      // Nobody answers the lookup, nor the resolve step: a time-out.
      {"relay servers silent 0xED1A",
       [](RelayFailureRoad& f) { f.relay_.Script(RelayRole::Lookup, {}, boxsim::SilentAnswer()); },
       "COR_MINI_QHUB_ACK_SERVER_BUSY"},
      // Told by the login pane, in the bytes the relay service counts, before anything goes.
      {"password of 12 bytes",
       [](RelayFailureRoad& f) { f.login_->m_editPassword->setText(QStringLiteral("password-12c")); },
       "TZ_S_BOX_PASSWORD_TOO_LONG"},
      {"no local port for the relay service -1", [](RelayFailureRoad& f) { f.UseManagerThatCannotBind(); },
       "COR_MINI_QHUB_NO_PORT"},
      {"password refused by the box",
       [](RelayFailureRoad& f) {
         boxsim::LoginAnswer refuse;
         refuse.status = 201;
         f.box_.firmware.SetLogin(refuse);
       },
       "TZ_S_LOGIN_ERR_6"},
      {"box silent to the login",
       [](RelayFailureRoad& f) {
         boxsim::LoginAnswer silent;
         silent.silence = true;
         f.box_.firmware.SetLogin(silent);
       },
       "TZ_S_LOGIN_ERR_7"},
      // The box is found, but its command connection cannot be opened (and
      // the automatic second try meets the same).
      {"link lost",
       [](RelayFailureRoad& f) {
         boxsim::RtspConfig c = f.rtsp_;
         c.cmdPort = ClosedPort();
         f.box_.rtsp.SetConfig(c);
       },
       "TZ_S_LOGIN_ERR_4"},
      // The relay servers name something that is not a box.
      {"wrong peer",
       [](RelayFailureRoad& f) {
         boxsim::RelayAnswer elsewhere = f.found_;
         elsewhere.address = kNotABox;
         elsewhere.port = f.notABox_.Port();
         f.relay_.Script(RelayRole::Lookup, {elsewhere, elsewhere}, f.found_);
       },
       "TZ_S_LOGIN_ERR_12"},
  };

  const std::string texts = (folder_.dir() / "Setup" / "Language.ini").string();
  int n = 0;
  for (const FailureRow& row : rows) {
    const char* language = kLanguages[n++ % 5];
    SCOPED_TRACE(std::string(row.name) + " in " + language);
    OpenRow(language);
    row.arrange(*this);

    // The login fails and the user is told why, in the row's language.
    ASSERT_TRUE(ClickLogin());
    ASSERT_TRUE(WaitFor([&] { return LoginEnded() && !(prompter_.messages().empty() && told_.empty()); }, 60))
        << "the login did not end" << Messages();
    const std::wstring expected = Utf8ToWide(IniReadString(row.key, language, "", texts));
    ASSERT_FALSE(expected.empty()) << row.key << " has no " << language << " text";
    if (prompter_.messages().empty()) {
      ASSERT_EQ(told_.size(), 1u);
      EXPECT_EQ(told_[0].key, row.key);
      EXPECT_EQ(told_[0].text, expected);
    } else {
      ASSERT_EQ(prompter_.messages().size(), 1u) << Messages();
      EXPECT_TRUE(told_.empty());
      EXPECT_EQ(prompter_.messages()[0].key, row.key);
      EXPECT_TRUE(ShowsText(prompter_.messages()[0].text, expected))
          << WideToUtf8(prompter_.messages()[0].text) << " / " << WideToUtf8(expected);
    }
    EXPECT_TRUE(dlg_->LogoShown());

    // Every title button is as the logged-out state has it, and works.
    for (int i = 0; i < 7; ++i) {
      TZ_UI_ImageButton* b = dlg_->TitleButton(i);
      const int rule = TitleButtonRule(UI_STATE_INIT, i);
      EXPECT_EQ(b->isVisible(), rule != 2) << "title button " << 1000 + i;
      if (rule != 2) EXPECT_EQ(b->isEnabled(), rule == 1) << "title button " << 1000 + i;
    }
    const bool playList = dlg_->m_bPlayListShown;
    EXPECT_TRUE(ClickControl(dlg_.get(), 1002));
    EXPECT_NE(dlg_->m_bPlayListShown, playList) << "the side pane button did nothing";
    EXPECT_TRUE(ClickControl(dlg_.get(), 1002));
    const std::size_t modals = modals_.size();
    EXPECT_TRUE(ClickControl(dlg_.get(), 1004));
    EXPECT_EQ(modals_.size(), modals + 1) << "the settings did not open";
    const bool pane = login_->isVisible();
    EXPECT_TRUE(ClickControl(dlg_.get(), 1005));
    EXPECT_NE(login_->isVisible(), pane) << "the login button did nothing";
    EXPECT_TRUE(ClickControl(dlg_.get(), 1000));
    EXPECT_TRUE(dlg_->isMinimized());
    dlg_->showNormal();

    // A second login right after goes through.
    if (other_) UseOwnManager();
    relay_.Script(RelayRole::Lookup, {}, found_);
    backup_.Script(RelayRole::Lookup, {});
    box_.firmware.SetLogin(boxsim::LoginAnswer{});
    box_.rtsp.SetConfig(rtsp_);
    login_->m_editPassword->setText(QStringLiteral("user-pass"));
    ASSERT_TRUE(ClickLogin());
    ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; }, 60))
        << "no second login" << Messages();

    // Closed from its own button, with the relay servers silent to the
    // logout's notice.
    relay_.Script(RelayRole::Notice, {});
    backup_.Script(RelayRole::Notice, {});
    ASSERT_TRUE(ClickControl(dlg_.get(), 1001));
    EXPECT_FALSE(dlg_->isVisible());
    EXPECT_FALSE(net_->LoggedIn());
    CloseRow();
  }
}

// Logging out while the relay servers say nothing: the window answers at
// once, and the notices go on without it, to the backup server once the
// main one's tries are spent.
TEST_F(RelayFailureRoad, ALogoutWithASilentRelayServerLeavesTheWindowAnswering) {
  OpenRow("English");
  relay_.Script(boxsim::RelayRole::Notice, {});
  ASSERT_TRUE(ClickLogin());
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; }, 60)) << "no login" << Messages();

  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  const auto loggedOut = std::chrono::steady_clock::now() - t0;
  const auto heldMs = std::chrono::duration_cast<std::chrono::milliseconds>(loggedOut).count();
  RecordProperty("logout_ms", static_cast<int>(heldMs));
  EXPECT_LT(loggedOut, 500ms) << "the window was held " << heldMs << " ms";
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  EXPECT_TRUE(dlg_->TitleButton(1)->isEnabled());

  ASSERT_TRUE(backup_.WaitRequests(boxsim::RelayRole::Notice, 2, 20000)) << "the notices were stopped";
  std::vector<std::uint32_t> codes;
  for (const auto& r : backup_.Requests(boxsim::RelayRole::Notice)) codes.push_back(r.code);
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{CMS_REQ_LOGIN_ACCEPTED, CMS_REQ_LOGGED_OUT}));
  EXPECT_EQ(relay_.Requests(boxsim::RelayRole::Notice).size(), 6u);

  // Logged in again and closed from the window's own button while the
  // notices of that login are on their way: the window goes at once.
  backup_.Script(boxsim::RelayRole::Notice, {});
  ASSERT_TRUE(ClickLogin());
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; }, 60)) << "no login" << Messages();
  t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(ClickControl(dlg_.get(), 1001));
  const auto closed = std::chrono::steady_clock::now() - t0;
  RecordProperty("close_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(closed).count()));
  EXPECT_LT(closed, 500ms);
  EXPECT_FALSE(dlg_->isVisible());
}

}  // namespace

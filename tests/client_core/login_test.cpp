// The login pane: ID checks through the Prompter, the login record, the link
// type, the box kind and source, and the reply handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controls/check_box.h"
#include "controls/owner_radio.h"
#include "core/app.h"
#include "core/event_bridge.h"
#include "core/recording_libraries.h"
#include "core/lang_text.h"
#include "core/login_dialog.h"
#include "core/main_window.h"
#include "core/ui_state.h"
#include "core/user_data.h"
#include "dialogs/notices.h"
#include "platform/ui/window.h"
#include "net/TZ_NET_Manager.h"
#include "net/boxid.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/reachability.h"
#include "platform/ui/timers.h"
#include "sim/box_sim.h"
#include "../net/loopback_settings.h"
#include "program_folder.h"

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "client_core_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::wstring Id(const std::wstring& six) { return BoxIdCheckSymbols(six); }

class Login : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    SetOnlineCheck([] { return true; });
    SetPrompter(&prompter);
    SetTimerService(&timers);
    libs.directConnect = 1;
    libs.rtspIp = L"127.0.0.5";
    libs.rtspPort = 5554;
    SetLibraries(&libs);
    folder.write(folder.setup("property.ini"), "");
    TZ_UI_Config& c = theApp.m_config;
    c.m_strIniPath = L".\\Setup\\property.ini";
    c.m_userRecord = TZ_UI_UserRecord();
    c.m_arrChannels.clear();
    c.m_DLink = 0;
    c.m_nVideoSource = 2;
    c.m_RememberLastVideosize = 0;
    c.m_nSignalState = -1;
    c.m_ID.clear();
    theApp.m_nUIState = UI_STATE_INIT;
    dlg = std::make_unique<TZ_UI_CLoginDialog>();
    dlg->OnInitDialog();
  }
  void TearDown() override {
    dlg.reset();
    SetLibraries(nullptr);
    SetTimerService(nullptr);
    SetPrompter(nullptr);
    SetOnlineCheck({});
    theApp.m_nUIState = -1;
  }
  // Types and logs in; returns the keys of the messages shown.
  std::vector<std::string> Try(const std::wstring& id, const QString& password = "pw",
                               const QString& user = "") {
    prompter.records.clear();
    dlg->m_combo->setEditText(QString::fromStdWString(id));
    dlg->m_editPassword->setText(password);
    dlg->m_editUser->setText(user);
    dlg->OnLogin();
    std::vector<std::string> keys;
    for (auto& r : prompter.messages()) keys.push_back(r.key);
    return keys;
  }
  std::vector<std::pair<std::string, int>> Modals() const {
    return modals;
  }
  void RecordModals() {
    prompter.onModal = [this](QDialog* d) -> std::optional<int> {
      if (auto* e = dynamic_cast<TZ_UI_ErrorInfoDlg*>(d))
        modals.push_back({"error", e->m_nErrorCode});
      else if (auto* f = dynamic_cast<CCancelRecWhenFull*>(d))
        modals.push_back({"full", f->m_nNetUsers * 100 + f->m_nRecordUsers});
      return IDCANCEL;
    };
  }

  ProgramFolderFixture folder;
  ScriptedPrompter prompter;
  VirtualTimerService timers;
  RecordingLibraries libs;
  std::vector<std::uint32_t> TvTypes() const {
    std::vector<std::uint32_t> out;
    for (const tv_cmd& c : libs.TvCmds()) out.push_back(c.type);
    return out;
  }
  std::unique_ptr<TZ_UI_CLoginDialog> dlg;
  std::vector<std::pair<std::string, int>> modals;
};

}  // namespace

// The pane's own controls: the program-wide address radios, hidden with
// "ID" chosen, and the skinned remember box, which keeps its setting.
TEST_F(Login, AddressRadiosAndTheSkinnedRememberBox) {
  const std::pair<int, const char*> radios[] = {{1145, "ID"}, {1146, "IP"}, {1147, "DDNS"}};
  for (const auto& [id, caption] : radios) {
    auto* r = dynamic_cast<TZ_UI_COwnerRadio*>(FindControl(dlg.get(), id));
    ASSERT_NE(r, nullptr) << id;
    EXPECT_FALSE(r->isVisibleTo(dlg.get())) << id;
    EXPECT_EQ(r->m_strCaption, QString::fromLatin1(caption));
    EXPECT_EQ(r->DrawsChecked(), id == 1145) << id;
  }
  auto* remember = dynamic_cast<TZ_UI_CheckBox*>(FindControl(dlg.get(), 1019));
  ASSERT_NE(remember, nullptr);
  const int before = dlg->m_nRememberDefault;
  ASSERT_TRUE(ClickControl(dlg.get(), 1019));
  QCoreApplication::processEvents();
  EXPECT_EQ(dlg->m_nRememberDefault, before ? 0 : 1);
}

// Each bad ID gets a message that says what is wrong with it, in the
// shipped texts.
TEST_F(Login, IdValidationTextsSayWhatIsWrong) {
  const std::filesystem::path shipped = std::filesystem::path(CORVANE_BIN_DIR) / "Setup" / "Language.ini";
  ASSERT_TRUE(std::filesystem::exists(shipped));
  std::filesystem::copy_file(shipped, folder.setup("Language.ini"),
                             std::filesystem::copy_options::overwrite_existing);
  theApp.m_config.m_strlanguage = L"English";
  const std::wstring good = Id(L"qxVabc");
  std::wstring wrongCheck = good;
  wrongCheck[9] = wrongCheck[9] == L'H' ? L'A' : L'H';
  struct Case {
    std::wstring id;
    const char* key;
    std::wstring text;
  };
  const Case cases[] = {
      {good.substr(0, 9), "TZ_S_LOGIN_WRONG_SN_FORMAT",
       L"A box ID has exactly 10 letters and digits; this one has 9."},
      {good + L"x", "TZ_S_LOGIN_WRONG_SN_FORMAT",
       L"A box ID has exactly 10 letters and digits; this one has 11."},
      {L"qxVab" + std::wstring(L"O") + good.substr(6), "TZ_S_ID_INVALID_ALPHA",
       L"A box ID never contains \"O\". Please check the ID on the box (IDs have no 0, 1, I, O, l or o, "
       L"and no spaces or signs)."},
      {L"qx ab1" + good.substr(6), "TZ_S_ID_INVALID_ALPHA",
       L"A box ID never contains \" \". Please check the ID on the box (IDs have no 0, 1, I, O, l or o, "
       L"and no spaces or signs)."},
      {wrongCheck, "TZ_S_ID_WRONG_CHECK_SYMBOLS",
       L"The last four symbols of this box ID do not match the first six. Please check it for a typing "
       L"error."},
      {good, nullptr, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromStdWString(c.id).toStdString());
    const char* key = nullptr;
    EXPECT_EQ(LoginIdProblem(c.id, &key), c.text);
    EXPECT_STREQ(key, c.key);
    // The pane's field takes 10 characters at most.
    if (!c.key || c.id.size() > 10) continue;
    theApp.m_nUIState = UI_STATE_INIT;
    Try(c.id);
    ASSERT_EQ(prompter.messages().size(), 1u);
    EXPECT_EQ(prompter.messages()[0].text, c.text);
  }
}

TEST_F(Login, IdAndNameChecksShowTheirMessageAndStop) {
  const std::wstring good = Id(L"qxVabc");
  std::wstring wrongCheck = good;
  wrongCheck[9] = wrongCheck[9] == L'H' ? L'A' : L'H';
  struct Case {
    std::wstring id;
    QString password, user;
    std::string key;  // empty: the login goes out
  };
  const Case cases[] = {
      {good.substr(0, 9), "pw", "", "TZ_S_LOGIN_WRONG_SN_FORMAT"},
      {L"", "pw", "", "TZ_S_LOGIN_WRONG_SN_FORMAT"},
      {L"qxVab" + std::wstring(L"O") + good.substr(6), "pw", "", "TZ_S_ID_INVALID_ALPHA"},
      {L"qxVab1" + good.substr(6), "pw", "", "TZ_S_ID_INVALID_ALPHA"},
      {wrongCheck, "pw", "", "TZ_S_ID_WRONG_CHECK_SYMBOLS"},
      {good, QString(17, 'p'), "", "TZ_S_LOGIN_WRONG_PASSWORD_FORMAT"},
      {good, "pw", QString(17, 'u'), "TZ_S_LOGIN_WRONG_USERNAME_FORMAT"},
      {Id(L"HAmy2F"), "pw", "", "IDS_ERROR_ID"},  // valid, but of no known kind
      {good, QString(16, 'p'), QString(16, 'u'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromStdWString(c.id).toStdString());
    theApp.m_nUIState = UI_STATE_INIT;
    const std::size_t before = libs.Logins().size();
    const auto keys = Try(c.id, c.password, c.user);
    if (c.key.empty()) {
      EXPECT_TRUE(keys.empty());
      ASSERT_EQ(libs.Logins().size(), before + 1);
      EXPECT_EQ(std::string(libs.Logins().back().boxId), "qxVabc");  // six symbols go out
      EXPECT_EQ(theApp.m_nUIState, UI_STATE_LOGIN);
      EXPECT_FALSE(dlg->m_btnLogin->isEnabled());
    } else {
      EXPECT_EQ(keys, std::vector<std::string>{c.key});
      EXPECT_EQ(libs.Logins().size(), before);
      EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
    }
  }

  // The visible button and the hidden one both log in.
  dlg->m_btnLogin->setEnabled(true);
  for (int id : {900, 1018}) {
    theApp.m_nUIState = UI_STATE_INIT;
    prompter.records.clear();
    dlg->m_combo->setEditText(QStringLiteral("short"));
    SendMessage(dlg->hwnd(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    ASSERT_EQ(prompter.messages().size(), 1u) << id;
    EXPECT_EQ(prompter.messages()[0].key, "TZ_S_LOGIN_WRONG_SN_FORMAT");
  }
  prompter.records.clear();
  theApp.m_nUIState = UI_STATE_INIT;
  ASSERT_TRUE(ClickControl(dlg.get(), 900));
  EXPECT_EQ(prompter.messages().size(), 1u);

  // The edit takes ten symbols; a longer text from elsewhere is refused.
  EXPECT_EQ(CheckLoginId(good + L"H"), LoginIdCheck::WrongLength);
  dlg->m_combo->setEditText(QString::fromStdWString(good + L"H"));
  EXPECT_EQ(dlg->m_combo->currentText().size(), 10);

  // Offline: the first check, for a logout as well.
  SetOnlineCheck([] { return false; });
  EXPECT_EQ(Try(good), std::vector<std::string>{"IDS_TIPS_NETWORK_ERROR"});
  SetOnlineCheck([] { return true; });

  // Alias display: an alias nobody has.
  theApp.m_config.m_userRecord.m_bShowAlias = 1;
  theApp.m_nUIState = UI_STATE_INIT;
  EXPECT_EQ(Try(L"Living room"), std::vector<std::string>{"TZ_UI_INVALID_ALIAS"});
}

TEST_F(Login, RelayIdsGoOutWholeWithTheirLookupFlag) {
  const std::wstring relay = Id(L"miabcd");
  EXPECT_TRUE(Try(relay).empty());
  ASSERT_EQ(libs.Logins().size(), 1u);
  const LOGIN_PM pm = libs.Logins()[0];
  EXPECT_EQ(std::wstring(pm.boxId, pm.boxId + std::strlen(pm.boxId)), relay);
  EXPECT_EQ(pm.relayLookup, 1u);
  EXPECT_EQ(theApp.m_config.m_bRelayID, 1);
  EXPECT_EQ(theApp.m_config.m_nBoxKind, 0);
}

TEST_F(Login, ARememberedPictureSizeIsAskedForWithTheStoresDefault) {
  theApp.m_config.m_RememberLastVideosize = 1;
  TZ_UI_Config fresh;
  fresh.Load();  // the same empty file
  EXPECT_TRUE(Try(Id(L"qxVabc")).empty());
  // The key was written by the last login or resolution change.
  ASSERT_TRUE(
      IniWriteString("Video Quality", "Resolv", "3", folder.setup("property.ini").string()));
  dlg = std::make_unique<TZ_UI_CLoginDialog>();
  dlg->OnInitDialog();
  theApp.m_nUIState = UI_STATE_INIT;
  EXPECT_TRUE(Try(Id(L"qxVabc")).empty());
  ASSERT_EQ(libs.Logins().size(), 2u);
  EXPECT_EQ(libs.Logins()[0].videoQuality, std::uint32_t(TZ_UI_Config::kResolvDefault));
  EXPECT_EQ(libs.Logins()[1].videoQuality, 3u);
}

TEST(LoginRecord, FieldsFromTheirSources) {
  struct Case {
    const char* name;
    bool relay;
    int remember, resolv;
    std::uint32_t quality, lock;
    const char* boxId;
  };
  const Case cases[] = {
      {"plain", false, 0, 3, 1, 0, "qxVabc"},
      {"remembered quality", false, 1, 3, 3, 1, "qxVabc"},
      {"relay", true, 0, 0, 1, 0, "miabcdXXXX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZ_UI_LoginPmInput in;
    in.target.id = L"qxVabc";
    in.target.password = L"secret";
    in.target.address = L"127.0.0.7";
    in.target.port = 5554;
    in.comboText = L"miabcdXXXX";
    in.relay = c.relay;
    in.videoSource = 3;
    in.lastChannelId = 12;
    in.lastChannelFreq = 7700;
    in.rememberLastVideosize = c.remember;
    in.resolv = c.resolv;
    LOGIN_PM pm = BuildLoginPm(in);
    EXPECT_STREQ(pm.boxId, c.boxId);
    EXPECT_STREQ(pm.userName, kLoginAccountName);
    EXPECT_EQ(std::strlen(kLoginAccountName), 5u);
    EXPECT_STREQ(pm.password, "secret");
    EXPECT_STREQ(pm.address, "127.0.0.7");
    EXPECT_EQ(pm.rtspPort, 5554u);
    EXPECT_EQ(pm.videoSource, 3u);
    EXPECT_EQ(pm.lastChannelId, 12u);
    EXPECT_EQ(pm.lastChannelFreq, 7700u);
    EXPECT_EQ(pm.addressKind, 0u);
    EXPECT_EQ(pm.videoQuality, c.quality);
    EXPECT_EQ(pm.boxFullResend, 0u);
    EXPECT_EQ(pm.videoQualityLock, c.lock);
    EXPECT_EQ(pm.relayLookup, c.relay ? 1u : 0u);
    // Every text field is terminated inside itself.
    EXPECT_EQ(pm.password[31], 0);
    EXPECT_EQ(pm.address[23], 0);
  }
}

TEST(LoginRecord, BoxKindAndAskedSource) {
  struct Case {
    const wchar_t* id;
    int kind;
    bool relay;
  };
  const Case kinds[] = {{L"qxVabcdefg", 0, false}, {L"qxGabcdefg", 1, false},
                        {L"qxKabcdefg", 2, false}, {L"qxDabcdefg", 3, false},
                        {L"miabcdefgh", 0, true},  {L"qxZabcdefg", -1, false},
                        {L"HAmy2Fabcd", -1, false}};
  for (const Case& c : kinds) {
    bool relay = !c.relay;
    EXPECT_EQ(BoxKindFromId(c.id, &relay), c.kind) << QString::fromWCharArray(c.id).toStdString();
    EXPECT_EQ(relay, c.relay);
  }
  // (last source, kind, relay) -> source asked for
  struct Src {
    int current, kind;
    bool relay;
    int want;
  };
  const Src srcs[] = {{0, 0, false, 2}, {3, 0, false, 2}, {3, 0, true, 2}, {0, 0, true, 0},
                      {3, 1, false, 2}, {1, 1, false, 1}, {3, 3, false, 2}, {2, 2, false, 3},
                      {0, 2, false, 0}};
  for (const Src& s : srcs)
    EXPECT_EQ(LoginVideoSource(s.current, s.kind, s.relay), s.want)
        << s.current << " " << s.kind << " " << s.relay;
}

TEST_F(Login, LinkTypeFromTheBoxHistory) {
  const std::wstring id = Id(L"qxVabc");
  std::filesystem::create_directories(folder.dir() / "UserData" / QString::fromStdWString(id).toStdString());
  const auto hist = folder.dir() / "UserData" / QString::fromStdWString(id).toStdString() / "history.ini";
  struct Case {
    const char* name;
    bool folder;
    std::string history;
    int linkIn;
    int linkOut;
    std::wstring address;
    int port, direct;
    std::wstring customIp;
  };
  const Case cases[] = {
      {"first login of a box", false, "", 1, 0, L"1.1.1.1", 9, 0, L"9.9.9.9"},
      {"link 0 becomes 1", true, "[Last Config]\nIP=127.0.0.8\nPort=5554\nFlag=1\n", 0, 1,
       L"127.0.0.8", 5554, 1, L"9.9.9.9"},
      {"defaults", true, "", 1, 1, L"127.0.0.1", 554, 0, L"9.9.9.9"},
      {"specified address", true,
       "[Last Config]\nLinkTypeFlag=2\nSpecifyIP=127.0.0.9\nSpecifyRtspPort=6554\n", 1, 2,
       L"127.0.0.9", 6554, 1, L"127.0.0.9"},
      {"other type", true, "[Last Config]\nLinkTypeFlag=5\n", 1, 5, L"1.1.1.1", 9, 0,
       L"9.9.9.9"},
      // A history without the address the user gave (emptied, or kept aside
      // as damaged): the General page's stands, and stays.
      {"given address not in the history", true, "", 2, 2, L"9.9.9.9", 1, 1, L"9.9.9.9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write(hist, c.history);
    int link = c.linkIn;
    TZ_UI_LoginTarget t;
    t.address = L"1.1.1.1";
    t.port = 9;
    t.direct = 7;
    std::wstring customIp = L"9.9.9.9";
    int customPort = 1;
    ResolveLinkTarget(&link, c.folder ? GetHistoryIniPath(id) : std::wstring(), &t, &customIp,
                      &customPort);
    EXPECT_EQ(link, c.linkOut);
    EXPECT_EQ(t.address, c.address);
    EXPECT_EQ(t.port, c.port);
    EXPECT_EQ(t.direct, c.direct);
    EXPECT_EQ(customIp, c.customIp);
  }
}

// With no network but loopback (this test's own namespace), a login goes
// ahead only to a box on loopback; one that would go to the LAN is told that
// the PC has no network.
TEST_F(Login, WithoutANetworkOnlyABoxOnLoopbackIsReached) {
  SetOnlineCheck({});  // the PC's own interfaces
  if (IsPcOnline()) GTEST_SKIP() << "this PC has a network besides loopback";
  const std::wstring id = Id(L"qxVnet");
  const auto dir = folder.dir() / "UserData" / QString::fromStdWString(id).toStdString();
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    std::string history;
    bool reached;
  };
  const Case cases[] = {
      {"given address on loopback", "[Last Config]\nLinkTypeFlag=2\nSpecifyIP=127.0.0.9\nSpecifyRtspPort=5554\n",
       true},
      {"last address on loopback", "[Last Config]\nLinkTypeFlag=1\nIP=127.0.0.9\nPort=5554\nFlag=1\n", true},
      {"given address on a LAN", "[Last Config]\nLinkTypeFlag=2\nSpecifyIP=192.168.1.9\nSpecifyRtspPort=554\n",
       false},
      {"no address: the box is looked for", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write(dir / "history.ini", c.history);
    theApp.m_config.m_DLink = 0;
    theApp.m_nUIState = UI_STATE_INIT;
    libs.Clear();
    const std::vector<std::string> keys = Try(id);
    EXPECT_EQ(libs.Logins().size(), c.reached ? 1u : 0u);
    EXPECT_EQ(keys, c.reached ? std::vector<std::string>{} : std::vector<std::string>{"IDS_TIPS_NETWORK_ERROR"});
  }
}

TEST_F(Login, FailuresRetryOnceThenExplain) {
  RecordModals();
  const std::wstring id = Id(L"qxVabc");
  auto fail = [&](int code, std::vector<std::uint8_t> rec = {}) {
    NET_LOGIN_REFUSAL refusal;
    const bool read = !rec.empty() && NetRead(rec.data(), rec.size(), refusal);
    SendRecord<TZ_UI_MSG_LOGIN_FAILED>(dlg->hwnd(), static_cast<WPARAM>(code), 0,
                                       read ? std::make_shared<const NET_LOGIN_REFUSAL>(refusal) : nullptr);
  };
  // A connection failure is repeated once with the same record.
  for (int code : {4, 12}) {
    SCOPED_TRACE(code);
    modals.clear();
    libs.Clear();
    theApp.m_nUIState = UI_STATE_INIT;
    ASSERT_TRUE(Try(id).empty());
    fail(code);
    ASSERT_EQ(libs.Logins().size(), 2u);
    EXPECT_EQ(std::memcmp(&libs.Logins()[0], &libs.Logins()[1], sizeof(LOGIN_PM)), 0);
    EXPECT_TRUE(modals.empty());
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_LOGIN);
    fail(code);
    EXPECT_EQ(libs.Logins().size(), 2u);
    EXPECT_EQ(modals, (std::vector<std::pair<std::string, int>>{{"error", code}}));
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
    EXPECT_TRUE(dlg->m_btnLogin->isEnabled());
  }
  // Refusals and other codes: the dialog for the record or the code.
  struct Case {
    int code;
    std::vector<std::uint8_t> rec;
    std::pair<std::string, int> shown;
  };
  const Case cases[] = {
      {10, {0, 0, 0, 0x30}, {"error", 10}},
      {10, {3, 0, 2, 0}, {"full", 302}},
      {10, {3}, {"error", 10}},  // a short record is not read
      {7, {}, {"error", 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    modals.clear();
    theApp.m_nUIState = UI_STATE_INIT;
    ASSERT_TRUE(Try(id).empty());
    const int downs = static_cast<int>(libs.Count("NetTearDown"));
    fail(c.code, c.rec);
    EXPECT_EQ(modals, (std::vector<std::pair<std::string, int>>{c.shown}));
    EXPECT_EQ(static_cast<int>(libs.Count("NetTearDown")), downs + 1);
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
    EXPECT_EQ(dlg->m_bLoggedIn, 0);
  }
}

// The pane always has its title: what it is for while idle, that it
// connects while a login runs, and back after the login ends.
TEST_F(Login, ThePaneSaysWhatItIsForAndWhenItConnects) {
  std::filesystem::copy_file(std::filesystem::path(CORVANE_BIN_DIR) / "Setup" / "Language.ini",
                             folder.setup("Language.ini"), std::filesystem::copy_options::overwrite_existing);
  theApp.m_config.m_strlanguage = L"English";
  dlg->SetTexts();
  RecordModals();
  auto title = [&] { return dlg->m_lblState->isVisibleTo(dlg.get()) ? dlg->m_lblState->text().toStdWString() : L""; };
  EXPECT_EQ(title(), LangText("TZ_S_LOGIN_TITLE"));
  ASSERT_TRUE(Try(Id(L"qxVabc")).empty());
  EXPECT_EQ(title(), LangText("TZ_S_LOGIN_CONNECTING"));
  SendMessage(dlg->hwnd(), TZ_UI_MSG_LOGIN_FAILED, 7, 0);
  EXPECT_EQ(title(), LangText("TZ_S_LOGIN_TITLE"));
  EXPECT_FALSE(LangText("TZ_S_LOGIN_TITLE").empty());
}

// Every status a relay lookup can end with is told: the service's six known
// refusals by their own texts, its other refusals, the library's refusals
// before sending and anything else by theirs.
TEST_F(Login, RelayStatusesShowTheirTexts) {
  const std::vector<std::pair<int, std::string>> cases = {
      {60695, "COR_MINI_QHUB_ACK_DISABLE"},       {60696, "COR_MINI_QHUB_ACK_PSDERROR"},
      {60697, "COR_MINI_QHUB_ACK_NOFREE_A2"},     {60698, "COR_MINI_QHUB_ACK_SERVER_BUSY"},
      {60699, "COR_MINI_QHUB_ACK_ACOUNT_REPEAT"}, {60700, "COR_MINI_QHUB_ACK_ACOUNT_MATURITY"},
      {60693, "COR_MINI_QHUB_ACK_REFUSED"},       {60694, "COR_MINI_QHUB_ACK_REFUSED"},
      {-1, "COR_MINI_QHUB_NO_PORT"},              {-2, "COR_MINI_QHUB_BAD_ID"},
      {-3, "COR_MINI_QHUB_PASSWORD_LONG"},        {2, "TZ_S_LOGIN_ERR_UNKNOWN"},
  };
  for (const auto& [code, key] : cases) {
    SCOPED_TRACE(code);
    theApp.m_nUIState = UI_STATE_INIT;
    ASSERT_TRUE(Try(Id(L"miabcd")).empty());
    prompter.records.clear();
    const int downs = static_cast<int>(libs.Count("NetTearDown"));
    SendMessage(dlg->hwnd(), TZ_UI_MSG_LOGIN_RELAY_FAILED, static_cast<WPARAM>(code), 0);
    std::vector<std::string> keys;
    for (auto& r : prompter.messages()) keys.push_back(r.key);
    EXPECT_EQ(keys, std::vector<std::string>{key});
    EXPECT_EQ(static_cast<int>(libs.Count("NetTearDown")), downs + 1);
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  }
}

TEST_F(Login, AcceptedLoginRunsToLiveWithTimersForTheWaits) {
  const std::wstring id = Id(L"qxVabc");
  dlg->m_checkRemember->setChecked(true);
  ASSERT_TRUE(Try(id, "pw").empty());
  SendMessage(dlg->hwnd(), TZ_UI_MSG_LOGIN_OK, 0, 49);
  EXPECT_EQ(libs.Count("NetPlayLive"), 1u);
  EXPECT_EQ(libs.Count("NetSndOtherGetBoxInfoCmd"), 1u);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_LOGIN);  // waiting for the box information
  EXPECT_TRUE(timers.IsSet(dlg->hwnd(), TZ_UI_CLoginDialog::kTimerAfterBoxInfo));
  timers.advance(1000);
  // No channel table yet: it is asked for, and 100 ms later the login ends.
  EXPECT_EQ(TvTypes(), std::vector<std::uint32_t>{3});
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_LOGIN);
  timers.advance(100);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  EXPECT_EQ(theApp.m_config.m_nSelectedSource, 0);
  EXPECT_EQ(dlg->m_bLoggedIn, 1);
  EXPECT_TRUE(dlg->m_btnLogin->isEnabled());
  EXPECT_EQ(libs.Count("NetSndOtherSetVPParamCmd"), 1u);
  EXPECT_EQ(libs.Count("NetSndOtherSetAVFormatCmd"), 1u);

  const std::string prop = folder.read(folder.setup("property.ini"));
  EXPECT_NE(prop.find("[Country]"), std::string::npos);
  EXPECT_NE(prop.find("value=49"), std::string::npos);
  const auto hist = folder.dir() / "UserData" / QString::fromStdWString(id).toStdString() / "history.ini";
  const std::string h = folder.read(hist);
  EXPECT_NE(h.find("IP=127.0.0.5"), std::string::npos);
  EXPECT_NE(h.find("Port=5554"), std::string::npos);
  EXPECT_NE(h.find("LinkTypeFlag=1"), std::string::npos);
  // Remembered, and offered next time.
  TZ_UI_UserRecord again;
  ASSERT_EQ(again.Load(), 1);
  ASSERT_EQ(again.m_users.size(), 1u);
  EXPECT_EQ(again.m_users.front().m_strID, id);
  EXPECT_EQ(dlg->m_combo->findText(QString::fromStdWString(id)), 0);

  // Logging out tears down and returns to state 0.
  dlg->OnLogin();
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  EXPECT_EQ(libs.Count("Release"), 1u);
  EXPECT_GE(static_cast<int>(libs.Count("NetTearDown")), 1);
}

// The automatic login presses the pane's button once the pane is up and has
// read the remembered box, never before the window shows.
TEST_F(Login, AutomaticLoginStartsWhenTheWindowShows) {
  const std::wstring id = Id(L"qxVaut");
  theApp.m_config.m_ID = id;
  theApp.m_config.m_AutoLogin = 1;
  dlg = std::make_unique<TZ_UI_CLoginDialog>();  // as at start: not yet shown
  theApp.m_pLoginDlg = dlg.get();
  {
    TZ_UI_RavavPlayDlg window;
    QCoreApplication::processEvents();
    EXPECT_TRUE(libs.Logins().empty());
    window.show();
    for (int i = 0; i < 5 && libs.Logins().empty(); ++i) QCoreApplication::processEvents();
    ASSERT_EQ(libs.Logins().size(), 1u);
    EXPECT_EQ(theApp.m_strLoginID, id);
    EXPECT_TRUE(prompter.messages().empty());
  }
  theApp.m_pLoginDlg = nullptr;
  theApp.m_config.m_AutoLogin = 0;
  theApp.m_config.m_ID.clear();
}

TEST_F(Login, ALateAcceptanceAfterLeavingTheLoginStartsNothing) {
  ASSERT_TRUE(Try(Id(L"qxVabc")).empty());
  dlg->OnLogin();  // the user gives up: logs out while the login runs
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  SendMessage(dlg->hwnd(), TZ_UI_MSG_LOGIN_OK, 0, 0);
  EXPECT_EQ(libs.Count("NetPlayLive"), 0u);
  EXPECT_EQ(libs.Count("CreateNetSource"), 0u);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
}

TEST_F(Login, LiveStreamFailureLogsOutAndLeavesTheButtonUsable) {
  RecordModals();
  libs.Answer("CreateNetSource", -5);
  ASSERT_TRUE(Try(Id(L"qxVabc")).empty());
  SendMessage(dlg->hwnd(), TZ_UI_MSG_LOGIN_OK, 0, 0);
  EXPECT_EQ(modals, (std::vector<std::pair<std::string, int>>{{"error", -5}}));
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  EXPECT_EQ(libs.Count("Release"), 1u);
  EXPECT_TRUE(dlg->m_btnLogin->isEnabled());
  EXPECT_FALSE(timers.IsSet(dlg->hwnd(), TZ_UI_CLoginDialog::kTimerAfterBoxInfo));
}

TEST_F(Login, ComboDeletesAskFirstAndNeedASelection) {
  TZ_UI_UserRecord& rec = theApp.m_config.m_userRecord;
  for (const wchar_t* six : {L"qxVabc", L"qxGabc"}) {
    TZ_UI_UserInfo u;
    u.m_strID = Id(six);
    u.m_bRemember = 1;
    rec.m_users.push_back(u);
  }
  rec.m_current = rec.m_users.front();
  ASSERT_EQ(rec.Save(), 1);
  dlg->LoadRememberedUsers();
  ASSERT_EQ(dlg->m_combo->count(), 2);

  // Nothing selected (typed text): nothing asked, nothing removed.
  dlg->m_combo->setEditText(QStringLiteral("typed"));
  prompter.records.clear();
  dlg->m_combo->DeleteSelected();
  EXPECT_TRUE(prompter.records.empty());

  // No: kept. Yes: removed, and the current login is reset.
  dlg->m_combo->setCurrentIndex(0);
  prompter.answers = {IDNO};
  dlg->m_combo->DeleteSelected();
  EXPECT_EQ(rec.m_users.size(), 2u);
  dlg->m_combo->setCurrentIndex(0);
  prompter.answers = {IDYES};
  dlg->m_combo->DeleteSelected();
  EXPECT_EQ(rec.m_users.size(), 1u);
  EXPECT_TRUE(rec.m_current.m_strID.empty());
  EXPECT_EQ(prompter.messages().back().key, "TZ_DEL_USER_INFO");

  prompter.answers = {IDYES};
  dlg->m_combo->DeleteAll();
  EXPECT_TRUE(rec.m_users.empty());
  EXPECT_EQ(prompter.messages().back().key, "TZ_DEL_ALL_USER_INFO");
}

// The real network library against the simulated box on loopback: the pane
// logs in with the link its history.ini remembers, the bridge carries the
// reply back, and the accepted login ends live on TV.
TEST_F(Login, RealLibraryLoginAgainstTheSimulatedBox) {
  const std::wstring id = Id(L"qxVabc");
  boxsim::BoxSim sim;
  boxsim::BoxSimOptions opt;
  opt.address = "127.0.0.9";
  opt.lan = false;
  opt.boxId = "qxVabc";
  ASSERT_TRUE(sim.Start(opt));

  const TZ_NET_Settings s = LoopbackNetSettings();
  auto mgr = std::make_unique<TZ_NET_Manager>(s);
  theApp.m_pNetManager = mgr.get();
  theApp.m_pLoginDlg = dlg.get();
  SetLibraries(nullptr);  // the real manager
  RegisterLibraryCallbacks();

  const std::string folderName = QString::fromStdWString(id).toStdString();
  std::filesystem::create_directories(folder.dir() / "UserData" / folderName);
  folder.write(folder.dir() / "UserData" / folderName / "history.ini",
               "[Last Config]\nLinkTypeFlag=1\nIP=127.0.0.9\nPort=" +
                   std::to_string(sim.RtspPort()) + "\nFlag=1\n");

  ASSERT_TRUE(Try(id, "pw").empty());
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_LOGIN);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (theApp.m_nUIState == UI_STATE_LOGIN && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
    timers.advance(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  EXPECT_EQ(dlg->m_bLoggedIn, 1);
  EXPECT_EQ(theApp.m_config.BoxAddress(), L"127.0.0.9");
  ASSERT_FALSE(sim.firmware.Logins().empty());
  EXPECT_EQ(sim.firmware.Logins().back().user, kLoginAccountName);
  EXPECT_EQ(sim.firmware.Logins().back().password, "pw");
  const std::string h = folder.read(folder.dir() / "UserData" / folderName / "history.ini");
  EXPECT_NE(h.find("IP=127.0.0.9"), std::string::npos);

  dlg->OnLogin();  // logs out
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  EXPECT_FALSE(mgr->LoggedIn());

  EventBridgeStop();
  theApp.m_pLoginDlg = nullptr;
  theApp.m_pNetManager = nullptr;
  mgr.reset();
  QCoreApplication::processEvents();
}

// The session after a good login, against the simulated box and its log of
// commands: the follow-up commands in their fixed order, each wait ended by
// the box's answer (no virtual time passes), or, from a box that never
// answers the information request, by the fallback timer.
class LoginSession : public Login {
 protected:
  void SetUp() override {
    Login::SetUp();
    opt.address = "127.0.0.9";
    opt.lan = false;
    opt.boxId = "qxGabc";  // kind 1: the IR table and the channel table are asked for
  }
  void TearDown() override {
    if (mgr) {
      EventBridgeStop();
      theApp.m_pLoginDlg = nullptr;
      theApp.m_pNetManager = nullptr;
      mgr.reset();
      QCoreApplication::processEvents();
    }
    Login::TearDown();
  }
  // silentBoxInfo: the box never answers the information request.
  void LogInToSim(bool silentBoxInfo = false) {
    ASSERT_TRUE(sim.Start(opt));
    if (silentBoxInfo) sim.firmware.SetAnswer(DUD_OTHER_GET_BOX_INFO, DUD_STATUS_DONE, true);
    mgr = std::make_unique<TZ_NET_Manager>(LoopbackNetSettings());
    theApp.m_pNetManager = mgr.get();
    theApp.m_pLoginDlg = dlg.get();
    SetLibraries(nullptr);
    RegisterLibraryCallbacks();
    const std::string name = QString::fromStdWString(id).toStdString();
    std::filesystem::create_directories(folder.dir() / "UserData" / name);
    folder.write(folder.dir() / "UserData" / name / "history.ini",
                 "[Last Config]\nLinkTypeFlag=1\nIP=127.0.0.9\nPort=" +
                     std::to_string(sim.RtspPort()) + "\nFlag=1\n");
    ASSERT_TRUE(Try(id, "pw").empty());
  }
  // Runs the UI thread's queue until cond holds (false after 30 s).
  template <class Cond>
  bool RunUntil(Cond cond) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The commands the box received after the login, without keep-alives.
  std::vector<DUD_CMD> AfterLogin() const {
    std::vector<DUD_CMD> out;
    bool seen = false;
    for (const auto& f : sim.cmd.Frames()) {
      if (f.header.cmd == DUD_LOGIN) {
        seen = true;
        out.clear();
        continue;
      }
      // A copy: the packed header field cannot be bound to a reference.
      if (seen && f.header.cmd != DUD_OTHER_KEEP_ALIVE) out.push_back(DUD_CMD{f.header.cmd});
    }
    return out;
  }
  bool Received(DUD_CMD cmd) const {
    for (DUD_CMD c : AfterLogin())
      if (c == cmd) return true;
    return false;
  }
  // The order of the follow-up commands for this box.
  std::vector<DUD_CMD> Expected() const {
    const TZ_UI_Config& c = theApp.m_config;
    std::vector<DUD_CMD> v;
    if (c.m_nBoxKind >= 1 && c.m_nBoxKind <= 3) v.push_back(DUD_RM_GET_TABLE);
    v.push_back(DUD_OTHER_GET_BOX_INFO);
    // No channel table yet: asked for by boxes of kinds 0 and 1 and over relays.
    if (c.m_bRelayID || c.m_nBoxKind == 0 || c.m_nBoxKind == 1) v.push_back(DUD_TV_GET_TABLE);
    v.push_back(DUD_OTHER_SET_VP_PARAM);
    v.push_back(DUD_OTHER_SET_AV_FORMAT);
    return v;
  }

  const std::wstring id = Id(L"qxGabc");
  boxsim::BoxSim sim;
  boxsim::BoxSimOptions opt;
  std::unique_ptr<TZ_NET_Manager> mgr;
};

TEST_F(LoginSession, RepliesPaceTheCommandsInTheirOrder) {
  LogInToSim();
  // No virtual time passes: only the box's answers move the session on.
  ASSERT_TRUE(RunUntil([&] { return theApp.m_nUIState != UI_STATE_LOGIN; }));
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  EXPECT_EQ(dlg->m_bLoggedIn, 1);
  ASSERT_TRUE(RunUntil([&] { return Received(DUD_OTHER_SET_AV_FORMAT); }));
  EXPECT_EQ(AfterLogin(), Expected());
  EXPECT_FALSE(timers.IsSet(dlg->hwnd(), TZ_UI_LoginSession::kTimerBoxInfo));
  EXPECT_FALSE(timers.IsSet(dlg->hwnd(), TZ_UI_LoginSession::kTimerChannelTable));
}

TEST_F(LoginSession, TheTableRequestWaitsForTheBoxInformation) {
  LogInToSim(/*silentBoxInfo=*/true);
  ASSERT_TRUE(RunUntil([&] { return Received(DUD_OTHER_GET_BOX_INFO); }));
  // The box is silent: the session waits, the table is not asked for.
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(Received(DUD_TV_GET_TABLE));
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_LOGIN);
  EXPECT_TRUE(timers.IsSet(dlg->hwnd(), TZ_UI_LoginSession::kTimerBoxInfo));
  // The fallback ends the wait; the rest follows the table's answer.
  timers.advance(TZ_UI_LoginSession::kBoxInfoWaitMs);
  ASSERT_TRUE(RunUntil([&] { return theApp.m_nUIState != UI_STATE_LOGIN; }));
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  ASSERT_TRUE(RunUntil([&] { return Received(DUD_OTHER_SET_AV_FORMAT); }));
  EXPECT_EQ(AfterLogin(), Expected());
}

// The setup wizard hands a box over in property.ini. A login to it that
// fails (a box that never answers, one that answers nonsense) leaves the ID
// where it was: the settings saved at the exit keep it, and the next start
// offers it again.
TEST_F(LoginSession, AFailedLoginKeepsTheHandedOverId) {
  struct Case {
    const char* what;
    bool silent;
  } cases[] = {{"a box that never answers", true}, {"a box that answers nonsense", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TZ_UI_Config& cfg = theApp.m_config;
    folder.write(folder.setup("property.ini"), "[Remember User]\nID=" + WideToUtf8(id) + "\n");
    ASSERT_EQ(cfg.Load(), 0);
    ASSERT_EQ(cfg.m_ID, id);
    dlg = std::make_unique<TZ_UI_CLoginDialog>();
    dlg->OnInitDialog();
    ASSERT_TRUE(sim.Start(opt));
    sim.firmware.SetAnswer(DUD_LOGIN, c.silent ? DUD_STATUS_DONE : 0x77, c.silent);
    TZ_NET_Settings s = LoopbackNetSettings();
    s.loginReplyTimeoutMs = 300;
    mgr = std::make_unique<TZ_NET_Manager>(s);
    theApp.m_pNetManager = mgr.get();
    theApp.m_pLoginDlg = dlg.get();
    SetLibraries(nullptr);
    RegisterLibraryCallbacks();
    const std::string name = WideToUtf8(id);
    std::filesystem::create_directories(folder.dir() / "UserData" / name);
    folder.write(folder.dir() / "UserData" / name / "history.ini",
                 "[Last Config]\nLinkTypeFlag=1\nIP=127.0.0.9\nPort=" + std::to_string(sim.RtspPort()) +
                     "\nFlag=1\n");
    prompter.records.clear();
    dlg->OnLogin();  // the pane offers the handed-over ID
    ASSERT_TRUE(RunUntil([&] { return theApp.m_nUIState != UI_STATE_LOGIN; }));
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);

    cfg.Save();  // as the program does at its end
    EXPECT_EQ(IniReadString("Remember User", "ID", "", folder.setup("property.ini").string()), name);
    cfg.m_ID.clear();
    ASSERT_EQ(cfg.Load(), 0);
    TZ_UI_CLoginDialog next;
    next.OnInitDialog();
    EXPECT_EQ(next.m_combo->currentText().toStdWString(), id);

    EventBridgeStop();
    theApp.m_pLoginDlg = nullptr;
    theApp.m_pNetManager = nullptr;
    mgr.reset();
    sim.Stop();
    QCoreApplication::processEvents();
  }
  theApp.m_config.m_ID.clear();
}

TEST_F(Login, RememberedLoginsFillTheList) {
  TZ_UI_Config& cfg = theApp.m_config;
  // A handed-over ID is the only entry; the remember box follows its setting.
  folder.write(folder.setup("property.ini"), "[Remember User]\nEnable=0\n");
  cfg.m_ID = Id(L"qxDabc");
  TZ_UI_CLoginDialog handed;
  handed.OnInitDialog();
  ASSERT_EQ(handed.m_combo->count(), 1);
  EXPECT_EQ(handed.m_combo->currentText().toStdWString(), cfg.m_ID);
  EXPECT_FALSE(handed.m_checkRemember->isChecked());
  EXPECT_EQ(handed.m_nRememberDefault, 0);
  cfg.m_ID.clear();

  // Remembered logins by alias; choosing one fills the pane from it.
  TZ_UI_UserRecord& rec = cfg.m_userRecord;
  rec.m_bShowAlias = 1;
  TZ_UI_UserInfo a;
  a.m_strID = Id(L"qxVabc");
  a.m_strAlias = L"Kitchen";
  a.m_strPassword = L"pa";
  a.m_bRemember = 1;
  TZ_UI_UserInfo b = a;
  b.m_strID = Id(L"qxGabc");
  b.m_strAlias = L"Hall";
  b.m_strPassword = L"pb";
  rec.m_users = {a, b};
  rec.m_current = b;
  ASSERT_EQ(rec.Save(), 1);
  dlg->LoadRememberedUsers();
  ASSERT_EQ(dlg->m_combo->count(), 2);
  EXPECT_EQ(dlg->m_combo->currentText(), QStringLiteral("Hall"));
  EXPECT_EQ(dlg->m_editPassword->text(), QStringLiteral("pb"));
  EXPECT_TRUE(dlg->m_checkRemember->isChecked());
  dlg->m_combo->activated(0);
  EXPECT_EQ(dlg->m_combo->currentText(), QStringLiteral("Kitchen"));
  EXPECT_EQ(dlg->m_editPassword->text(), QStringLiteral("pa"));

  // The alias logs in with its ID.
  EXPECT_TRUE(Try(L"Kitchen", "pa").empty());
  ASSERT_EQ(libs.Logins().size(), 1u);
  EXPECT_STREQ(libs.Logins()[0].boxId, "qxVabc");
}

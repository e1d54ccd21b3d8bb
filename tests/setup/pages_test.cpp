// The router help, network, region, dynamic DNS and static address pages
// with a fake box behind the set-up client: their checks, what they show
// of the box's answers and what they would send.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolTip>

#include <cstring>

#include "dlg_input_pwd.h"
#include "net/boxid.h"
#include "platform/base/text.h"
#include "setup/ip_address_ctrl.h"
#include "setup/report_ctrl.h"
#include "sim/box_setup.h"
#include "wizard_fixture.h"

namespace {

// Copies the bytes alone, with no ending zero, so the record must have been filled with zeros
// first; the zero left after the text then ends the field.
void Put(std::uint8_t* at, const std::string& text) { std::memcpy(at, text.data(), text.size()); }

// Reads one fixed-width text out of the raw record, so the tests state their expectations by byte
// offset and width.
std::string Field(const HelpInfoRecord& r, std::size_t off, std::size_t width) {
  return ReadField(reinterpret_cast<const char*>(r.data() + off), width);
}

// Computed from six symbols, because the rows below need an ID whose check symbols hold. They then
// spoil it in two ways: cut to nine symbols, or with everything after the sixth replaced by AAAA.
const std::string kGoodId = BoxIdCheckSymbols(std::string("HAmy2F"));

// ---- router help ------------------------------------------------------------------

class HelpPage : public WizardTest {
 protected:
  // Lays out the box's answer before the page is made active, since the page takes its first
  // contents from the record. The service number is at 0, the account at 24 and the password at
  // 56; the ID and the telephone stay blank.
  CHelpSetPage& Show(std::uint32_t service, const std::string& account = "", const std::string& password = "") {
    // Without this, the tail of a longer text from an earlier call would stay behind a shorter
    // one, as Put writes no ending zero.
    client.m_HelpRecord.fill(0);
    std::memcpy(client.m_HelpRecord.data(), &service, 4);
    Put(client.m_HelpRecord.data() + 24, account);
    Put(client.m_HelpRecord.data() + 56, password);
    RecordingFrame& f = Open();
    f.SetActivePage(&f.m_HelpSetPage);
    Pump();
    return f.m_HelpSetPage;
  }
};

// Each row opens the page anew, types four entries and presses Finish. A refused row must send
// nothing, keep the wizard open and give one warning; an accepted row must send one record, whose
// fields are then read back by offset.
TEST_F(HelpPage, EntriesAreCheckedBeforeTheRecordGoesOut) {
  struct Row {
    const char* name;
    std::string id, account, password, phone;
    const char* refused;        // the message, or null when the record goes out
    const char* emptied;        // the edit emptied: "id", "account", "password", "phone"
  };
  // The rows stand on both sides of each limit: an account of 16 passes and one of 17 does not, a
  // telephone of 7 passes while 6 and 17 do not. A required entry left blank has a message of its
  // own and names no edit to empty. The password may be blank.
  const Row rows[] = {
      {"empty ID", "", "admin", "pw", "5551234", "IDC_ID_BLANK", nullptr},
      {"nine symbols", kGoodId.substr(0, 9), "admin", "pw", "5551234", "IDC_ID_LESS_TEN", "id"},
      {"wrong check symbols", kGoodId.substr(0, 6) + "AAAA", "admin", "pw", "5551234", "IDC_ID_LESS_TEN", "id"},
      {"empty account", kGoodId, "", "pw", "5551234", "IDC_ACCOUNT_BLANK", nullptr},
      {"account of 17", kGoodId, std::string(17, 'a'), "pw", "5551234", "IDC_ACCOUNT_INVALID", "account"},
      {"account of 16", kGoodId, std::string(16, 'a'), "pw", "5551234", nullptr, nullptr},
      {"password of 17", kGoodId, "admin", std::string(17, 'p'), "5551234", "IDC_SECRET_INVALID", "password"},
      {"empty telephone", kGoodId, "admin", "pw", "", "IDC_PHONE_BLANK", nullptr},
      {"telephone of 6", kGoodId, "admin", "pw", "555123", "IDC_INVALID_TELEPHONE_NUMBER", "phone"},
      {"telephone of 7", kGoodId, "admin", "pw", "5551234", nullptr, nullptr},
      {"telephone of 17", kGoodId, "admin", "pw", std::string(17, '5'), "IDC_INVALID_TELEPHONE_NUMBER", "phone"},
      {"empty password", kGoodId, "admin", "", "5551234", nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The client and the prompter outlive the row, so what the last row sent and showed is dropped
    // before the counts below are taken.
    client.helpSent.clear();
    prompter.records.clear();
    CHelpSetPage& page = Show(1);
    page.m_id->setText(QString::fromStdString(r.id));
    page.m_account->setText(QString::fromStdString(r.account));
    page.m_password->setText(QString::fromStdString(r.password));
    page.m_phone->setText(QString::fromStdString(r.phone));
    ASSERT_TRUE(Click(ID_WIZFINISH));
    if (r.refused) {
      EXPECT_TRUE(client.helpSent.empty());
      EXPECT_FALSE(frame->Ended());
      EXPECT_EQ(MessageKeys(), std::vector<std::string>{r.refused});
      EXPECT_EQ(prompter.messages()[0].type, MB_ICONWARNING);
      const std::pair<const char*, QLineEdit*> edits[] = {
          {"id", page.m_id}, {"account", page.m_account}, {"password", page.m_password}, {"phone", page.m_phone}};
      // When a row names an edit, that one must be blank and the other three must keep their text.
      // After "account of 17" the account is empty, while the ID, "pw" and "5551234" still stand,
      // so the user retypes only the bad entry.
      for (const auto& [name, edit] : edits)
        EXPECT_EQ(edit->text().isEmpty(),
                  (r.emptied && std::strcmp(r.emptied, name) == 0) || (edit->text().isEmpty() && !r.emptied))
            << name;
    } else {
      // Stops the test here if nothing was sent, as the next line takes the first record.
      ASSERT_EQ(client.helpSent.size(), 1u);
      const HelpInfoRecord& sent = client.helpSent[0];
      // Byte 0 is the low byte of the service number, 1 for on. Byte 4 is 0 in a record that
      // carries an account and 1 in the one sent with the service off, further down.
      EXPECT_EQ(sent[0], 1);
      EXPECT_EQ(sent[4], 0);
      EXPECT_EQ(Field(sent, 8, 16), r.id);
      EXPECT_EQ(Field(sent, 24, 32), r.account);
      // A blank password does not travel as an empty field: the record carries the word "NuLL" in
      // its place.
      EXPECT_EQ(Field(sent, 56, 32), r.password.empty() ? "NuLL" : r.password);
      EXPECT_EQ(Field(sent, 88, 32), r.phone);
      EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_SET_OK_EXIT_NOTE"});
      EXPECT_TRUE(frame->Ended());
    }
  }
}

// "NuLL" in the account and password fields is the record's mark for no account. The page must
// turn it into a ticked box and two blank, disabled edits and not show the word itself, while the
// ID and telephone stay open for typing.
TEST_F(HelpPage, ARecordWithoutAccountShowsBothEditsEmptyAndOff) {
  CHelpSetPage& page = Show(1, "NuLL", "NuLL");
  EXPECT_TRUE(page.m_noAccount->isChecked());
  EXPECT_TRUE(page.m_on->isChecked());
  EXPECT_TRUE(page.m_account->text().isEmpty());
  EXPECT_TRUE(page.m_password->text().isEmpty());
  EXPECT_FALSE(page.m_account->isEnabled());
  EXPECT_FALSE(page.m_password->isEnabled());
  EXPECT_TRUE(page.m_id->isEnabled());
  EXPECT_TRUE(page.m_phone->isEnabled());
  // The box's router password shows in password mode only.
  CHelpSetPage& other = Show(1, "admin", "router-secret");
  EXPECT_EQ(other.m_password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(other.m_password->text(), QStringLiteral("router-secret"));
  EXPECT_TRUE(other.m_password->isEnabled());
  EXPECT_FALSE(other.m_noAccount->isChecked());
}

// With the service off the entry checks are passed over: a blank ID and a telephone of two digits,
// both refused when it is on, go out as they stand.
TEST_F(HelpPage, ServiceOffDisablesTheEditsAndSendsWithoutChecks) {
  CHelpSetPage& page = Show(1);
  page.m_off->click();
  for (QLineEdit* e : {page.m_id, page.m_account, page.m_password, page.m_phone}) EXPECT_FALSE(e->isEnabled());
  // A disabled edit still takes text from code, which puts a telephone in place that the check for
  // seven digits would stop.
  page.m_phone->setText(QStringLiteral("12"));
  ASSERT_TRUE(Click(ID_WIZFINISH));
  ASSERT_EQ(client.helpSent.size(), 1u);
  const HelpInfoRecord& sent = client.helpSent[0];
  EXPECT_EQ(sent[0], 0);
  // The second number changes along with the service: the blank account and password leave as
  // "NuLL", and this byte says that no account is given.
  EXPECT_EQ(sent[4], 1);
  EXPECT_EQ(Field(sent, 8, 16), "");
  EXPECT_EQ(Field(sent, 24, 32), "NuLL");
  EXPECT_EQ(Field(sent, 56, 32), "NuLL");
  EXPECT_EQ(Field(sent, 88, 32), "12");
  EXPECT_TRUE(frame->Ended());
}

// ---- network page -------------------------------------------------------------------

class NetworkPage : public WizardTest {
 protected:
  // Prepares what the client knows of the box and then shows the page. The three ports are the
  // announced ones that the automatic UPnP choice is expected to send back. The Wi-Fi table is
  // left alone, so SetWifi has to come before this call and its networks last through several
  // calls.
  CNetworkPage& Show(std::uint32_t boxMode = BOX_NET_MODE_AUTO) {
    client.m_nCmdPort = 6000;
    client.m_nAVPort = 6001;
    client.m_nRtspPort = 554;
    // Clears addresses left by an earlier call too. A test that wants addresses in the box's
    // answer therefore has to fill the record itself.
    client.m_BoxInfo.fill(0);
    std::memcpy(client.m_BoxInfo.data() + BOX_INFO_NET_MODE_OFFSET, &boxMode, 4);
    RecordingFrame& f = Open();
    f.SetActivePage(&f.m_NetworkPage);
    Pump();
    return f.m_NetworkPage;
  }
  // Gives the client a table as the box would send it. The rest of the client's buffer is zeroed,
  // and the copy stops at the shorter of the two sizes, so neither buffer is overrun.
  void SetWifi(const std::vector<std::array<std::string, 3>>& networks) {
    const auto t = boxsim::BoxSetup::MakeWifiTable(networks);
    client.m_WifiTable.fill(0);
    std::memcpy(client.m_WifiTable.data(), t.data(), std::min(t.size(), client.m_WifiTable.size()));
  }
  // Finish sends the network setting and then the ports, so a refusal has to leave both lists
  // empty.
  bool NothingSent() const { return client.netSettings.empty() && client.ports.empty(); }
};

// Checks the picture for strengths at the edges of the steps. A network's picture is twice its
// step, plus one if it is secured: strength 20 is still step 0, 21 is step 1, and "55" secured is
// step 2, so 2 * 2 + 1 = 5. Under 0 or over 100 there is no picture, which is -1.
TEST_F(NetworkPage, EachNetworkShowsItsSignalPicture) {
  struct Row {
    const char* strength;
    bool secured;
    int image;
  };
  const Row rows[] = {{"0", false, 0},   {"0", true, 1},    {"20", false, 0}, {"21", false, 2},
                      {"21", true, 3},   {"55", true, 5},   {"80", false, 6}, {"100", false, 8},
                      {"100", true, 9},  {"101", false, -1}, {"-5", true, -1}};
  std::vector<std::array<std::string, 3>> networks;
  // Only the first ten of the eleven rows go into the table; the last one, "-5", is checked at the
  // end by a direct call.
  for (std::size_t i = 0; i < std::size(rows) && i < 10; ++i)
    networks.push_back({rows[i].strength, "net" + std::to_string(i), rows[i].secured ? "WPA2PSK" : "NONE"});
  SetWifi(networks);
  CNetworkPage& page = Show(BOX_NET_MODE_WIFI);
  ASSERT_EQ(page.m_wifi->GetItemCount(), 10);
  for (int row = 0; row < 10; ++row) {
    // The item data is the network's index in the table, which links a list row to its entry
    // although the order differs. Row 0 carries 9, the "101" network, and row 9 carries 0.
    const auto entry = page.m_wifi->GetItemData(row);
    EXPECT_EQ(entry, static_cast<std::uintptr_t>(9 - row));  // the table the other way round
    const Row& r = rows[entry];
    SCOPED_TRACE(r.strength);
    // Column 4 holds the picture, column 1 the name and column 2 the words for secured or open.
    EXPECT_EQ(page.m_wifi->GetItemImage(row, 4), r.image);
    EXPECT_EQ(page.m_wifi->GetItemText(row, 1).toStdString(), "net" + std::to_string(entry));
    EXPECT_EQ(page.m_wifi->GetItemText(row, 2).toStdWString(),
              GetText(r.secured ? L"IDS_TIPS_WIFI_TYPE_WIFI_SECRET" : L"IDS_TIPS_WIFI_TYPE_WIFI_NO_SECRET"));
  }
  EXPECT_TRUE(page.m_wifi->isEnabled());
  EXPECT_TRUE(page.m_modes[NET_CHOICE_WIFI]->isChecked());
  EXPECT_TRUE(prompter.messages().empty());
  // Asks the function itself about both strengths out of range, since "-5" did not fit in the list
  // above.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(WifiSignalImage(std::array{"101", "-5"}[i], false), -1);
}

// For each mode the box may report, just one choice is ticked and just that choice's controls are
// shown. A mode the page does not know, here 7, is treated as automatic.
TEST_F(NetworkPage, TheBoxsModeChoosesTheView) {
  struct Row {
    std::uint32_t boxMode;
    int choice;
  };
  const Row rows[] = {{BOX_NET_MODE_PPPOE, NET_CHOICE_PPPOE},
                      {BOX_NET_MODE_STATIC, NET_CHOICE_STATIC},
                      {BOX_NET_MODE_AUTO, NET_CHOICE_AUTO},
                      {BOX_NET_MODE_WIFI, NET_CHOICE_WIFI},
                      {7, NET_CHOICE_AUTO}};
  SetWifi({{"50", "HomeNet", "WPA2PSK"}});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.boxMode);
    CNetworkPage& page = Show(r.boxMode);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(page.m_modes[c]->isChecked(), c == r.choice) << c;
    // One control stands for each group: the first address for static, the account for PPPoE, the
    // list for Wi-Fi. Asking for visibility relative to the frame tells whether the page hid the
    // control, whatever the state of the window itself.
    EXPECT_EQ(page.m_addresses[0]->isVisibleTo(frame.get()), r.choice == NET_CHOICE_STATIC);
    EXPECT_EQ(page.m_account->isVisibleTo(frame.get()), r.choice == NET_CHOICE_PPPOE);
    EXPECT_EQ(page.m_wifi->isVisibleTo(frame.get()), r.choice == NET_CHOICE_WIFI);
    // PPPoE offers UPnP only.
    EXPECT_EQ(page.m_virtual->isEnabled(), r.choice != NET_CHOICE_PPPOE);
    // The way back from choice to record number must give the box's own mode again, or pressing
    // Finish on an untouched page would change it. Mode 7 is shown as automatic and so comes back
    // as automatic.
    EXPECT_EQ(RecordModeOfChoice(r.choice), r.boxMode > 3 ? BOX_NET_MODE_AUTO : r.boxMode);
  }
}

// Checks that each address reaches its own field, then that a box which fails to answer fills in
// nothing.
TEST_F(NetworkPage, AStaticBoxShowsItsAddressesWithTheDnsTrimmed) {
  Put(client.m_BoxInfo.data(), "");
  CNetworkPage* page = nullptr;
  {
    // The record is filled here and not by Show, which would clear the addresses again. The
    // zeroing comes before the texts for the same reason.
    std::uint32_t mode = BOX_NET_MODE_STATIC;
    client.m_BoxInfo.fill(0);
    std::memcpy(client.m_BoxInfo.data() + BOX_INFO_NET_MODE_OFFSET, &mode, 4);
    Put(client.m_BoxInfo.data() + BOX_INFO_ADDRESS_OFFSET, "192.168.1.120");
    Put(client.m_BoxInfo.data() + BOX_INFO_MASK_OFFSET, "255.255.255.0");
    Put(client.m_BoxInfo.data() + BOX_INFO_GATEWAY_OFFSET, "192.168.1.1");
    // The spaces after the address are part of the field's text; the page has to drop them before
    // the four parts can be read.
    Put(client.m_BoxInfo.data() + BOX_INFO_DNS_OFFSET, "8.8.4.4   ");
    RecordingFrame& f = Open();
    f.SetActivePage(&f.m_NetworkPage);
    Pump();
    page = &f.m_NetworkPage;
  }
  EXPECT_EQ(page->m_addresses[0]->GetText(), QStringLiteral("192.168.1.120"));
  EXPECT_EQ(page->m_addresses[1]->GetText(), QStringLiteral("255.255.255.0"));
  EXPECT_EQ(page->m_addresses[2]->GetText(), QStringLiteral("192.168.1.1"));
  EXPECT_EQ(page->m_addresses[3]->GetText(), QStringLiteral("8.8.4.4"));
  // A box that does not answer leaves the page as it was made.
  client.boxInfoOk = false;
  // Show still writes the static mode into the client's record, but the request for it fails. The
  // page must not use those bytes, so it stays on automatic with the address fields hidden.
  CNetworkPage& quiet = Show(BOX_NET_MODE_STATIC);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(quiet.m_modes[c]->isChecked(), c == NET_CHOICE_AUTO);
  EXPECT_FALSE(quiet.m_addresses[0]->isVisibleTo(frame.get()));
}

// Goes through the three port choices: 1143 is UPnP with the announced ports, 1144 UPnP from an
// A/V port typed in, 1142 a virtual server with all three ports typed in. Bad ports must hold back
// the network setting as well.
TEST_F(NetworkPage, PortChoicesAndTheirChecks) {
  struct Row {
    const char* name;
    int radio;  // 1143, 1144, 1142
    QString manual, rtsp, cmd, av;
    const char* refused;
    // In the order the client sends them, which is not the order of the edits: a virtual server
    // typed as RTSP 65335, command 65334 and A/V 65333 is sent as 2, 65334, 65335, 65333, 0.
    std::array<std::uint32_t, 5> sent;  // mode, command, RTSP, A/V, UPnP automatic
  };
  // From a typed A/V port the command port lies 2200 away and the RTSP port 2000 away, above if
  // they fit under the top of 65335 and below if not. 63135 + 2200 is exactly 65335 and stays
  // above; 63400 + 2200 = 65600 is too high, so the ports become 61200 and 61400.
  const Row rows[] = {
      {"UPnP automatic: the announced ports", 1143, "", "", "", "", nullptr, {1, 6000, 554, 6001, 1}},
      {"UPnP 63400 goes down", 1144, "63400", "", "", "", nullptr, {1, 61200, 61400, 63400, 0}},
      {"UPnP 63135 fits above", 1144, "63135", "", "", "", nullptr, {1, 65335, 65135, 63135, 0}},
      {"UPnP 0 refused", 1144, "0", "", "", "", "IDS_TRANSPORT_PORT_TIP", {}},
      {"UPnP 65336 refused", 1144, "65336", "", "", "", "IDS_TRANSPORT_PORT_TIP", {}},
      {"UPnP letters refused", 1144, "6x1", "", "", "", "IDS_TRANSPORT_PORT_TIP", {}},
      {"virtual server at the top", 1142, "", "65335", "65334", "65333", nullptr, {2, 65334, 65335, 65333, 0}},
      {"virtual server 65336", 1142, "", "65336", "65334", "65333", "IDS_TRANSPORT_PORT_TIP", {}},
      {"virtual server letters", 1142, "", "abc", "65334", "65333", "IDS_TRANSPORT_PORT_TIP", {}},
      {"virtual server equal ports", 1142, "", "7000", "7001", "7000", "IDS_TRANSPORT_PORT_SAME", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    client.ports.clear();
    client.netSettings.clear();
    prompter.records.clear();
    CNetworkPage& page = Show(BOX_NET_MODE_AUTO);
    ASSERT_TRUE(ClickControl(&page, r.radio));
    // Only the edits that belong to the chosen radio button are filled; the checks around this
    // line confirm that the others are switched off.
    if (r.radio == 1144) page.m_manualAv->setText(r.manual);
    if (r.radio == 1142) {
      EXPECT_FALSE(page.m_manualAv->isEnabled());
      page.m_rtspPort->setText(r.rtsp);
      page.m_cmdPort->setText(r.cmd);
      page.m_avPort->setText(r.av);
    } else {
      EXPECT_FALSE(page.m_cmdPort->isEnabled());
      EXPECT_EQ(page.m_manualAv->isEnabled(), r.radio == 1144);
    }
    ASSERT_TRUE(Click(ID_WIZFINISH));
    if (r.refused) {
      EXPECT_TRUE(NothingSent());  // the network setting waits for good ports too
      EXPECT_EQ(MessageKeys(), std::vector<std::string>{r.refused});
      EXPECT_FALSE(frame->Ended());
    } else {
      // Both counts are asserted before the first entries are read, and they show that one press
      // of Finish sends each setting once.
      ASSERT_EQ(client.netSettings.size(), 1u);
      ASSERT_EQ(client.ports.size(), 1u);
      EXPECT_EQ(client.ports[0], r.sent);
      EXPECT_EQ(client.calls.back(), "setport");  // after the network setting
      EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_SET_OK_EXIT_NOTE"});
      EXPECT_TRUE(frame->Ended());
    }
  }
}

// Each row picks a mode, leaves one thing missing and presses Finish. There must be one message
// and nothing sent.
TEST_F(NetworkPage, IncompleteModesSendNothing) {
  // The list must not be empty, because choosing Wi-Fi with no networks gives a warning of its own
  // and would add a second message to the one counted below.
  SetWifi({{"50", "HomeNet", "WPA2PSK"}, {"70", "Cafe", "NONE"}});
  struct Row {
    const char* name;
    int choice;
    std::function<void(CNetworkPage&)> fill;
    // The whole text is compared here and not its key, because the Wi-Fi message is given as a
    // plain text and not by a key.
    std::wstring message;
  };
  const Row rows[] = {
      {"static, a mask of three parts", NET_CHOICE_STATIC,
       [](CNetworkPage& p) {
         for (int i = 0; i < 4; ++i) p.m_addresses[i]->SetText(QStringLiteral("10.0.0.1"));
         // All four addresses are complete up to here; taking the last part out of the mask alone
         // makes it "10.0.0.", so the check has to look inside each address.
         p.m_addresses[1]->Part(3)->clear();
       },
       GetText(L"IDS_FILL_IP_FULL")},
      {"PPPoE without password", NET_CHOICE_PPPOE, [](CNetworkPage& p) { p.m_account->setText(QStringLiteral("me")); },
       GetText(L"IDS_FILL_ACCOUNT_PWD_FULL")},
      {"Wi-Fi without a network chosen", NET_CHOICE_WIFI, [](CNetworkPage& p) { p.m_wifi->clearSelection(); },
       L"选择不能为空"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    prompter.records.clear();
    CNetworkPage& page = Show(BOX_NET_MODE_AUTO);
    page.m_modes[r.choice]->click();
    r.fill(page);
    ASSERT_TRUE(Click(ID_WIZFINISH));
    EXPECT_TRUE(NothingSent());
    ASSERT_EQ(prompter.messages().size(), 1u);
    EXPECT_EQ(prompter.messages()[0].text, r.message);
    EXPECT_FALSE(frame->Ended());
  }
}

// Follows a Wi-Fi password from the dialog into the client's table and from there into the record
// that goes out. It also checks that Finish asks again when the password is gone and that
// cancelling this question stops the sending.
TEST_F(NetworkPage, ASecuredNetworkAsksForItsPassword) {
  SetWifi({{"50", "HomeNet", "WPA2PSK"}, {"70", "Cafe", "NONE"}});
  CNetworkPage& page = Show(BOX_NET_MODE_WIFI);
  int asked = 0;
  // Plays the user: it counts the question, types the password and accepts. For any other dialog
  // it returns no answer of its own.
  prompter.onModal = [&](QDialog* d) -> std::optional<int> {
    auto* dlg = dynamic_cast<CDlgInputPwd*>(d);
    if (!dlg) return std::nullopt;
    ++asked;
    dlg->m_edit->setText(QStringLiteral("wifi-secret"));
    dlg->OnOK();
    return dlg->result();
  };
  // The open network asks nothing; the secured one asks at a click.
  page.m_wifi->selectRow(0);  // Cafe (the table the other way round)
  // Choosing a row from code does not run the click handler, so the test calls it itself; that is
  // why one call gives one question.
  page.OnWifiClicked();
  EXPECT_EQ(asked, 0);
  page.m_wifi->selectRow(1);
  page.OnWifiClicked();
  EXPECT_EQ(asked, 1);
  // The table has one byte before its first entry, and an entry keeps its password 88 bytes in.
  // HomeNet was given first, so it is entry 0 in the table although it stands in list row 1.
  EXPECT_EQ(ReadField(reinterpret_cast<const char*>(client.m_WifiTable.data() + 1 + 88), 64), "wifi-secret");
  // Finish with a secured network without password asks first.
  client.m_WifiTable[1 + 88] = 0;
  // With the first byte of the stored password set to zero the network counts as having none, so
  // Finish has to ask before it can send.
  ASSERT_TRUE(Click(ID_WIZFINISH));
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(client.netSettings.size(), 1u);
  const auto& record = client.netSettings[0];
  EXPECT_EQ(record[0], BOX_NET_MODE_WIFI);
  // The chosen network's data starts at 148 in the record, with its name 8 bytes in. The password
  // is again 88 bytes in, and 148 + 88 gives the 236 read on the next line.
  EXPECT_EQ(ReadField(reinterpret_cast<const char*>(record.data() + 148 + 8), 32), "HomeNet");
  EXPECT_EQ(ReadField(reinterpret_cast<const char*>(record.data() + 236), 64), "wifi-secret");

  // Cancelled, nothing goes out.
  client.netSettings.clear();
  client.ports.clear();
  // The password from the last Finish is still in the table and would let this one through without
  // a question, so it is emptied once more.
  client.m_WifiTable[1 + 88] = 0;
  CNetworkPage& again = Show(BOX_NET_MODE_WIFI);
  again.m_wifi->selectRow(1);
  // Replaces the answering function from above, so the password question is now cancelled.
  prompter.onModal = [](QDialog*) -> std::optional<int> { return IDCANCEL; };
  ASSERT_TRUE(Click(ID_WIZFINISH));
  EXPECT_TRUE(NothingSent());
  EXPECT_FALSE(frame->Ended());
}

// The password dialog's buttons speak the wizard's language, as its other
// dialogs' do; its caption stays as it stands.
TEST_F(WizardTest, ThePasswordDialogsButtonsSpeakTheWizardsLanguage) {
  const struct {
    int language;
    const char* ok;
    const char* cancel;
  } cases[] = {
      {0, "OK", "Cancel"}, {1, "确定", "取消"}, {2, "確定", "取消"}, {3, "OK", "キャンセル"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Set before the dialog is made, because the buttons get their texts while it is being built;
    // it is never shown here.
    g_TextMap.m_nLanguage = c.language;
    CDlgInputPwd dlg;
    EXPECT_EQ(FindControlAs<QPushButton>(&dlg, IDOK)->text().toStdString(), c.ok);
    EXPECT_EQ(FindControlAs<QPushButton>(&dlg, IDCANCEL)->text().toStdString(), c.cancel);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Input Password"));
  }
  // The language is global and would otherwise stay Japanese for the tests that follow.
  g_TextMap.m_nLanguage = 0;
}

// The warning comes at the choice itself and not at Finish. The page still changes to the Wi-Fi
// view, with its empty list.
TEST_F(NetworkPage, AnEmptyWifiListWarnsWhenChosen) {
  SetWifi({});
  CNetworkPage& page = Show(BOX_NET_MODE_AUTO);
  EXPECT_EQ(page.m_wifi->GetItemCount(), 0);
  page.m_modes[NET_CHOICE_WIFI]->click();
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_TIPS_WARN_SEARCH_NO_NETWORK"});
  EXPECT_TRUE(page.m_wifi->isVisibleTo(frame.get()));
}

// The limits work while typing, so a text too long for its field never stands in the edit. The
// password's limit counts bytes and not characters.
TEST_F(NetworkPage, PppoeTextsTooLongForTheirFieldAreRefusedAsTyped) {
  CNetworkPage& page = Show(BOX_NET_MODE_PPPOE);
  // Inserting one letter at a time is checked like typing, whereas setting the whole text at once
  // would pass by a validator. Of the 40 letters 29 are kept.
  for (int i = 0; i < 40; ++i) page.m_account->insert(QStringLiteral("a"));
  EXPECT_EQ(page.m_account->text().size(), 29);
  page.m_password->clear();
  // Fifteen of these letters fill 30 bytes, so the other fourteen of the 29 are refused.
  for (int i = 0; i < 29; ++i) page.m_password->insert(QString(QChar(0x00FC)));  // two bytes each
  EXPECT_EQ(page.m_password->text().size(), 15);  // 30 bytes; a 16th would need 32
}

// ---- region -------------------------------------------------------------------------

using RegionPage = WizardTest;

// The operator list is filled again whenever the region changes. The box's operator is selected
// only under the box's own region; under the others the first one is.
TEST_F(RegionPage, RegionsAndOperatorsFollowTheBox) {
  const int counts[7] = {9, 9, 7, 8, 9, 8, 7};
  client.m_nRegion = 3;
  client.m_nOperator = 5;
  RecordingFrame& f = Open();
  f.SetActivePage(&f.m_ChSelectPage);
  Pump();
  CChSelectPage& page = f.m_ChSelectPage;
  ASSERT_EQ(page.m_regions->count(), 7);
  EXPECT_EQ(page.m_regions->currentRow(), 3);
  EXPECT_EQ(page.m_operators->currentRow(), 5);
  for (int r = 0; r < 7; ++r) {
    // Walks through all regions with the box's region in the middle, so selection 5 must appear at
    // row 3 and be gone again at row 4.
    page.m_regions->setCurrentRow(r);
    EXPECT_EQ(page.m_operators->count(), counts[r]) << r;
    EXPECT_EQ(page.m_operators->currentRow(), r == 3 ? 5 : 0) << r;
  }
  page.m_regions->setCurrentRow(3);  // back to the box's region: its operator again
  EXPECT_EQ(page.m_operators->currentRow(), 5);
  // Operators are sent by position, so the order of the list matters; this holds one name to its
  // place.
  EXPECT_EQ(page.m_operators->item(7)->text(), QStringLiteral("中投有線電視"));
  EXPECT_TRUE(Button(ID_WIZFINISH)->isEnabled());
  ASSERT_TRUE(Click(ID_WIZFINISH));
  EXPECT_EQ(client.regionsSent, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 5}}));
  EXPECT_TRUE(f.Ended());
}

// A number from the box that fits no row must not be turned into some other valid choice. The list
// then has no current row, which Qt gives as -1, and as an unsigned number that is 0xFFFFFFFF.
TEST_F(RegionPage, ValuesOutOfRangeSelectNothingAndSendMinusOne) {
  struct Row {
    std::uint32_t region, op;
    std::uint32_t sentRegion, sentOp;
  };
  // There are seven regions, so 7 is one too many, and its operator falls away with it. Region 2
  // has seven operators, 0 to 6, so operator 7 is out while the region stands. Region 6 with
  // operator 6 is the last pair that fits.
  const Row rows[] = {{7, 0, 0xFFFFFFFF, 0xFFFFFFFF}, {2, 7, 2, 0xFFFFFFFF}, {6, 6, 6, 6}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.region * 100 + r.op);
    client.regionsSent.clear();
    client.m_nRegion = r.region;
    client.m_nOperator = r.op;
    RecordingFrame& f = Open();
    f.SetActivePage(&f.m_ChSelectPage);
    Pump();
    if (r.region > 6) {
      EXPECT_EQ(f.m_ChSelectPage.m_operators->count(), 0);
    }
    ASSERT_TRUE(Click(ID_WIZFINISH));
    EXPECT_EQ(client.regionsSent, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{r.sentRegion, r.sentOp}}));
  }
}

// A send that does not go out keeps the page, so the user can try again.
TEST_F(WizardTest, AFailedSendOnTheLastPagesKeepsThePage) {
  // The client still notes each attempt but reports that it failed.
  client.sendOk = false;
  client.m_nRegion = 1;
  for (const bool help : {true, false}) {
    SCOPED_TRACE(help ? "router help" : "region");
    prompter.records.clear();
    RecordingFrame& f = Open();
    CPropertyPage* page = help ? static_cast<CPropertyPage*>(&f.m_HelpSetPage) : &f.m_ChSelectPage;
    f.SetActivePage(page);
    Pump();
    // Switching the service off gets past the entry checks, so that the failed send is the reason
    // for the message.
    if (help) f.m_HelpSetPage.m_off->click();
    ASSERT_TRUE(Click(ID_WIZFINISH));
    EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_SET_FAIL_RETRY"});
    EXPECT_FALSE(f.Ended());
    EXPECT_EQ(f.GetActivePage(), page);
  }
  // One attempt for each page: a failure is reported to the user and not repeated unasked.
  EXPECT_EQ(client.helpSent.size(), 1u);
  EXPECT_EQ(client.regionsSent.size(), 1u);
}

// ---- dynamic DNS --------------------------------------------------------------------

using DdnsPage = WizardTest;

// A provider with an empty name in the file is left out of the list. Save first insists on the
// account data and then reports how the box answered.
TEST_F(DdnsPage, ProvidersComeFromConfigureIniAndSaveTellsTheOutcome) {
  WriteFile(dir_ / "configure.ini", "[ISPs]\r\nisp1=\r\nisp2=No-IP\r\n");
  RecordingFrame& f = Open();
  f.SetActivePage(&f.m_DynamicDNSPage);
  Pump();
  CDynamicDNSPage& page = f.m_DynamicDNSPage;
  ASSERT_EQ(page.m_providers->count(), 1);
  EXPECT_EQ(page.m_providers->currentText(), QStringLiteral("No-IP"));
  // Finish has no use on this page, so it is shown but disabled, and it must still be so after
  // saving.
  EXPECT_EQ(f.masks.back(), PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_DISABLEDFINISH);
  EXPECT_TRUE(Button(ID_WIZFINISH)->isVisible());
  EXPECT_FALSE(Button(ID_WIZFINISH)->isEnabled());
  // The domain takes 64 characters, no 65th.
  page.m_domain->setText(QString(70, QLatin1Char('d')));
  EXPECT_EQ(page.m_domain->text().size(), 64);
  // The domain is filled but user and password are blank, so the save button only asks for the
  // missing data.
  ASSERT_TRUE(ClickControl(&page, 1029));
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_FILL_DDNS_INFO"});
  page.m_user->setText(QStringLiteral("me"));
  page.m_password->setText(QStringLiteral("pw"));
  prompter.records.clear();
  ASSERT_TRUE(ClickControl(&page, 1029));
  // The result is looked at after the waiting events have run.
  Pump();
  // No record carries an account: the box never takes it.
  EXPECT_EQ(client.calls.back(), "ddns");
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_SET_DDNS_FASE"});
  EXPECT_FALSE(Button(ID_WIZFINISH)->isEnabled());
}

// ---- every address field of the wizard -----------------------------------------------

// A part over 255 is refused as it is typed or pasted, and the field says
// what a part holds; a part that fits is taken without a word.
TEST_F(NetworkPage, EveryAddressFieldRefusesAPartOver255AndSaysWhy) {
  const QString note = QString::fromStdWString(GetText(L"IDS_IP_PART_RANGE"));
  ASSERT_FALSE(note.isEmpty());
  // Both the text and the visibility count, since another tip on the screen would not explain the
  // refusal.
  auto noted = [&] { return QToolTip::isVisible() && QToolTip::text() == note; };
  // A click puts a note away at once (hiding it makes it fade first).
  auto clickAway = [](QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    return !QToolTip::isVisible();
  };
  // What is typed, what the part shows afterwards and whether the note appears. In "300" the
  // digits 3 and 0 fit, and only the last would make the part too large, so "30" stays.
  struct Typing {
    const char* keys;
    const char* shows;
    bool noted;
  };
  const Typing typings[] = {{"300", "30", true}, {"256", "25", true}, {"255", "255", false}, {"7", "7", false}};
  // Tries one address field: each of its four parts with each typing, then a paste. It takes the
  // control as a parameter so that the same steps serve both pages.
  auto check = [&](const std::string& field, CIPAddressCtrl* ctrl) {
    for (int part = 0; part < 4; ++part)
      for (const Typing& t : typings) {
        SCOPED_TRACE(field + ", part " + std::to_string(part) + ", typed " + t.keys);
        ctrl->SetText(QStringLiteral("10.0.0.1"));
        QLineEdit* edit = ctrl->Part(part);
        edit->clear();
        // A note still open from the typing before would make the next check pass or fail wrongly,
        // so it has to be gone first.
        ASSERT_TRUE(clickAway(edit));
        QTest::keyClicks(edit, QString::fromLatin1(t.keys));
        EXPECT_EQ(edit->text().toStdString(), t.shows);
        EXPECT_EQ(noted(), t.noted);
      }
    // Pasted into a part, a number over 255 is refused the same way.
    SCOPED_TRACE(field + ", pasted");
    ctrl->SetText(QStringLiteral("10.0.0.1"));
    ASSERT_TRUE(clickAway(ctrl->Part(2)));
    QGuiApplication::clipboard()->setText(QStringLiteral("256"));
    ctrl->Part(2)->selectAll();
    QTest::keyClick(ctrl->Part(2), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ctrl->GetText(), QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(noted());
  };
  const char* names[4] = {"address", "mask", "gateway", "DNS server"};
  CNetworkPage& network = Show(BOX_NET_MODE_STATIC);
  // The checks click and type as a user does, so the fields must really be on the screen and not
  // merely be made.
  ASSERT_TRUE(network.m_addresses[0]->isVisible());
  for (int i = 0; i < 4; ++i) check(std::string("network page, ") + names[i], network.m_addresses[i]);
  frame->SetActivePage(&frame->m_StaticIPpage);
  Pump();
  for (int i = 0; i < 4; ++i) check(std::string("static page, ") + names[i], frame->m_StaticIPpage.m_addresses[i]);
  // The note belongs to the whole application, so it is put away before another test starts.
  QToolTip::hideText();
}

// ---- static address -----------------------------------------------------------------

using StaticPage = WizardTest;

// The first adapter's address, mask, gateway and DNS server are proposed for the box; the second
// adapter is there to show that it is not mixed in.
TEST_F(StaticPage, ThePcsOwnValuesAreTheProposal) {
  SetupAdapter pc = FakeAdapter("192.168.0.5", "255.255.255.0");
  pc.gateway = "192.168.0.1";
  pc.dns = "192.168.0.53";
  net->SetAdapters({pc, FakeAdapter("10.0.0.2", "255.0.0.0", 2)});
  RecordingFrame& f = Open();
  f.SetActivePage(&f.m_StaticIPpage);
  Pump();
  CStaticIPpage& page = f.m_StaticIPpage;
  const char* expected[4] = {"192.168.0.5", "255.255.255.0", "192.168.0.1", "192.168.0.53"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(page.m_addresses[i]->GetText().toStdString(), expected[i]);
  EXPECT_EQ(page.m_progress->RangeMax(), 150);
  // A mask of three parts goes nowhere.
  page.m_addresses[1]->Part(2)->clear();
  ASSERT_TRUE(Click(ID_WIZFINISH));
  EXPECT_EQ(MessageKeys(), std::vector<std::string>{"IDS_FILL_IP_FULL"});
  EXPECT_EQ(prompter.messages()[0].caption, L"Zira Guide");
  // The check for complete addresses comes before anything is asked of the network, so no search
  // may have begun.
  EXPECT_EQ(std::count(client.calls.begin(), client.calls.end(), "search"), 0);
}

// With no adapter to copy from, the fields read as empty text and not as zeros.
TEST_F(StaticPage, NoAdapterLeavesTheFieldsBlank) {
  RecordingFrame& f = Open();
  f.SetActivePage(&f.m_StaticIPpage);
  Pump();
  for (CIPAddressCtrl* a : f.m_StaticIPpage.m_addresses) EXPECT_TRUE(a->GetText().isEmpty());
}

}  // namespace

// Every page and dialog of the wizard as a user sees it, filled from a
// simulated box's answers, in the wizard's own style: pictures for docs/ and
// the look check (tests/look/look_shot.h).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

#include <cstring>

#include "dlg_input_pwd.h"
#include "net/boxid.h"
#include "setup/ip_address_ctrl.h"
#include "setup/report_ctrl.h"
#include "sim/box_setup.h"
#include "wizard_fixture.h"
#include "wizard_shot_language.h"

namespace {

// Walks the wizard through its pages and dialogs and takes a named picture of each with
// look::Shot. The fake client's fields are filled first, then a sheet is opened and a page made
// active, so the page has the box's answers to show. The one long test goes through several sheets
// in turn, and references to a sheet or its pages end with frame.reset(). Time is virtual, so
// progress bars are placed by hand and the timers moved on.
class WizardShots : public WizardTest {
 protected:
  // The base set-up must come first: it makes the folder the ini file goes into and loads the
  // texts before a language column is picked.
  void SetUp() override {
    WizardTest::SetUp();
    WriteFile(dir_ / "configure.ini", "[ISPs]\nisp1=DynDNS\nisp2=No-IP\n");
    SetupAdapter pc = FakeAdapter("192.168.0.5", "255.255.255.0");
    pc.gateway = "192.168.0.1";
    pc.dns = "192.168.0.1";
    net->SetAdapters({pc});
    UseWizardShotLook();
  }
  // Shows the widget and runs pending events before the picture, so that layout and painting are
  // done.
  void Shot(QWidget* w, const char* name) {
    w->show();
    Pump();
    look::Shot(w, QString::fromLatin1(name));
  }
};


// Copies the text without its closing zero and checks no size, so the record must be zeroed first,
// as the caller does with fill(0).
void Put(std::uint8_t* p, const char* text) { std::memcpy(p, text, std::strlen(text)); }

TEST_F(WizardShots, EveryPageAndDialog) {
  RecordingFrame& f = Open();
  Shot(&f, "wizard-start");

  f.m_SwitchInitPage.m_radios[CHOICE_UPNP]->click();
  upnpTest->code = UPNPR_OK;
  ASSERT_TRUE(Click(ID_WIZNEXT));
  Shot(&f, "wizard-start-upnp");
  f.m_SwitchInitPage.m_radios[CHOICE_SETUP]->click();

  ASSERT_TRUE(Click(ID_WIZNEXT));
  FinishSearch(2);
  f.m_LoginPage.m_progress->SetProgress(100);
  Shot(&f, "wizard-login");
  frame.reset();

  // What the box answered before the network page.
  const auto wifi = boxsim::BoxSetup::MakeWifiTable({{"92", "HomeNet", "WPA2PSK"},
                                                     {"64", "Upstairs", "WPA2PSK"},
                                                     {"35", "CornerCafe", "NONE"},
                                                     {"12", "Neighbour-5G", "WPA2PSK"}});
  // The copy is not bounded by the target, so the client's table must be at least as large as the
  // one made here.
  std::memcpy(client.m_WifiTable.data(), wifi.data(), wifi.size());
  client.m_nCmdPort = 6000;
  client.m_nAVPort = 6001;
  client.m_nRtspPort = 554;
  client.m_nPortMode = 1;
  client.m_nUpnpKind = 1;
  client.m_BoxInfo.fill(0);
  client.m_BoxInfo[BOX_INFO_NET_MODE_OFFSET] = BOX_NET_MODE_WIFI;
  // This local hides the fixture's net, the fake network info, for the rest of the test.
  RecordingFrame& net = Open();
  net.SetActivePage(&net.m_NetworkPage);
  Pump();
  net.m_NetworkPage.m_wifi->selectRow(3);
  Shot(&net, "wizard-network-wifi");
  net.m_NetworkPage.m_modes[NET_CHOICE_STATIC]->click();
  net.m_NetworkPage.m_addresses[0]->SetText(QStringLiteral("192.168.1.120"));
  net.m_NetworkPage.m_addresses[1]->SetText(QStringLiteral("255.255.255.0"));
  net.m_NetworkPage.m_addresses[2]->SetText(QStringLiteral("192.168.1.1"));
  net.m_NetworkPage.m_addresses[3]->SetText(QStringLiteral("192.168.1.1"));
  net.m_NetworkPage.m_virtual->click();
  Shot(&net, "wizard-network-static");
  frame.reset();

  client.m_HelpRecord.fill(0);
  client.m_HelpRecord[0] = 1;
  Put(client.m_HelpRecord.data() + 8, BoxIdCheckSymbols(std::string("HAmy2F")).c_str());
  Put(client.m_HelpRecord.data() + 24, "NuLL");
  Put(client.m_HelpRecord.data() + 56, "NuLL");
  Put(client.m_HelpRecord.data() + 88, "0223456789");
  RecordingFrame& help = Open();
  help.SetActivePage(&help.m_HelpSetPage);
  Pump();
  Shot(&help, "wizard-router-help");
  frame.reset();

  client.m_nRegion = 1;
  client.m_nOperator = 4;
  RecordingFrame& region = Open();
  region.SetActivePage(&region.m_ChSelectPage);
  Pump();
  Shot(&region, "wizard-region");

  region.SetActivePage(&region.m_DynamicDNSPage);
  Pump();
  Shot(&region, "wizard-ddns");

  region.SetActivePage(&region.m_PPPoEPage);
  region.m_PPPoEPage.m_account->setText(QStringLiteral("user@isp"));
  // The value is set directly; moving the virtual clock on by 200 lets due timers run before the
  // picture, with no real waiting.
  region.m_PPPoEPage.m_nProgress = 60;
  timers.advance(200);
  Pump();
  Shot(&region, "wizard-pppoe");

  region.SetActivePage(&region.m_StaticIPpage);
  region.m_StaticIPpage.m_nProgress = 150;
  timers.advance(200);
  Pump();
  Shot(&region, "wizard-static");
  frame.reset();

  CDlgInputPwd pwd;
  pwd.m_edit->setText(QStringLiteral("secret"));
  Shot(&pwd, "wizard-password");
  // The note picks the text of one dialog class, so each pass builds a new dialog and a picture
  // name to match.
  for (int note : {CPPPoEDlg::PPPOE_NOTE, CPPPoEDlg::STATICIP_NOTE}) {
    CPPPoEDlg dlg(note);
    Shot(&dlg, note == CPPPoEDlg::PPPOE_NOTE ? "wizard-note-pppoe" : "wizard-note-static");
  }
}

}  // namespace

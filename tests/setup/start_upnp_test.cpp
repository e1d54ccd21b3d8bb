// The start page's router test through MyUPnP against the simulated router
// at 10.200.0.1/24 on this namespace's loopback (the PC is 10.200.0.2): a
// mapping the router takes reads green, a refused one red, and neither
// stays on the router. Each result is also pictured for docs/ and looked at
// by the look check (tests/look/look_shot.h), in the wizard's own style.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QRadioButton>

#include <cstdlib>

#include "platform/base/text.h"
#include "setup/my_upnp.h"
#include "sim/upnp_gateway.h"
#include "wizard_fixture.h"
#include "wizard_shot_language.h"
#include "../support/shell.h"

namespace {

constexpr const char* kRouter = "10.200.0.1";

using shell::Sh;

class StartUpnp : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    Sh("ip addr add 10.200.0.1/24 dev lo");  // already there: harmless
    ASSERT_TRUE(Sh("ip addr show dev lo | grep -q 10.200.0.1/24"));
    ASSERT_TRUE(router.Start(kRouter));
    SetupAdapter pc = FakeAdapter("10.200.0.2", "255.255.255.0");
    pc.gateway = kRouter;
    auto pcNet = std::make_shared<FakeNetInfo>(std::vector<SetupAdapter>{pc});
    pcNet->SetLocalAddress("10.200.0.2");
    DozariSettings s;
    s.ssdpWaitMs = 1500;
    s.httpWaitMs = 2000;
    theApp.m_pUpnpTest = MakeMyUpnpPortTest(s, pcNet);
    UseWizardShotLook();
  }
  void Shot(QWidget* w, const char* name) { look::Shot(w, QString::fromLatin1(name)); }

  boxsim::UpnpGateway router;
};

TEST_F(StartUpnp, TakenMappingReadsGreenRefusedRedAndNoneStays) {
  RecordingFrame& f = Open();
  CSwitchInitPage& page = f.m_SwitchInitPage;
  page.m_radios[CHOICE_UPNP]->click();
  struct Row {
    bool refuse;
    const char* key;
    QColor colour;
    const char* picture;
  };
  const Row rows[] = {
      {false, "IDS_STC_SW_INFO_UPNP_RET3", kInfoGreen, "wizard-start-upnp-works"},
      {true, "IDS_STC_SW_INFO_UPNP_RET4", kInfoRed, "wizard-start-upnp-refused"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    boxsim::UpnpGatewayConfig c;
    c.refuseAdd = r.refuse;
    router.SetConfig(c);
    const std::size_t before = router.HttpRequests().size();
    ASSERT_TRUE(Click(ID_WIZNEXT));
    EXPECT_EQ(f.GetActiveIndex(), 0);
    std::wstring info = page.m_info->toPlainText().toStdWString();
    std::erase(info, L'\r');
    EXPECT_EQ(info, GetText(Utf8ToWide(r.key)));
    EXPECT_EQ(page.m_info->palette().color(QPalette::Text), r.colour);
    // The router was asked, and holds no mapping afterwards.
    EXPECT_GT(router.HttpRequests().size(), before);
    EXPECT_TRUE(router.Mappings().empty());
    Shot(&f, r.picture);
  }
}

TEST_F(StartUpnp, AnotherHostOfTheLanIsNotTakenForTheRouter) {
  // The router speaks only WANPPPConnection and refuses the mapping; another
  // host of the PC's subnet answers at once for WANIPConnection and would
  // take it.
  Sh("ip addr add 10.200.0.9/32 dev lo");  // already there: harmless
  boxsim::UpnpGateway other;
  ASSERT_TRUE(other.Start("10.200.0.9"));
  boxsim::UpnpGatewayConfig oc;
  oc.answerPpp = false;
  other.SetConfig(oc);
  boxsim::UpnpGatewayConfig rc;
  rc.answerIp = rc.describeIp = false;
  rc.answerDelayMs = 300;
  rc.refuseAdd = true;
  router.SetConfig(rc);

  RecordingFrame& f = Open();
  CSwitchInitPage& page = f.m_SwitchInitPage;
  page.m_radios[CHOICE_UPNP]->click();
  ASSERT_TRUE(Click(ID_WIZNEXT));
  std::wstring info = page.m_info->toPlainText().toStdWString();
  std::erase(info, L'\r');
  EXPECT_EQ(info, GetText(L"IDS_STC_SW_INFO_UPNP_RET4"));
  EXPECT_EQ(page.m_info->palette().color(QPalette::Text), kInfoRed);
  // The router was asked for the mapping by its own service; the other
  // host was asked nothing.
  bool asked = false;
  for (const auto& r : router.HttpRequests())
    asked = asked || r.text.find("SOAPAction: \"urn:schemas-upnp-org:service:WANPPPConnection:1#AddPortMapping\"") !=
                         std::string::npos;
  EXPECT_TRUE(asked);
  EXPECT_TRUE(other.HttpRequests().empty());
  EXPECT_TRUE(other.Mappings().empty());
}

}  // namespace

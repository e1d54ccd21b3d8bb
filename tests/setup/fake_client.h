// A box behind the set-up client's page-facing operations, for the page
// tests: no search thread and no sockets; the answers are set by the test
// and every call is recorded.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_net_info.h"
#include "setup/box_setup_client.h"

// Stands in for the set-up client by overriding its requests: a request appends an entry to calls,
// keeps arguments the test may want to see, and takes its result from flags the test sets
// beforehand. The test drives the search itself: StartSearch only notes the window, AddFoundBox
// fills the base class's box table, and FinishSearch posts the end message to that window, so
// StartSearch has to come before it.
class FakeSetupClient : public CBoxSetupClient {
 public:
  explicit FakeSetupClient(std::shared_ptr<FakeNetInfo> net = std::make_shared<FakeNetInfo>())
      : CBoxSetupClient(DozariSettings{}, net) {}

  void StartSearch(HWND notifyWnd) override {
    calls.push_back("search");
    m_hNotifyWnd = notifyWnd;
  }
  int ConnectAndLogin(unsigned rtspPort, const std::string& shortId, const std::string& user,
                      const std::string& password, const std::string& lanAddress,
                      const std::string& adapterAddress) override {
    calls.push_back("login " + shortId + " " + lanAddress + ":" + std::to_string(rtspPort));
    lastUser = user;
    lastPassword = password;
    lastAdapter = adapterAddress;
    if (loginOk) return 1;
    // Set on failure only; a login that succeeds leaves the earlier status standing.
    m_nLastStatus = loginStatus;
    return 0;
  }
  bool GetWifiList() override { return Record("wifi"); }
  bool GetHelpInfo() override { return Record("help"); }
  bool GetChannelRegion() override { return Record("region"); }
  // Record comes first and returns true, so the call is logged even when the flag makes it fail;
  // with the operands swapped, && would skip the logging.
  bool GetBoxInfo() override { return Record("info") && boxInfoOk; }
  bool SendBoxNetSetting(const std::uint8_t* record) override {
    // Copies the bytes, so the test can look at them after the caller's buffer is gone; record
    // must point to at least BOX_NET_SETTING_RECORD_SIZE of them.
    netSettings.emplace_back(record, record + BOX_NET_SETTING_RECORD_SIZE);
    return Record("netsetting") && sendOk;
  }
  bool SendSetPort(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e) override {
    ports.push_back({a, b, c, d, e});
    // sendOk has no effect here: the ports are accepted even when the other sends are set to fail.
    return Record("setport");
  }
  bool SendHelpInfo(std::uint32_t service, std::uint32_t noAccount, const std::string& id,
                    const std::string& account, const std::string& password, const std::string& phone) override {
    const HelpInfoRecord r = SetupHelpRecord(service, noAccount, id, account, password, phone);
    helpSent.push_back(r);
    return Record("sethelp") && sendOk;
  }
  bool SendChannelRegion(std::uint32_t region, std::uint32_t op) override {
    regionsSent.push_back({region, op});
    return Record("setregion") && sendOk;
  }
  bool SetDDNSAccount(const std::string&, const std::string&, const std::string&) override {
    Record("ddns");
    return false;
  }

  // A box the search found.
  void AddFoundBox(const std::string& shortId, const std::string& address, const std::string& mac,
                   unsigned rtspPort = 554, const std::string& adapter = "127.0.0.1") {
    BOX_LIST_ENTRY& b = m_Boxes[m_nBoxWrite++];
    // Clearing first and copying at most size - 1 characters keeps a zero at the end of each
    // string, also when a longer one is cut.
    std::memset(&b, 0, sizeof b);
    std::strncpy(b.shortId, shortId.c_str(), sizeof b.shortId - 1);
    std::strncpy(b.lanAddress, address.c_str(), sizeof b.lanAddress - 1);
    std::strncpy(b.mac, mac.c_str(), sizeof b.mac - 1);
    std::strncpy(b.adapterAddress, adapter.c_str(), sizeof b.adapterAddress - 1);
    b.rtspPort = rtspPort;
    m_nBoxCount = m_nBoxWrite;
  }
  // The search's end as the search thread reports it.
  void FinishSearch() { PostMessage(m_hNotifyWnd, WM_SEARCH_DONE, 0, 0); }

  bool loginOk = true;
  std::int32_t loginStatus = 201;
  bool boxInfoOk = true;
  bool sendOk = true;
  std::vector<std::string> calls;
  std::string lastUser, lastPassword, lastAdapter;
  std::vector<std::vector<std::uint8_t>> netSettings;
  std::vector<std::array<std::uint32_t, 5>> ports;
  std::vector<HelpInfoRecord> helpSent;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> regionsSent;

 private:
  bool Record(const char* what) {
    calls.push_back(what);
    return true;
  }
};

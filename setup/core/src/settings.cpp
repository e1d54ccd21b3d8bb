/*
 * Builds the settings in two layers: the constructor fills in defaults, then LoadDozariSettings
 * lays the values of one ini section over them. Each field is passed to the Reader by reference
 * and serves as both fallback and destination, so defaults must be in place before the first read.
 * Numbers outside their range are dropped, not clamped.
 */
#include "setup/settings.h"

#include <string_view>

#include "platform/base/ini.h"
#include "platform/base/text.h"

namespace {

constexpr std::string_view kSection = "Dozari";

// Each reader keeps the value it has when the key is absent or unusable.
class Reader {
 public:
  explicit Reader(const std::string& file) : file_(file) {}

  // With a range of 1 to 10, a read 11 leaves the old value and does not become 10. Without
  // explicit limits, negative numbers are refused.
  void Int(std::string_view key, int& v, int min = 0, int max = 0x7FFFFFFF) {
    const int read = IniReadInt(kSection, key, v, file_);
    if (read >= min && read <= max) v = read;
  }
  // Read through an int so that 70000 is refused; stored directly in 16 bits it would turn into
  // 4464. Zero is accepted.
  void Port(std::string_view key, std::uint16_t& v) {
    int p = v;
    Int(key, p, 0, 65535);
    v = static_cast<std::uint16_t>(p);
  }
  // The lower limit of 1 keeps a configured zero from becoming a buffer size.
  void Size(std::string_view key, std::size_t& v, int max) {
    int n = static_cast<int>(v);
    Int(key, n, 1, max);
    v = static_cast<std::size_t>(n);
  }
  void Text(std::string_view key, std::string& v) { v = IniReadString(kSection, key, v, file_); }
  // Only 0 and 1 are taken; a 2 leaves the flag as it was.
  void Flag(std::string_view key, bool& v) {
    int n = v ? 1 : 0;
    Int(key, n, 0, 1);
    v = n != 0;
  }

 private:
  std::string file_;
};

}  // namespace

DozariSettings::DozariSettings() {
  // g_DefaultBoxAddresses needs at least as many entries as tempAddresses, whose size drives the
  // loop.
  for (std::size_t i = 0; i < tempAddresses.size(); ++i) tempAddresses[i] = WideToUtf8(g_DefaultBoxAddresses[i]);
  setupLogin = {"DozariSetupUser", "Zr9kWq4mTs2vLp7"};
  factoryLogin = {"admin", "admin"};
  internetSites = {"http://www.example.com/", "http://www.example.net/", "http://www.example.org/"};
  // No built-in relay servers: configure.ini names them ([IP1], [IP2]).
  relayDefaults = {"", ""};
}

DozariSettings LoadDozariSettings(const std::string& configureIni) {
  DozariSettings s;
  // Kept because the PC test later reads the [IP1] and [IP2] sections from this same file.
  s.configureIni = configureIni;
  Reader r(configureIni);

  r.Port("SearchLocalPort", s.searchLocalPort);
  r.Port("SearchBoxPort", s.searchBoxPort);
  r.Text("SearchKey", s.searchKey);
  r.Text("LimitedBroadcast", s.limitedBroadcast);
  r.Int("SearchPasses", s.searchPasses, 1, 10);
  r.Int("SearchSteps", s.searchSteps, 1, 100);
  r.Int("SearchWaitMs", s.searchWaitMs);
  r.Int("SearchClosePauseMs", s.searchClosePauseMs);
  r.Size("SearchDatagramMax", s.searchDatagramMax, 65536);
  r.Text("FactoryAddress", s.factoryAddress);
  // These keys count from 0, unlike the InternetSite and RelayDefault keys below, which count from
  // 1.
  for (std::size_t i = 0; i < s.tempAddresses.size(); ++i)
    r.Text("TempAddress" + std::to_string(i), s.tempAddresses[i]);
  r.Text("TempMask", s.tempMask);
  r.Int("TempLocalChecks", s.tempLocalChecks, 1, 1000);
  r.Int("TempLocalCheckMs", s.tempLocalCheckMs);
  r.Int("TempTries", s.tempTries, 1, 10);
  r.Int("TempTryPauseMs", s.tempTryPauseMs);
  r.Int("TempWaitMs", s.tempWaitMs);
  r.Int("HelperTimeoutMs", s.helperTimeoutMs);
  r.Size("TempDatagramMax", s.tempDatagramMax, 65536);

  r.Int("ReplyWaitMs", s.replyWaitMs);
  r.Int("WifiReplyWaitMs", s.wifiReplyWaitMs);
  r.Int("AcceptWaitMs", s.acceptWaitMs);

  r.Int("RtspConnectPauseMs", s.rtsp.connectPauseMs);
  r.Int("RtspConnectTries", s.rtsp.connectTries, 1, 10);
  r.Int("RtspConnectTimeoutMs", s.rtsp.connectTimeoutMs);
  r.Int("RtspReplyTimeoutMs", s.rtsp.replyTimeoutMs);
  r.Int("ConnectTries", s.connectTries, 1, 10);
  r.Int("ConnectWaitMs", s.connectWaitMs);

  r.Text("SetupUser", s.setupLogin.user);
  r.Text("SetupPassword", s.setupLogin.password);
  r.Text("FactoryUser", s.factoryLogin.user);
  r.Text("FactoryPassword", s.factoryLogin.password);

  for (std::size_t i = 0; i < s.internetSites.size(); ++i)
    r.Text("InternetSite" + std::to_string(i + 1), s.internetSites[i]);
  // RelayDefault1 is the fallback for [IP1] and RelayDefault2 for [IP2]; an address in those
  // sections wins.
  for (std::size_t i = 0; i < s.relayDefaults.size(); ++i)
    r.Text("RelayDefault" + std::to_string(i + 1), s.relayDefaults[i]);
  r.Port("RelayTestPort", s.relayTestPort);
  r.Port("RelayLocalPort", s.relayLocalPort);
  r.Int("RelayWaitMs", s.relayWaitMs);
  // The relay test divides this to whole seconds, so 2500 acts as 2 s.
  r.Int("RelayTestGapMs", s.relayTestGapMs);

  r.Text("SsdpAddress", s.ssdpAddress);
  r.Port("SsdpPort", s.ssdpPort);
  r.Int("SsdpMx", s.ssdpMx, 1, 120);
  r.Int("SsdpPauseMs", s.ssdpPauseMs);
  r.Int("SsdpWaitMs", s.ssdpWaitMs);
  r.Int("HttpSendPauseMs", s.httpSendPauseMs);
  r.Int("HttpWaitMs", s.httpWaitMs);
  r.Int("HttpTailMs", s.httpTailMs);

  r.Flag("LoopbackAdapter", s.loopbackAdapter);
  return s;
}

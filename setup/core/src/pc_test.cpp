/*
 * Runs a staged network test on a worker thread: a web check, a UDP round trip to a relay, a
 * classification of the connection and, for kind 3, a router port mapping proved by a packet
 * coming back through it. Start launches Run, which records its findings in m_state and tells the
 * window by posted messages. The first two stages must succeed for the run to go on. Cancel sets
 * m_stop and wakes both kinds of wait, the clock's condition variable and the eventfd watched by
 * poll, before it joins the thread.
 */
#include "setup/pc_test.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "net/wire.h"
#include "platform/base/ini.h"
#include "platform/net/socket.h"
#include "setup/my_upnp.h"
#include "setup/upnp_http.h"

namespace {

constexpr std::size_t kProbeSize = 48;
constexpr std::uint32_t kReflectionAsk = 520;
constexpr std::uint32_t kReflectionAnswer = 2;

class SystemClock : public PcTestClock {
 public:
  std::int64_t NowSeconds() override {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  bool Sleep(int ms, const std::function<bool()>& stopped, std::condition_variable& wake,
             std::mutex& m) override {
    std::unique_lock lk(m);
    // wait_for hands back the predicate's value, so this is true after the full time and false
    // once stopped. The predicate is tested before waiting, so a stop already set ends the sleep
    // at once.
    return !wake.wait_for(lk, std::chrono::milliseconds(ms), stopped);
  }
};

// The relay probe: zero but for "000000" and its NUL at 32; the reflection
// probe adds the mapped port at 24 and the ask 520 at 40.
std::array<std::uint8_t, kProbeSize> Probe(std::uint32_t port = 0, std::uint32_t ask = 0) {
  // The fields written below end at byte 44; the last four bytes are zero only through this
  // initialization.
  std::array<std::uint8_t, kProbeSize> p{};
  WireWriter w(p.data(), p.size());
  w.Zeros(24);
  w.U32(port);
  w.Zeros(4);
  w.Text("000000", 8);
  w.U32(ask);
  return p;
}

}  // namespace

const char* PcTestKindKey(int kind) {
  switch (kind) {
    case 1: return "IDS_STC_NT_INFO_DHCP";
    case 2: return "IDS_STC_NT_INFO_STATIC";
    case 3: return "IDS_STC_NT_INFO_LAN_DHCP";
    case 4: return "IDS_STC_NT_INFO_LAN_STATIC";
    case 5: return "IDS_STC_NT_INFO_HAS_CONNECT";
    case 6: return "IDS_STC_NT_INFO_NO_ONLINE";
    case 7: return "IDS_STC_NT_INFO_PROXY";
    case 8: return "IDS_STC_NT_INFO_NO_INTERNET";
    default: return "IDS_STC_NT_INFO_NOT_TEST";
  }
}

const char* PcTestUpnpKey(int result) {
  switch (result) {
    case PCTEST_UPNP_NO_TEST: return "IDS_UPNP_CHECK_ERR1";
    case PCTEST_UPNP_NO_ROUTER: return "IDS_UPNP_CHECK_ERR2";
    case PCTEST_UPNP_OK: return "IDS_UPNP_CHECK_ERR3";
    case PCTEST_UPNP_REFUSED: return "IDS_UPNP_CHECK_ERR4";
    case PCTEST_UPNP_NOTHING_IN: return "IDS_UPNP_CHECK_ERR5";
    default: return "IDS_STC_NP_INFO_NOT_TEST";
  }
}

PcTestClock& SystemPcTestClock() {
  static SystemClock clock;
  return clock;
}

RandomSource MakeSeededRandom() {
  auto gen = std::make_shared<std::mt19937>(
      static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  auto m = std::make_shared<std::mutex>();
  // Copies of this callable share one generator and its lock. The range 0 to 32767 is the one
  // PcTestPort divides by.
  return [gen, m] {
    std::lock_guard lk(*m);
    return std::uniform_int_distribution<int>(0, 32767)(*gen);
  };
}

// Maps 0..32767 onto ports 5000 to 64999. For r = 16384 the scaled value is 50001, giving 55001;
// for r = 32767 it is 100000, which the modulo cuts to 40000, giving 45000.
int PcTestPort(int r) { return static_cast<int>(r / 32767.0 * 100000.0) % 60000 + 5000; }

// Zero means no result yet; Run later stores 1 for failure and 2 for success in internet and
// relay. The progress, step and result key are left to Run.
void PcTestState::Clear() {
  internet = 0;
  relay = 0;
  kind = 0;
  upnp = PCTEST_UPNP_NOT_TESTED;
}

CPCTest::CPCTest(const DozariSettings& settings, std::shared_ptr<SetupNetInfo> net, RandomSource random,
                 PcTestClock& clock)
    : m_settings(settings), m_net(std::move(net)), m_random(std::move(random)), m_clock(clock) {
  // Nonblocking, or the drain loop in Start would hang once the counter is empty.
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CPCTest::~CPCTest() {
  Cancel();
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

bool CPCTest::Start(HWND notify) {
  if (Running()) return false;
  // A finished thread stays joinable, and assigning over a joinable std::thread terminates the
  // program.
  if (m_thread.joinable()) m_thread.join();
  m_hNotify = notify;
  m_stop = false;
  m_done = false;
  std::uint64_t drain = 0;
  // A wake-up left by an earlier Cancel would make the first WaitReadable of the new run return
  // -1.
  while (::read(m_wakeFd, &drain, sizeof drain) > 0) {
  }
  m_thread = std::thread([this] {
    Run();
    m_done = true;
  });
  return true;
}

void CPCTest::Cancel() {
  {
    // Setting the flag under the mutex that Sleep waits with keeps the notification from falling
    // between its predicate check and its wait, which would let the sleep run to its end.
    std::lock_guard lk(m_wakeMutex);
    m_stop = true;
  }
  m_wake.notify_all();
  const std::uint64_t one = 1;
  if (m_wakeFd >= 0 && ::write(m_wakeFd, &one, sizeof one) < 0) {
  }
  if (m_thread.joinable()) m_thread.join();
}

void CPCTest::Join() {
  if (m_thread.joinable()) m_thread.join();
}

void CPCTest::Post(UINT msg) {
  if (!Stopped() && m_hNotify) PostMessage(m_hNotify, msg, 0, 0);
}

void CPCTest::Show() { Post(WM_PCTEST_STATE); }

// Gives 1 for data, 0 for a timeout and -1 for a stop or an error. A signal restarts the poll with
// the full ms.
int CPCTest::WaitReadable(int fd, int ms) {
  pollfd p[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
  for (;;) {
    if (Stopped()) return -1;
    const int n = ::poll(p, 2, ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || Stopped() || (p[1].revents & POLLIN)) return -1;
    if (n == 0) return 0;
    return (p[0].revents & POLLIN) ? 1 : -1;
  }
}

void CPCTest::Run() {
  PcTestState& s = m_state;
  s.Clear();
  s.progress = 5;
  s.buttonEnabled = false;
  s.resultKey = "IDS_STC_IN_INFO_NO_TEST";
  Show();

  s.step = 1;
  Show();
  const bool online = InternetCheck();
  // A stop also makes InternetCheck return false, so it is tested first, or a cancelled run would
  // be recorded as a failed one.
  if (Stopped()) return;
  s.internet = online ? 2 : 1;
  s.resultKey = s.internet == 2 ? "IDS_STC_IN_INFO_SUCC" : "IDS_STC_IN_INFO_FAILED";
  s.progress += 20;
  Show();
  if (s.internet != 2) return Post(WM_PCTEST_INTERNET_FAILED);

  s.step = 2;
  Show();
  const bool relay = RelayTest();
  if (Stopped()) return;
  s.relay = relay ? 2 : 1;
  s.resultKey = s.relay == 2 ? "IDS_STC_SER_INFO_SUCC" : "IDS_STC_SER_INFO_FAILED";
  s.progress += 20;
  Show();
  if (s.relay != 2) return Post(WM_PCTEST_RELAY_FAILED);

  s.step = 3;
  Show();
  s.kind = ConnectionKind();
  s.resultKey = PcTestKindKey(s.kind);
  s.progress += 20;
  Show();

  // Progress stands at 65 here, 5 and three times 20. Kinds 1, 2, 3, 4 and 7 raise it to 100; the
  // others leave it.
  switch (s.kind) {
    case 1:
    case 2:
      s.progress = 100;
      Post(WM_PCTEST_MODEM);
      break;
    case 3:
      s.step = 4;
      Show();
      {
        const int upnp = UpnpTest();
        if (Stopped()) return;
        s.upnp = upnp;
      }
      s.resultKey = PcTestUpnpKey(s.upnp);
      s.progress = 100;
      Show();
      Post(s.upnp == PCTEST_UPNP_OK ? WM_PCTEST_LAN_UPNP_OK : WM_PCTEST_LAN_UPNP_FAIL);
      break;
    case 4:
      s.progress = 100;
      Post(WM_PCTEST_LAN_STATIC);
      break;
    case 7:
      s.progress = 100;
      Post(WM_PCTEST_PROXY);
      break;
    default:
      Post(WM_PCTEST_OTHER);
      break;
  }
  s.buttonEnabled = true;
  s.step = 5;
  Show();
  Post(WM_PCTEST_ENDED);
}

bool CPCTest::InternetCheck() {
  for (const std::string& site : m_settings.internetSites) {
    if (Stopped()) return false;
    if (!site.empty() && m_net->CheckConnection(site)) return true;
  }
  return false;
}

bool CPCTest::RelayTest() {
  // Two relay tests at least the gap apart.
  const std::int64_t gap = m_settings.relayTestGapMs / 1000;
  // m_nLastRelayTest is zero until the first test. With a gap of 10 s and a test 4 s ago, the wait
  // is 6000 ms.
  const std::int64_t since = m_clock.NowSeconds() - m_nLastRelayTest;
  if (m_nLastRelayTest != 0 && since < gap &&
      !m_clock.Sleep(static_cast<int>((gap - since) * 1000), [this] { return Stopped(); }, m_wake, m_wakeMutex))
    return false;
  // Noted before anything is sent, so a test that fails also counts for the gap.
  m_nLastRelayTest = m_clock.NowSeconds();

  // The relay servers named in configure.ini; none named, nothing is sent.
  std::vector<in_addr> servers;
  const char* sections[2] = {"IP1", "IP2"};
  for (int i = 0; i < 2; ++i) {
    const std::string text = IniReadString(sections[i], "ip", m_settings.relayDefaults[static_cast<std::size_t>(i)],
                                           m_settings.configureIni)
                                 .substr(0, 512);
    in_addr a{};
    if (!text.empty() && pnet::ResolveIPv4(text, &a) && a.s_addr != 0) servers.push_back(a);
  }
  if (servers.empty()) return false;

  pnet::Socket sock = pnet::UdpBind("", m_settings.relayLocalPort, false, true);
  if (!sock) return false;
  const auto probe = Probe();
  int silent = 0, failedReads = 0;
  std::uint8_t buf[kProbeSize];
  // Each pass sends the probe again. With two servers, silent waits 1 to 3 belong to the first and
  // 4 to 6 to the second. Failed reads are counted across both, and the third ends the test.
  for (std::size_t server = 0; server < servers.size();) {
    const sockaddr_in to = pnet::MakeAddr(servers[server], m_settings.relayTestPort);
    if (pnet::UdpSendTo(sock.fd(), probe.data(), probe.size(), to) != static_cast<ssize_t>(probe.size()))
      return false;
    const int w = WaitReadable(sock.fd(), m_settings.relayWaitMs);
    if (w < 0) return false;
    if (w == 1) {
      sockaddr_in from{};
      bool cut = false;
      const ssize_t n = pnet::RecvFrom(sock.fd(), buf, sizeof buf, &from, &cut);
      if (n >= 0 && from.sin_addr.s_addr == servers[server].s_addr) return true;
      // A datagram from anyone else is no answer: the wait counts as silent.
      if (n < 0 && ++failedReads == 3) return false;
      if (n < 0) continue;
    }
    if (++silent % 3 == 0) ++server;  // three silent waits: the next server
  }
  return false;
}

int CPCTest::ConnectionKind() {
  const std::vector<SetupAdapter> adapters = m_net->Adapters();
  if (adapters.empty()) return 8;
  std::uint32_t flags = 0;
  if (!m_net->ConnectedState(flags)) return 8;
  // These defaults stand when none of the first five adapters has a usable address; a LAN
  // connection then counts as kind 3.
  bool dhcp = false, isPrivate = true;
  for (std::size_t i = 0; i < adapters.size() && i < 5; ++i) {
    in_addr a{};
    if (!pnet::ParseIPv4(adapters[i].address, &a) || a.s_addr == 0) continue;
    dhcp = adapters[i].dhcp;
    isPrivate = IsPrivateAddress(a.s_addr);
    break;
  }
  // Several flags can be set together, so the order decides: a modem wins over a LAN, and the
  // proxy flag counts only when none of the others tested here is set.
  if (flags & INTERNET_CONNECTION_MODEM) return dhcp ? 1 : 2;
  if (flags & INTERNET_CONNECTION_LAN) return dhcp || isPrivate ? 3 : 4;
  if (flags & INTERNET_CONNECTION_CONFIGURED) return 5;
  if (flags & INTERNET_CONNECTION_OFFLINE) return 6;
  if (flags & INTERNET_CONNECTION_PROXY) return 7;
  return 0;
}

int CPCTest::UpnpTest() {
  const WORD port = static_cast<WORD>(PcTestPort(m_random()));
  MyUPnP upnp(m_settings, m_net, &m_stop);
  UPNPNAT_MAPPING m;
  m.internalPort = m.externalPort = port;
  m.protocol = 1;
  m.description = L"RuzUdudIRA";
  int result = PCTEST_UPNP_NO_TEST;
  switch (upnp.OpenPort(m)) {
    case UPNPR_OK: result = Reflection(port); break;
    case UPNPR_NO_ROUTER: result = PCTEST_UPNP_NO_ROUTER; break;
    case UPNPR_PORT_IN_USE:
    case 3: result = PCTEST_UPNP_REFUSED; break;
    default: break;
  }
  // Called whatever OpenPort returned, and only after Reflection is over, since that test needs
  // the mapping in place.
  upnp.ClosePort(m, true);
  return result;
}

// Sends from one port and listens on the mapped one, so success shows that a packet from the relay
// reached the mapped port. Only the relay under [IP2] is used.
int CPCTest::Reflection(WORD port) {
  const std::string text = IniReadString("IP2", "ip", m_settings.relayDefaults[1], m_settings.configureIni).substr(0, 512);
  in_addr relay{};
  if (text.empty() || !pnet::ResolveIPv4(text, &relay) || relay.s_addr == 0) return PCTEST_UPNP_NOTHING_IN;
  // Two sockets on one port would take each other's answers.
  int sendPort = port;
  while (sendPort == port && !Stopped()) sendPort = PcTestPort(m_random());
  pnet::Socket out = pnet::UdpBind("", static_cast<std::uint16_t>(sendPort), false, true);
  pnet::Socket in = pnet::UdpBind("", port, false, true);
  if (!out || !in) return PCTEST_UPNP_NOTHING_IN;
  const auto probe = Probe(port, kReflectionAsk);
  const sockaddr_in to = pnet::MakeAddr(relay, m_settings.relayTestPort);
  // The three limits are counted apart and bound the loop: two silent waits, five failed reads and
  // one wrong answer can pass, so at most nine probes go out.
  int silent = 0, wrong = 0, failedReads = 0;
  std::uint8_t buf[kProbeSize];
  for (;;) {
    if (pnet::UdpSendTo(out.fd(), probe.data(), probe.size(), to) != static_cast<ssize_t>(probe.size()))
      return PCTEST_UPNP_NOTHING_IN;
    const int w = WaitReadable(in.fd(), m_settings.relayWaitMs);
    if (w < 0) return PCTEST_UPNP_NOTHING_IN;
    if (w == 0) {
      if (++silent == 3) return PCTEST_UPNP_NOTHING_IN;
      continue;
    }
    sockaddr_in from{};
    bool cut = false;
    const ssize_t n = pnet::RecvFrom(in.fd(), buf, sizeof buf, &from, &cut);
    if (n < 0) {
      if (++failedReads == 6) return PCTEST_UPNP_NOTHING_IN;
      continue;
    }
    WireReader r(buf, static_cast<std::size_t>(n));
    r.Seek(24);
    const std::uint32_t echoed = r.U32();
    r.Seek(40);
    const std::uint32_t answer = r.U32();
    // The port goes out as a plain number but is expected back in network byte order: on a
    // little-endian machine 5000 (0x1388) must return as 34835 (0x8813). The reader is bounded by
    // the received length, and r.Ok() must hold before the fields count.
    if (r.Ok() && from.sin_addr.s_addr == relay.s_addr && answer == kReflectionAnswer && echoed == htons(port))
      return PCTEST_UPNP_OK;
    if (++wrong == 2) return PCTEST_UPNP_NOTHING_IN;
  }
}

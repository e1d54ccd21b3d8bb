#include "setup/net_info.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/net/adapters.h"
#include "platform/net/reachability.h"
#include "platform/net/socket.h"
#include "setup/nl_addr.h"
#include "setup/settings.h"

extern char** environ;

namespace {

// The address helper's answers, and RunHelper's own when it ran out of time.
constexpr int kHelperDone = 0, kHelperExists = 3, kHelperLate = 256;

std::string Dotted(in_addr a) { return a.s_addr ? pnet::FormatIPv4(a) : std::string(); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

std::string FirstIPv4NameServer(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key, value;
    in_addr a{};
    if (words >> key >> value && key == "nameserver" && pnet::ParseIPv4(value, &a)) return value;
  }
  return {};
}

bool IsLoopback(const std::string& dotted) { return dotted.rfind("127.", 0) == 0; }

// Every interface once, with its IFF_* flags.
std::vector<std::pair<std::string, unsigned>> InterfaceFlags() {
  std::vector<std::pair<std::string, unsigned>> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    // getifaddrs can list an interface once for each of its addresses; the first entry's flags
    // stand for it.
    const bool known = std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.first == a->ifa_name; });
    if (!known) out.emplace_back(a->ifa_name, a->ifa_flags);
  }
  ::freeifaddrs(list);
  return out;
}

bool ProxySet() {
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

// "scheme://host[:port][/...]" into host and port (80, or 443 for https).
bool HostOfUrl(const std::string& url, std::string& host, std::uint16_t& port) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  const std::string rest = url.substr(scheme + 3);
  const std::string hostPort = rest.substr(0, rest.find('/'));
  port = url.compare(0, scheme, "https") == 0 ? 443 : 80;
  const auto colon = hostPort.find(':');
  host = hostPort.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string p = hostPort.substr(colon + 1);
    // Five digits at most keep stoul within range, so it cannot throw; 99999 passes here and is
    // refused below.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long v = std::stoul(p);
    if (v == 0 || v > 65535) return false;
    port = static_cast<std::uint16_t>(v);
  }
  return !host.empty();
}

// Runs the address helper with the arguments, for at most timeoutMs: its
// exit code; -1 when it could not run; kHelperLate when it ran out of time
// (a helper stopped, or one waiting on another that is): it is then ended,
// with the process it started (a process group of its own). What it says
// on its error output goes to `said`, and on to the wizard's own.
int RunHelper(const std::string& helper, std::vector<std::string> args, int timeoutMs, std::string* said = nullptr) {
  const std::string path = ResolvePath(helper).string();
  args.insert(args.begin(), path);
  // The pointers lead into the strings of args, which must not change until the helper is started.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2] = {-1, -1};
  // Not blocking, so reading what the helper has said so far does not hold up the time limit.
  if (::pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&files);
  ::posix_spawn_file_actions_adddup2(&files, out[1], 2);
  ::posix_spawnattr_init(&attr);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &files, &attr, argv.data(), environ);
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&files);
  ::close(out[1]);
  std::string text;
  // Reads on after 4096 bytes, so that a talkative helper does not fill the pipe and stall. The
  // size is tested before the append: 4095 bytes kept plus a full read of 512 make 4607 at most.
  auto hear = [&] {
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
      if (text.size() < 4096) text.append(buf, static_cast<std::size_t>(n));
  };
  // The one way out once the pipe exists: it reads the last words, closes the read end and passes
  // the text on before it returns the code.
  auto done = [&](int rc) {
    hear();
    ::close(out[0]);
    if (!text.empty() && ::write(2, text.data(), text.size()) < 0) {
      // Nowhere to say it: the caller still hears it.
    }
    if (said) *said = text;
    return rc;
  };
  if (spawned != 0) return done(-1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    hear();
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    // Ended by a signal gives -1, the same as a helper that could not run.
    if (ended == pid) return done(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    if (ended < 0 && errno != EINTR) return done(-1);
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // 256 lies above the 0 to 255 of an exit code, so it cannot be mistaken for one.
  return done(kHelperLate);
}

// The helper's words without its name, one line after the other.
std::string HelperWords(const std::string& said) {
  std::istringstream lines(said);
  std::string line, words;
  constexpr std::string_view kName = "DozariAddr: ";
  while (std::getline(lines, line)) {
    if (line.rfind(kName, 0) == 0) line.erase(0, kName.size());
    if (!line.empty()) words += (words.empty() ? "" : "; ") + line;
  }
  return words;
}

// The helper's temporary addresses on the PC's interfaces now (its label
// on one of the ten), as "192.168.1.204 on eth0".
std::vector<std::string> TemporaryAddressesOnThePc() {
  std::vector<NlAddress> list;
  std::vector<std::string> out;
  if (!NlDumpAddresses(list)) return out;
  constexpr std::string_view kLabelTail = ":dz";
  for (const NlAddress& a : list) {
    const std::string dotted = Dotted(a.address);
    // Both signs are needed, the number and the label: an address that is one of the ten but lacks
    // the ":dz" ending is not taken for the helper's and is not listed.
    const bool temporary = std::any_of(std::begin(g_DefaultBoxAddresses), std::end(g_DefaultBoxAddresses),
                                       [&](const wchar_t* t) { return WideToUtf8(t) == dotted; });
    if (!temporary || a.label.size() < kLabelTail.size() ||
        a.label.compare(a.label.size() - kLabelTail.size(), kLabelTail.size(), kLabelTail) != 0)
      continue;
    char name[IF_NAMESIZE] = {};
    out.push_back(dotted + " on " + (if_indextoname(a.ifIndex, name) ? name : std::to_string(a.ifIndex)));
  }
  return out;
}

// A removal the helper was refused (exit 2) or failed (exit 1): what stays,
// and why; nothing when none of its addresses stays.
std::optional<AddressHelperRefusal> RefusalOf(int rc, const std::string& said) {
  if (rc != 1 && rc != 2) return std::nullopt;
  AddressHelperRefusal r{HelperWords(said), TemporaryAddressesOnThePc()};
  if (r.left.empty()) return std::nullopt;
  if (r.why.empty()) r.why = "exit code " + std::to_string(rc);
  return r;
}

// A context names the interface and which of the ten addresses.
int SlotOf(const std::string& address) {
  for (int i = 0; i < 10; ++i)
    if (WideToUtf8(g_DefaultBoxAddresses[i]) == address) return i;
  return -1;
}

// Answers from the running system. Address changes go through Helper, which notes a timeout in
// helperLate_; a refused removal is noted in refused_. Reading either one clears it, so it is told
// once.
class SystemNetInfo : public SetupNetInfo {
 public:
  explicit SystemNetInfo(NetInfoFiles files) : files_(std::move(files)) {}

  std::vector<SetupAdapter> Adapters() override {
    std::vector<SetupAdapter> out;
    std::vector<NlAddress> kernel;
    NlDumpAddresses(kernel);
    const std::string dns = FirstNameServer(ReadFile(files_.resolvConf), ReadFile(files_.stubUpstream));
    for (const pnet::Adapter& a : pnet::SystemAdapters()) {
      if (a.loopback()) continue;
      // One entry per adapter, with its first address.
      if (std::any_of(out.begin(), out.end(), [&](const SetupAdapter& e) { return e.name == a.name; })) continue;
      SetupAdapter e;
      e.name = a.name;
      e.description = a.name;
      e.address = pnet::FormatIPv4(a.address);
      e.mask = pnet::FormatIPv4(a.netmask);
      e.gateway = Dotted(a.gateway);
      e.dns = dns;
      e.ifIndex = if_nametoindex(a.name.c_str());
      // An address that the kernel does not mark permanent has a lifetime and counts as given by
      // DHCP.
      for (const NlAddress& k : kernel)
        if (k.ifIndex == e.ifIndex && k.address.s_addr == a.address.s_addr) e.dhcp = !k.permanent();
      out.push_back(std::move(e));
    }
    // The order is relied on: LocalAddress takes the first adapter with a gateway, and the UPnP
    // search the first adapter's subnet.
    std::stable_sort(out.begin(), out.end(),
                     [](const SetupAdapter& x, const SetupAdapter& y) { return x.ifIndex < y.ifIndex; });
    return out;
  }

  TempAddressResult AddAddress(unsigned ifIndex, const std::string& address, const std::string& mask,
                               std::uint32_t& context) override {
    const int slot = SlotOf(address);
    if (slot < 0 || mask != "255.255.255.0" || ifIndex == 0 || ifIndex > 0x0FFFFFFF)
      return TempAddressResult::Failed;
    switch (Helper({"add", std::to_string(ifIndex), address})) {
      case kHelperDone:
        // Index in the upper 28 bits, slot plus one in the lower four: interface 3 with slot 4
        // gives 0x35. The plus one keeps 0 free, which RemoveAddress ignores.
        context = (ifIndex << 4) | static_cast<std::uint32_t>(slot + 1);
        return TempAddressResult::Added;
      case kHelperExists:
        return TempAddressResult::Exists;
      default:
        return TempAddressResult::Failed;
    }
  }

  void RemoveAddress(std::uint32_t context) override {
    // 0x35 comes apart again into slot 4 and interface 3. Low bits that name none of the ten slots
    // end the call before the helper runs.
    const int slot = static_cast<int>(context & 0xF) - 1;
    if (slot < 0 || slot >= 10) return;
    std::string said;
    const int rc = Helper({"remove", std::to_string(context >> 4), WideToUtf8(g_DefaultBoxAddresses[slot])}, &said);
    // Recorded still: the next start's cleanup takes it; the user is told.
    if (auto refused = RefusalOf(rc, said)) {
      std::lock_guard lk(refusedLock_);
      refused_ = std::move(refused);
    }
  }

  bool HelperRanOutOfTime() override { return helperLate_.exchange(false); }

  std::optional<AddressHelperRefusal> HelperRefusedRemoval() override {
    std::lock_guard lk(refusedLock_);
    return std::exchange(refused_, std::nullopt);
  }

  // Looks through the whole list, not Adapters(), which leaves out loopback and second addresses.
  bool IsLocalAddress(const std::string& address) override {
    for (const pnet::Adapter& a : pnet::SystemAdapters())
      if (pnet::FormatIPv4(a.address) == address) return true;
    return false;
  }

  bool ConnectedState(std::uint32_t& flags) override {
    return ConnectionFlags(ReadFile(files_.routes), InterfaceFlags(), ProxySet(), flags);
  }

  bool CheckConnection(const std::string& url) override {
    pnet::ReachabilitySettings s;
    if (!HostOfUrl(url, s.host, s.port)) return false;
    s.timeoutMs = files_.checkTimeoutMs;
    return pnet::ProbeReachable(s);
  }

  std::string LocalAddress() override {
    // The address the kernel would send from towards the router; connecting
    // a datagram socket sends nothing.
    for (const SetupAdapter& a : Adapters()) {
      // The first adapter with a gateway decides; when its connect fails the answer is empty and
      // no other adapter is tried.
      if (a.gateway.empty()) continue;
      pnet::Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
      sockaddr_in to{};
      if (!s || !pnet::MakeAddr(a.gateway, 9, &to) ||
          ::connect(s.fd(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        return {};
      sockaddr_in me{};
      return pnet::LocalAddress(s.fd(), &me) ? Dotted(me.sin_addr) : std::string();
    }
    return {};
  }

 protected:
  int Helper(std::vector<std::string> args, std::string* said = nullptr) {
    const int rc = RunHelper(files_.addressHelper, std::move(args), files_.helperTimeoutMs, said);
    if (rc == kHelperLate) helperLate_ = true;
    return rc;
  }

  NetInfoFiles files_;
  std::atomic<bool> helperLate_{false};
  std::mutex refusedLock_;
  std::optional<AddressHelperRefusal> refused_;
};

// Stands in for the system with the loopback interface alone: it claims a LAN connection and
// neither adds nor removes an address, so the helper is not run. IsLocalAddress and
// CheckConnection are inherited and still ask the real system.
class LoopbackNetInfo : public SystemNetInfo {
 public:
  LoopbackNetInfo() : SystemNetInfo({}) {}
  std::vector<SetupAdapter> Adapters() override {
    SetupAdapter lo;
    lo.name = "lo";
    lo.description = "Loopback stand-in";
    lo.address = "127.0.0.1";
    lo.mask = "255.0.0.0";
    lo.ifIndex = if_nametoindex("lo");
    return {lo};
  }
  TempAddressResult AddAddress(unsigned, const std::string&, const std::string&, std::uint32_t&) override {
    return TempAddressResult::Failed;
  }
  void RemoveAddress(std::uint32_t) override {}
  bool ConnectedState(std::uint32_t& flags) override {
    flags = INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED;
    return true;
  }
  std::string LocalAddress() override { return "127.0.0.1"; }
};

}  // namespace

std::string FirstNameServer(const std::string& resolvConf, const std::string& upstream) {
  const std::string first = FirstIPv4NameServer(resolvConf);
  if (!IsLoopback(first)) return first;
  const std::string real = FirstIPv4NameServer(upstream);
  return real.empty() || IsLoopback(real) ? first : real;
}

// Returns whether a default route is up; flags tells how. flags can be nonzero with false, as the
// configured and proxy bits are set without a route too.
bool ConnectionFlags(const std::string& routes,
                     const std::vector<std::pair<std::string, unsigned>>& interfaces, bool proxy,
                     std::uint32_t& flags) {
  auto flagsOf = [&](const std::string& name) -> unsigned {
    for (const auto& [n, f] : interfaces)
      if (n == name) return f;
    return 0;
  };
  flags = 0;
  bool connected = false;
  std::istringstream lines(routes);
  std::string line;
  std::getline(lines, line);  // "Iface Destination Gateway Flags ..."
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string iface, dest, gw;
    unsigned long routeFlags = 0;
    // The flags column is hexadecimal. "eth0 00000000 0101A8C0 0003" has destination 0 and RTF_UP
    // set, so it is a default route in use.
    if (!(f >> iface >> dest >> gw >> std::hex >> routeFlags)) continue;
    if (dest != "00000000" || !(routeFlags & RTF_UP)) continue;
    connected = true;
    // A point-to-point link, such as PPP, is reported as a modem, and MyUPnP::OpenPort then
    // refuses to map. The first default route decides.
    flags |= (flagsOf(iface) & IFF_POINTOPOINT) ? INTERNET_CONNECTION_MODEM : INTERNET_CONNECTION_LAN;
    break;
  }
  for (const auto& [n, f] : interfaces)
    if ((f & IFF_UP) && !(f & IFF_LOOPBACK)) flags |= INTERNET_CONNECTION_CONFIGURED;
  if (proxy) flags |= INTERNET_CONNECTION_PROXY;
  return connected;
}

std::shared_ptr<SetupNetInfo> MakeSystemNetInfo(const NetInfoFiles& files) {
  return std::make_shared<SystemNetInfo>(files);
}
std::shared_ptr<SetupNetInfo> MakeLoopbackNetInfo() { return std::make_shared<LoopbackNetInfo>(); }

NetInfoFiles HelperFiles(const DozariSettings& settings) {
  NetInfoFiles files;
  files.helperTimeoutMs = settings.helperTimeoutMs;
  return files;
}

// Runs without a SystemNetInfo, so timeout and refusal are handed back here and not stored. They
// exclude each other: RefusalOf ignores the late code. A helper that could not run shows as
// neither.
LeftoverAddresses RemoveLeftoverAddresses(const NetInfoFiles& files) {
  std::string said;
  const int rc = RunHelper(files.addressHelper, {"cleanup"}, files.helperTimeoutMs, &said);
  LeftoverAddresses out;
  out.late = rc == kHelperLate;
  out.refused = RefusalOf(rc, said);
  return out;
}

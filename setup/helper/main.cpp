// DozariAddr: the one part of the wizard that may change the PC's
// addresses. The LAN search asks it to put one of the ten temporary box-subnet
// addresses on an interface, and to take it off again. It holds the rights to
// (CAP_NET_ADMIN to change addresses, CAP_NET_RAW to ask the link who holds
// one: file capabilities set once at installation, for the members of one
// group) and so refuses everything else:
// - any other address or mask;
// - an interface that is not an Ethernet or Wi-Fi interface that is up
//   (never loopback): an address there would pull the box subnet's traffic,
//   other users' included, to where the caller listens;
// - a subnet the PC already reaches through another interface, and an
//   address some host on the link answers for;
// - removing an address it did not record adding.
// What it adds it records for the calling user, in
// $XDG_RUNTIME_DIR/DozariAddr.state, and it removes only those (also when
// the address carries its label, "<interface>:dz": another user's are not
// this user's to remove). The file only narrows what may be removed, so it
// is read with the caller's own rights.
//
//   DozariAddr add IFINDEX ADDRESS      0 added, 3 there already
//   DozariAddr remove IFINDEX ADDRESS   0 removed
//   DozariAddr cleanup                  0; removes every address it recorded
// Other exit codes: 1 the kernel refused, 2 the request was refused here.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <linux/rtnetlink.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "setup/nl_addr.h"
#include "setup/settings.h"

namespace {

constexpr int kDone = 0, kFailed = 1, kRefused = 2, kExists = 3;
constexpr int kPrefix = 24;
constexpr const char* kLabelTail = ":dz";
constexpr const char* kStateFile = "/DozariAddr.state";
// The link is asked three times, 200 ms apart, and heard for one second.
constexpr int kProbes = 3, kProbeGapMs = 200, kProbeListenMs = 1000;

// A descriptor closed on every way out.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The ten addresses are plain ASCII.
std::string Narrow(const wchar_t* w) {
  std::string s;
  while (*w) s += static_cast<char>(*w++);
  return s;
}

std::string Dotted(in_addr a) {
  char buf[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &a, buf, sizeof buf) ? buf : "";
}

int Refuse(const char* why) {
  std::fprintf(stderr, "DozariAddr: %s\n", why);
  return kRefused;
}

// One of the ten temporary addresses, else false.
bool KnownAddress(const std::string& text, in_addr* out) {
  for (const wchar_t* a : g_DefaultBoxAddresses)
    if (Narrow(a) == text) return inet_pton(AF_INET, text.c_str(), out) == 1;
  return false;
}

// A decimal interface index, else 0.
unsigned ParseIndex(const char* text) {
  if (!*text || std::strlen(text) > 9) return 0;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return 0;
  return static_cast<unsigned>(std::stoul(text));
}

struct Interface {
  unsigned index = 0;
  std::string name;
  unsigned char mac[ETH_ALEN] = {};
};

// The interface with this index when it may carry a temporary address: up,
// of Ethernet type (Wi-Fi interfaces are too), speaking ARP, not loopback.
// Else the reason it may not.
const char* CheckInterface(unsigned index, Interface& out) {
  char name[IF_NAMESIZE] = {};
  if (index == 0 || !if_indextoname(index, name)) return "no such interface";
  Fd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (s.get() < 0) return "the interface cannot be read";
  ifreq flags{}, hw{};
  std::memcpy(flags.ifr_name, name, sizeof name);
  std::memcpy(hw.ifr_name, name, sizeof name);
  if (::ioctl(s.get(), SIOCGIFFLAGS, &flags) != 0 || ::ioctl(s.get(), SIOCGIFHWADDR, &hw) != 0)
    return "the interface cannot be read";
  const unsigned f = static_cast<unsigned short>(flags.ifr_flags);
  if (f & IFF_LOOPBACK) return "not on a loopback interface";
  if (!(f & IFF_UP)) return "the interface is down";
  if (hw.ifr_hwaddr.sa_family != ARPHRD_ETHER || (f & (IFF_NOARP | IFF_POINTOPOINT)))
    return "not an Ethernet or Wi-Fi interface";
  out.index = index;
  out.name = name;
  std::memcpy(out.mac, hw.ifr_hwaddr.sa_data, ETH_ALEN);
  return nullptr;
}

// Whether the PC reaches the address's subnet through another interface: a
// route to it, a part of it or a wider net (the default route aside), or an
// address in it. -1 when the routes cannot be read.
int SubnetElsewhere(unsigned index, in_addr address) {
  std::vector<NlRoute> routes;
  if (!NlDumpRoutes(routes)) return -1;
  const std::uint32_t subnet = ntohl(address.s_addr);
  for (const NlRoute& r : routes) {
    if (r.prefix <= 0 || r.prefix > 32 || r.oif == index) continue;
    if (r.type != RTN_UNICAST && r.type != RTN_LOCAL && r.type != RTN_BROADCAST) continue;
    const int common = std::min(r.prefix, kPrefix);
    const std::uint32_t mask = ~0u << (32 - common);
    if ((ntohl(r.destination.s_addr) & mask) == (subnet & mask)) return 1;
  }
  return 0;
}

// Whether a host on the link holds the address: ARP probes (sender address
// 0.0.0.0, so nothing is claimed) and a second to hear an answer, or another
// host's probe for it. -1 when the link cannot be asked.
int AnsweredOnLink(const Interface& ifc, in_addr address) {
  Fd s(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
  if (s.get() < 0) return -1;
  sockaddr_ll local{};
  local.sll_family = AF_PACKET;
  local.sll_protocol = htons(ETH_P_ARP);
  local.sll_ifindex = static_cast<int>(ifc.index);
  if (::bind(s.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return -1;

  // An ARP request for IPv4 over Ethernet (big-endian fields):
  //   0 hardware type 1, 2 protocol 0x0800, 4 sizes 6 and 4, 6 operation,
  //   8 sender MAC, 14 sender address, 18 target MAC, 24 target address.
  std::array<unsigned char, 28> probe{0, 1, 8, 0, 6, 4, 0, 1};
  std::memcpy(probe.data() + 8, ifc.mac, ETH_ALEN);
  std::memcpy(probe.data() + 24, &address, 4);
  sockaddr_ll everyone = local;
  everyone.sll_halen = ETH_ALEN;
  std::memset(everyone.sll_addr, 0xFF, ETH_ALEN);

  const auto start = std::chrono::steady_clock::now();
  int sent = 0;
  for (;;) {
    const int elapsed = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    if (sent < kProbes && elapsed >= sent * kProbeGapMs) {
      if (::sendto(s.get(), probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&everyone),
                   sizeof everyone) != static_cast<ssize_t>(probe.size()))
        return -1;
      ++sent;
      continue;
    }
    if (elapsed >= kProbeListenMs) return 0;
    const int until = sent < kProbes ? sent * kProbeGapMs : kProbeListenMs;
    pollfd p{s.get(), POLLIN, 0};
    if (::poll(&p, 1, std::max(1, until - elapsed)) != 1) continue;
    unsigned char in[64];
    const ssize_t n = ::recv(s.get(), in, sizeof in, 0);
    if (n < 28 || std::memcmp(in, probe.data(), 6) != 0) continue;  // not IPv4 over Ethernet
    if (std::memcmp(in + 8, ifc.mac, ETH_ALEN) == 0) continue;       // our own
    static const unsigned char none[4] = {};
    const bool holds = std::memcmp(in + 14, &address, 4) == 0;
    const bool probes = in[7] == 1 && std::memcmp(in + 14, none, 4) == 0 && std::memcmp(in + 24, &address, 4) == 0;
    if (holds || probes) return 1;
  }
}

bool Labelled(const NlAddress& a) {
  const std::size_t n = std::strlen(kLabelTail);
  in_addr known{};
  return a.prefix == kPrefix && a.label.size() >= n && a.label.compare(a.label.size() - n, n, kLabelTail) == 0 &&
         KnownAddress(Dotted(a.address), &known);
}

// The addresses this helper added for the calling user, one "IFINDEX
// ADDRESS" line each, locked while a request runs.
class State {
 public:
  // False when the user has no runtime folder or the file cannot be opened.
  bool Open() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/') return false;
    fd_.reset(::open((std::string(dir) + kStateFile).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd_.get() < 0 || ::flock(fd_.get(), LOCK_EX) != 0) return false;
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(fd_.get(), buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    std::istringstream lines(text);
    std::string index, address;
    while (lines >> index >> address) {
      in_addr a{};
      const unsigned i = ParseIndex(index.c_str());
      if (i != 0 && KnownAddress(address, &a) && !Has(i, a)) entries_.emplace_back(i, a);
    }
    return true;
  }
  bool Has(unsigned index, in_addr a) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& e) { return e.first == index && e.second.s_addr == a.s_addr; });
  }
  void Add(unsigned index, in_addr a) {
    if (!Has(index, a)) entries_.emplace_back(index, a);
  }
  void Drop(unsigned index, in_addr a) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const auto& e) { return e.first == index && e.second.s_addr == a.s_addr; }),
                   entries_.end());
  }
  const std::vector<std::pair<unsigned, in_addr>>& Entries() const { return entries_; }
  bool Save() {
    std::string text;
    for (const auto& [index, a] : entries_) text += std::to_string(index) + " " + Dotted(a) + "\n";
    return ::ftruncate(fd_.get(), 0) == 0 &&
           ::pwrite(fd_.get(), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
  }

 private:
  Fd fd_;
  std::vector<std::pair<unsigned, in_addr>> entries_;
};

// The address on that interface when it is there with its label; else false.
bool Present(unsigned index, in_addr address, const std::vector<NlAddress>& list) {
  return std::any_of(list.begin(), list.end(), [&](const NlAddress& a) {
    return a.ifIndex == index && a.address.s_addr == address.s_addr && Labelled(a);
  });
}

int Add(const Interface& ifc, in_addr address) {
  // There already: this host would answer its own probe.
  std::vector<NlAddress> list;
  if (!NlDumpAddresses(list)) return kFailed;
  for (const NlAddress& a : list)
    if (a.ifIndex == ifc.index && a.address.s_addr == address.s_addr) return kExists;
  switch (SubnetElsewhere(ifc.index, address)) {
    case 1: return Refuse("the PC reaches that subnet through another interface");
    case -1: return Refuse("the routes cannot be read");
    default: break;
  }
  State state;
  if (!state.Open()) return Refuse("no runtime folder to record the address in (XDG_RUNTIME_DIR)");
  switch (AnsweredOnLink(ifc, address)) {
    case 1: return Refuse("a host on the link holds that address");
    case -1: return Refuse("the link cannot be asked who holds the address");
    default: break;
  }
  // A label holds at most 15 characters.
  const std::string label = ifc.name.substr(0, IF_NAMESIZE - 1 - std::strlen(kLabelTail)) + kLabelTail;
  const int rc = NlAddAddress(ifc.index, address, kPrefix, label);
  if (rc == EEXIST) return kExists;
  if (rc != 0) {
    std::fprintf(stderr, "DozariAddr: adding failed: %s\n", std::strerror(rc));
    return kFailed;
  }
  state.Add(ifc.index, address);
  if (state.Save()) return kDone;
  // Unrecorded, it could never be taken away again.
  NlDeleteAddress(ifc.index, address, kPrefix);
  std::fprintf(stderr, "DozariAddr: the address could not be recorded\n");
  return kFailed;
}

int Remove(unsigned index, in_addr address) {
  State state;
  if (!state.Open() || !state.Has(index, address)) return Refuse("not an address this user's helper added");
  std::vector<NlAddress> list;
  if (!NlDumpAddresses(list)) return kFailed;
  if (Present(index, address, list)) {
    const int rc = NlDeleteAddress(index, address, kPrefix);
    if (rc != 0) {
      std::fprintf(stderr, "DozariAddr: removing failed: %s\n", std::strerror(rc));
      return kFailed;
    }
  }
  state.Drop(index, address);
  return state.Save() ? kDone : kFailed;
}

int Cleanup() {
  State state;
  if (!state.Open()) return kDone;  // nothing was recorded
  std::vector<NlAddress> list;
  if (!NlDumpAddresses(list)) return kFailed;
  int result = kDone;
  for (const auto& [index, address] : std::vector(state.Entries())) {
    if (Present(index, address, list) && NlDeleteAddress(index, address, kPrefix) != 0) {
      result = kFailed;  // kept, for the next clean-up
      continue;
    }
    state.Drop(index, address);
  }
  return state.Save() ? result : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "cleanup") == 0) return Cleanup();
  if (argc != 4) return Refuse("usage: DozariAddr add|remove IFINDEX ADDRESS | cleanup");
  const bool add = std::strcmp(argv[1], "add") == 0;
  if (!add && std::strcmp(argv[1], "remove") != 0) return Refuse("unknown request");
  const unsigned index = ParseIndex(argv[2]);
  char name[IF_NAMESIZE] = {};
  if (index == 0 || !if_indextoname(index, name)) return Refuse("no such interface");
  in_addr address{};
  if (!KnownAddress(argv[3], &address)) return Refuse("not one of the temporary addresses");
  if (!add) return Remove(index, address);
  Interface ifc;
  if (const char* why = CheckInterface(index, ifc)) return Refuse(why);
  return Add(ifc, address);
}

// DozariAddr: the one part of the wizard that may change the PC's
// addresses. The LAN search asks it to put one of the ten temporary box-subnet
// addresses on an interface, and to take it off again. It is installed
// set-user-ID root, for the members of one group (README), so it refuses
// everything else:
// - any other address or mask;
// - an interface that is not an Ethernet or Wi-Fi interface that is up with
//   a link (a carrier and the kernel's state "up"; never loopback, a bridge
//   without ports or a tap that no program holds): an address there would
//   pull the box subnet's traffic, other users' included, to where the
//   caller listens;
// - a subnet the PC already reaches through another interface, and an
//   address some host on the link answers for;
// - removing an address it did not record adding for the calling user.
// What it adds it records under the caller's real user ID and network
// namespace in its own folder, /run/DozariAddr (root's, 0700, made by the
// helper): no caller can write there or name another place. It removes only
// the caller's own entries of the caller's namespace (also when an address
// carries its label, "<interface>:dz": another user's are not this user's
// to remove), and a call never touches another namespace's entries.
//
// It runs as two processes. The keeper becomes wholly root's (the caller
// can no longer signal it), keeps no capability but CAP_KILL (to end its
// own worker) and touches nothing but the folder: it takes the record's
// lock for the other and writes each new record whole (a new file, synced,
// renamed over the old), with a file-size limit of its own and SIGXFSZ
// ignored, so nothing the caller sets or sends leaves the record half
// written. The caller's timers, its CPU limit and
// the signals a terminal sends its programs (Ctrl-C, Ctrl-Z, a hang-up)
// are no concern of the keeper's either. The worker becomes the calling
// user with CAP_NET_ADMIN (to change addresses) and CAP_NET_RAW (to ask
// the link who holds one) alone, and does the rest. An address is recorded
// before it is added: a helper cut short leaves at worst an entry for an
// address that is not there. The lock is held from the record's reading
// until the address is on the interface, and the checks that decide an add
// are made again under it (two users' adds at once could otherwise both
// pass them). Calls are served in turn across users, in the order of their
// tickets, one call of each user in the queue at a time; the keeper gives
// up a worker that has had the lock for a second in all (one its user
// stopped, or one that talks slowly): the lock then goes free, so no user
// keeps another from it for longer, however many calls it makes. A call
// still waiting after 2 s is refused; a refused call, and one given up,
// leaves the queue at once, however long its worker lives.
// The keeper sets its own umask and open-file limit: what it makes gets
// its modes, and no caller's limit lets a call past another.
// The link is asked before the lock is taken: its second holds up no one,
// and no other call of the helper changes what the link answers.
//
// Removing an interface's first address of a subnet takes the subnet's
// other addresses with it unless the interface promotes them: the helper
// sets the interface's promote_secondaries before it adds or removes an
// address, so one user's remove never takes another's address away.
//
//   DozariAddr add IFINDEX ADDRESS      0 added, 3 there already
//   DozariAddr remove IFINDEX ADDRESS   0 removed
//   DozariAddr cleanup                  0; removes every address it recorded
//                                       for the caller, going on past one it
//                                       cannot remove (named on stderr, kept
//                                       for the next cleanup, exit code 1)
// Other exit codes: 1 the kernel refused or the record could not be
// written, 2 the request was refused here.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <linux/rtnetlink.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "setup/nl_addr.h"
#include "setup/settings.h"

namespace {

constexpr int kDone = 0, kFailed = 1, kRefused = 2, kExists = 3;
constexpr int kPrefix = 24;
constexpr const char* kLabelTail = ":dz";
constexpr const char* kStateFolder = "/run/DozariAddr";
constexpr const char* kStateFile = "state";
constexpr const char* kNewStateFile = "state.new";
constexpr const char* kLockFile = "lock";
// The calls waiting for the record, in turn (Keeper::TakeTurn).
constexpr const char* kQueueFolder = "queue";
// A call still waiting after this long is refused.
constexpr int kLockWaitMs = 2000, kLockPollMs = 20;
// A worker that has had the lock this long in all (stopped by its user, at
// any step) is given up: with one call of each user in the queue at a time,
// no user keeps another from the record longer than this, well within the
// other's wait.
constexpr int kWorkerHoldMs = 1000;
// Far more than every user's ten addresses on every interface.
constexpr std::size_t kRecordMax = 64 * 1024;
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
// with a link, of Ethernet type (Wi-Fi interfaces are too), speaking ARP,
// not loopback. Else the reason it may not.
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
  // Without a link no box can be on it, and whoever takes the interface's
  // other side later (a tap's program, a port put on a bridge) would get
  // the subnet's traffic.
  NlLink link;
  if (!NlGetLink(index, link)) return "the interface cannot be read";
  if (!link.carries()) return "the interface has no link (no carrier)";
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

// The caller's real user ID: whose entries a request may touch.
uid_t Caller() { return ::getuid(); }

// What this helper added, one "UID IFINDEX ADDRESS NETNS COOKIE" line each:
// an interface index names an interface only within its network namespace,
// NETNS being the number of its /proc/self/ns/net and COOKIE the kernel's
// cookie for it. The number comes round again once a namespace has ended;
// the cookie is never dealt twice while the PC runs (the folder lives
// as long), so an ended namespace's entries are never taken for a new
// one's. Lines that are not such an entry are dropped; a line without
// COOKIE (an older helper's) is matched by its NETNS alone, one without
// NETNS either is taken as `netns`'s.
struct Entry {
  uid_t uid;
  unsigned index;
  in_addr address;
  std::uint64_t netns;
  std::uint64_t cookie;  // 0: not known
};

bool Decimal(const std::string& text, std::size_t digits) {
  return !text.empty() && text.size() <= digits && text.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<Entry> ParseRecord(const std::string& text, std::uint64_t netns) {
  std::vector<Entry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string uid, index, address, ns, cookie;
    in_addr a{};
    if (!(fields >> uid >> index >> address)) continue;
    if (fields >> ns && !Decimal(ns, 19)) continue;
    if (fields >> cookie && !Decimal(cookie, 19)) continue;
    const unsigned i = ParseIndex(index.c_str());
    if (!Decimal(uid, 10)) continue;
    const unsigned long u = std::stoul(uid);
    if (u > 0xFFFFFFFEul || i == 0 || !KnownAddress(address, &a)) continue;
    entries.push_back({static_cast<uid_t>(u), i, a, ns.empty() ? netns : std::stoull(ns),
                       cookie.empty() ? 0 : std::stoull(cookie)});
  }
  return entries;
}

std::string RecordText(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries)
    text += std::to_string(e.uid) + " " + std::to_string(e.index) + " " + Dotted(e.address) + " " +
            std::to_string(e.netns) + " " + std::to_string(e.cookie) + "\n";
  return text;
}

// The network namespace a process runs in (its number), 0 when unknown.
std::uint64_t NetNamespaceOf(const char* process) {
  struct stat st {};
  return ::stat((std::string("/proc/") + process + "/ns/net").c_str(), &st) == 0 ? st.st_ino : 0;
}

// The kernel's cookie for this process's network namespace; 0 when it
// deals none (before Linux 5.14).
std::uint64_t NetNamespaceCookie() {
#ifndef SO_NETNS_COOKIE
  constexpr int SO_NETNS_COOKIE = 71;
#endif
  Fd s(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  std::uint64_t cookie = 0;
  socklen_t size = sizeof cookie;
  if (s.get() < 0 || ::getsockopt(s.get(), SOL_SOCKET, SO_NETNS_COOKIE, &cookie, &size) != 0 || size != sizeof cookie)
    return 0;
  return cookie;
}

// The keeper and the worker speak in datagrams of a socket pair. The worker
// asks 'L' (lock and read: 'O' and the record, or 'R' and why not) and 'S'
// with a new record (written: 'O', or 'R' and why not).
bool Send(int channel, const std::string& message) {
  return ::send(channel, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
}

bool Receive(int channel, std::string& message) {
  message.assign(kRecordMax + 2, '\0');
  ssize_t n;
  do {
    n = ::recv(channel, message.data(), message.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0 || static_cast<std::size_t>(n) > kRecordMax + 1) return false;
  message.resize(static_cast<std::size_t>(n));
  return true;
}

std::string Why(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The part that stays root: the helper's folder, its lock and its record.
//
// Calls wait for the record in turn, across users. A call that asks for the
// record puts an empty file of its own in the queue folder, named by its
// ticket and its user ("<ticket>.<uid>"), and holds it locked until it is
// served, refused or given up; the tickets are dealt in order under the
// queue folder's lock. A call takes the record once no call with a lower
// ticket is in the queue, and a user's call enters the queue only once no
// other call of that user's is in it. So a user's many calls take one place
// in the queue at a time, and each other user waits behind at most one of
// them, which has the record kWorkerHoldMs at most. Every look at the queue
// reads the whole folder, and a file in it that cannot be looked at ends
// the call that cannot see it: it never lets a call past another. Only
// keepers take these locks, and no caller can stop a keeper. (Nothing is
// written into the files: a caller's file-size limit of 0, which root may
// not lift, leaves the queue working.)
class Keeper {
 public:
  // Opens the folder; `create` makes it when there is none. Null when open;
  // else why not, with `none` set when nothing was ever recorded (no
  // folder, and none made). Also learns whose call this is and in which
  // network namespace it runs. Runs with root's whole rights, so it also
  // mends the modes an older helper left (see Own).
  const char* Open(bool create, bool& none) {
    none = false;
    caller_ = ::getuid();
    netns_ = NetNamespaceOf("self");
    cookie_ = NetNamespaceCookie();
    // An older helper's entries were all of the PC's own namespace.
    initialNetns_ = NetNamespaceOf("1");
    if (create && ::mkdir(kStateFolder, 0700) != 0 && errno != EEXIST)
      return "its folder cannot be made (is it installed with its rights?)";
    folder_.reset(::open(kStateFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder_.get() < 0) {
      none = errno == ENOENT;
      return none ? "nothing recorded" : "its folder cannot be opened (is it installed with its rights?)";
    }
    // Only root may have made it or put anything in it.
    if (!Own(folder_.get(), S_IFDIR)) return "its folder is not root's own";
    lock_.reset(::openat(folder_.get(), kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock_.get() < 0 || !Own(lock_.get(), S_IFREG)) return "its record cannot be opened";
    if (::mkdirat(folder_.get(), kQueueFolder, 0700) != 0 && errno != EEXIST) return "its queue cannot be made";
    queue_.reset(::openat(folder_.get(), kQueueFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (queue_.get() < 0 || !Own(queue_.get(), S_IFDIR)) return "its queue is not root's own";
    return nullptr;
  }
  ~Keeper() { Leave(); }
  // For the worker: it keeps none of them.
  void Close() {
    for (Fd* fd : {&folder_, &lock_, &queue_, &entry_}) fd->reset(-1);
    place_.clear();
  }
  // Answers the worker until it ends; its exit code. A worker that has had
  // the lock for kWorkerHoldMs in all, waiting on it, is ended, and the lock
  // goes free as soon as it has. A call refused leaves the queue at once,
  // however long its worker then takes to end.
  int Serve(int channel, pid_t worker) {
    std::string request;
    int left = kWorkerHoldMs;
    for (;;) {
      if (locked_ && !Heard(channel, left)) {
        // Ended before the lock goes free, and out of the way before the
        // words below, which may wait on a pipe nobody reads.
        ::kill(worker, SIGKILL);
        Reap(worker);
        Leave();
        ::close(channel);
        std::fprintf(stderr,
                     "DozariAddr: given up: it held the record for %d s without finishing (was it stopped?)\n",
                     kWorkerHoldMs / 1000);
        return kFailed;
      }
      if (!Receive(channel, request)) break;
      std::string answer;
      if (request == "L" && !locked_) {
        std::string text;
        if (Lock(text)) {
          answer = "O" + text;
        } else {
          Leave();
          answer = "R" + text;
        }
      } else if (!request.empty() && request[0] == 'S' && locked_) {
        const std::string why = Write(request.substr(1));
        answer = why.empty() ? "O" : "R" + why;
      } else {
        answer = "Rthe request came out of order";
      }
      if (!Send(channel, answer)) break;
    }
    Leave();
    ::close(channel);  // a worker still waiting for an answer gets none
    return Reap(worker);
  }

 private:
  // Whether the worker speaks, or ends, within the `left` milliseconds of its
  // time with the lock; takes off what it used.
  static bool Heard(int channel, int& left) {
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::milliseconds(left);
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
      pollfd p{channel, POLLIN, 0};
      const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(wait, 0)));
      if (n > 0 || (n < 0 && errno != EINTR)) {  // a failed poll: the receive tells
        left -= static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        left = std::max(left, 0);
        return true;
      }
      if (wait <= 0) return false;
    }
  }
  // The worker's exit code.
  static int Reap(pid_t worker) {
    int status = 0;
    while (::waitpid(worker, &status, 0) < 0)
      if (errno != EINTR) return kFailed;
    return WIFEXITED(status) ? WEXITSTATUS(status) : kFailed;
  }
  // Whether the file or folder is root's, of root's group, with the mode the
  // keeper gives it (a folder 0700, a file 0600). Root's own rights missing
  // (an older helper made it under its caller's umask) are given back: the
  // keeper reads them later without root's right to read any file. A folder
  // open to others is refused, as someone else may have put something in
  // it; a file lives in such a folder alone, where no one else reaches it.
  static bool Own(int fd, mode_t type) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_mode & S_IFMT) != type || st.st_uid != 0) return false;
    const mode_t mode = st.st_mode & 07777, want = type == S_IFDIR ? 0700 : 0600;
    if (type == S_IFDIR && (mode & ~want) != 0) return false;
    if (mode != want && ::fchmod(fd, want) != 0) return false;
    return st.st_gid == 0 || ::fchown(fd, 0, 0) == 0;
  }
  // Opens one of the keeper's files to read; one an older helper left
  // unreadable to its owner gets its mode back first.
  static int OpenToRead(int folder, const char* name) {
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::openat(folder, name, flags);
    if (fd >= 0 || errno != EACCES || ::fchmodat(folder, name, 0600, AT_SYMLINK_NOFOLLOW) != 0) return fd;
    return ::openat(folder, name, flags);
  }
  // Out of the queue, with the record's lock let go: the next call goes on.
  void Leave() {
    if (locked_) ::flock(lock_.get(), LOCK_UN);
    locked_ = false;
    if (!place_.empty()) ::unlinkat(queue_.get(), place_.c_str(), 0);
    place_.clear();
    entry_.reset(-1);
  }
  static bool Past(std::chrono::steady_clock::time_point until) { return std::chrono::steady_clock::now() >= until; }
  static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMs)); }
  using Calls = std::vector<std::pair<std::uint64_t, uid_t>>;
  // The calls in the queue: (ticket, user) of each file there that its
  // call holds locked. With `clear`, the files of calls that ended (a
  // keeper killed) go. False, with why in `text`, when the queue cannot be
  // read whole.
  bool Queue(bool clear, Calls& calls, std::string& text) {
    calls.clear();
    // The folder opened anew: a duplicate of queue_ would share the read
    // position the last look left at the folder's end.
    DIR* dir = nullptr;
    if (const int fd = ::openat(queue_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
      dir = ::fdopendir(fd);
      if (!dir) ::close(fd);
    }
    if (!dir) {
      text = Why("its queue cannot be read");
      return false;
    }
    bool whole = true;
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(dir);
      if (!e) {
        if (errno != 0) {
          text = Why("its queue cannot be read");
          whole = false;
        }
        break;
      }
      const std::string name = e->d_name;
      const std::size_t dot = name.find('.');
      if (dot == std::string::npos || !Decimal(name.substr(0, dot), 19) || !Decimal(name.substr(dot + 1), 10))
        continue;
      Fd call(OpenToRead(queue_.get(), name.c_str()));
      if (call.get() < 0) {
        if (errno == ENOENT) continue;  // its call ended meanwhile
        text = Why("its queue cannot be read");
        whole = false;
        break;
      }
      // Shared, so that two keepers looking at once both see a call that ended.
      if (::flock(call.get(), LOCK_SH | LOCK_NB) == 0) {
        if (clear) ::unlinkat(queue_.get(), name.c_str(), 0);
        continue;
      }
      calls.emplace_back(std::stoull(name.substr(0, dot)), static_cast<uid_t>(std::stoul(name.substr(dot + 1))));
    }
    ::closedir(dir);
    return whole;
  }
  bool LockQueue(int how, std::string& text) {
    while (::flock(queue_.get(), how) != 0)
      if (errno != EINTR) {
        text = Why("its queue cannot be locked");
        return false;
      }
    return true;
  }
  // Waits for this call's turn (see above) until `until`; false, with why
  // not in `text`, when it does not come.
  bool TakeTurn(std::chrono::steady_clock::time_point until, std::string& text) {
    std::uint64_t mine = 0;
    Calls calls;
    for (;;) {  // into the queue, once this user's other call is out of it
      if (!LockQueue(LOCK_EX, text)) return false;
      if (!Queue(true, calls, text)) {
        ::flock(queue_.get(), LOCK_UN);
        return false;
      }
      const bool own = std::any_of(calls.begin(), calls.end(), [&](const auto& c) { return c.second == caller_; });
      if (!own) {
        for (const auto& c : calls) mine = std::max(mine, c.first);
        ++mine;
        place_ = std::to_string(mine) + "." + std::to_string(caller_);
        entry_.reset(
            ::openat(queue_.get(), place_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        const bool in = entry_.get() >= 0 && ::flock(entry_.get(), LOCK_EX | LOCK_NB) == 0;
        if (!in) text = Why("its queue cannot be written");
        if (entry_.get() < 0) place_.clear();
        ::flock(queue_.get(), LOCK_UN);
        if (!in) return false;
        break;
      }
      ::flock(queue_.get(), LOCK_UN);
      if (Past(until)) {
        text = "another call of this user's has waited for its record for " + std::to_string(kLockWaitMs / 1000) +
               " s; try again";
        return false;
      }
      Pause();
    }
    for (;;) {  // served once no call with a lower ticket is waiting
      if (!LockQueue(LOCK_SH, text)) return false;
      const bool seen = Queue(false, calls, text);
      ::flock(queue_.get(), LOCK_UN);
      if (!seen) return false;
      if (std::none_of(calls.begin(), calls.end(), [&](const auto& c) { return c.first < mine; })) return true;
      if (Past(until)) {
        text = Busy();
        return false;
      }
      Pause();
    }
  }
  static std::string Busy() {
    return "another call has held its record for " + std::to_string(kLockWaitMs / 1000) +
           " s (is a DozariAddr stopped?); try again";
  }
  // Whether an entry is of the caller's network namespace: by the
  // namespace's cookie, and by its number alone where an older helper
  // wrote none.
  bool Here(const Entry& e) const { return e.cookie != 0 && cookie_ != 0 ? e.cookie == cookie_ : e.netns == netns_; }
  // Takes the lock within the bound and reads the record into `text`; else
  // why not, in `text`. The worker sees only the entries of its own network
  // namespace; the others are kept as they are.
  bool Lock(std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
    if (!TakeTurn(until, text)) return false;
    // Free once the calls ahead are served; a call of an older helper may
    // still have it.
    while (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        text = Why("its record cannot be locked");
        return false;
      }
      if (Past(until)) {
        text = Busy();
        return false;
      }
      Pause();
    }
    locked_ = true;
    Fd file(OpenToRead(folder_.get(), kStateFile));
    text.clear();
    if (file.get() < 0) {
      if (errno == ENOENT) return true;  // nothing recorded yet
      text = Why("its record cannot be opened");
      return false;
    }
    if (!Own(file.get(), S_IFREG)) {
      text = "its record is not root's own";
      return false;
    }
    std::string read;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(file.get(), buf, sizeof buf)) > 0 && read.size() <= kRecordMax)
      read.append(buf, static_cast<std::size_t>(n));
    if (n < 0 || read.size() > kRecordMax) {
      text = n < 0 ? Why("its record cannot be read") : "its record is too long";
      return false;
    }
    std::vector<Entry> mine;
    for (const Entry& e : ParseRecord(read, initialNetns_)) (Here(e) ? mine : others_).push_back(e);
    text = RecordText(mine);
    return true;
  }
  // Writes the record anew: the worker's entries (of its namespace) and the
  // other namespaces' as they were read, in a new file in the folder,
  // synced, then renamed over the old one. Empty when done; else why not,
  // with the old record whole.
  std::string Write(const std::string& request) {
    std::vector<Entry> entries = others_;
    for (Entry e : ParseRecord(request, netns_)) {
      e.netns = netns_;
      e.cookie = cookie_;
      entries.push_back(e);
    }
    const std::string text = RecordText(entries);
    // Never longer than the next call reads: that would lock every user out.
    if (text.size() > kRecordMax)
      return "it would be longer than the " + std::to_string(kRecordMax / 1024) + " KiB a call reads";
    ::unlinkat(folder_.get(), kNewStateFile, 0);  // left by a helper cut short
    Fd file(::openat(folder_.get(), kNewStateFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) return Why("a new record cannot be made");
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(file.get(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const std::string why = Why("the new record cannot be written");
        ::unlinkat(folder_.get(), kNewStateFile, 0);
        return why;
      }
      done += static_cast<std::size_t>(n);
    }
    if (::fsync(file.get()) != 0 || ::renameat(folder_.get(), kNewStateFile, folder_.get(), kStateFile) != 0) {
      const std::string why = Why("the new record cannot be kept");
      ::unlinkat(folder_.get(), kNewStateFile, 0);
      return why;
    }
    ::fsync(folder_.get());
    return {};
  }

  Fd folder_, lock_, queue_, entry_;
  std::string place_;  // this call's file in the queue
  uid_t caller_ = 0;
  std::uint64_t netns_ = 0, cookie_ = 0, initialNetns_ = 0;
  std::vector<Entry> others_;  // the other namespaces' entries, kept as read
  bool locked_ = false;
};

// The worker's view of the record: read and written through the keeper,
// under its lock from Open on.
class State {
 public:
  explicit State(int keeper) : keeper_(keeper) {}
  // Takes the lock and reads the record. Null when done; else why not.
  const char* Open() {
    std::string answer;
    if (!Send(keeper_, "L") || !Receive(keeper_, answer) || answer.empty()) return "its record cannot be reached";
    if (answer[0] != 'O') {
      why_ = answer.substr(1);
      return why_.c_str();
    }
    entries_ = ParseRecord(answer.substr(1), 0);  // all of the worker's namespace
    return nullptr;
  }
  bool Has(uid_t uid, unsigned index, in_addr a) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.uid == uid && Same(e, index, a); });
  }
  void Add(uid_t uid, unsigned index, in_addr a) {
    if (!Has(uid, index, a)) entries_.push_back({uid, index, a, 0, 0});  // the keeper names its namespace
  }
  void Drop(uid_t uid, unsigned index, in_addr a) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.uid == uid && Same(e, index, a); }),
                   entries_.end());
  }
  // Every user's entry for that address: left over when the address went
  // some other way (the interface went down, someone removed it by hand).
  void DropEveryones(unsigned index, in_addr a) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return Same(e, index, a); }),
                   entries_.end());
  }
  std::vector<Entry> Of(uid_t uid) const {
    std::vector<Entry> out;
    for (const Entry& e : entries_)
      if (e.uid == uid) out.push_back(e);
    return out;
  }
  // Told on stderr when it fails; the record is then as it was.
  bool Save() {
    std::string answer;
    if (!Send(keeper_, "S" + RecordText(entries_)) || !Receive(keeper_, answer) || answer.empty())
      answer = "Rits record cannot be reached";
    if (answer[0] == 'O') return true;
    std::fprintf(stderr, "DozariAddr: the record was not written: %s\n", answer.c_str() + 1);
    return false;
  }

 private:
  static bool Same(const Entry& e, unsigned index, in_addr a) {
    return e.index == index && e.address.s_addr == a.s_addr;
  }
  int keeper_;
  std::vector<Entry> entries_;
  std::string why_;
};

// Drops every capability from the bounding set (nothing this helper runs
// may gain one). Needs CAP_SETPCAP, so it goes first.
void DropBoundingSet() {
  for (int cap = 0; cap < 64; ++cap)
    if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno == EINVAL) break;  // past the kernel's last
}

// Becomes the calling user with CAP_NET_ADMIN and CAP_NET_RAW alone, once
// the record is open. False when a right could not be given up.
bool BecomeCaller() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  DropBoundingSet();
  if (::geteuid() == 0) {
    if (::prctl(PR_SET_KEEPCAPS, 1) != 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
      return false;
  }
  uid_t r, e, sv;
  gid_t rg, eg, sg;
  if (::getresuid(&r, &e, &sv) != 0 || r != uid || e != uid || sv != uid || ::getresgid(&rg, &eg, &sg) != 0 ||
      rg != gid || eg != gid || sg != gid)
    return false;
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct have[2] = {};
  if (::syscall(SYS_capget, &head, have) != 0) return false;
  // Keeps what of the two it was given (a helper without them fails at
  // the kernel, as it would have).
  const std::uint32_t two = (1u << CAP_NET_ADMIN) | (1u << CAP_NET_RAW);
  __user_cap_data_struct keep[2] = {};
  keep[0].permitted = keep[0].effective = have[0].permitted & two;
  return ::syscall(SYS_capset, &head, keep) == 0 && ::prctl(PR_SET_KEEPCAPS, 0) == 0;
}

// The keeper becomes wholly root's, so the caller may no longer signal it,
// with one capability: CAP_KILL, to end the worker (the caller's) that
// leaves the lock unanswered. Root's own folder needs none.
bool BecomeKeeper() {
  if (::geteuid() != 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0)
    return false;
  DropBoundingSet();
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct kill[2] = {};
  kill[0].permitted = kill[0].effective = 1u << CAP_KILL;
  return ::syscall(SYS_capset, &head, kill) == 0;
}

// Signals a terminal sends the programs it runs (Ctrl-C, Ctrl-Z, a hang-up),
// and a pipe the caller closed: they would end or stop the keeper midway.
// The worker is the caller's, and they end it as they would any program of
// the user's.
constexpr int kTerminalsSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE};
// Those of the limits and timers a caller sets before the exec.
constexpr int kLimitsSignals[] = {SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};

// The keeper's limits are its own: the caller's file-size limit would cut
// the record's write short, its CPU limit and its timers (they outlive an
// exec) would end the keeper with their signals. So is its umask: the
// caller's would give what the keeper makes the caller's modes, and once
// the keeper has given up root's right to read any file, a record of mode
// 0000 would lock every call out. And it opens enough files to look at the
// whole queue whatever the caller allowed (where root may not raise the
// limit, a call that cannot see the queue is refused, see Keeper).
constexpr rlim_t kKeeperFiles = 64;
void OwnLimits() {
  ::umask(077);
  for (int sig : kTerminalsSignals) std::signal(sig, SIG_IGN);
  for (int sig : kLimitsSignals) std::signal(sig, SIG_IGN);
  for (int timer : {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF}) {
    const itimerval off{};
    ::setitimer(timer, &off, nullptr);
  }
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  ::setrlimit(RLIMIT_FSIZE, &unlimited);
  ::setrlimit(RLIMIT_CPU, &unlimited);
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < kKeeperFiles) {
    const rlimit enough{kKeeperFiles, std::max(files.rlim_max, kKeeperFiles)};
    if (::setrlimit(RLIMIT_NOFILE, &enough) != 0) {
      files.rlim_cur = files.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &files);
    }
  }
  // What the keeper makes is root's group's.
  if (::geteuid() == 0) ::setresgid(static_cast<gid_t>(-1), 0, static_cast<gid_t>(-1));
}

// The address on that interface when it is there with its label; else false.
bool Present(unsigned index, in_addr address, const std::vector<NlAddress>& list) {
  return std::any_of(list.begin(), list.end(), [&](const NlAddress& a) {
    return a.ifIndex == index && a.address.s_addr == address.s_addr && Labelled(a);
  });
}

// 1 when the interface has the address, 0 when not, -1 when unknown.
int OnInterface(unsigned index, in_addr address) {
  std::vector<NlAddress> list;
  if (!NlDumpAddresses(list)) return -1;
  return std::any_of(list.begin(), list.end(),
                     [&](const NlAddress& a) { return a.ifIndex == index && a.address.s_addr == address.s_addr; })
             ? 1
             : 0;
}

// An interface's name for what the helper says; its index when it has none.
std::string NameOf(unsigned index) {
  char name[IF_NAMESIZE] = {};
  return if_indextoname(index, name) ? std::string(name) : "interface " + std::to_string(index);
}

// Sets the interface to promote its other addresses of a subnet when the
// first goes: 0, else the kernel's reason, told.
int KeepOthersOn(unsigned index) {
  const int rc = NlPromoteSecondaries(index);
  if (rc != 0)
    std::fprintf(stderr, "DozariAddr: %s cannot be set to keep its other addresses: %s\n", NameOf(index).c_str(),
                 std::strerror(rc));
  return rc;
}

// What decides an add, but for the link's answer: asked once before the
// lock and again under it. kGo when the add may go on, else the exit code.
constexpr int kGo = -1;
int MayAdd(unsigned index, in_addr address, Interface& ifc) {
  if (const char* why = CheckInterface(index, ifc)) return Refuse(why);
  // There already: this host would answer its own probe.
  switch (OnInterface(index, address)) {
    case 1: return kExists;
    case -1: return kFailed;
    default: break;
  }
  switch (SubnetElsewhere(ifc.index, address)) {
    case 1: return Refuse("the PC reaches that subnet through another interface");
    case -1: return Refuse("the routes cannot be read");
    default: return kGo;
  }
}

int Add(State& state, unsigned index, in_addr address) {
  Interface ifc;
  if (const int rc = MayAdd(index, address, ifc); rc != kGo) return rc;
  // Asked before the record is locked: the link's second holds up no one.
  switch (AnsweredOnLink(ifc, address)) {
    case 1: return Refuse("a host on the link holds that address");
    case -1: return Refuse("the link cannot be asked who holds the address");
    default: break;
  }
  if (const char* why = state.Open()) return Refuse(why);
  // Another call may have added it, or the subnet elsewhere, meanwhile.
  if (const int rc = MayAdd(index, address, ifc); rc != kGo) return rc;
  // The address is not there, so an older entry for it is left over; kept,
  // it would let its user take this one away.
  state.DropEveryones(ifc.index, address);
  state.Add(Caller(), ifc.index, address);
  if (KeepOthersOn(ifc.index) != 0) return kFailed;
  // Recorded first: unrecorded, it could never be taken away again.
  if (!state.Save()) return kFailed;
  // A label holds at most 15 characters.
  const std::string label = ifc.name.substr(0, IF_NAMESIZE - 1 - std::strlen(kLabelTail)) + kLabelTail;
  const int rc = NlAddAddress(ifc.index, address, kPrefix, label);
  if (rc == 0) return kDone;
  state.Drop(Caller(), ifc.index, address);
  state.Save();
  if (rc == EEXIST) return kExists;
  std::fprintf(stderr, "DozariAddr: adding failed: %s\n", std::strerror(rc));
  return kFailed;
}

// Takes one recorded address off its interface, when it is there; 0 when
// it is gone, else the kernel's reason.
int TakeOff(unsigned index, in_addr address, const std::vector<NlAddress>& list) {
  if (!Present(index, address, list)) return 0;
  if (const int rc = KeepOthersOn(index)) return rc;
  const int rc = NlDeleteAddress(index, address, kPrefix);
  return rc == EADDRNOTAVAIL ? 0 : rc;  // gone meanwhile
}

int Remove(State& state, unsigned index, in_addr address) {
  if (const char* why = state.Open()) return Refuse(why);
  if (!state.Has(Caller(), index, address)) return Refuse("not an address this helper added for this user");
  std::vector<NlAddress> list;
  if (!NlDumpAddresses(list)) return kFailed;
  if (const int rc = TakeOff(index, address, list)) {
    std::fprintf(stderr, "DozariAddr: removing failed: %s\n", std::strerror(rc));
    return kFailed;
  }
  state.Drop(Caller(), index, address);
  return state.Save() ? kDone : kFailed;
}

int Cleanup(State& state) {
  if (const char* why = state.Open()) return Refuse(why);
  std::vector<NlAddress> list;
  if (!NlDumpAddresses(list)) return kFailed;
  int result = kDone;
  for (const Entry& e : state.Of(Caller())) {
    if (const int rc = TakeOff(e.index, e.address, list)) {
      // Kept, for the next clean-up; the others go on.
      std::fprintf(stderr, "DozariAddr: %s on %s was not removed (%s); it stays recorded for the next cleanup\n",
                   Dotted(e.address).c_str(), NameOf(e.index).c_str(), std::strerror(rc));
      result = kFailed;
      continue;
    }
    state.Drop(e.uid, e.index, e.address);
  }
  return state.Save() ? result : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const bool cleanup = argc == 2 && std::strcmp(argv[1], "cleanup") == 0;
  const bool add = argc == 4 && std::strcmp(argv[1], "add") == 0;
  if (!cleanup && argc != 4) return Refuse("usage: DozariAddr add|remove IFINDEX ADDRESS | cleanup");
  if (!cleanup && !add && std::strcmp(argv[1], "remove") != 0) return Refuse("unknown request");
  unsigned index = 0;
  in_addr address{};
  if (!cleanup) {
    index = ParseIndex(argv[2]);
    char name[IF_NAMESIZE] = {};
    if (index == 0 || !if_indextoname(index, name)) return Refuse("no such interface");
    if (!KnownAddress(argv[3], &address)) return Refuse("not one of the temporary addresses");
  }

  // The folder is opened with root's rights; then the keeper keeps it and
  // the worker gives them up.
  OwnLimits();
  Keeper keeper;
  bool none = false;
  if (const char* closed = keeper.Open(add, none)) {
    if (none && cleanup) return kDone;  // nothing was ever recorded
    return none ? Refuse("not an address this helper added for this user") : Refuse(closed);
  }
  int channel[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) return Refuse("it cannot start");
  const pid_t keeperPid = ::getpid();
  const pid_t worker = ::fork();
  if (worker < 0) return Refuse("it cannot start");
  if (worker == 0) {
    ::close(channel[0]);
    keeper.Close();
    for (int sig : kTerminalsSignals) std::signal(sig, SIG_DFL);
    if (!BecomeCaller()) ::_exit(Refuse("its rights cannot be given up"));
    // Nothing is done without the keeper, which holds the lock: its end
    // ends the worker (set last, as a change of user clears it).
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != keeperPid) ::_exit(kFailed);
    State state(channel[1]);
    ::_exit(cleanup ? Cleanup(state) : add ? Add(state, index, address) : Remove(state, index, address));
  }
  ::close(channel[1]);
  if (!BecomeKeeper()) {
    ::kill(worker, SIGKILL);
    ::waitpid(worker, nullptr, 0);
    return Refuse("its rights cannot be given up");
  }
  return keeper.Serve(channel[0], worker);
}

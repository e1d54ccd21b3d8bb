// The PC's network as the wizard reads it on Linux, and the address helper,
// in the test's own network namespace: veth pairs and a second namespace
// for the box are made here, so nothing of the host is read or changed. The
// helper is installed as the README says (root's, set-user-ID) on a /run of
// this process's own mount namespace, where it keeps its record; other
// users run it through setpriv, or as a program of theirs would start it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/seccomp.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_net_info.h"
#include "platform/net/adapters.h"
#include "platform/net/socket.h"
#include "setup/box_setup_client.h"
#include "setup/net_info.h"
#include "setup/nl_addr.h"
#include "sim/lan_responder.h"
#include "../support/skips.h"
#include "../support/shell.h"

namespace {

const std::string kHelper = std::string(CORVANE_BIN_DIR) + "/DozariAddr";
constexpr const char* kStateFolder = "/run/DozariAddr";
// Users of the PC besides root, members of the helper's group.
constexpr uid_t kUserA = 64001, kUserB = 64002, kUserC = 64003, kUserD = 64004;

using shell::Sh;

// The helper as installed, on a /run of this process's own (a tmpfs in a
// mount namespace the process enters once, on the thread that starts the
// others): root's, set-user-ID, beside the helper's record folder. Empty,
// with the reason in `why`, where that cannot be made.
const std::string& Installed(std::string* why = nullptr) {
  static std::string reason;
  static const std::string path = []() -> std::string {
    if (!skips::RealRoot()) {
      reason = std::string(skips::kNeedsRoot) + "the helper is installed set-user-ID root, and run by other users";
      return {};
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("dozari-test-run", "/run", "tmpfs", 0, "mode=0755") != 0) {
      reason = std::string("no mount namespace with a /run of its own: ") + std::strerror(errno);
      return {};
    }
    const std::string dir = "/run/corvane-test";
    const std::string helper = dir + "/DozariAddr";
    std::error_code ec;
    std::filesystem::create_directory(dir, ec);
    std::filesystem::copy_file(kHelper, helper, ec);
    if (ec || ::chmod(dir.c_str(), 0755) != 0 || ::chown(helper.c_str(), 0, 0) != 0 ||
        ::chmod(helper.c_str(), 04755) != 0) {
      reason = "the helper cannot be installed";
      return {};
    }
    return helper;
  }();
  if (why) *why = reason;
  return path;
}

NetInfoFiles Files() {
  NetInfoFiles f;
  f.addressHelper = Installed();
  return f;
}

std::vector<std::string> AddressesOn(unsigned ifIndex) {
  std::vector<NlAddress> list;
  NlDumpAddresses(list);
  std::vector<std::string> out;
  for (const NlAddress& a : list)
    if (a.ifIndex == ifIndex) out.push_back(pnet::FormatIPv4(a.address) + "/" + std::to_string(a.prefix));
  return out;
}

std::set<std::string> AddressSet(unsigned ifIndex) {
  const auto list = AddressesOn(ifIndex);
  return {list.begin(), list.end()};
}

// The installed helper run by a user (root when 0), with `env` set for it.
std::string HelperCommand(const std::string& args, uid_t user = 0, const std::string& env = {}) {
  std::string cmd = env.empty() ? std::string() : "env " + env + " ";
  if (user != 0) {
    const std::string id = std::to_string(user);
    cmd += "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups ";
  }
  return cmd + Installed() + " " + args;
}
int Helper(const std::string& args, uid_t user = 0, const std::string& env = {}) {
  return WEXITSTATUS(std::system((HelperCommand(args, user, env) + " 2>/dev/null").c_str()));
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A user's runtime folder, where the helper once kept its record.
std::string RuntimeFolder(const std::string& user) {
  const std::string dir = (std::filesystem::temp_directory_path() /
                           ("dozari_run_" + std::to_string(::getpid()) + "_" + user)).string();
  std::filesystem::create_directories(dir);
  return dir;
}

// A veth pair in this namespace: the PC's adapter and its far end, with
// the helper installed where it can be (the tests that run it need it) and
// no record of an earlier test.
class PcLan : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(kStateFolder);
    Sh("ip link del pc0");
    ASSERT_TRUE(Sh("ip link add pc0 type veth peer name far0 && ip link set far0 up && ip link set pc0 up"));
    pc = if_nametoindex("pc0");
    ASSERT_NE(pc, 0u);
  }
  void TearDown() override {
    Sh("ip link del pc0");
    std::filesystem::remove_all(kStateFolder);
  }
  unsigned pc = 0;
};

// The far end of pc0's pair in a namespace of its own (another host on the
// PC's link), for as long as the object lives; with `takeFar0` false, a
// namespace with nothing in it yet.
class FarHost {
 public:
  explicit FarHost(bool takeFar0 = true) {
    const std::string folder = RuntimeFolder("far");
    if (!Sh("(unshare -n sleep 600 >/dev/null 2>&1 & echo $! > " + folder + "/pid)")) return;
    std::ifstream(folder + "/pid") >> pid_;
    std::filesystem::remove_all(folder);
    if (pid_ <= 0) return;
    const std::string pid = std::to_string(pid_);
    // Its namespace is there once the process has left this one.
    for (int i = 0; i < 250; ++i) {
      if (Sh("[ \"$(readlink /proc/" + pid + "/ns/net)\" != \"$(readlink /proc/self/ns/net)\" ]")) {
        moved_ = !takeFar0 || (Sh("ip link set far0 netns " + pid) && Run("ip link set far0 up"));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~FarHost() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  bool ok() const { return moved_; }
  // The number of its network namespace (its /proc/PID/ns/net); 0 when unknown.
  ino_t NetNs() const {
    struct stat st {};
    return pid_ > 0 && ::stat(("/proc/" + std::to_string(pid_) + "/ns/net").c_str(), &st) == 0 ? st.st_ino : 0;
  }
  bool Run(const std::string& cmd) const { return Sh(Inside(cmd)); }
  // A command run in its namespace.
  std::string Inside(const std::string& cmd) const { return "nsenter -t " + std::to_string(pid_) + " -n " + cmd; }

 private:
  pid_t pid_ = 0;
  bool moved_ = false;
};

// ---- what is read from text ----

TEST(NetText, NameServerFromResolvConfOrTheStubsUpstream) {
  struct Case {
    const char* conf;
    const char* upstream;
    const char* want;
  } cases[] = {
      {"# generated\nsearch lan\nnameserver 192.168.1.1\nnameserver 8.8.8.8\n", "", "192.168.1.1"},
      {"nameserver fe80::1\nnameserver 10.0.0.1\n", "", "10.0.0.1"},
      {"nameserver 127.0.0.53\noptions edns0\n", "nameserver 192.168.7.1\n", "192.168.7.1"},
      {"nameserver 127.0.0.53\n", "", "127.0.0.53"},  // a stub without its file
      {"", "nameserver 1.2.3.4\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstNameServer(c.conf, c.upstream), c.want) << c.conf;
}

TEST(NetText, ConnectionFlagsFromRoutesInterfacesAndProxy) {
  const std::string head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n";
  const std::string lanDefault = "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\n";
  const std::string pppDefault = "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\n";
  const std::string subnetOnly = "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n";
  const std::vector<std::pair<std::string, unsigned>> ifs = {
      {"lo", IFF_UP | IFF_LOOPBACK}, {"eth0", IFF_UP | IFF_BROADCAST}, {"ppp0", IFF_UP | IFF_POINTOPOINT}};
  struct Case {
    std::string routes;
    bool proxy;
    bool connected;
    std::uint32_t flags;
  } cases[] = {
      {head + subnetOnly, false, false, INTERNET_CONNECTION_CONFIGURED},
      {head + subnetOnly + lanDefault, false, true, INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED},
      {head + pppDefault, false, true, INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_CONFIGURED},
      {head + lanDefault, true, true,
       INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED | INTERNET_CONNECTION_PROXY},
      {"", false, false, INTERNET_CONNECTION_CONFIGURED},
  };
  for (const Case& c : cases) {
    std::uint32_t flags = 0xFF;
    EXPECT_EQ(ConnectionFlags(c.routes, ifs, c.proxy, flags), c.connected) << c.routes;
    EXPECT_EQ(flags, c.flags) << c.routes;
  }
  std::uint32_t flags = 0;
  ConnectionFlags(head + lanDefault, {{"lo", IFF_UP | IFF_LOOPBACK}, {"eth0", 0}}, false, flags);
  EXPECT_FALSE(flags & INTERNET_CONNECTION_CONFIGURED);  // nothing but loopback is up
}

// ---- the kernel's view ----

TEST_F(PcLan, LeasedAddressReadsAsDhcpAndOneSetByHandDoesNot) {
  ASSERT_TRUE(Sh("ip link add pc1 type veth peer name far1 && ip link set pc1 up"));
  ASSERT_TRUE(Sh("ip addr add 10.9.0.2/24 dev pc0 valid_lft 600 preferred_lft 600"));
  ASSERT_TRUE(Sh("ip addr add 192.168.5.7/24 dev pc1"));
  auto info = MakeSystemNetInfo(Files());
  const auto adapters = info->Adapters();
  Sh("ip link del pc1");
  ASSERT_EQ(adapters.size(), 2u);  // loopback left out
  EXPECT_LT(adapters[0].ifIndex, adapters[1].ifIndex);
  EXPECT_EQ(adapters[0].name, "pc0");
  EXPECT_EQ(adapters[0].address, "10.9.0.2");
  EXPECT_EQ(adapters[0].mask, "255.255.255.0");
  EXPECT_TRUE(adapters[0].dhcp);
  EXPECT_EQ(adapters[1].address, "192.168.5.7");
  EXPECT_FALSE(adapters[1].dhcp);
}

TEST_F(PcLan, DefaultRouteGivesGatewayConnectionAndLocalAddress) {
  ASSERT_TRUE(Sh("ip addr add 10.9.0.2/24 dev pc0 && ip addr add 10.9.0.77/24 dev pc0"));
  auto info = MakeSystemNetInfo(Files());
  std::uint32_t flags = 0;
  EXPECT_FALSE(info->ConnectedState(flags));
  EXPECT_EQ(info->LocalAddress(), "");

  ASSERT_TRUE(Sh("ip route add default via 10.9.0.1 dev pc0"));
  EXPECT_TRUE(info->ConnectedState(flags));
  EXPECT_EQ(flags & (INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_MODEM), INTERNET_CONNECTION_LAN);
  EXPECT_TRUE(flags & INTERNET_CONNECTION_CONFIGURED);
  ASSERT_EQ(info->Adapters().size(), 1u);
  EXPECT_EQ(info->Adapters()[0].gateway, "10.9.0.1");
  EXPECT_EQ(info->LocalAddress(), "10.9.0.2");  // the primary address, not the host name's
  EXPECT_TRUE(info->IsLocalAddress("10.9.0.77"));
  EXPECT_FALSE(info->IsLocalAddress("10.9.0.1"));
}

TEST(NetKernel, ForcedCheckConnectsToTheSite) {
  auto info = MakeSystemNetInfo(Files());
  pnet::Socket listener = pnet::TcpListen("127.0.0.1", 0, 4);
  ASSERT_TRUE(listener);
  const std::string port = std::to_string(pnet::LocalPort(listener.fd()));
  EXPECT_TRUE(info->CheckConnection("http://127.0.0.1:" + port + "/"));
  listener.Close();
  EXPECT_FALSE(info->CheckConnection("http://127.0.0.1:" + port + "/"));
  EXPECT_FALSE(info->CheckConnection("http://no-such-host.invalid/"));
  EXPECT_FALSE(info->CheckConnection("not a url"));
}

// ---- the address helper ----

TEST_F(PcLan, HelperAddsAndRemovesWhatTheWizardAsksAndRefusesTheRest) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  auto info = MakeSystemNetInfo(Files());
  std::uint32_t ctx = 0;
  ASSERT_EQ(info->AddAddress(pc, "192.168.1.203", "255.255.255.0", ctx), TempAddressResult::Added);
  EXPECT_NE(ctx, 0u);
  EXPECT_EQ(AddressesOn(pc), std::vector<std::string>{"192.168.1.203/24"});
  EXPECT_TRUE(info->IsLocalAddress("192.168.1.203"));
  std::uint32_t again = 0;
  EXPECT_EQ(info->AddAddress(pc, "192.168.1.203", "255.255.255.0", again), TempAddressResult::Exists);
  info->RemoveAddress(ctx);
  EXPECT_TRUE(AddressesOn(pc).empty());

  // Refused: another address, another mask, an unknown interface.
  EXPECT_EQ(info->AddAddress(pc, "10.1.2.3", "255.255.255.0", ctx), TempAddressResult::Failed);
  EXPECT_EQ(info->AddAddress(pc, "192.168.1.204", "255.255.0.0", ctx), TempAddressResult::Failed);
  EXPECT_EQ(info->AddAddress(4000, "192.168.1.204", "255.255.255.0", ctx), TempAddressResult::Failed);
  const std::string idx = std::to_string(pc);
  EXPECT_EQ(Helper("add " + idx + " 10.1.2.3"), 2);
  EXPECT_EQ(Helper("add " + idx + " 192.168.1.2000"), 2);
  EXPECT_EQ(Helper("add 4000 192.168.1.200"), 2);
  EXPECT_EQ(Helper("add " + idx + "x 192.168.1.200"), 2);
  EXPECT_EQ(Helper("frobnicate " + idx + " 192.168.1.200"), 2);
  EXPECT_TRUE(AddressesOn(pc).empty());
}

TEST_F(PcLan, HelperTouchesOnlyTheCallersOwnAddresses) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  const std::string at = " " + std::to_string(pc) + " ";
  // Each user runs it from a session with a runtime folder of its own.
  const std::string runA = RuntimeFolder("a"), runB = RuntimeFolder("b");
  auto as = [&](uid_t user, const std::string& args) {
    return Helper(args, user, "XDG_RUNTIME_DIR=" + (user == kUserA ? runA : runB));
  };
  auto on = [&](std::set<std::string> want) {
    for (const char* a : {".201", ".205", ".206", ".207"}) {
      const std::string full = std::string("192.168.1") + a + "/24";
      if (want.erase(a)) want.insert(full);
    }
    return want;
  };

  // An address with the helper's label that the helper never added.
  ASSERT_TRUE(Sh("ip addr add 192.168.1.205/24 dev pc0 label pc0:dz"));
  EXPECT_EQ(as(kUserA, "remove" + at + "192.168.1.205"), 2);

  // B's address, and a record of A's own making that names it, in the form
  // the helper writes and the form it once kept in the runtime folder.
  ASSERT_EQ(as(kUserB, "add" + at + "192.168.1.207"), 0);
  std::ofstream(runA + "/DozariAddr.state")
      << std::to_string(pc) << " 192.168.1.207\n" << kUserA << at << "192.168.1.207\n";
  EXPECT_EQ(as(kUserA, "remove" + at + "192.168.1.207"), 2);
  EXPECT_EQ(as(kUserA, "cleanup"), 0);
  EXPECT_EQ(AddressSet(pc), on({".205", ".207"}));

  // A's address went some other way, and B added it again: it is B's now.
  ASSERT_EQ(as(kUserA, "add" + at + "192.168.1.201"), 0);
  ASSERT_TRUE(Sh("ip addr del 192.168.1.201/24 dev pc0"));
  ASSERT_EQ(as(kUserB, "add" + at + "192.168.1.201"), 0);
  EXPECT_EQ(as(kUserA, "remove" + at + "192.168.1.201"), 2);
  EXPECT_EQ(AddressSet(pc), on({".205", ".207", ".201"}));

  // The wizard's start (here as root) and each user's clean-up take only
  // what was added for that user.
  ASSERT_EQ(as(kUserA, "add" + at + "192.168.1.206"), 0);
  RemoveLeftoverAddresses(Files());
  EXPECT_EQ(AddressSet(pc), on({".205", ".207", ".201", ".206"}));
  EXPECT_EQ(as(kUserA, "cleanup"), 0);
  EXPECT_EQ(AddressSet(pc), on({".205", ".207", ".201"}));
  EXPECT_EQ(as(kUserB, "remove" + at + "192.168.1.201"), 0);
  EXPECT_EQ(as(kUserB, "cleanup"), 0);
  EXPECT_EQ(AddressSet(pc), on({".205"}));

  // The record is root's alone.
  struct stat st {};
  ASSERT_EQ(::stat(kStateFolder, &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  std::filesystem::remove_all(runA);
  std::filesystem::remove_all(runB);
}

TEST_F(PcLan, HelperKeepsNoRecordInAFolderNotMadeByIt) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  const std::string at = " " + std::to_string(pc) + " ";
  const std::string elsewhere = RuntimeFolder("elsewhere");
  struct Row {
    const char* name;
    std::string setup;
  } rows[] = {
      {"a user's folder", "mkdir -m 0700 /run/DozariAddr && chown 64001:64001 /run/DozariAddr"},
      {"a folder open to others", "mkdir -m 0755 /run/DozariAddr"},
      {"a link to another folder", "chmod 0700 " + elsewhere + " && ln -s " + elsewhere + " /run/DozariAddr"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(Sh(r.setup));
    EXPECT_EQ(Helper("add" + at + "192.168.1.202", kUserA), 2);
    EXPECT_EQ(Helper("cleanup", kUserA), 2);
    EXPECT_TRUE(AddressesOn(pc).empty());
    std::filesystem::remove_all(kStateFolder);
  }
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  std::filesystem::remove_all(elsewhere);
}

TEST_F(PcLan, HelperRefusesWhereTheAddressWouldTakeOthersTraffic) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(Sh("ip link add pc1 type veth peer name far1 && ip link set far1 up"));
  const bool tun = Sh("ip tuntap add dev tun7 mode tun && ip link set tun7 up");
  FarHost far;
  ASSERT_TRUE(far.ok());
  ASSERT_TRUE(far.Run("ip addr add 192.168.1.200/24 dev far0"));
  struct Row {
    const char* name;
    std::string setup;  // run first, in this namespace
    const char* interface;
    const char* address;
    int code;
  };
  std::vector<Row> rows = {
      {"loopback", "", "lo", "192.168.1.201", 2},
      {"an interface that is down", "", "pc1", "192.168.1.201", 2},
      {"a bridge without ports", "ip link add br7 type bridge && ip link set br7 up", "br7", "192.168.1.201", 2},
      {"a tap that no program holds", "ip tuntap add dev tap7 mode tap && ip link set tap7 up", "tap7",
       "192.168.1.201", 2},
      {"a host on the link holds the address", "", "pc0", "192.168.1.200", 2},
      {"the subnet is on another interface", "ip link set pc1 up && ip addr add 192.168.1.9/24 dev pc1", "pc0",
       "192.168.1.201", 2},
      {"a wider route through another interface", "ip addr flush dev pc1 && ip route add 192.168.0.0/16 dev pc1",
       "pc0", "192.168.1.201", 2},
  };
  const std::string unroute = "ip route del 192.168.0.0/16 dev pc1";
  if (tun) rows.push_back({"a point-to-point tunnel", unroute, "tun7", "192.168.1.202", 2});
  rows.push_back({"the subnet free and the address too", tun ? "" : unroute, "pc0", "192.168.1.201", 0});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (!r.setup.empty()) {
      ASSERT_TRUE(Sh(r.setup));
    }
    EXPECT_EQ(Helper("add " + std::to_string(if_nametoindex(r.interface)) + " " + r.address), r.code);
  }
  // Nothing but the last row's address was put anywhere.
  for (const char* other : {"pc1", "br7", "tap7", "tun7"})
    EXPECT_TRUE(!if_nametoindex(other) || AddressesOn(if_nametoindex(other)).empty()) << other;
  EXPECT_EQ(AddressesOn(1), std::vector<std::string>{"127.0.0.1/8"});
  EXPECT_EQ(AddressesOn(pc), std::vector<std::string>{"192.168.1.201/24"});
  Sh("ip link del pc1");
  Sh("ip link del br7");
  Sh("ip tuntap del dev tap7 mode tap");
  Sh("ip tuntap del dev tun7 mode tun");
}

// A helper started in a process group of its own: the program (the part
// that keeps the record) and what it starts (the part that works as the
// user).
struct Group {
  pid_t pgid = 0;
  std::vector<pid_t> Members() const {
    std::vector<pid_t> out{pgid};
    std::ifstream children("/proc/" + std::to_string(pgid) + "/task/" + std::to_string(pgid) + "/children");
    for (pid_t p; children >> p;) out.push_back(p);
    return out;
  }
  // Whether one of them holds a lock (any file; /proc/locks names the holder).
  bool HoldsALock() const {
    std::vector<pid_t> holders;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      std::istringstream f(line);
      std::string n, kind, advisory, mode;
      pid_t pid = 0;
      if (f >> n >> kind >> advisory >> mode >> pid && kind == "FLOCK") holders.push_back(pid);
    }
    if (holders.empty()) return false;
    const std::vector<pid_t> members = Members();
    return std::any_of(holders.begin(), holders.end(),
                       [&](pid_t h) { return std::find(members.begin(), members.end(), h) != members.end(); });
  }
  static bool Stopped(pid_t p) {
    std::ifstream status("/proc/" + std::to_string(p) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("State:", 0) == 0) return line.find('T') != std::string::npos;
    return false;
  }
  bool AllStopped() const {
    const std::vector<pid_t> members = Members();
    return !members.empty() && std::all_of(members.begin(), members.end(), Stopped);
  }
  // The part that works as the user, once it runs; else 0.
  pid_t Worker() const {
    const std::vector<pid_t> members = Members();
    return members.size() > 1 ? members[1] : 0;
  }
};

// A line "Key:\tvalue" of a process's status.
std::string Status(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", key.size() + 1));
  return {};
}

// Until `done` or the bound; whether it came.
bool WaitUntil(const std::function<bool()>& done, int seconds = 30) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The installed helper run by a user as that user's program would run it,
// in a process group of its own, with what the program set up before the
// exec (`before`, run as root in the child: a timer, a limit, a filter).
// What it says goes through a pipe, where no file-size limit applies.
class Call {
 public:
  Call(uid_t user, const std::string& args, const std::function<void()>& before = {}) {
    std::vector<std::string> words{Installed()};
    std::istringstream in(args);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int said[2] = {-1, -1};
    if (::pipe2(said, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::dup2(said[1], 2);
      if (before) before();
      const gid_t g = user;
      if (::setgroups(0, nullptr) != 0 || ::setresgid(g, g, g) != 0 || ::setresuid(user, user, user) != 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);
    ::close(said[1]);
    said_ = said[0];
    ::fcntl(said_, F_SETFL, O_NONBLOCK);
  }
  ~Call() {
    if (pid_ > 0 && !ended_) {
      ::kill(-pid_, SIGKILL);
      ::kill(-pid_, SIGCONT);
      End(30);
    }
    if (said_ >= 0) ::close(said_);
  }
  Group group() const { return Group{pid_}; }
  // Waits up to `seconds` for the call to end; whether it did.
  bool End(int seconds = 30) {
    if (ended_) return true;
    ended_ = pid_ > 0 && WaitUntil([&] { return ::waitpid(pid_, &status_, WNOHANG) == pid_; }, seconds);
    return ended_;
  }
  bool Exited() const { return ended_ && WIFEXITED(status_); }
  // The exit code; -1 while it runs or when a signal ended it.
  int Code() const { return Exited() ? WEXITSTATUS(status_) : -1; }
  // What it has said so far.
  std::string Said() const {
    char buf[4096];
    for (ssize_t n; said_ >= 0 && (n = ::read(said_, buf, sizeof buf)) > 0;) text_.append(buf, static_cast<std::size_t>(n));
    return text_;
  }
  std::string How() const {
    return !ended_ ? "still running" : Exited() ? "exit " + std::to_string(Code()) + ": " + Said()
                                                 : std::string("ended by ") + strsignal(WTERMSIG(status_));
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  int said_ = -1;
  mutable std::string text_;
};

// Whether this process may raise a hard limit (a container may keep
// CAP_SYS_RESOURCE even from root).
bool RootMayRaiseLimits() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("CapBnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> CAP_SYS_RESOURCE) & 1;
  return false;
}

// For each request, A and B each have an entry, then B's call meets a
// write of the record that fails (or is lifted, `code` 0): every user's
// entries stay, the record as it was when the write failed, and what was
// added can be taken away.
void ExpectEveryonesRecordWhole(unsigned pc, const std::function<void()>& fault, int code) {
  const std::string at = " " + std::to_string(pc) + " ";
  const struct Row {
    const char* name;
    std::string request;
  } rows[] = {
      {"add", "add" + at + "192.168.1.208"},
      {"remove", "remove" + at + "192.168.1.207"},
      {"cleanup", "cleanup"},
  };
  const std::string record = std::string(kStateFolder) + "/state";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(Helper("add" + at + "192.168.1.201", kUserA), 0);
    ASSERT_EQ(Helper("add" + at + "192.168.1.207", kUserB), 0);
    const std::string before = FileText(record);
    Call b(kUserB, r.request, fault);
    ASSERT_TRUE(b.End()) << "the call did not end";
    EXPECT_EQ(b.Code(), code) << b.How();
    if (code != 0) {
      EXPECT_NE(b.Said().find("the record was not written"), std::string::npos) << b.How();
      EXPECT_EQ(FileText(record), before) << "the record changed";
      EXPECT_FALSE(std::filesystem::exists(record + ".new")) << "a new record was left";
    }
    EXPECT_EQ(Helper("remove" + at + "192.168.1.201", kUserA), 0) << "A's entry is gone";
    EXPECT_EQ(Helper("cleanup", kUserB), 0);
    EXPECT_TRUE(AddressesOn(pc).empty()) << "an address nobody may take away";
  }
}

// One user runs the helper under a file-size limit of 0 (a shell's
// "ulimit -f 0"): the limit is that user's, not the record's (where root
// may not lift it, the write fails and says so).
TEST_F(PcLan, ACallersFileSizeLimitLeavesEveryonesRecordWhole) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  ExpectEveryonesRecordWhole(
      pc,
      [] {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
      },
      RootMayRaiseLimits() ? 0 : 1);
}

// Every write of the record fails, on any machine: the caller's file-size
// limit of 0, which the helper's root may not lift here (the test takes
// CAP_SYS_RESOURCE from what the helper may gain, as some containers keep
// it from root). The record is written anew beside the old one, so the old
// stays whole.
TEST_F(PcLan, ARecordWriteThatFailsLeavesEveryonesRecordWhole) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  ExpectEveryonesRecordWhole(
      pc,
      [] {
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_FSIZE, &none) != 0 || ::prctl(PR_CAPBSET_DROP, CAP_SYS_RESOURCE, 0, 0, 0) != 0)
          ::_exit(125);
      },
      1);
}

// A user stops that user's helper while it holds the record's lock (as
// anyone may stop a program of their own; only the part that works as the
// user stops, the part that keeps the record is root's). The keeper gives
// that part up within a second, and another user's call is served, not
// held up or refused. The stopped helper keeps no right but its own.
TEST_F(PcLan, AHelperStoppedWithItsLockHoldsUpNoOtherUserForGood) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  const std::string at = " " + std::to_string(pc) + " ";
  ASSERT_EQ(Helper("add" + at + "192.168.1.201", kUserA), 0);
  // B's add, again until it is caught holding the lock: stopped whole
  // then (by root, to look at it), and still holding it.
  std::unique_ptr<Call> b;
  for (int attempt = 0; attempt < 50 && !b; ++attempt) {
    auto call = std::make_unique<Call>(kUserB, "add" + at + "192.168.1.202");
    const Group g = call->group();
    while (!call->End(0)) {
      if (!g.HoldsALock()) continue;
      ::kill(-g.pgid, SIGSTOP);
      WaitUntil([&] { return g.AllStopped(); });
      if (g.AllStopped() && g.HoldsALock() && g.Worker()) {
        b = std::move(call);
        break;
      }
      ::kill(-g.pgid, SIGCONT);  // it let go just before: the next one
    }
    if (!b) {
      ASSERT_TRUE(call->End());
      ASSERT_EQ(Helper("cleanup", kUserB), 0);
    }
  }
  ASSERT_TRUE(b) << "no helper of B's was caught holding its lock";
  const Group g = b->group();
  const pid_t keeper = g.pgid, worker = g.Worker();

  // What the stopped helper holds: the part that works as B its two rights,
  // the one that keeps the record (root's alone) the right to end it, and
  // neither can gain one.
  std::multiset<std::string> permitted, users;
  for (pid_t p : {keeper, worker}) {
    permitted.insert(Status(p, "CapPrm"));
    users.insert(Status(p, "Uid"));
    EXPECT_EQ(Status(p, "CapBnd"), "0000000000000000") << p;
    EXPECT_EQ(Status(p, "CapAmb"), "0000000000000000") << p;
  }
  EXPECT_EQ(permitted, (std::multiset<std::string>{"0000000000000020", "0000000000003000"}));
  EXPECT_EQ(users, (std::multiset<std::string>{"0\t0\t0\t0", "64002\t64002\t64002\t64002"}));
  // B may stop B's own part, not the keeper: the keeper goes on.
  EXPECT_FALSE(Sh("setpriv --reuid=64002 --regid=64002 --clear-groups kill -STOP " + std::to_string(keeper)));
  ::kill(keeper, SIGCONT);

  // A's call is served within the bound.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Helper("remove" + at + "192.168.1.201", kUserA), 0) << "A's call was held up by B's stopped helper";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // B's call ends, with its worker still stopped: given up, and said so.
  ASSERT_TRUE(b->End()) << "B's stopped helper holds on";
  EXPECT_EQ(b->Code(), 1) << b->How();
  EXPECT_NE(b->Said().find("given up"), std::string::npos) << b->How();
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(worker))) << "the stopped worker lives on";
  EXPECT_EQ(Helper("cleanup", kUserB), 0);
  EXPECT_EQ(Helper("cleanup", kUserA), 0);
  EXPECT_TRUE(AddressesOn(pc).empty());
}

// What a user's program may arm before it runs the helper, or a terminal
// sends the programs it runs, while the helper works: the part that keeps
// the record goes on to its end (it is not ended or stopped midway), the
// record stays whole, and another user is served meanwhile.
TEST_F(PcLan, WhatACallerArmsOrATerminalSendsDoesNotEndTheKeeperMidway) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  const std::string at = " " + std::to_string(pc) + " ";
  const struct Row {
    const char* name;
    std::function<void()> before;
    int signal;  // sent to the call's process group once its worker runs
    int code;    // the call's exit code; -1: any
  } rows[] = {
      {"a real-time timer armed before the exec",
       [] {
         const itimerval every{{0, 100000}, {0, 300000}};
         ::setitimer(ITIMER_REAL, &every, nullptr);
       },
       0, 0},
      {"Ctrl-C", {}, SIGINT, -1},
      {"a hang-up", {}, SIGHUP, -1},
      {"Ctrl-Z", {}, SIGTSTP, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(Helper("add" + at + "192.168.1.201", kUserA), 0);
    Call b(kUserB, "add" + at + "192.168.1.202", r.before);
    const Group g = b.group();
    ASSERT_TRUE(WaitUntil([&] { return b.End(0) || Status(g.Worker(), "Uid").rfind("64002", 0) == 0; }));
    if (r.signal) ::kill(-g.pgid, r.signal);  // as the terminal sends it, to the whole group
    if (r.signal == SIGTSTP && WaitUntil([&] { return b.End(0) || Group::Stopped(g.Worker()); }, 5)) {
      EXPECT_FALSE(Group::Stopped(g.pgid)) << "the keeper stopped";
    }
    EXPECT_EQ(Helper("remove" + at + "192.168.1.201", kUserA), 0) << "A's entry is gone, or A was held up";
    ::kill(-g.pgid, SIGCONT);
    ASSERT_TRUE(b.End());
    EXPECT_TRUE(b.Exited()) << b.How();
    if (r.code >= 0) EXPECT_EQ(b.Code(), r.code) << b.How();
    EXPECT_EQ(Helper("cleanup", kUserB), 0);
    EXPECT_TRUE(AddressesOn(pc).empty()) << "an address nobody may take away";
  }
}

// Two users add one subnet on two interfaces at the same moment: exactly
// one gets it, and the PC reaches the subnet through one interface alone.
TEST_F(PcLan, TwoUsersAddingTheSubnetOnTwoInterfacesAtOnceGetItOnOne) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(Sh("ip link add pc1 type veth peer name far1 && ip link set far1 up && ip link set pc1 up"));
  const unsigned pc1 = if_nametoindex("pc1");
  ASSERT_TRUE(WaitUntil([&] {
    NlLink link;
    return NlGetLink(pc1, link) && link.carries();
  }));
  auto subnetOn = [] {
    std::vector<NlRoute> routes;
    NlDumpRoutes(routes);
    std::set<unsigned> on;
    for (const NlRoute& r : routes)
      if (r.type == RTN_UNICAST && r.prefix == 24 && pnet::FormatIPv4(r.destination) == "192.168.1.0") on.insert(r.oif);
    return on;
  };
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Call a(kUserA, "add " + std::to_string(pc) + " 192.168.1.200");
    Call b(kUserB, "add " + std::to_string(pc1) + " 192.168.1.201");
    ASSERT_TRUE(a.End() && b.End());
    EXPECT_EQ(std::multiset<int>({a.Code(), b.Code()}), std::multiset<int>({0, 2})) << a.How() << "\n" << b.How();
    const Call& refused = a.Code() == 2 ? a : b;
    EXPECT_NE(refused.Said().find("through another interface"), std::string::npos) << refused.How();
    EXPECT_EQ(subnetOn().size(), 1u);
    EXPECT_EQ(Helper("cleanup", kUserA), 0);
    EXPECT_EQ(Helper("cleanup", kUserB), 0);
    EXPECT_TRUE(AddressesOn(pc).empty() && AddressesOn(pc1).empty());
  }
  Sh("ip link del pc1");
}

// A call filter the test sets (as root, before the exec) on the helper and
// what it starts: a call that `matches` fails with `error`, the others run.
// The statements start with the call's number loaded, load its arguments
// (the low word comes first on these processors) and fall through to the
// failure when the call matches; a mismatch jumps on to the statement past
// it, which lets the call run.
#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kArch = 0;  // none written for this processor
#endif
constexpr sock_filter Load(std::uint32_t offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset); }
constexpr std::uint32_t Arg(int n) { return offsetof(seccomp_data, args) + 8 * n; }

template <std::size_t N>
std::function<void()> Failing(const std::array<sock_filter, N>& matches, int error) {
  return [matches, error] {
    std::array<sock_filter, N + 6> code{};
    code[0] = Load(offsetof(seccomp_data, arch));
    code[1] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0);
    code[2] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    code[3] = Load(offsetof(seccomp_data, nr));
    for (std::size_t i = 0; i < N; ++i) code[4 + i] = matches[i];
    code[4 + N] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error));
    code[5 + N] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    const sock_fprog filter{static_cast<unsigned short>(code.size()), code.data()};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) ::_exit(125);
  };
}

// A cleanup the kernel refuses each removal (a filter fails every address
// deletion the helper asks for): it goes on past the first, names each one
// it could not take away, keeps them recorded and ends with exit code 1; the
// next cleanup takes them.
TEST_F(PcLan, ACleanupGoesOnPastWhatItCannotRemoveAndSaysSo) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  if (kArch == 0) GTEST_SKIP() << "no call filter written for this processor";
  const std::string at = " " + std::to_string(pc) + " ";
  ASSERT_EQ(Helper("add" + at + "192.168.1.204", kUserA), 0);
  ASSERT_EQ(Helper("add" + at + "192.168.1.205", kUserA), 0);
  // The deletion's request alone is 40 bytes long, sent to the kernel's
  // netlink address (12 bytes).
  const std::array<sock_filter, 5> deletion = {{
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sendto, 0, 5),
      Load(Arg(2)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 40, 0, 3),
      Load(Arg(5)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 12, 0, 1),
  }};
  Call a(kUserA, "cleanup", Failing(deletion, EPERM));
  ASSERT_TRUE(a.End());
  EXPECT_EQ(a.Code(), 1) << a.How();
  for (const char* address : {"192.168.1.204", "192.168.1.205"})
    EXPECT_NE(a.Said().find(std::string(address) + " on pc0 was not removed"), std::string::npos) << a.How();
  EXPECT_EQ(AddressSet(pc), (std::set<std::string>{"192.168.1.204/24", "192.168.1.205/24"}));
  EXPECT_EQ(Helper("cleanup", kUserA), 0);
  EXPECT_TRUE(AddressesOn(pc).empty());
}

// The system call a process is blocked in (its number); -1 while it runs.
long BlockedIn(pid_t p) {
  std::ifstream in("/proc/" + std::to_string(p) + "/syscall");
  long nr = -1;
  return in >> nr ? nr : -1;
}

// A member of the helper's group keeps calls of its own going, each stopped
// once it has asked for the record (as anyone may stop a program of their
// own), so that each keeps the record for its second in turn, while two
// other members make 200 calls each. Calls are served in turn across users,
// one call of a user's at a time, and none keeps the record longer than its
// second: every call of B's and C's is served (none refused), each within
// the bound (a second behind each other user's call ahead of it: 2 s here),
// A's are given up or refused, and nothing stays.
TEST_F(PcLan, OneUsersStoppedCallsKeepNoOtherUserFromTheRecord) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  const std::string at = " " + std::to_string(pc) + " ";
  ASSERT_EQ(Helper("add" + at + "192.168.1.201", kUserA), 0);
  ASSERT_EQ(Helper("add" + at + "192.168.1.203", kUserB), 0);
  ASSERT_EQ(Helper("add" + at + "192.168.1.204", kUserC), 0);
  std::atomic<bool> attacking{true};
  std::atomic<int> stopped{0};
  std::thread a([&] {
    struct Stopped {
      std::unique_ptr<Call> call;
      pid_t worker;
      std::chrono::steady_clock::time_point since;
    };
    std::vector<Stopped> calls;
    while (attacking) {
      // A refused call waits for its stopped worker for good: let go once
      // it can no longer be in the queue, so that A keeps calls coming.
      for (Stopped& s : calls)
        if (std::chrono::steady_clock::now() - s.since > std::chrono::seconds(3)) ::kill(s.worker, SIGCONT);
      calls.erase(std::remove_if(calls.begin(), calls.end(), [](const Stopped& s) { return s.call->End(0); }),
                  calls.end());
      if (calls.size() >= 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      auto c = std::make_unique<Call>(kUserA, "cleanup");
      const Group g = c->group();
      // Stopped as soon as it waits for the keeper's answer.
      pid_t worker = 0;
      if (WaitUntil([&] { return c->End(0) || (g.Worker() && BlockedIn(g.Worker()) == SYS_recvfrom); }, 10) &&
          !c->End(0)) {
        worker = g.Worker();
        ::kill(worker, SIGSTOP);
        ++stopped;
      }
      calls.push_back({std::move(c), worker, std::chrono::steady_clock::now()});
    }
  });
  const bool attacked = WaitUntil([&] { return stopped >= 3; });
  constexpr int kCalls = 200;
  struct Honest {
    uid_t user;
    std::vector<std::string> refused;
    std::vector<double> seconds;
  } honest[] = {{kUserB, {}, {}}, {kUserC, {}, {}}};
  std::vector<std::thread> members;
  for (Honest& h : honest)
    members.emplace_back([&h, attacked] {
      for (int i = 0; attacked && i < kCalls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Call c(h.user, "cleanup");
        if (!c.End()) {
          h.refused.push_back("did not end");
          continue;
        }
        h.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (c.Code() != 0) h.refused.push_back(c.How());
      }
    });
  for (std::thread& m : members) m.join();
  attacking = false;
  a.join();
  ASSERT_TRUE(attacked) << "A's calls were not stopped waiting for the record";
  double longest = 0, sum = 0;
  int count = 0;
  for (const Honest& h : honest) {
    EXPECT_EQ(h.seconds.size(), static_cast<std::size_t>(kCalls)) << h.user;
    EXPECT_TRUE(h.refused.empty()) << h.refused.size() << " of " << h.user << "'s calls not served; the first: "
                                   << h.refused.front();
    for (double t : h.seconds) {
      longest = std::max(longest, t);
      sum += t;
      ++count;
    }
  }
  EXPECT_LT(longest, 2.0) << "a call waited past the bound";
  RecordProperty("longest_wait_ms", static_cast<int>(longest * 1000));
  RecordProperty("mean_wait_ms", count ? static_cast<int>(sum / count * 1000) : 0);
  RecordProperty("a_calls_stopped", stopped.load());
  for (uid_t u : {kUserA, kUserB, kUserC}) EXPECT_EQ(Helper("cleanup", u), 0);
  EXPECT_TRUE(AddressesOn(pc).empty());
}

// ---- the helper's queue and the keeper's files ----

std::string InFolder(const std::string& name) { return std::string(kStateFolder) + "/" + name; }

// The users with a call in the helper's queue, in the order of their
// tickets.
std::vector<uid_t> Queued() {
  std::vector<std::pair<unsigned long long, uid_t>> calls;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(InFolder("queue"), ec)) {
    const std::string name = e.path().filename().string();
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || name.find_first_not_of("0123456789.") != std::string::npos) continue;
    calls.emplace_back(std::stoull(name.substr(0, dot)), static_cast<uid_t>(std::stoul(name.substr(dot + 1))));
  }
  std::sort(calls.begin(), calls.end());
  std::vector<uid_t> users;
  for (const auto& c : calls) users.push_back(c.second);
  return users;
}

bool InQueue(uid_t user) {
  const std::vector<uid_t> q = Queued();
  return std::find(q.begin(), q.end(), user) != q.end();
}

// The process that holds the record's lock; 0 when none does.
pid_t RecordHolder() {
  struct stat st {};
  if (::stat(InFolder("lock").c_str(), &st) != 0) return 0;
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream f(line);
    std::string n, kind, advisory, mode, file;
    pid_t pid = 0;
    if (f >> n >> kind >> advisory >> mode >> pid >> file && kind == "FLOCK" && file == id) return pid;
  }
  return 0;
}

// The record's lock, taken by the test as a call of an older helper would
// hold it, until let go.
class HeldRecord {
 public:
  HeldRecord() : fd_(::open(InFolder("lock").c_str(), O_RDWR | O_CLOEXEC)) {
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
  }
  ~HeldRecord() { LetGo(); }
  HeldRecord(const HeldRecord&) = delete;
  HeldRecord& operator=(const HeldRecord&) = delete;
  bool held() const { return held_; }
  void LetGo() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

// The addresses taken off this namespace's interfaces from now on, in the
// order the kernel took them (its address events).
class Removals {
 public:
  Removals() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE)) {
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Removals() {
    if (fd_ >= 0) ::close(fd_);
  }
  Removals(const Removals&) = delete;
  Removals& operator=(const Removals&) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::vector<std::string>& Seen() {
    alignas(nlmsghdr) char buf[16384];
    for (ssize_t n; fd_ >= 0 && (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) {
      int left = static_cast<int>(n);
      for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type != RTM_DELADDR) continue;
        auto* ifa = static_cast<ifaddrmsg*>(NLMSG_DATA(h));
        int size = static_cast<int>(IFA_PAYLOAD(h));
        for (auto* a = IFA_RTA(ifa); RTA_OK(a, size); a = RTA_NEXT(a, size))
          if (a->rta_type == IFA_LOCAL && RTA_PAYLOAD(a) == 4)
            seen_.push_back(pnet::FormatIPv4(*static_cast<in_addr*>(RTA_DATA(a))));
      }
    }
    return seen_;
  }

 private:
  int fd_;
  std::vector<std::string> seen_;
};

// An open-file limit of 9 on the call: the soft one alone ("ulimit -Sn 9",
// which the helper may lift to the hard one), or both ("ulimit -n 9"), with
// `kept` one the helper's root may not lift (the test takes
// CAP_SYS_RESOURCE from what the helper may gain, as some containers keep
// it from root).
std::function<void()> NineFiles(bool hard, bool kept = false) {
  return [hard, kept] {
    rlimit nine{};
    ::getrlimit(RLIMIT_NOFILE, &nine);
    nine.rlim_cur = 9;
    if (hard) nine.rlim_max = 9;
    if (::setrlimit(RLIMIT_NOFILE, &nine) != 0 || (kept && ::prctl(PR_CAPBSET_DROP, CAP_SYS_RESOURCE, 0, 0, 0) != 0))
      ::_exit(125);
  };
}

// Each member has a call of its own, one after the other: what the call's
// program set up before the exec, and the address it removes.
struct Asker {
  uid_t user;
  const char* address;
  std::function<void()> before;
};

// A's call asks for the record and is stopped (as anyone may stop a program
// of their own) while the record is still held elsewhere (by the test, as a
// call of an older helper holds it); then the askers ask, one after the
// other, each once the one before waits in the queue; then the record goes
// free. A's call has it first, stopped, until given up; then the askers'
// calls. What each said, and how long each took from its start.
struct Served {
  std::vector<std::unique_ptr<Call>> calls;  // A's, then the askers'
  std::vector<double> seconds;               // the askers'
  std::string failure;                       // where the scene could not be set
};

Served AskBehindAStoppedCall(unsigned pc, const std::vector<Asker>& askers) {
  Served out;
  const std::string at = " " + std::to_string(pc) + " ";
  HeldRecord held;
  if (!held.held()) return {{}, {}, "the record's lock cannot be taken"};
  out.calls.push_back(std::make_unique<Call>(kUserA, "cleanup"));
  Call& a = *out.calls.back();
  const Group g = a.group();
  if (!WaitUntil([&] { return a.End(0) || (g.Worker() && BlockedIn(g.Worker()) == SYS_recvfrom); }) || a.End(0))
    return {{}, {}, "A's call did not ask for the record: " + a.How()};
  ::kill(g.Worker(), SIGSTOP);
  if (!WaitUntil([&] { return InQueue(kUserA); }, 10)) return {{}, {}, "A's call did not enter the queue"};
  std::vector<std::chrono::steady_clock::time_point> starts;
  for (const Asker& k : askers) {
    starts.push_back(std::chrono::steady_clock::now());
    out.calls.push_back(std::make_unique<Call>(k.user, "remove" + at + k.address, k.before));
    Call& c = *out.calls.back();
    if (!WaitUntil([&] { return InQueue(k.user) || c.End(0); }, 10))
      return {{}, {}, std::to_string(k.user) + "'s call did not enter the queue"};
  }
  held.LetGo();
  out.seconds.assign(askers.size(), -1);
  const bool ended = WaitUntil([&] {
    bool all = true;
    for (std::size_t i = 0; i < askers.size(); ++i)
      if (out.seconds[i] < 0 && out.calls[i + 1]->End(0))
        out.seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - starts[i]).count();
      else if (out.seconds[i] < 0)
        all = false;
    return all;
  });
  if (!ended) return {{}, {}, "the askers' calls did not end"};
  if (!a.End()) out.failure = "A's stopped call was not given up";
  return out;
}

// Three members ask for the record behind a member's call that has it,
// stopped: once that call is given up (1 s), they are served in the order
// they asked (their tickets), each well within the bound. One of them may
// run with an open-file limit too low to look at the whole queue: where
// the helper's root may lift it, that call is served in its turn; where
// not, it is refused and says why, and is never served before a call that
// asked first.
TEST_F(PcLan, CallsBehindAStoppedCallAreServedInTheOrderTheyAsked) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  const std::string at = " " + std::to_string(pc) + " ";
  const struct Row {
    const char* name;
    std::function<void()> last;
    bool lastMayBeRefused;
  } rows[] = {
      {"three members", {}, false},
      {"the last with a soft limit of 9 open files", NineFiles(false), false},
      {"the last with a limit of 9 open files", NineFiles(true), !RootMayRaiseLimits()},
      {"the last with a limit of 9 open files that root may not lift here", NineFiles(true, true), true},
  };
  double longest = 0;
  std::string waits;  // each row's, B's, C's and D's, in ms
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    {
      Call b(kUserB, "add" + at + "192.168.1.202"), c(kUserC, "add" + at + "192.168.1.203"),
          d(kUserD, "add" + at + "192.168.1.204");
      ASSERT_TRUE(b.End() && c.End() && d.End());
      ASSERT_EQ(b.Code() + c.Code() + d.Code(), 0) << b.How() << c.How() << d.How();
    }
    Removals removals;
    ASSERT_TRUE(removals.ok());
    const Served s = AskBehindAStoppedCall(
        pc, {{kUserB, "192.168.1.202", {}}, {kUserC, "192.168.1.203", {}}, {kUserD, "192.168.1.204", r.last}});
    ASSERT_EQ(s.failure, "");
    const Call &a = *s.calls[0], &b = *s.calls[1], &c = *s.calls[2], &d = *s.calls[3];
    EXPECT_EQ(a.Code(), 1) << a.How();
    EXPECT_NE(a.Said().find("given up"), std::string::npos) << a.How();
    EXPECT_EQ(b.Code(), 0) << b.How();
    EXPECT_EQ(c.Code(), 0) << c.How();
    std::vector<std::string> order{"192.168.1.202", "192.168.1.203", "192.168.1.204"};
    if (r.lastMayBeRefused && d.Code() == 2) {
      EXPECT_NE(d.Said().find("its queue cannot be read"), std::string::npos) << d.How();
      order.pop_back();
    } else {
      EXPECT_EQ(d.Code(), 0) << d.How();
    }
    EXPECT_TRUE(WaitUntil([&] { return removals.Seen().size() >= order.size(); }, 5));
    EXPECT_EQ(removals.Seen(), order) << "not served in the order they asked";
    waits += std::string(waits.empty() ? "" : "; ") + r.name + ":";
    for (std::size_t i = 0; i < s.seconds.size(); ++i) {
      const double t = s.seconds[i];
      EXPECT_LT(t, 2.0) << "a wait past the bound";
      longest = std::max(longest, t);
      waits += " " + std::to_string(static_cast<int>(t * 1000)) + " (exit " + std::to_string(s.calls[i + 1]->Code()) +
               ")";
    }
    for (uid_t u : {kUserA, kUserB, kUserC, kUserD}) EXPECT_EQ(Helper("cleanup", u), 0);
    EXPECT_TRUE(AddressesOn(pc).empty());
  }
  RecordProperty("longest_wait_ms", static_cast<int>(longest * 1000));
  RecordProperty("waits_ms", waits);
}

// A call refused while its worker stays stopped (it waited 2 s for the
// record, which the test holds as a call of an older helper would), and a
// call given up while nobody reads what it says (its error output full):
// each leaves the queue and the record's lock at once, however long its
// worker or its words take, and the next user's call, and the same user's
// next, are served.
TEST_F(PcLan, ARefusedOrGivenUpCallLeavesTheQueueWhateverItsWorkerDoes) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  const std::string at = " " + std::to_string(pc) + " ";
  const struct Row {
    const char* name;
    bool refused;  // else given up
  } rows[] = {{"refused, its worker stopped", true}, {"given up, its error output full", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(Helper("add" + at + "192.168.1.201", kUserA), 0);
    auto held = std::make_unique<HeldRecord>();
    ASSERT_TRUE(held->held());
    const std::function<void()> fill = [] {
      ::fcntl(2, F_SETFL, ::fcntl(2, F_GETFL) | O_NONBLOCK);
      const std::string chunk(4096, '#');
      while (::write(2, chunk.data(), chunk.size()) > 0) {
      }
      ::fcntl(2, F_SETFL, ::fcntl(2, F_GETFL) & ~O_NONBLOCK);
    };
    Call b(kUserB, "cleanup", r.refused ? std::function<void()>() : fill);
    const Group g = b.group();
    ASSERT_TRUE(WaitUntil([&] { return b.End(0) || (g.Worker() && BlockedIn(g.Worker()) == SYS_recvfrom); }));
    ASSERT_FALSE(b.End(0)) << b.How();
    ::kill(g.Worker(), SIGSTOP);
    ASSERT_TRUE(WaitUntil([&] { return InQueue(kUserB); }, 10)) << "B's call did not enter the queue";
    if (!r.refused) held.reset();  // B's call has the record, until given up
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([&] { return !InQueue(kUserB) && (r.refused || RecordHolder() == 0); }, 10))
        << "B's call keeps its place or the record";
    const double gone = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(gone, r.refused ? 3.0 : 2.0);
    EXPECT_FALSE(b.End(0)) << "B's call ended: " << b.How();
    held.reset();
    EXPECT_EQ(Helper("remove" + at + "192.168.1.201", kUserA), 0) << "the next user was not served";
    EXPECT_EQ(Helper("cleanup", kUserB), 0) << "B's next call was not served";
    ::kill(g.Worker(), SIGCONT);
    ASSERT_TRUE(WaitUntil([&] { return !b.Said().empty() && b.End(0); })) << "B's call did not end";
    if (r.refused) {
      EXPECT_EQ(b.Code(), 2) << b.How();
      EXPECT_NE(b.Said().find("held its record for 2 s"), std::string::npos) << b.How();
    } else {
      const std::string said = b.Said();  // behind what filled the pipe
      EXPECT_EQ(b.Code(), 1) << said.substr(said.find_first_not_of('#'));
      EXPECT_NE(said.find("given up"), std::string::npos) << said.substr(said.find_first_not_of('#'));
    }
    EXPECT_TRUE(AddressesOn(pc).empty());
  }
}

// A worker that talks slowly: a call filter the test sets (as root, before
// the exec) hands the test each message the helper's two parts send each
// other (a send with no address) and each part's end; the worker's go on
// `ms` later, the keeper's at once.
class SlowWorker {
 public:
  explicit SlowWorker(int ms) : ms_(ms) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pass_) != 0) pass_[0] = pass_[1] = -1;
  }
  ~SlowWorker() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : {pass_[0], pass_[1], listener_})
      if (fd >= 0) ::close(fd);
  }
  SlowWorker(const SlowWorker&) = delete;
  SlowWorker& operator=(const SlowWorker&) = delete;
  // For the call's `before`: sets the filter, and hands its listener over.
  std::function<void()> Filter() const {
    const int pass = pass_[1];
    return [pass] {
      const std::array<sock_filter, 12> code = {{
          Load(offsetof(seccomp_data, arch)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
          Load(offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 6, 0),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sendto, 0, 4),
          Load(Arg(4)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2),
          Load(Arg(4) + 4),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
      }};
      const sock_fprog filter{static_cast<unsigned short>(code.size()), const_cast<sock_filter*>(code.data())};
      const int listener =
          static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
      if (listener < 0) ::_exit(125);
      char byte = 0;
      iovec iov{&byte, 1};
      alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
      msghdr m{};
      m.msg_iov = &iov;
      m.msg_iovlen = 1;
      m.msg_control = space;
      m.msg_controllen = sizeof space;
      cmsghdr* c = CMSG_FIRSTHDR(&m);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &listener, sizeof listener);
      if (::sendmsg(pass, &m, 0) != 1) ::_exit(125);
      ::close(listener);
    };
  }
  // Takes the listener from the call started with Filter, whose first
  // process (the keeper) is `keeper`, and answers it from now on.
  bool Start(pid_t keeper) {
    pollfd p{pass_[0], POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return false;
    char byte;
    iovec iov{&byte, 1};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = space;
    m.msg_controllen = sizeof space;
    if (::recvmsg(pass_[0], &m, MSG_CMSG_CLOEXEC) != 1) return false;
    const cmsghdr* c = CMSG_FIRSTHDR(&m);
    if (!c || c->cmsg_type != SCM_RIGHTS) return false;
    std::memcpy(&listener_, CMSG_DATA(c), sizeof listener_);
    thread_ = std::thread([this, keeper] {
      while (!stop_) {
        pollfd q{listener_, POLLIN, 0};
        if (::poll(&q, 1, 20) != 1 || !(q.revents & POLLIN)) continue;
        seccomp_notif req{};
        if (::ioctl(listener_, SECCOMP_IOCTL_NOTIF_RECV, &req) != 0) continue;
        if (static_cast<pid_t>(req.pid) != keeper) {
          ++slowed_;
          std::this_thread::sleep_for(std::chrono::milliseconds(ms_));
        }
        seccomp_notif_resp resp{};
        resp.id = req.id;
        resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(listener_, SECCOMP_IOCTL_NOTIF_SEND, &resp);  // gone meanwhile: nothing to answer
      }
    });
    return true;
  }
  int Slowed() const { return slowed_; }

 private:
  int ms_;
  int pass_[2] = {-1, -1};
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> slowed_{0};
  std::thread thread_;
};

// B's cleanup, whose worker takes its time before each thing it says to
// the keeper and before its end. Its time with the record is counted in
// all: two steps of 300 ms are served; two of 600 ms, each shorter than the
// hold limit of 1 s and together longer, are given up; and the next user is
// served at once.
TEST_F(PcLan, AWorkerThatTalksSlowlyStepAfterStepIsGivenUpAtTheTotalHoldLimit) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  if (kArch == 0) GTEST_SKIP() << "no call filter written for this processor";
  const std::string at = " " + std::to_string(pc) + " ";
  const struct Row {
    int ms;
    int code;
  } rows[] = {{300, 0}, {600, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.ms) + " ms a step");
    ASSERT_EQ(Helper("add" + at + "192.168.1.202", kUserB), 0);
    SlowWorker slow(r.ms);
    Call b(kUserB, "cleanup", slow.Filter());
    ASSERT_TRUE(slow.Start(b.group().pgid));
    ASSERT_TRUE(b.End());
    EXPECT_EQ(b.Code(), r.code) << b.How();
    if (r.code == 1) {
      EXPECT_NE(b.Said().find("given up"), std::string::npos) << b.How();
    }
    // The request, the new record and the end.
    EXPECT_GE(slow.Slowed(), r.code == 0 ? 3 : 2) << "the worker was not slowed";
    EXPECT_EQ(Helper("cleanup", kUserA), 0);
    EXPECT_EQ(Helper("cleanup", kUserB), 0);
    EXPECT_TRUE(AddressesOn(pc).empty());
  }
}

// The modes of the helper's folder and files are the keeper's whatever the
// caller's umask (0777 leaves a file no mode at all, 0100 a folder no
// search right), made by a member's call with a record there or by the
// first call of a boot; and what an older helper left with such modes is
// mended. Another member's add and remove are then served, and the modes
// are the keeper's.
TEST_F(PcLan, NoCallersUmaskOrOlderHelpersModesLockAUserOut) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  const std::string at = " " + std::to_string(pc) + " ";
  auto umask = [](mode_t m) { return [m] { ::umask(m); }; };
  const struct Row {
    const char* name;
    bool record;                  // A has an address recorded first
    std::function<void()> before; // A's call's program, before the exec
    std::string older;            // then, as an older helper left it
  } rows[] = {
      {"umask 0777, with a record", true, umask(0777), ""},
      {"umask 0100, with a record", true, umask(0100), ""},
      {"umask 0777, the first call of a boot", false, umask(0777), ""},
      {"umask 0100, the first call of a boot", false, umask(0100), ""},
      {"an older helper's modes", true, umask(022),
       "cd /run/DozariAddr && touch queue/7.64009 && chmod 0000 state lock queue/7.64009 && chmod 0600 queue && "
       "chmod 0100 ."},
  };
  auto keepers = [](const char* when) {
    for (const auto& [path, mode] : std::vector<std::pair<std::string, unsigned>>{
             {kStateFolder, 0700}, {InFolder("queue"), 0700}, {InFolder("lock"), 0600}, {InFolder("state"), 0600}}) {
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
      std::ostringstream have, want;
      have << std::oct << (st.st_mode & 07777);
      want << std::oct << mode;
      EXPECT_EQ(have.str(), want.str()) << path << " " << when;
      EXPECT_EQ(st.st_uid, 0u) << path;
    }
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::filesystem::remove_all(kStateFolder);
    if (r.record) {
      ASSERT_EQ(Helper("add" + at + "192.168.1.201", kUserA), 0);
    }
    Call a(kUserA, r.record ? "cleanup" : "add" + at + "192.168.1.201", r.before);
    ASSERT_TRUE(a.End());
    EXPECT_EQ(a.Code(), 0) << a.How();
    keepers("after A's call");
    if (!r.older.empty()) {
      ASSERT_TRUE(Helper("add" + at + "192.168.1.201", kUserA) == 0 && Sh(r.older));
    }
    EXPECT_EQ(Helper("add" + at + "192.168.1.203", kUserB), 0) << "B's add";
    EXPECT_EQ(Helper("remove" + at + "192.168.1.203", kUserB), 0) << "B's remove";
    keepers("after B's calls");
    EXPECT_FALSE(std::filesystem::exists(InFolder("queue/7.64009"))) << "an ended call's place stays";
    EXPECT_EQ(Helper("cleanup", kUserA), 0);
    EXPECT_TRUE(AddressesOn(pc).empty());
  }
}

// B's address in a network namespace that then ends, and a new namespace
// with the same number (the kernel deals the number again), an interface at
// the same index and the same address on it, labelled as the helper labels
// its own but put there by root: B's entry is not the new namespace's, so
// B may not remove it there, and B's cleanup there leaves it.
TEST_F(PcLan, AnEndedNamespacesEntriesAreNotANewOneWithItsNumber) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  {
    const int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::uint64_t cookie = 0;
    socklen_t size = sizeof cookie;
    const bool dealt = ::getsockopt(s, SOL_SOCKET, SO_NETNS_COOKIE, &cookie, &size) == 0;
    ::close(s);
    if (!dealt) GTEST_SKIP() << "this kernel deals no network namespace cookies (before Linux 5.14)";
  }
  const std::string at = " 77 ";
  auto veth = [](const FarHost& h) {
    return h.Run("ip link set lo up") && h.Run("ip link add pc9 index 77 type veth peer name far9") &&
           h.Run("ip link set far9 up") && h.Run("ip link set pc9 up");
  };
  auto there = [](const FarHost& h, uid_t user, const std::string& args) {
    return WEXITSTATUS(std::system((h.Inside(HelperCommand(args, user)) + " 2>/dev/null").c_str()));
  };
  ino_t number = 0;
  {
    FarHost first(false);
    ASSERT_TRUE(first.ok() && veth(first));
    number = first.NetNs();
    ASSERT_TRUE(WaitUntil([&] { return there(first, kUserB, "add" + at + "192.168.1.201") == 0; }, 30))
        << "B's address in the first namespace";
  }
  // New namespaces until one gets the ended one's number; the others are
  // kept meanwhile, so that each takes a number of its own.
  std::vector<std::unique_ptr<FarHost>> made;
  const FarHost* second = nullptr;
  for (int i = 0; i < 500 && !second; ++i) {
    made.push_back(std::make_unique<FarHost>(false));
    if (made.back()->ok() && made.back()->NetNs() == number) second = made.back().get();
  }
  ASSERT_TRUE(second) << "no new namespace got the number " << number;
  ASSERT_TRUE(veth(*second));
  ASSERT_TRUE(second->Run("ip addr add 192.168.1.201/24 dev pc9 label pc9:dz"));
  EXPECT_EQ(there(*second, kUserB, "remove" + at + "192.168.1.201"), 2) << "an ended namespace's entry was taken";
  EXPECT_EQ(there(*second, kUserB, "cleanup"), 0);
  EXPECT_TRUE(second->Run("sh -c 'ip -4 addr show dev pc9 | grep -q 192.168.1.201'")) << "root's address was taken";
}

// The record filled with other namespaces' entries to just below what a
// call reads (64 KiB): an add that would take it past is refused and says
// why, and adds nothing; the record stays as it was, so the next calls
// read it.
TEST_F(PcLan, TheRecordIsNeverWrittenLongerThanACallReads) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  const std::string at = " " + std::to_string(pc) + " ";
  ASSERT_EQ(Helper("add" + at + "192.168.1.201", kUserA), 0);
  const std::string record = InFolder("state");
  std::string text = FileText(record);
  const std::string other = "64009 7 192.168.1.209 1 999999999\n";
  while (text.size() + other.size() <= 64 * 1024 - 8) text += other;
  std::ofstream(record, std::ios::trunc) << text;
  Call a(kUserA, "add" + at + "192.168.1.202");
  ASSERT_TRUE(a.End());
  EXPECT_EQ(a.Code(), 1) << a.How();
  EXPECT_NE(a.Said().find("the record was not written"), std::string::npos) << a.How();
  EXPECT_TRUE(FileText(record) == text) << "the record changed";
  EXPECT_EQ(AddressesOn(pc), std::vector<std::string>{"192.168.1.201/24"});
  EXPECT_EQ(Helper("remove" + at + "192.168.1.201", kUserA), 0) << "the record no longer reads";
  EXPECT_TRUE(AddressesOn(pc).empty());
}

// An interface index names an interface only in its network namespace (a
// container's interfaces are numbered from 1 again). A's address here and
// B's at the same index and address in another namespace: neither's add
// drops the other's entry, each removes only its own, and a call in one
// namespace never touches the other's entries.
TEST_F(PcLan, AnotherNetworkNamespacesEntriesAreKeptApart) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  FarHost other(false);
  ASSERT_TRUE(other.ok());
  const std::string at = " " + std::to_string(pc) + " ";
  ASSERT_TRUE(other.Run("ip link set lo up")) ;
  ASSERT_TRUE(other.Run("ip link add pc9 index " + std::to_string(pc) + " type veth peer name far9"));
  ASSERT_TRUE(other.Run("ip link set far9 up") && other.Run("ip link set pc9 up"));
  auto there = [&](uid_t user, const std::string& args) {
    return WEXITSTATUS(std::system((other.Inside(HelperCommand(args, user)) + " 2>/dev/null").c_str()));
  };
  ASSERT_TRUE(WaitUntil([&] { return there(kUserB, "add" + at + "192.168.1.201") == 0; }, 30))
      << "B's address in the other namespace";
  ASSERT_EQ(Helper("add" + at + "192.168.1.201", kUserA), 0);
  // B's entry there is B's there alone; A's here is A's.
  EXPECT_EQ(Helper("remove" + at + "192.168.1.201", kUserB), 2);
  EXPECT_EQ(Helper("cleanup", kUserB), 0);
  EXPECT_EQ(there(kUserA, "remove" + at + "192.168.1.201"), 2);
  EXPECT_EQ(there(kUserA, "cleanup"), 0);
  EXPECT_EQ(Helper("remove" + at + "192.168.1.201", kUserA), 0) << "A's entry was dropped";
  EXPECT_EQ(there(kUserB, "remove" + at + "192.168.1.201"), 0) << "B's entry was dropped";
  EXPECT_TRUE(AddressesOn(pc).empty());
  EXPECT_TRUE(other.Run("sh -c '! ip -4 addr show dev pc9 | grep -q inet'")) << "B's address stayed";
}

// The record grown past what the helper reads (64 KB): the wizard's
// cleanup at its start, and its remove after a search, are refused. Each
// says why, and what stays on the PC; once the record reads again, the next
// start's cleanup takes it away.
TEST_F(PcLan, ARefusedCleanupOrRemoveSaysWhatStaysAndWhy) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  auto info = MakeSystemNetInfo(Files());
  std::uint32_t ctx = 0;
  ASSERT_EQ(info->AddAddress(pc, "192.168.1.202", "255.255.255.0", ctx), TempAddressResult::Added);
  const std::string record = std::string(kStateFolder) + "/state";
  const std::string whole = FileText(record);
  std::ofstream(record, std::ios::app) << std::string(70000, '#') << "\n";
  const std::vector<std::string> stays{"192.168.1.202 on pc0"};
  const LeftoverAddresses left = RemoveLeftoverAddresses(Files());
  EXPECT_FALSE(left.late);
  ASSERT_TRUE(left.refused) << "not told";
  EXPECT_NE(left.refused->why.find("its record is too long"), std::string::npos) << left.refused->why;
  EXPECT_EQ(left.refused->left, stays);
  info->RemoveAddress(ctx);
  const auto refused = info->HelperRefusedRemoval();
  ASSERT_TRUE(refused) << "not told";
  EXPECT_NE(refused->why.find("its record is too long"), std::string::npos) << refused->why;
  EXPECT_EQ(refused->left, stays);
  EXPECT_FALSE(info->HelperRefusedRemoval()) << "told twice";
  EXPECT_EQ(AddressesOn(pc), std::vector<std::string>{"192.168.1.202/24"});
  std::ofstream(record, std::ios::trunc) << whole;
  EXPECT_FALSE(RemoveLeftoverAddresses(Files()).refused);
  EXPECT_TRUE(AddressesOn(pc).empty());
}

// B's address came first on the interface and is the subnet's primary; A
// added two more. B takes B's away, whatever the interface was set to do
// with the others: A's stay, and A's cleanup takes them, saying nothing.
TEST_F(PcLan, ARemoveTakesOnlyTheCallersOwnAddress) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  const std::string at = " " + std::to_string(pc) + " ";
  for (const char* promote : {"0", "1"}) {
    SCOPED_TRACE(std::string("promote_secondaries ") + promote);
    ASSERT_EQ(Helper("add" + at + "192.168.1.201", kUserB), 0);
    ASSERT_EQ(Helper("add" + at + "192.168.1.202", kUserA), 0);
    ASSERT_EQ(Helper("add" + at + "192.168.1.203", kUserA), 0);
    std::ofstream("/proc/sys/net/ipv4/conf/pc0/promote_secondaries") << promote << "\n";
    EXPECT_EQ(Helper("remove" + at + "192.168.1.201", kUserB), 0);
    EXPECT_EQ(AddressSet(pc), (std::set<std::string>{"192.168.1.202/24", "192.168.1.203/24"}));
    // A's own first address goes before A's second.
    std::ofstream("/proc/sys/net/ipv4/conf/pc0/promote_secondaries") << promote << "\n";
    Call a(kUserA, "cleanup");
    ASSERT_TRUE(a.End());
    EXPECT_EQ(a.Code(), 0) << a.How();
    EXPECT_EQ(a.Said(), "");
    EXPECT_TRUE(AddressesOn(pc).empty());
    EXPECT_EQ(Helper("cleanup", kUserB), 0);
  }
}

TEST_F(PcLan, WithoutTheHelperAddingFails) {
  NetInfoFiles f = Files();
  f.addressHelper = std::string(CORVANE_BIN_DIR) + "/no-such-helper";
  std::uint32_t ctx = 0;
  EXPECT_EQ(MakeSystemNetInfo(f)->AddAddress(pc, "192.168.1.200", "255.255.255.0", ctx),
            TempAddressResult::Failed);
}

// ---- the search through a temporary address, across two namespaces ----

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "setup_net_stand_in_test";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);
  return *app;
}

TEST_F(PcLan, BoxOnItsFactoryAddressIsFoundThroughTheTemporaryAddress) {
  if (std::string why; Installed(&why).empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(Sh("ip addr add 10.9.0.2/24 dev pc0"));
  // The box's namespace: a thread of its own, with the far end of the pair.
  std::promise<pid_t> tidReady;
  std::promise<bool> configured;
  std::atomic<bool> stop{false};
  std::thread box([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      tidReady.set_value(0);
      return;
    }
    tidReady.set_value(static_cast<pid_t>(::gettid()));
    if (!configured.get_future().get()) return;
    if (!Sh("ip link set lo up && ip addr add 192.168.1.100/24 dev far0 && ip link set far0 up")) return;
    pnet::Socket s = pnet::UdpBind("192.168.1.100", 8955, false, true);
    boxsim::LanBox b;
    b.id = "HAmy2F";
    b.lanAddress = "192.168.1.100";
    b.mac = "02:00:00:00:01:00";
    std::uint8_t buf[64];
    while (!stop && s) {
      if (pnet::WaitReadable(s.fd(), 100) != 1) continue;
      sockaddr_in from{};
      bool cut = false;
      if (pnet::RecvFrom(s.fd(), buf, sizeof buf, &from, &cut) == 16 && buf[0] == 1) {
        const auto reply = boxsim::LanResponder::BuildReply(1, b, b.id);
        pnet::UdpSendTo(s.fd(), reply.data(), reply.size(), from);
      }
    }
  });
  const pid_t tid = tidReady.get_future().get();
  ASSERT_NE(tid, 0);
  const bool moved = Sh("ip link set far0 netns " + std::to_string(tid));
  configured.set_value(moved);
  ASSERT_TRUE(moved);

  App();
  QObject window;
  int done = 0;
  HWND hwnd = RegisterWindow(&window, [&](UINT msg, WPARAM, LPARAM) {
    if (msg == WM_SEARCH_DONE) ++done;
    return LRESULT{0};
  });
  DozariSettings settings = LoopbackSetupSettings();
  settings.tempWaitMs = 3000;
  {
    CBoxSetupClient client(settings, MakeSystemNetInfo(Files()));
    client.ClearBoxes();
    client.StartSearch(hwnd);
    QElapsedTimer t;
    t.start();
    while (done == 0 && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(done, 1);
    ASSERT_EQ(client.m_nBoxCount, 1u);
    EXPECT_STREQ(client.m_Boxes[0].lanAddress, "192.168.1.100");
    EXPECT_STREQ(client.m_Boxes[0].adapterAddress, "192.168.1.200");
    EXPECT_EQ(AddressesOn(pc), (std::vector<std::string>{"10.9.0.2/24", "192.168.1.200/24"}));
    client.Close();
    EXPECT_EQ(AddressesOn(pc), std::vector<std::string>{"10.9.0.2/24"});
  }
  stop = true;
  box.join();
}

}  // namespace

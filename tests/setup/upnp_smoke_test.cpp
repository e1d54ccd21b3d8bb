// The UPnP test against a real UPnP daemon (miniupnpd, nftables backend),
// when the machine has it: three namespaces joined by veth pairs, the PC
// (this one: 192.168.1.10), the router (192.168.1.1 inside, 11.0.0.2
// outside; our own small nft table, the daemon in version-1 mode) and the
// outside (11.0.0.1, with the relay stand-in and a web site). The start
// page's one-call test and the PC test's reflection through the mapped
// port must pass. Without miniupnpd or nft the test says so and skips.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "platform/net/socket.h"
#include "setup/my_upnp.h"
#include "setup/pc_test.h"
#include "sim/relay_probe.h"
#include "../support/shell.h"

// Builds a small network of three namespaces on one machine and runs the UPnP code of the wizard
// through a real router daemon. A socket or child process belongs to the network namespace of the
// thread that makes it, so whatever must live on the router or outside is started through
// Namespace::Run, while the test's own thread plays the PC. SetUp lays the wires first, then
// starts the relay and the web site, then the daemon, and waits for its log before the test may
// begin. TearDown takes this down again, also after a SetUp that stopped halfway.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using shell::Sh;

// A thread in a network namespace of its own that runs what it is given.
class Namespace {
 public:
  // Waits until the new thread has left the old namespace, so Tid() is settled when the object
  // exists. The promise is a local that the thread uses by reference, which the same wait allows.
  Namespace() {
    std::promise<pid_t> ready;
    auto tid = ready.get_future();
    thread_ = std::thread([this, &ready] {
      // unshare moves only the calling thread. When it fails, for example for want of rights, the
      // id stays 0.
      ready.set_value(::unshare(CLONE_NEWNET) == 0 ? static_cast<pid_t>(::gettid()) : 0);
      std::unique_lock lk(m_);
      for (;;) {
        cv_.wait(lk, [&] { return !tasks_.empty(); });
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        // An empty function is the sign to stop. The queue runs in order, so tasks posted before
        // it are still done.
        if (!task) return;
        // The lock is let go while the task runs, so that others can post meanwhile.
        lk.unlock();
        task();
        lk.lock();
      }
    });
    tid_ = tid.get();
  }
  ~Namespace() {
    Post(nullptr);
    thread_.join();
  }
  pid_t Tid() const { return tid_; }
  template <class F>
  auto Run(F f) -> decltype(f()) {
    // Runs f on the namespace's thread and waits for its result; an exception in f comes out of
    // get(). The posted lambda may refer to the local task because of that wait. Calling Run from
    // a task of the same Namespace would wait for ever.
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    Post([&task] { task(); });
    return result.get();
  }

 private:
  void Post(std::function<void()> f) {
    {
      std::lock_guard lk(m_);
      tasks_.push_back(std::move(f));
    }
    cv_.notify_all();
  }
  // Declared before the mutex and the queue it uses, so the thread is started in the constructor's
  // body, when they exist, and joined in the destructor's body, before they go.
  std::thread thread_;
  pid_t tid_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
};

// The chains with miniupnpd in their names start empty and are jumped to from the hooks; the
// daemon puts its rules there. The masquerade rule gives traffic leaving through rt-out the
// router's outer address.
const char* kNftTable = R"(table inet filter {
  chain forward { type filter hook forward priority 0; policy accept; jump miniupnpd; }
  chain miniupnpd { }
  chain prerouting { type nat hook prerouting priority -100; policy accept; jump prerouting_miniupnpd; }
  chain postrouting { type nat hook postrouting priority 100; policy accept; oifname "rt-out" masquerade; jump postrouting_miniupnpd; }
  chain prerouting_miniupnpd { }
  chain postrouting_miniupnpd { }
}
)";

// Interface, table and chain names must match SetUp and kNftTable. The allow line has to stand
// before the deny line, since the first rule that fits decides.
const char* kConf = R"(ext_ifname=rt-out
listening_ip=rt-pc
enable_natpmp=no
enable_upnp=yes
force_igd_desc_v1=yes
secure_mode=yes
system_uptime=yes
upnp_table_name=filter
upnp_nat_table_name=filter
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b
allow 1024-65535 192.168.1.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
)";

class UpnpSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/sbin/miniupnpd", "/usr/sbin/nft"})
      if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not installed (packages miniupnpd-nftables, nftables)";
    // The process id keeps runs at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("upnp_smoke_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "nft.conf") << kNftTable;
    std::ofstream(dir / "miniupnpd.conf") << kConf;
    std::ofstream(dir / "configure.ini") << "[IP1]\nip=11.0.0.1\n[IP2]\nip=11.0.0.1\n";

    // The wires: PC - router - outside.
    ASSERT_TRUE(Sh("ip link add pc-rt type veth peer name rt-pc && ip link set rt-pc netns " +
                   std::to_string(router.Tid())));
    // The second pair is made inside the router's namespace, so rt-out is already in place and
    // only out-rt has to be moved.
    ASSERT_TRUE(router.Run([&] {
      return Sh("ip link add rt-out type veth peer name out-rt && ip link set out-rt netns " +
                std::to_string(outside.Tid()));
    }));
    ASSERT_TRUE(Sh("ip addr add 192.168.1.10/24 dev pc-rt && ip link set pc-rt up && "
                   "ip route add default via 192.168.1.1 && ip route replace 239.0.0.0/8 dev pc-rt"));
    ASSERT_TRUE(router.Run([&] {
      return Sh("ip link set lo up && ip addr add 192.168.1.1/24 dev rt-pc && ip link set rt-pc up && "
                "ip link set rt-pc multicast on && ip addr add 11.0.0.2/24 dev rt-out && ip link set rt-out up && "
                "ip route add 239.0.0.0/8 dev rt-pc && echo 1 > /proc/sys/net/ipv4/ip_forward && /usr/sbin/nft -f " +
                (dir / "nft.conf").string());
    }));
    ASSERT_TRUE(outside.Run([&] {
      return Sh("ip link set lo up && ip addr add 11.0.0.1/24 dev out-rt && ip link set out-rt up");
    }));
    ASSERT_TRUE(outside.Run([&] { return relay.Start("11.0.0.1"); }));
    // Nothing here accepts or answers: the kernel completes connections into the waiting queue of
    // 16.
    site = outside.Run([] { return pnet::TcpListen("11.0.0.1", 8080, 16); });
    ASSERT_TRUE(site);
    daemon = router.Run([&] {
      const std::string conf = (dir / "miniupnpd.conf").string(), pidFile = (dir / "miniupnpd.pid").string();
      // -d keeps the daemon in the foreground, so the spawned process id is the one TearDown has
      // to stop.
      std::vector<std::string> args = {"/usr/sbin/miniupnpd", "-d", "-f", conf, "-P", pidFile};
      std::vector<char*> argv;
      // argv points into the strings of args, which must not change until the spawn is done.
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      posix_spawn_file_actions_t fa;
      posix_spawn_file_actions_init(&fa);
      posix_spawn_file_actions_addopen(&fa, 1, (dir / "miniupnpd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Standard error follows standard output into the log, so the file has to be opened on 1
      // before it is copied to 2.
      posix_spawn_file_actions_adddup2(&fa, 1, 2);
      const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&fa);
      return rc == 0 ? pid : 0;
    });
    ASSERT_GT(daemon, 0);
    // Up when it says its HTTP port listens.
    bool up = false;
    // Waits up to 200 times 50 ms, about 10 seconds, and leaves the loop as soon as the line is
    // there.
    for (int i = 0; i < 200 && !up; ++i) {
      up = ReadLog().find("HTTP listening on port") != std::string::npos;
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(up) << ReadLog();

    settings.configureIni = (dir / "configure.ini").string();
    settings.internetSites = {"http://11.0.0.1:8080/", "", ""};
    settings.relayDefaults = {"", ""};
  }
  void TearDown() override {
    if (daemon > 0) {
      ::kill(daemon, SIGTERM);
      ::waitpid(daemon, nullptr, 0);
    }
    outside.Run([&] {
      relay.Stop();
      site.Close();
      return 0;
    });
    // Deleting one end of a veth pair deletes the other end as well.
    Sh("ip link del pc-rt");
    // dir is still empty when SetUp skipped for a missing tool.
    if (!dir.empty()) fs::remove_all(dir);
  }
  std::string ReadLog() {
    std::ifstream in(dir / "miniupnpd.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Not a count: 1 when the daemon's chain holds at least one dnat rule, else 0.
  int Mappings() {
    return router.Run([] {
      return std::system("/usr/sbin/nft list chain inet filter prerouting_miniupnpd | grep -q dnat") == 0 ? 1 : 0;
    });
  }

  Namespace router, outside;
  boxsim::RelayProbeServer relay;
  pnet::Socket site;
  pid_t daemon = 0;
  fs::path dir;
  DozariSettings settings;
};

TEST_F(UpnpSmoke, StartPageTestAndReflectionPassThroughTheRealDaemon) {
  // The start page's test as the program makes it: its own settings and
  // the PC's network.
  EXPECT_EQ(MakeUpnpPortTest()->TestUdpPort(40123, L"Test_UDP_Port"), UPNPR_OK) << ReadLog();
  // The rule for the tested port must be gone, so the PC test below starts with an empty chain.
  EXPECT_EQ(Mappings(), 0);

  CPCTest pc(settings, MakeSystemNetInfo(), MakeSeededRandom());
  ASSERT_TRUE(pc.Start(nullptr));
  // The test runs on its own after Start; its results are final only once Join returns.
  pc.Join();
  EXPECT_EQ(pc.m_state.internet.load(), 2);
  EXPECT_EQ(pc.m_state.relay.load(), 2);
  EXPECT_EQ(pc.m_state.kind.load(), 3);
  EXPECT_EQ(pc.m_state.upnp.load(), PCTEST_UPNP_OK) << ReadLog();
  EXPECT_EQ(Mappings(), 0);  // the port is closed again
}

}  // namespace

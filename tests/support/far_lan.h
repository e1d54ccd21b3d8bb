// A LAN of a test's own, with real MAC addresses: a veth pair from the
// test's network namespace (im0, kLanPc) to a second namespace the test
// keeps (im1, kLanBox), where simulated boxes serve. Tests that use it run
// in a namespace of their own (CONFINED), so the pair reaches nothing else.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace farlan {

constexpr char kLanPc[] = "10.254.44.1";
constexpr char kLanBox[] = "10.254.44.2";
constexpr char kLanBroadcast[] = "10.254.44.255";
// Behind a router (RouteThrough): the test's address and the router's.
constexpr char kRoutedPc[] = "10.254.45.1";
constexpr char kRouterWan[] = "10.254.45.254";

inline bool Sh(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The test's end of the pair, up with kLanPc; false when no pair can be made.
inline bool MakePair() {
  Sh("ip link del im0");
  return Sh(std::string("ip link add im0 type veth peer name im1 && ip addr add ") + kLanPc +
            "/24 dev im0 && ip link set im0 up");
}
inline void DropPair() { Sh("ip link del im0"); }
// The test's end has its carrier (the far end is up).
inline bool PairUp() { return Sh("ip link show im0 | grep -q LOWER_UP"); }

// The far end: a network namespace of its own, kept while the object lives.
class FarLan {
 public:
  FarLan() = default;
  FarLan(const FarLan&) = delete;
  FarLan& operator=(const FarLan&) = delete;
  ~FarLan() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Makes the namespace and moves im1 into it, up with kLanBox and mac.
  bool Make(const std::string& mac) {
    std::promise<pid_t> tid;
    std::promise<bool> moved, up;
    std::thread t([&] {
      if (::unshare(CLONE_NEWNET) != 0) {
        tid.set_value(0);
        return;
      }
      fd_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
      tid.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
      if (!moved.get_future().get()) return;
      up.set_value(Sh("ip link set lo up && ip link set im1 address " + mac + " && ip addr add " +
                      std::string(kLanBox) + "/24 dev im1 && ip link set im1 up"));
    });
    const pid_t in = tid.get_future().get();
    const bool isMoved = in != 0 && fd_ >= 0 && Sh("ip link set im1 netns " + std::to_string(in));
    moved.set_value(isMoved);
    const bool ok = isMoved && up.get_future().get();
    t.join();
    return ok;
  }
  // Runs f on a thread of its own inside the namespace: what it starts (a
  // simulated box) serves there.
  bool In(const std::function<bool()>& f) {
    bool ok = false;
    std::thread t([&] { ok = fd_ >= 0 && ::setns(fd_, CLONE_NEWNET) == 0 && f(); });
    t.join();
    return ok;
  }
  // An empty namespace of its own (loopback up), for Adopt to fill.
  bool MakeEmpty() {
    std::promise<bool> made;
    std::thread t([&] {
      const bool ok = ::unshare(CLONE_NEWNET) == 0 &&
                      (fd_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) >= 0 && Sh("ip link set lo up");
      made.set_value(ok);
    });
    const bool ok = made.get_future().get();
    t.join();
    return ok;
  }
  // Moves a link of the test's namespace into this one.
  bool Adopt(const std::string& link) {
    std::promise<pid_t> tid;
    std::promise<void> moved;
    std::thread t([&] {
      if (fd_ < 0 || ::setns(fd_, CLONE_NEWNET) != 0) {
        tid.set_value(0);
        return;
      }
      tid.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
      moved.get_future().wait();
    });
    const pid_t in = tid.get_future().get();
    const bool ok = in != 0 && Sh("ip link set " + link + " netns " + std::to_string(in));
    if (in != 0) moved.set_value();
    t.join();
    return ok;
  }
  // The far end takes another MAC (down and up again: wait for PairUp).
  bool SetMac(const std::string& mac) {
    return In([&] { return Sh("ip link set im1 down && ip link set im1 address " + mac + " && ip link set im1 up"); });
  }

 private:
  int fd_ = -1;
};

// The PC moves off the far end's LAN and reaches it through a router: the
// router (an empty FarLan) takes the test's end of the pair with kLanPc and
// forwards to a second pair, whose end in the test's namespace (rt0) has
// kRoutedPc; the far end routes back through it. The test then holds no
// MAC for kLanBox.
inline bool RouteThrough(FarLan& router, FarLan& lan) {
  Sh("ip link del rt0");
  const std::string lanPc = kLanPc, wan = kRouterWan;
  return router.MakeEmpty() && Sh("ip link add rt0 type veth peer name rt1") && router.Adopt("im0") &&
         router.Adopt("rt1") &&
         router.In([&] {
           return Sh("ip addr add " + lanPc + "/24 dev im0 && ip link set im0 up && ip addr add " + wan +
                     "/24 dev rt1 && ip link set rt1 up && sysctl -qw net.ipv4.ip_forward=1");
         }) &&
         Sh(std::string("ip addr add ") + kRoutedPc + "/24 dev rt0 && ip link set rt0 up && ip route add " +
            "10.254.44.0/24 via " + wan) &&
         lan.In([&] { return Sh("ip route replace default via " + lanPc); });
}
// Back on the far end's LAN: the test's end returns with kLanPc (wait for
// PairUp), and the router's pair goes.
inline bool BackOnTheLan(FarLan& router) {
  const std::string test = std::to_string(::getpid());
  return router.In([&] { return Sh("ip link set im0 netns " + test); }) && Sh("ip link del rt0") &&
         Sh(std::string("ip addr add ") + kLanPc + "/24 dev im0 && ip link set im0 up");
}

}  // namespace farlan

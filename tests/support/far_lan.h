// A LAN of a test's own, with real MAC addresses: a veth pair from the
// test's network namespace (im0, kLanPc) to a second namespace the test
// keeps (im1, kLanBox), where simulated boxes serve. Tests that use it run
// in a namespace of their own (CONFINED), so the pair reaches nothing else.
// Each step that fails says why (shell.h): the command and what it printed,
// or the call the kernel refused.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "shell.h"

namespace farlan {

using shell::Ran;
using shell::Sh;

constexpr char kLanPc[] = "10.254.44.1";
constexpr char kLanBox[] = "10.254.44.2";
constexpr char kLanBroadcast[] = "10.254.44.255";
// Behind a router (RouteThrough): the test's address and the router's.
constexpr char kRoutedPc[] = "10.254.45.1";
constexpr char kRouterWan[] = "10.254.45.254";

// The test's end of the pair, up with kLanPc; fails when no pair can be made.
inline Ran MakePair() {
  Sh("ip link del im0");  // none yet: harmless
  return Sh(std::string("ip link add im0 type veth peer name im1 && ip addr add ") + kLanPc +
            "/24 dev im0 && ip link set im0 up");
}
inline void DropPair() { Sh("ip link del im0"); }
// The test's end has its carrier (the far end is up).
inline bool PairUp() { return Sh("ip link show im0 | grep -q LOWER_UP"); }

// The kernel's refusal of a call, as a failed step.
inline Ran Refused(const char* call) { return Ran::Failed(std::string(call) + ": " + std::strerror(errno)); }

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
  Ran Make(const std::string& mac) {
    Ran made = MakeEmpty();
    if (!made) return made;
    made = Adopt("im1");
    if (!made) return made;
    return In([&] {
      return Sh("ip link set im1 address " + mac + " && ip addr add " + std::string(kLanBox) +
                "/24 dev im1 && ip link set im1 up");
    });
  }
  // Runs f (which returns a Ran or a bool) on a thread of its own inside the
  // namespace: what it starts (a simulated box) serves there.
  template <typename F>
  Ran In(F f) {
    Ran ran = Ran::Failed("the far end has no namespace");
    std::thread t([&] {
      if (fd_ < 0) return;
      ran = ::setns(fd_, CLONE_NEWNET) == 0 ? Ran(f()) : Refused("setns(net)");
    });
    t.join();
    return ran;
  }
  // An empty namespace of its own (loopback up), for Adopt to fill.
  Ran MakeEmpty() {
    Ran made;
    std::thread t([&] {
      if (::unshare(CLONE_NEWNET) != 0) made = Refused("unshare(net)");
      else if ((fd_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) < 0) made = Refused("open(its ns)");
      else made = Sh("ip link set lo up");
    });
    t.join();
    return made;
  }
  // Moves a link of the test's namespace into this one.
  Ran Adopt(const std::string& link) {
    std::promise<pid_t> tid;
    std::promise<void> moved;
    Ran entered;
    std::thread t([&] {
      if (fd_ < 0 || ::setns(fd_, CLONE_NEWNET) != 0) {
        entered = fd_ < 0 ? Ran::Failed("the far end has no namespace") : Refused("setns(net)");
        tid.set_value(0);
        return;
      }
      tid.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
      moved.get_future().wait();
    });
    const pid_t in = tid.get_future().get();
    if (in != 0) entered = Sh("ip link set " + link + " netns " + std::to_string(in));
    if (in != 0) moved.set_value();
    t.join();
    return entered;
  }
  // The far end takes another MAC (down and up again: wait for PairUp).
  Ran SetMac(const std::string& mac) {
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
inline Ran RouteThrough(FarLan& router, FarLan& lan) {
  Sh("ip link del rt0");  // none yet: harmless
  const std::string lanPc = kLanPc, wan = kRouterWan;
  Ran done = router.MakeEmpty();
  if (done) done = Sh("ip link add rt0 type veth peer name rt1");
  if (done) done = router.Adopt("im0");
  if (done) done = router.Adopt("rt1");
  if (done)
    done = router.In([&] {
      return Sh("ip addr add " + lanPc + "/24 dev im0 && ip link set im0 up && ip addr add " + wan +
                "/24 dev rt1 && ip link set rt1 up && /usr/sbin/sysctl -qw net.ipv4.ip_forward=1");
    });
  if (done)
    done = Sh(std::string("ip addr add ") + kRoutedPc + "/24 dev rt0 && ip link set rt0 up && ip route add " +
              "10.254.44.0/24 via " + wan);
  if (done) done = lan.In([&] { return Sh("ip route replace default via " + lanPc); });
  return done;
}
// Back on the far end's LAN: the test's end returns with kLanPc (wait for
// PairUp), and the router's pair goes.
inline Ran BackOnTheLan(FarLan& router) {
  const std::string test = std::to_string(::getpid());
  Ran done = router.In([&] { return Sh("ip link set im0 netns " + test); });
  if (done) done = Sh("ip link del rt0");
  if (done) done = Sh(std::string("ip addr add ") + kLanPc + "/24 dev im0 && ip link set im0 up");
  return done;
}

}  // namespace farlan

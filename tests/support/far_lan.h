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
  // The far end takes another MAC (down and up again: wait for PairUp).
  bool SetMac(const std::string& mac) {
    return In([&] { return Sh("ip link set im1 down && ip link set im1 address " + mac + " && ip link set im1 up"); });
  }

 private:
  int fd_ = -1;
};

}  // namespace farlan

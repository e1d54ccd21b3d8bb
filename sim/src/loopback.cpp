#include "sim/loopback.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include "platform/net/socket.h"

namespace boxsim {

bool IsLoopbackAddress(const std::string& ip) {
  in_addr a{};
  if (!pnet::ParseIPv4(ip, &a)) return false;
  return (ntohl(a.s_addr) >> 24) == 127;
}

}  // namespace boxsim

namespace boxsim {

bool IsServedAddress(const std::string& ip) {
  in_addr a{};
  if (!pnet::ParseIPv4(ip, &a)) return false;
  if (IsLoopbackAddress(ip)) return true;
  // The thread's namespace differs from the process's only after the thread
  // left it (unshare), which only a test does.
  struct stat mine {}, process {};
  return ::stat("/proc/thread-self/ns/net", &mine) == 0 && ::stat("/proc/self/ns/net", &process) == 0 &&
         mine.st_ino != process.st_ino;
}

}  // namespace boxsim

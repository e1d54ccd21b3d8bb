// corvane-boxsim: the simulated box on loopback, for the demo and for
// trying the client by hand. Prints its ports and serves until stopped.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "sim/box_sim.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

void Usage() {
  std::fprintf(stderr,
               "usage: corvane-boxsim [--address 127.x.y.z] [--rtsp-port N] [--cmd-port N]\n"
               "                      [--av-port N] [--lan-port N] [--lan-address 127.255.255.255]\n"
               "                      [--no-lan] [--box-id SIXSYM]\n"
               "Serves on loopback addresses only. Port 0 picks a free port.\n");
}

bool ParsePort(const char* s, std::uint16_t& out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!end || *end || v < 0 || v > 65535) return false;
  out = static_cast<std::uint16_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  boxsim::BoxSimOptions opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    bool ok = true;
    if (a == "--address" && hasValue) opt.address = argv[++i];
    else if (a == "--rtsp-port" && hasValue) ok = ParsePort(argv[++i], opt.rtspPort);
    else if (a == "--cmd-port" && hasValue) ok = ParsePort(argv[++i], opt.cmdPort);
    else if (a == "--av-port" && hasValue) ok = ParsePort(argv[++i], opt.avPort);
    else if (a == "--lan-port" && hasValue) ok = ParsePort(argv[++i], opt.lanPort);
    else if (a == "--lan-address" && hasValue) opt.lanListenAddress = argv[++i];
    else if (a == "--box-id" && hasValue) opt.boxId = argv[++i];
    else if (a == "--no-lan") opt.lan = false;
    else {
      Usage();
      return a == "--help" ? 0 : 2;
    }
    if (!ok) {
      Usage();
      return 2;
    }
  }
  boxsim::BoxSim sim;
  if (!sim.Start(opt)) {
    std::fprintf(stderr, "corvane-boxsim: cannot serve (addresses must be 127.x, ports free)\n");
    return 1;
  }
  std::printf("address %s\nrtsp %u\ncmd %u\nav %u\n", opt.address.c_str(), sim.RtspPort(),
              sim.CmdPort(), sim.AvPort());
  if (opt.lan) std::printf("lan %s:%u\n", opt.lanListenAddress.c_str(), sim.LanPort());
  std::fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sim.Stop();
  return 0;
}

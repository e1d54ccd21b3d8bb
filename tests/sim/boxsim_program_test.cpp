// The simulator program started by hand: it prints its ports, and with
// --stream sends live frames with the 20-byte header to whoever opens the
// A/V connection. Stopped by its process id.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "net/avlive.h"
#include "platform/net/socket.h"

namespace {

TEST(BoxSimProgram, StreamsLiveFramesToAClient) {
  const std::string program = std::string(CORVANE_BIN_DIR) + "/corvane-boxsim";
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << program;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a test that failed hard
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(program.c_str(), program.c_str(), "--address", "127.0.0.11", "--no-lan", "--stream", "--fast",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // Stopped by its id on every way out of the test.
  struct Stopper {
    pid_t pid;
    int status = -1;
    void Stop() {
      if (pid <= 0) return;
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
      pid = 0;
    }
    ~Stopper() { Stop(); }
  } stopper{pid};
  // "id ...", "address ...", "rtsp N", "cmd N", "av N"
  std::map<std::string, std::string> ports;
  FILE* f = fdopen(out[0], "r");
  char line[256];
  while (!ports.count("av") && std::fgets(line, sizeof line, f)) {
    std::istringstream is(line);
    std::string k, v;
    is >> k >> v;
    ports[k] = v;
  }
  ASSERT_TRUE(ports.count("av")) << "no ports printed";
  pnet::Socket av = pnet::TcpConnect("127.0.0.11", static_cast<std::uint16_t>(std::stoi(ports["av"])), 5000);
  ASSERT_TRUE(av.valid());
  int video = 0, audio = 0;
  for (int i = 0; i < 40; ++i) {
    AV_FRAME_HEADER h;
    ASSERT_TRUE(pnet::RecvExact(av.fd(), &h, sizeof h, 5000));
    const std::uint32_t len = h.dataLen;
    ASSERT_LE(len, AV_FRAME_MAX_BYTES);
    std::string data(len, '\0');
    ASSERT_TRUE(pnet::RecvExact(av.fd(), data.data(), data.size(), 5000));
    if (h.type == AV_FRAME_VIDEO) ++video;
    else if (h.type == AV_FRAME_AUDIO) ++audio;
    else ADD_FAILURE() << "type " << int(h.type);
  }
  EXPECT_GT(video, 0);
  EXPECT_GT(audio, 0);
  stopper.Stop();
  fclose(f);
  EXPECT_TRUE(WIFEXITED(stopper.status) && WEXITSTATUS(stopper.status) == 0);
}

}  // namespace

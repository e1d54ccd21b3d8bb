/*
 * Exercises the socket layer against the real kernel over loopback: connecting, waiting, sending,
 * UDP, socket options, descriptor ownership and IPv4 text. Most tests bind port 0 and ask
 * LocalPort what the kernel chose, which keeps parallel runs apart. ConnectedPair supplies both
 * ends of a TCP connection, and OpenFdCount is read before and after a step to reveal leaked
 * descriptors. Failures are checked by their errno value as well as by the result, since callers
 * need to tell a refusal from a time-out.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"

using namespace pnet;

namespace {

// Counts the entries in /proc/self/fd. The descriptor that opendir itself uses is included, so the
// figure is meaningful only when compared with another call; -1 means the directory could not be
// opened.
int OpenFdCount() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  EXPECT_TRUE(MakeAddr("127.0.0.1", port, &a));
  return a;
}

// A connected pair over loopback: (client, server side).
std::pair<Socket, Socket> ConnectedPair() {
  // One thread can do this alone because the kernel completes the handshake from the listen queue
  // before Accept is called. The listener closes on return, which leaves the accepted connection
  // intact.
  Socket l = TcpListen("127.0.0.1", 0, 4);
  EXPECT_TRUE(l.valid());
  Socket c = TcpConnect(Loopback(LocalPort(l.fd())), 5000);
  EXPECT_TRUE(c.valid());
  Socket s = Accept(l.fd(), nullptr, 5000);
  EXPECT_TRUE(s.valid());
  return {std::move(c), std::move(s)};
}

}  // namespace

TEST(TcpConnect, RefusedPortFailsWithoutLeakingDescriptors) {
  // A bound TCP socket that does not listen keeps the port ours and closed.
  Socket holder(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = Loopback(0);
  ASSERT_EQ(::bind(holder.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const uint16_t port = LocalPort(holder.fd());

  // Taken after the holder is open, so that the holder is part of both counts.
  const int before = OpenFdCount();
  // Repeated so that a descriptor lost on the failure path would add up.
  for (int i = 0; i < 20; ++i) {
    int err = 0;
    Socket s = TcpConnect(Loopback(port), 10000, &err);
    EXPECT_FALSE(s.valid());
    EXPECT_EQ(err, ECONNREFUSED);  // answered at once, not by the time-out
  }
  int err = 0;
  // The same check for the overload that takes the address as text.
  EXPECT_FALSE(TcpConnect("127.0.0.1", port, 10000, &err).valid());
  EXPECT_EQ(err, ECONNREFUSED);
  EXPECT_EQ(OpenFdCount(), before);
}

TEST(TcpConnect, TimesOutWhenTheListenerQueueIsFull) {
  // A listener that never accepts: once its queue is full the kernel drops
  // further SYNs, so the next connect neither succeeds nor is refused.
  Socket l = TcpListen("127.0.0.1", 0, 0);
  ASSERT_TRUE(l.valid());
  const sockaddr_in to = Loopback(LocalPort(l.fd()));
  const int before = OpenFdCount();
  std::vector<Socket> filled;
  bool timedOut = false;
  for (int i = 0; i < 16 && !timedOut; ++i) {
    int err = 0;
    Socket s = TcpConnect(to, 300, &err);
    if (s.valid()) {
      // Connections that got through stay open until the clear below, so they do not disturb the
      // descriptor comparison.
      filled.push_back(std::move(s));
      continue;
    }
    ASSERT_EQ(err, ETIMEDOUT);
    timedOut = true;
  }
  filled.clear();
  EXPECT_EQ(OpenFdCount(), before);
  // The skip comes after the leak check, so that check applies even where no time-out could be
  // provoked.
  if (!timedOut) GTEST_SKIP() << "this kernel accepted every connection; no time-out to observe";
}

TEST(TcpConnect, ReturnsABlockingConnectedSocket) {
  auto [c, s] = ConnectedPair();
  int flags = fcntl(c.fd(), F_GETFL, 0);
  // Connecting with a time-out must not leave the socket in non-blocking mode, or later plain
  // reads would fail with EAGAIN instead of waiting.
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(c.fd(), F_GETFD, 0) & FD_CLOEXEC, 0);
  sockaddr_in peer{};
  ASSERT_TRUE(PeerAddress(c.fd(), &peer));
  EXPECT_EQ(FormatIPv4(peer), "127.0.0.1");

  ASSERT_TRUE(SendAll(c.fd(), "hello"));
  char buf[5];
  // TCP may deliver the five bytes in pieces; RecvExact has to collect them all.
  ASSERT_TRUE(RecvExact(s.fd(), buf, 5, 5000));
  EXPECT_EQ(std::string(buf, 5), "hello");
}

TEST(Send, ClosedPeerGivesAnErrorNotSigpipe) {
  auto [c, s] = ConnectedPair();
  s.Close();
  // The first send may still be accepted; later ones hit the reset. Without
  // MSG_NOSIGNAL the default SIGPIPE action would end this test program.
  std::vector<char> chunk(64 * 1024, 'x');
  bool failed = false;
  int err = 0;
  // Tries at most 50 chunks of 64 KiB, leaving time for the peer's reset to arrive.
  for (int i = 0; i < 50 && !failed; ++i) failed = !SendAll(c.fd(), chunk.data(), chunk.size(), &err);
  EXPECT_TRUE(failed);
  // Which of the two appears depends on whether the reset is reported first or the connection is
  // already known to be closed.
  EXPECT_TRUE(err == EPIPE || err == ECONNRESET) << std::strerror(err);
}

TEST(Wait, ReportsDataTimeOutCloseAndBadDescriptor) {
  auto [c, s] = ConnectedPair();
  // The wait functions return 0 on time-out, 1 when ready and -1 on error; this test meets all
  // three.
  EXPECT_EQ(WaitReadable(s.fd(), 20), 0);
  EXPECT_EQ(WaitWritable(c.fd(), 5000), 1);
  ASSERT_TRUE(SendAll(c.fd(), "x"));
  EXPECT_EQ(WaitReadable(s.fd(), 5000), 1);
  char b;
  // Takes the byte out of the queue, so that the next readable report can come only from the
  // close.
  EXPECT_EQ(Recv(s.fd(), &b, 1), 1);
  c.Close();
  // An orderly close is readable; the read then returns 0.
  EXPECT_EQ(WaitReadable(s.fd(), 5000), 1);
  EXPECT_EQ(Recv(s.fd(), &b, 1), 0);
  EXPECT_EQ(WaitReadable(-1, 0), -1);

  char buf[4];
  int err = 0;
  // At the end of the stream the missing four bytes can't arrive, so the call has to fail.
  EXPECT_FALSE(RecvExact(s.fd(), buf, sizeof buf, 5000, &err));
}

TEST(Wait, ShutdownWakesABlockedReaderAndAcceptor) {
  auto [c, s] = ConnectedPair();
  Socket l = TcpListen("127.0.0.1", 0, 4);
  ASSERT_TRUE(l.valid());
  // Starts at a value that a one-byte read can't return, so the 0 checked below must come from the
  // reader.
  std::atomic<ssize_t> got{99};
  std::atomic<bool> acceptReturned{false};
  std::thread reader([&, fd = s.fd()] {
    char b;
    got = Recv(fd, &b, 1);  // blocks until shut down
  });
  std::thread acceptor([&] {
    Socket a = Accept(l.fd());  // no time-out
    acceptReturned = !a.valid();
  });
  // Gives both threads time to block. If one is late the outcome is the same, as a socket that has
  // been shut down returns at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Shutdown rather than close: on Linux, closing a descriptor does not wake a thread already
  // blocked on it, and the number could be reused meanwhile.
  s.ShutdownBoth();
  l.ShutdownBoth();
  reader.join();
  acceptor.join();
  EXPECT_EQ(got.load(), 0);
  EXPECT_TRUE(acceptReturned.load());
}

TEST(Accept, TimesOut) {
  Socket l = TcpListen("127.0.0.1", 0, 4);
  int err = 0;
  EXPECT_FALSE(Accept(l.fd(), nullptr, 20, &err).valid());
  // The listener is fine and merely idle, so the error must say time-out.
  EXPECT_EQ(err, ETIMEDOUT);
}

TEST(Udp, DatagramLongerThanTheBufferIsReportedTruncated) {
  Socket rx = UdpBind("127.0.0.1", 0, false, false);
  Socket tx = UdpBind("127.0.0.1", 0, false, false);
  ASSERT_TRUE(rx.valid() && tx.valid());
  const sockaddr_in to = Loopback(LocalPort(rx.fd()));
  struct Case {
    size_t sent, cap, got;
    bool truncated;
  };
  // One byte too many is cut to 66 and flagged, while an exact fit is not. An empty datagram is
  // valid too: for UDP a result of 0 does not mean the peer has closed.
  for (Case c : {Case{67, 66, 66, true}, Case{66, 66, 66, false}, Case{1, 66, 1, false},
                 Case{0, 66, 0, false}}) {
    SCOPED_TRACE(c.sent);
    std::vector<uint8_t> out(c.sent);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(UdpSendTo(tx.fd(), out.data(), out.size(), to), static_cast<ssize_t>(c.sent));
    ASSERT_EQ(WaitReadable(rx.fd(), 5000), 1);
    // Eight spare bytes follow the capacity that is passed on. The payload counts up from 0 to 66
    // at most, so it can't be mistaken for the 0xEE filler.
    std::vector<uint8_t> in(c.cap + 8, 0xEE);
    sockaddr_in from{};
    // Starts as the opposite of the expected value, so a call that leaves the flag unset fails the
    // test.
    bool truncated = !c.truncated;
    ASSERT_EQ(RecvFrom(rx.fd(), in.data(), c.cap, &from, &truncated), static_cast<ssize_t>(c.got));
    EXPECT_EQ(truncated, c.truncated);
    EXPECT_EQ(PortOf(from), LocalPort(tx.fd()));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.got, in.begin()));
    EXPECT_EQ(in[c.cap], 0xEE);  // nothing written past the buffer
  }
}

TEST(Udp, BroadcastNeedsTheFlagAndReachesLoopbackListeners) {
  // 127.255.255.255 is the broadcast address of lo: the datagram never
  // leaves the machine.
  Socket rx = UdpBind("", 0, false, true);
  ASSERT_TRUE(rx.valid());
  sockaddr_in to{};
  ASSERT_TRUE(MakeAddr("127.255.255.255", LocalPort(rx.fd()), &to));

  Socket plain = UdpBind("127.0.0.1", 0, false, false);
  int err = 0;
  // Success without the broadcast flag means that the host treats the address as an ordinary one,
  // so there is nothing to test.
  if (UdpSendTo(plain.fd(), "x", 1, to, &err) == 1)
    GTEST_SKIP() << "this host does not route 127.255.255.255 as a broadcast address";
  EXPECT_EQ(err, EACCES);

  Socket bc = UdpBind("127.0.0.1", 0, true, false);
  ASSERT_EQ(UdpSendTo(bc.fd(), "ping", 4, "127.255.255.255", LocalPort(rx.fd())), 4);
  // The destination must be a dotted address; a word is rejected with EINVAL.
  EXPECT_EQ(UdpSendTo(bc.fd(), "ping", 4, "broadcast", 1, &err), -1);
  EXPECT_EQ(err, EINVAL);
  ASSERT_EQ(WaitReadable(rx.fd(), 5000), 1);
  char buf[16];
  bool truncated = true;
  EXPECT_EQ(RecvFrom(rx.fd(), buf, sizeof buf, nullptr, &truncated), 4);
  EXPECT_FALSE(truncated);
  EXPECT_EQ(std::string(buf, 4), "ping");
}

TEST(Udp, AddressReuseLetsTwoSocketsShareAPort) {
  Socket a = UdpBind("127.0.0.1", 0, false, true);
  ASSERT_TRUE(a.valid());
  const uint16_t port = LocalPort(a.fd());
  int err = 0;
  // Sharing needs the reuse flag on both sockets: this bind lacks it and fails, while the one
  // below has it and succeeds.
  EXPECT_FALSE(UdpBind("127.0.0.1", port, false, false, &err).valid());
  EXPECT_EQ(err, EADDRINUSE);
  EXPECT_TRUE(UdpBind("127.0.0.1", port, false, true).valid());
  EXPECT_FALSE(UdpBind("not-an-ip", 0, false, false, &err).valid());
  EXPECT_EQ(err, EINVAL);
}

TEST(Udp, EphemeralPortsAreNeverSharedEvenWithReuse) {
  // Two parallel test processes each asking for "any port" must never end up
  // on one port, or one's broadcast reaches the other's listener.
  std::vector<Socket> held;
  std::set<uint16_t> ports;
  for (int i = 0; i < 800; ++i) {
    Socket s = UdpBind("", 0, true, true);
    ASSERT_TRUE(s.valid());
    // Inserting a port that is already in the set returns false, which exposes a port handed out
    // twice.
    EXPECT_TRUE(ports.insert(LocalPort(s.fd())).second) << "port " << LocalPort(s.fd());
    // Held open so that each port stays taken while the next one is chosen.
    held.push_back(std::move(s));
  }
  const uint16_t port = LocalPort(held.front().fd());
  // Asking for a port by number still allows sharing; the rule concerns just the ports that the
  // kernel picks.
  EXPECT_TRUE(UdpBind("", port, false, true).valid());
}

TEST(SocketOptions, BufferSizesAreApplied) {
  Socket s = UdpBind("127.0.0.1", 0, false, false);
  ASSERT_TRUE(SetBufferSizes(s.fd(), 32768, 131072));
  int snd = 0, rcv = 0;
  socklen_t len = sizeof(int);
  getsockopt(s.fd(), SOL_SOCKET, SO_SNDBUF, &snd, &len);
  getsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &rcv, &len);
  // Compared with "at least" because Linux doubles the requested size for its own bookkeeping and
  // reports the doubled value.
  EXPECT_GE(snd, 32768);
  EXPECT_GE(rcv, 131072);
  EXPECT_FALSE(SetBufferSizes(-1, 1024, 0));
}

TEST(SocketObject, OwnsAndMovesItsDescriptor) {
  const int before = OpenFdCount();
  {
    Socket a = UdpBind("127.0.0.1", 0, false, false);
    Socket b = std::move(a);
    // A moved-from socket has given its descriptor away, so its destructor has nothing to close.
    EXPECT_FALSE(a.valid());
    EXPECT_TRUE(b.valid());
    Socket c = UdpBind("127.0.0.1", 0, false, false);
    c = std::move(b);  // c's own descriptor is closed here
    // Two descriptors were opened and one was closed by the assignment, which leaves the one that
    // started in a.
    EXPECT_EQ(OpenFdCount(), before + 1);
  }
  EXPECT_EQ(OpenFdCount(), before);
}

TEST(Ipv4Text, ParsesOnlyStrictDottedQuads) {
  struct Case {
    std::string text;
    bool ok;
    const char* back;
  };
  // The text is a std::string so that the entry with an embedded NUL keeps its full length: seven
  // characters plus the NUL make 8. A parser that stopped at the NUL would accept it. Leading
  // zeros and hex are refused because other parsers read them in another base.
  const std::vector<Case> cases = {
      {"127.0.0.1", true, "127.0.0.1"},
      {"0.0.0.0", true, "0.0.0.0"},
      {"255.255.255.255", true, "255.255.255.255"},
      {"192.168.1.10", true, "192.168.1.10"},
      {"", false, nullptr},
      {"1.2.3", false, nullptr},
      {"1.2.3.4.5", false, nullptr},
      {"256.1.1.1", false, nullptr},
      {"1.2.3.1000", false, nullptr},
      {"01.2.3.4", false, nullptr},
      {"1..3.4", false, nullptr},
      {"1.2.3.4 ", false, nullptr},
      {" 1.2.3.4", false, nullptr},
      {"1.2.3.-4", false, nullptr},
      {"0x7f.0.0.1", false, nullptr},
      {"localhost", false, nullptr},
      {"1.2.3.4\n", false, nullptr},
      {std::string("1.2.3.4\0", 8), false, nullptr},
      {"1.2.3.4" + std::string(200, '0'), false, nullptr},
      {std::string(4096, '1'), false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 32));
    in_addr a{};
    // A marker value that shows whether a failed parse wrote to the output.
    a.s_addr = 0x12345678;
    EXPECT_EQ(ParseIPv4(c.text, &a), c.ok);
    if (c.ok) {
      EXPECT_EQ(FormatIPv4(a), c.back);
    } else {
      EXPECT_EQ(a.s_addr, 0x12345678u);  // untouched
    }
  }
}

TEST(Ipv4Text, ResolvesDottedTextAndLocalNames) {
  in_addr a{};
  ASSERT_TRUE(ResolveIPv4("127.0.0.2", &a));
  EXPECT_EQ(FormatIPv4(a), "127.0.0.2");
  ASSERT_TRUE(ResolveIPv4("localhost", &a));  // from the hosts file
  EXPECT_EQ(FormatIPv4(a), "127.0.0.1");
  int err = 0;
  EXPECT_FALSE(ResolveIPv4("", &a, &err));
  // Ten bytes with a NUL in the middle. Passed on as a C string it would shrink to "local", and a
  // different name would be looked up.
  EXPECT_FALSE(ResolveIPv4(std::string("local\0host", 10), &a, &err));
}

// One UDP exchange of the relay client with a pair of servers: a socket
// bound to a local port from a fresh port base (no address reuse),
// connected to the server asked, a request sent up to `tries` times with a
// wait for the answer after each, and a switch to the second server after
// `switchAfter` tries. Datagrams from any other address, truncated ones
// (unless the exchange reads a datagram cut to readLimit) and those the
// caller's judge ignores do not end a wait.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class RelayVerdict {
  Done,     // the answer ends the exchange
  NextTry,  // a valid answer that asks for the next try
  Wait,     // the server asks to wait: pause, then the next try
  Ignore,   // not an answer to this request; keep waiting
};

enum class RelayRun { Answered, TriesOut, NoSocket, Cancelled };

struct RelayExchange {
  const char* name = "";
  std::string servers[2];           // dotted IPv4 or host names
  std::uint16_t port = 0;
  int spread = 1;                   // remote port = port + r, r drawn mod spread
  int localOffset1 = 0, localOffset2 = 0;
  std::string bindAddress;
  int waitUs = 0;
  int tries = 6;
  int switchAfter = 3;
  bool keepServerAfterWait = false; // no switch once a server asked to wait
  int pauseBeforeBindMs = 0;
  int timeoutSleepMs = 10;
  int serverWaitMs = 3000;
  // 0: a datagram is read whole (a reply has the request's size, so a longer
  // one is no answer); else at most this many bytes of it are read and judged.
  std::size_t readLimit = 0;
  std::vector<std::uint8_t> request;
  // Called after each try's send (made or failed); may be empty.
  std::function<void()> onTry;

  // Outputs.
  int answeredBy = -1;              // index of the server whose answer ended it
  bool waitNoted = false;
};

// Runs the exchange. draw() gives numbers in 0..32,767 (port base and r);
// judge() classifies each datagram from the server asked; stop makes every
// wait and pause give up soon.
RelayRun RunRelayExchange(RelayExchange& ex, const std::function<int()>& draw,
                          const std::function<RelayVerdict(const std::uint8_t*, std::size_t)>& judge,
                          const std::atomic<bool>& stop);

// Sleeps ms, in short slices; false when stop was raised.
bool RelaySleep(int ms, const std::atomic<bool>& stop);

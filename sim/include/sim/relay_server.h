// Simulated relay server on one loopback address. It listens on a run of
// consecutive UDP ports (the relay client adds a small random number to its
// base ports) and answers lookups, notices, box queries, register and
// server queries and failure notices from a per-packet script: each request
// takes the next scripted answer, and the `then` answer once the script has
// run out. It speaks the service's documented layout and nothing more:
// every byte of an answer that the layout does not name is 0, and nothing
// of the request comes back in it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"

namespace boxsim {

enum class RelayRole { Lookup, Notice, BoxQuery, Register, ServerQuery, FailureNotice };

struct RelayAnswer {
  bool silent = false;
  std::int32_t code = 0;            // lookup status or link reply code
  std::string address;              // box address; register/server query: first server
  std::string address2;             // register/server query: second server
  std::string text;                 // lookup: text; box query: server text
  std::string passwordText;         // lookup: password-field text
  std::uint32_t port = 0, relayValue = 0, kind = 0;
  std::vector<std::uint32_t> channels;  // lookup: the first entries of the table
  // A forgery sent before the real answer: from another port of the same
  // address, or from another loopback address at the port asked. The next
  // scripted answer follows.
  bool fromOtherPort = false;
  std::string fromAddress;
  // Bytes sent: 0 the packet's size; fewer cut the answer there (a server
  // that sends only the fields it fills), more add zeros.
  std::size_t size = 0;
};
inline RelayAnswer SilentAnswer() {
  RelayAnswer a;
  a.silent = true;
  return a;
}
inline RelayAnswer CodeAnswer(std::int32_t code) {
  RelayAnswer a;
  a.code = code;
  return a;
}

struct RelayRequestRecord {
  RelayRole role = RelayRole::Lookup;
  std::uint32_t code = 0;           // lookup and notices: the request code
  std::string id;                   // lookup: block ID; link: the ID text
  std::string fullId, password, text;
  std::uint32_t kind = 0, relayValue = 0;
  std::uint16_t serverPort = 0;     // the port it arrived on
  std::uint16_t fromPort = 0;
  std::vector<std::uint8_t> bytes;  // the datagram as it came
};

class RelayServer {
 public:
  RelayServer() = default;
  ~RelayServer();
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  // Listens on address (a 127.x address), ports basePort..basePort+count-1;
  // basePort 0 picks a free run. Every role starts silent.
  bool Start(const std::string& address, std::uint16_t basePort = 0, int count = 8);
  void Stop();
  const std::string& Address() const { return address_; }
  std::uint16_t Port() const { return base_; }

  void Script(RelayRole role, std::vector<RelayAnswer> steps, RelayAnswer then = SilentAnswer());
  // Answers each request of `role` by what it asks (in place of a script).
  using Decider = std::function<RelayAnswer(const RelayRequestRecord&)>;
  void Decide(RelayRole role, Decider decide);
  std::vector<RelayRequestRecord> Requests() const;
  std::vector<RelayRequestRecord> Requests(RelayRole role) const;
  bool WaitRequests(RelayRole role, std::size_t n, int timeoutMs) const;

  // The answer to a request of `role` as it goes on the wire; empty for a
  // silent answer.
  static std::vector<std::uint8_t> EncodeAnswer(RelayRole role, const RelayAnswer& a);

 private:
  struct Plan {
    std::deque<RelayAnswer> steps;
    RelayAnswer then = SilentAnswer();
    Decider decide;
  };
  static std::vector<std::uint8_t> EncodePacket(RelayRole role, const RelayAnswer& a);
  void Proc();
  void Handle(int fd, const std::uint8_t* data, std::size_t len, const sockaddr_in& from);
  RelayAnswer Next(const RelayRequestRecord& request);

  std::string address_;
  std::uint16_t base_ = 0;
  std::vector<pnet::Socket> sockets_;
  pnet::Socket other_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::map<RelayRole, Plan> plans_;
  std::vector<RelayRequestRecord> requests_;
};

}  // namespace boxsim

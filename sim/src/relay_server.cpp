/*
 * Plays a scripted relay service on a run of consecutive loopback UDP ports. Proc polls the
 * sockets and passes whole datagrams to Handle, which parses and records the request, takes an
 * answer from Next, encodes it and sends it. Answers for a role come from a script or from a
 * callback. Plans and records are shared with callers under m_, while the sockets are set up
 * before the thread starts and torn down after it is joined. Start clears plans and records, so
 * scripts have to be set after it.
 */
#include "sim/relay_server.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "sim/loopback.h"

namespace boxsim {

namespace {

// The relay service's datagrams, little-endian, unnamed bytes 0.
// Lookup packet: 1,168 bytes, magic 0xFBDA at 0; request code + 99 at 4
// (a reply puts any positive value there), the code or the status at 8,
// block ID 12, full ID 24, password 36 (12 bytes each), text 76 (16), relay
// value 92, box address 96 (24), RTSP port 120, password-field text 124
// (16), 256 channel ids from 140. A reply fills 76 onwards only when found.
// Link packets: magic 0xDD8808 at 0, code at 4; box query 100 bytes (ID 8
// (32), kind 52; reply: server text 8 (12), address 20 (24), port 44,
// kind 52), register 204 (ID 8 and 20; reply: relay value 64, servers 92
// and 112 (20 each)), server query 128 (ID 8; reply: servers 44 and 64),
// failure notice 204 (ID 8 and 20; reply: the code alone).
constexpr std::uint32_t kLookupMagic = 0xFBDA;
constexpr std::size_t kLookupSize = 1168;
constexpr std::uint32_t kLookupCode = 0xED13;
constexpr std::uint32_t kFound = 0xED14;
constexpr std::uint32_t kLinkMagic = 0xDD8808;

// Ties a role to the code and exact size that identify its request; a reply is built at the same
// size. idWidth is the width of the ID field at offset 8.
struct LinkPacket {
  RelayRole role;
  std::uint32_t code;
  std::size_t size;
  std::size_t idWidth;
};
constexpr LinkPacket kLinkPackets[] = {
    {RelayRole::BoxQuery, 0xDF8066, 100, 32},
    {RelayRole::Register, 0xDF8006, 204, 12},
    {RelayRole::ServerQuery, 0xDF8001, 128, 12},
    {RelayRole::FailureNotice, 0xDF8137, 204, 12},
};

// Widening the bytes to 32 bits first keeps the shift by 24 out of signed int: DA FB 00 00 reads
// as 0xFBDA. The caller must know that off + 4 bytes exist.
std::uint32_t Get32(const std::uint8_t* p, std::size_t off) {
  return std::uint32_t{p[off]} | std::uint32_t{p[off + 1]} << 8 | std::uint32_t{p[off + 2]} << 16 |
         std::uint32_t{p[off + 3]} << 24;
}
void Put32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// A field's text ends at its first NUL or at the field's end.
std::string GetText(const std::uint8_t* p, std::size_t off, std::size_t width) {
  const auto* f = reinterpret_cast<const char*>(p + off);
  return std::string(f, strnlen(f, width));
}
// As much of the text as the field holds; a field it fills has no NUL.
void PutText(std::vector<std::uint8_t>& b, std::size_t off, std::size_t width, const std::string& t) {
  // Nothing is written after a short text, so the buffer must start zeroed for the text to end in
  // a NUL.
  std::memcpy(b.data() + off, t.data(), std::min(width, t.size()));
}

const LinkPacket* PacketOf(RelayRole role) {
  for (const LinkPacket& k : kLinkPackets)
    if (k.role == role) return &k;
  return nullptr;
}

// Which request a datagram is, and its fields; false for anything else.
bool ReadRequest(const std::uint8_t* p, std::size_t len, RelayRequestRecord& rec) {
  // The length is tested first, so Get32 doesn't read past a short datagram. A packet of this form
  // with another code counts as a Notice and isn't rejected.
  if (len == kLookupSize && Get32(p, 0) == kLookupMagic) {
    rec.code = Get32(p, 8);
    rec.role = rec.code == kLookupCode ? RelayRole::Lookup : RelayRole::Notice;
    rec.id = GetText(p, 12, 12);
    rec.fullId = GetText(p, 24, 12);
    rec.password = GetText(p, 36, 12);
    rec.text = GetText(p, 76, 16);
    rec.relayValue = Get32(p, 92);
    return true;
  }
  // Magic and code take eight bytes, which must exist before they are read. After that, a packet
  // needs both the code and the size of the same table row.
  if (len < 8 || Get32(p, 0) != kLinkMagic) return false;
  for (const LinkPacket& k : kLinkPackets) {
    if (Get32(p, 4) != k.code || len != k.size) continue;
    rec.role = k.role;
    rec.code = k.code;
    rec.id = GetText(p, 8, k.idWidth);
    if (k.role == RelayRole::BoxQuery) rec.kind = Get32(p, 52);
    return true;
  }
  return false;
}

}  // namespace

std::vector<std::uint8_t> RelayServer::EncodeAnswer(RelayRole role, const RelayAnswer& a) {
  if (a.silent) return {};
  std::vector<std::uint8_t> b = EncodePacket(role, a);
  // A nonzero size cuts the packet or pads it with zeros: size 50 keeps the first 50 bytes, and 0
  // leaves the normal length.
  if (a.size) b.resize(a.size, 0);
  return b;
}

std::vector<std::uint8_t> RelayServer::EncodePacket(RelayRole role, const RelayAnswer& a) {
  const auto code = static_cast<std::uint32_t>(a.code);
  if (role == RelayRole::Lookup || role == RelayRole::Notice) {
    std::vector<std::uint8_t> b(kLookupSize, 0);
    Put32(b, 0, kLookupMagic);
    Put32(b, 4, 1);
    Put32(b, 8, code);
    if (code == kFound) {
      PutText(b, 76, 16, a.text);
      Put32(b, 92, a.relayValue);
      PutText(b, 96, 24, a.address);
      Put32(b, 120, a.port);
      PutText(b, 124, 16, a.passwordText);
      // The cap at 256 puts the last id at 140 + 4 * 255 = 1160, so it ends at 1164, inside the
      // 1,168-byte packet.
      for (std::size_t i = 0; i < a.channels.size() && i < 256; ++i) Put32(b, 140 + 4 * i, a.channels[i]);
    }
    return b;
  }
  const LinkPacket* k = PacketOf(role);
  if (!k) return {};
  std::vector<std::uint8_t> b(k->size, 0);
  Put32(b, 0, kLinkMagic);
  Put32(b, 4, code);
  switch (role) {
    case RelayRole::BoxQuery:
      PutText(b, 8, 12, a.text);
      PutText(b, 20, 24, a.address);
      Put32(b, 44, a.port);
      Put32(b, 52, a.kind);
      break;
    case RelayRole::Register:
      Put32(b, 64, a.relayValue);
      PutText(b, 92, 20, a.address);
      PutText(b, 112, 20, a.address2);
      break;
    case RelayRole::ServerQuery:
      PutText(b, 44, 20, a.address);
      PutText(b, 64, 20, a.address2);
      break;
    default:
      break;
  }
  return b;
}

RelayServer::~RelayServer() { Stop(); }

bool RelayServer::Start(const std::string& address, std::uint16_t basePort, int count) {
  Stop();
  if (!IsLoopbackAddress(address) || count < 1) return false;
  // With basePort 0 the system picks the first port, and one of those after it may be taken, so a
  // broken run is dropped and a new one tried, up to 64 times. A fixed basePort gets one attempt.
  for (int attempt = 0; attempt < 64 && sockets_.empty(); ++attempt) {
    std::vector<pnet::Socket> run;
    pnet::Socket first = pnet::UdpBind(address, basePort, false, false);
    if (!first.valid()) {
      if (basePort != 0) return false;
      continue;
    }
    const std::uint16_t base = pnet::LocalPort(first.fd());
    run.push_back(std::move(first));
    for (int i = 1; i < count; ++i) {
      // The sum is an int and doesn't wrap: base 65534 with count 4 stops at i = 2, and the run is
      // too short.
      if (base + i > 65535) break;
      pnet::Socket s = pnet::UdpBind(address, static_cast<std::uint16_t>(base + i), false, false);
      if (!s.valid()) break;
      run.push_back(std::move(s));
    }
    if (static_cast<int>(run.size()) == count) {
      sockets_ = std::move(run);
      base_ = base;
    } else if (basePort != 0) {
      return false;
    }
  }
  if (sockets_.empty()) return false;
  other_ = pnet::UdpBind(address, 0, false, false);
  if (!other_.valid()) {
    sockets_.clear();
    return false;
  }
  address_ = address;
  {
    std::lock_guard lk(m_);
    plans_.clear();
    requests_.clear();
  }
  running_ = true;
  thread_ = std::thread([this] { Proc(); });
  return true;
}

void RelayServer::Stop() {
  if (running_.exchange(false) && thread_.joinable()) thread_.join();
  sockets_.clear();
  other_.Close();
}

void RelayServer::Script(RelayRole role, std::vector<RelayAnswer> steps, RelayAnswer then) {
  std::lock_guard lk(m_);
  Plan& p = plans_[role];
  p.steps.assign(steps.begin(), steps.end());
  p.then = then;
  // Next asks a decider first, so an old one must go or the new steps would not be used.
  p.decide = nullptr;
}

void RelayServer::Decide(RelayRole role, Decider decide) {
  std::lock_guard lk(m_);
  plans_[role] = Plan{};
  plans_[role].decide = std::move(decide);
}

std::vector<RelayRequestRecord> RelayServer::Requests() const {
  std::lock_guard lk(m_);
  return requests_;
}

std::vector<RelayRequestRecord> RelayServer::Requests(RelayRole role) const {
  std::vector<RelayRequestRecord> out;
  for (const auto& r : Requests())
    if (r.role == role) out.push_back(r);
  return out;
}

// Requests recorded before the call count too, so n is a total for the role since Start and not a
// number of new arrivals.
bool RelayServer::WaitRequests(RelayRole role, std::size_t n, int timeoutMs) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
    std::size_t k = 0;
    for (const auto& r : requests_)
      if (r.role == role) ++k;
    return k >= n;
  });
}

// Takes the scripted steps in order, then returns p.then again and again; a role without a plan
// gets a default one here. The decider runs with m_ held, so it must not call methods of this
// server that lock m_, such as Requests.
RelayAnswer RelayServer::Next(const RelayRequestRecord& request) {
  std::lock_guard lk(m_);
  Plan& p = plans_[request.role];
  if (p.decide) return p.decide(request);
  if (p.steps.empty()) return p.then;
  RelayAnswer a = p.steps.front();
  p.steps.pop_front();
  return a;
}

void RelayServer::Proc() {
  std::vector<pollfd> fds;
  for (const auto& s : sockets_) fds.push_back({s.fd(), POLLIN, 0});
  std::vector<std::uint8_t> buf(4096);
  while (running_) {
    for (auto& f : fds) f.revents = 0;
    if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
    for (auto& f : fds) {
      if (!(f.revents & POLLIN)) continue;
      sockaddr_in from{};
      bool truncated = false;
      const ssize_t n = pnet::RecvFrom(f.fd, buf.data(), buf.size(), &from, &truncated);
      if (n <= 0 || truncated) continue;
      Handle(f.fd, buf.data(), static_cast<std::size_t>(n), from);
    }
  }
}

void RelayServer::Handle(int fd, const std::uint8_t* data, std::size_t len, const sockaddr_in& from) {
  RelayRequestRecord rec;
  if (!ReadRequest(data, len, rec)) return;
  rec.serverPort = pnet::LocalPort(fd);
  rec.fromPort = pnet::PortOf(from);
  rec.bytes.assign(data, data + len);
  {
    std::lock_guard lk(m_);
    // Recorded before anything is sent, so a client that has its answer can rely on finding its
    // request in Requests.
    requests_.push_back(rec);
  }
  cv_.notify_all();

  // An answer sent from another port or address doesn't end the exchange: the plan's next answer
  // follows, until one goes out from the port asked or is silent. A script of one fromOtherPort
  // step and then a normal one thus sends two datagrams for one request. The limit of 8 stops a
  // plan that repeats such stray answers without end.
  for (int sent = 0; sent < 8; ++sent) {
    const RelayAnswer a = Next(rec);
    const std::vector<std::uint8_t> out = EncodeAnswer(rec.role, a);
    if (out.empty()) return;
    if (a.fromOtherPort) {
      pnet::UdpSendTo(other_.fd(), out.data(), out.size(), from);
    } else if (IsLoopbackAddress(a.fromAddress)) {
      // The port asked, from another address: only the address gives it away.
      pnet::Socket forger = pnet::UdpBind(a.fromAddress, rec.serverPort, false, true);
      if (forger.valid()) pnet::UdpSendTo(forger.fd(), out.data(), out.size(), from);
    } else {
      pnet::UdpSendTo(fd, out.data(), out.size(), from);
      return;
    }
  }
}

}  // namespace boxsim

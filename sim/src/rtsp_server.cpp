/*
 * Serves a scripted RTSP dialogue over TCP. AcceptProc gives an accepted connection its own Conn
 * and thread; ConnProc cuts the byte stream into requests, records them and sends what Answer
 * builds from a copy of the config. Two locks split the state: m_ guards config, requests and peer
 * ports, connsMutex_ the list of connections. A Conn stays listed until Stop, even after its
 * thread has ended, so GoDown and Stop can still reach its socket.
 */
#include "sim/rtsp_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "sim/loopback.h"

namespace boxsim {
namespace {

// Looks just after line breaks, so the request line isn't taken for a header. Letter case is
// ignored; "CSeq: 7" gives 7, and a missing header gives -1.
int HeaderInt(const std::string& text, const char* name) {
  const std::size_t n = std::strlen(name);
  std::size_t pos = 0;
  while ((pos = text.find("\r\n", pos)) != std::string::npos) {
    pos += 2;
    if (text.size() - pos > n && strncasecmp(text.c_str() + pos, name, n) == 0 &&
        text[pos + n] == ':')
      return std::atoi(text.c_str() + pos + n + 1);
  }
  return -1;
}

}  // namespace

RtspServer::~RtspServer() { Stop(); }

bool RtspServer::Start(const std::string& ip, std::uint16_t port) {
  if (!IsServedAddress(ip)) return false;
  listen_ = pnet::TcpListen(ip, port, 8);
  if (!listen_.valid()) return false;
  port_ = pnet::LocalPort(listen_.fd());
  {
    std::lock_guard lk(m_);
    requests_.clear();
    peerPorts_.clear();
  }
  running_ = true;
  acceptThread_ = std::thread([this] { AcceptProc(); });
  return true;
}

void RtspServer::Stop() {
  if (!running_.exchange(false)) return;
  listen_.ShutdownBoth();
  // With the accept thread gone no new Conn can appear, so the list taken below is complete. The
  // sockets are shut down before the joins to wake threads that wait on them.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::unique_ptr<Conn>> conns;
  {
    std::lock_guard lk(connsMutex_);
    conns.swap(conns_);
  }
  for (auto& c : conns) c->sock.ShutdownBoth();
  for (auto& c : conns)
    if (c->thread.joinable()) c->thread.join();
  listen_.Close();
}

void RtspServer::SetConfig(const RtspConfig& c) {
  std::lock_guard lk(m_);
  cfg_ = c;
}

RtspConfig RtspServer::Config() const {
  std::lock_guard lk(m_);
  return cfg_;
}

std::vector<RtspRequest> RtspServer::Requests() const {
  std::lock_guard lk(m_);
  return requests_;
}

std::vector<std::uint16_t> RtspServer::PeerPorts() const {
  std::lock_guard lk(m_);
  return peerPorts_;
}

bool RtspServer::WaitRequests(std::size_t n, int timeoutMs) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                      [&] { return requests_.size() >= n; });
}

void RtspServer::GoDown(int ms) {
  // Closed first, so that a client which reconnects at once is reset by AcceptProc and not served.
  down_.CloseFor(ms);
  std::lock_guard lk(connsMutex_);
  for (auto& c : conns_) c->sock.ShutdownBoth();
}

void RtspServer::AcceptProc() {
  int ids = 0;
  while (running_) {
    sockaddr_in peer{};
    pnet::Socket s = pnet::Accept(listen_.fd(), &peer, 200);
    if (!s.valid()) continue;
    if (down_.Closed()) {
      ResetConnection(s);
      continue;
    }
    {
      std::lock_guard lk(m_);
      peerPorts_.push_back(pnet::PortOf(peer));
    }
    auto c = std::make_unique<Conn>();
    c->sock = std::move(s);
    c->id = ++ids;
    Conn* raw = c.get();
    std::lock_guard lk(connsMutex_);
    // Tested under connsMutex_, which stays held until raw->thread is set, so GoDown and Stop
    // don't meet a Conn that is half set up.
    if (!running_) break;
    conns_.push_back(std::move(c));
    raw->thread = std::thread([this, raw] { ConnProc(raw); });
  }
}

void RtspServer::ConnProc(Conn* c) {
  const int fd = c->sock.fd();
  std::string in;
  char buf[4096];
  while (running_) {
    const int w = pnet::WaitReadable(fd, 250);
    if (w == 0) continue;
    ssize_t n = w > 0 ? pnet::Recv(fd, buf, sizeof buf) : -1;
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
    if (in.size() > 65536) break;  // no request is that long
    std::size_t end;
    // One receive can hold several requests or part of one; the loop takes the whole ones and
    // leaves the rest in the buffer for the next receive.
    while ((end = in.find("\r\n\r\n")) != std::string::npos) {
      RtspRequest req;
      req.text = in.substr(0, end + 4);
      in.erase(0, end + 4);
      // An error answer of the client ends with a second blank line.
      const std::size_t sp1 = req.text.find(' ');
      req.method = req.text.substr(0, sp1);
      if (sp1 != std::string::npos) {
        const std::size_t sp2 = req.text.find(' ', sp1 + 1);
        // The URL is the text between the first two spaces: "PLAY /a RTSP/1.0" gives /a.
        req.url = req.text.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
      }
      req.cseq = HeaderInt(req.text, "CSeq");
      if (req.cseq < 0) req.cseq = HeaderInt(req.text, "Cseq");
      req.connection = c->id;
      RtspConfig cfg;
      {
        std::lock_guard lk(m_);
        requests_.push_back(req);
        cfg = cfg_;
      }
      cv_.notify_all();
      // A client's own answer has RTSP/1.0 where a method would stand. It is recorded but gets no
      // reply, and the same goes for the silentOn method.
      if (req.method == "RTSP/1.0" || req.method == cfg.silentOn) continue;
      const std::string reply = Answer(req, cfg);
      if (reply.empty()) continue;
      bool ok;
      if (cfg.splitGapMs > 0) {
        // The second part takes the odd byte: 101 bytes go out as 50 and 51.
        const std::size_t half = reply.size() / 2;
        ok = pnet::SendAll(fd, reply.data(), half);
        std::this_thread::sleep_for(std::chrono::milliseconds(cfg.splitGapMs));
        ok = ok && pnet::SendAll(fd, reply.data() + half, reply.size() - half);
      } else {
        ok = pnet::SendAll(fd, reply);
      }
      if (!ok) break;
    }
  }
  c->sock.ShutdownBoth();
}

// A refused method keeps its headers and body, since ok changes the status line alone. Lines put
// into extra must end in CRLF, because the CRLF added after extra closes the header.
std::string RtspServer::Answer(const RtspRequest& req, const RtspConfig& cfg) const {
  bool ok = true;
  std::string extra, body;
  if (req.method == "DESCRIBE") {
    ok = cfg.describeOk;
    body = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=live\r\n";
    if (cfg.sdpMediaLine) body += "m=video 0 RTP/AVP 96\r\n";
    for (int t = 0; t < cfg.tracks; ++t) body += "a=control:trackID=" + std::to_string(t + 1) + "\r\n";
    extra = "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  } else if (req.method == "SETUP") {
    ok = cfg.setupOk;
    extra = "Session: " + cfg.session + ";timeout=60\r\nTransport: RTP/AVP;unicast\r\n";
  } else if (req.method == "PLAY") {
    ok = cfg.playOk;
    std::string value;
    // A given dudPortsValue is sent as it stands. Otherwise dudTokens 2 to 4 give "
    // 5001;stream_port=5002" for ports 5001 and 5002, 5 or more add three further ports, and below
    // 2 the header is left out.
    if (!cfg.dudPortsValue.empty()) {
      value = cfg.dudPortsValue;
    } else if (cfg.dudTokens >= 2) {
      // Token 2 carries a 12-character label, tokens 3 to 5 a 15-character one.
      value = " " + std::to_string(cfg.cmdPort) + ";stream_port=" + std::to_string(cfg.avPort);
      if (cfg.dudTokens >= 5) {
        // The spaces around the equals signs keep the three labels equally wide, so they are part
        // of the format.
        value += ";set_cmd_port = " + std::to_string(cfg.cfgCmdPort);
        value += ";set_av_port  = " + std::to_string(cfg.cfgAvPort);
        value += ";set_rtsp_port= " + std::to_string(cfg.cfgRtspPort);
      }
    }
    if (!value.empty()) extra = "dud_ports:" + value + "\r\n";
    extra += "Session: " + cfg.session + "\r\n";
  } else if (req.method == "TEARDOWN") {
    extra = "";
  } else {
    ok = false;
  }
  if (!cfg.pepOn.empty() && cfg.pepOn == req.method) extra += "PEP: {strength must}\r\n";
  std::string reply = ok ? "RTSP/1.0 200 OK\r\n" : "RTSP/1.0 454 Session Not Found\r\n";
  reply += "CSeq: " + std::to_string(req.cseq) + "\r\nServer: corvane-boxsim\r\n" + extra + "\r\n" + body;
  return reply;
}

}  // namespace boxsim

/*
 * Simulates a router's UPnP port mapping with an SSDP responder and a small HTTP server, each on
 * its own thread. A search answered by SsdpProc leads the client to DescriptionUrl; HttpProc hands
 * connections one at a time to Serve, which returns Description for a GET or runs Soap for a
 * control request. Soap is where the mapping table changes. Config, records and mappings are
 * shared under m_, and DescriptionUrl, Description and Soap lock it themselves, so they must be
 * called without it held.
 */
#include "sim/upnp_gateway.h"

#include <sys/socket.h>

#include <chrono>
#include <cstring>

namespace boxsim {
namespace {

constexpr const char* kUrn = "urn:schemas-upnp-org:service:";

// Gives the text between the first open and the next close: "x=5;y" with open "x=" and close ";"
// gives 5. A missing marker and an empty value both give an empty string, so callers can't tell
// them apart.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const auto b = text.find(open);
  if (b == std::string::npos) return {};
  const auto e = text.find(close, b + open.size());
  return e == std::string::npos ? std::string() : text.substr(b + open.size(), e - b - open.size());
}

std::string Arg(const std::string& body, const std::string& name) {
  return Between(body, "<" + name + ">", "</" + name + ">");
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The request's bytes once its header and Content-Length body are in.
bool Whole(const std::string& r) {
  const auto end = r.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  // Header names may come in either case, so the search runs on an upper-case copy. The 15 further
  // down is the length of "CONTENT-LENGTH:".
  const std::string head = Upper(r.substr(0, end));
  const auto cl = head.find("CONTENT-LENGTH:");
  if (cl == std::string::npos) return true;
  const std::size_t len = std::strtoul(head.c_str() + cl + 15, nullptr, 10);
  // The 4 is the blank-line marker: with end at 100 and a length of 20, the request is whole at
  // 124 bytes.
  return r.size() - end - 4 >= len;
}

std::string Answer(int status, const std::string& body, bool contentLength) {
  std::string s = "HTTP/1.1 " + std::to_string(status) + (status / 100 == 2 ? " OK" : " Error") +
                  "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nServer: SimRouter/1.0 UPnP/1.0\r\n";
  // Without the length, a client learns where the body ends from the closed connection.
  if (contentLength) s += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return s + "Connection: close\r\n\r\n" + body;
}

}  // namespace

UpnpGateway::~UpnpGateway() { Stop(); }

bool UpnpGateway::Start(const std::string& address, std::uint16_t ssdpPort, std::uint16_t httpPort) {
  in_addr local{};
  if (!pnet::ParseIPv4(address, &local)) return false;
  address_ = address;
  // Any address at the SSDP port, so the group, the broadcast and the
  // router's own address all reach it; joined on the interface that has
  // the address.
  ssdp_ = pnet::UdpBind("", ssdpPort, true, true);
  http_ = pnet::TcpListen(address, httpPort, 8);
  if (!ssdp_ || !http_) return false;
  ip_mreq join{};
  pnet::ParseIPv4("239.255.255.250", &join.imr_multiaddr);
  join.imr_interface = local;
  if (::setsockopt(ssdp_.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) return false;
  // Read back so that a request for port 0 yields the real port. It is set before the threads
  // start, since both put it into the URLs they send.
  httpPort_ = pnet::LocalPort(http_.fd());
  running_ = true;
  ssdpThread_ = std::thread([this] { SsdpProc(); });
  httpThread_ = std::thread([this] { HttpProc(); });
  return true;
}

void UpnpGateway::Stop() {
  if (!running_.exchange(false)) return;
  http_.ShutdownBoth();
  // Both threads are joined before the sockets close, since they use the descriptors until they
  // see running_ false.
  if (ssdpThread_.joinable()) ssdpThread_.join();
  if (httpThread_.joinable()) httpThread_.join();
  ssdp_.Close();
  http_.Close();
}

std::string UpnpGateway::DescriptionUrl() const {
  std::lock_guard lk(m_);
  const std::string host = cfg_.locationHost.empty() ? address_ : cfg_.locationHost;
  return "http://" + host + ":" + std::to_string(httpPort_) + "/rootDesc.xml";
}

void UpnpGateway::SetConfig(const UpnpGatewayConfig& c) {
  std::lock_guard lk(m_);
  cfg_ = c;
}

std::vector<UpnpRequestRecord> UpnpGateway::Searches() const {
  std::lock_guard lk(m_);
  return searches_;
}

std::vector<UpnpRequestRecord> UpnpGateway::HttpRequests() const {
  std::lock_guard lk(m_);
  return requests_;
}

std::map<std::pair<std::string, int>, UpnpMapping> UpnpGateway::Mappings() const {
  std::lock_guard lk(m_);
  return mappings_;
}

bool UpnpGateway::WaitMappings(std::size_t n, int timeoutMs) const {
  std::unique_lock lk(m_);
  // Equality lets a caller wait for deletions as well: n = 0 is met once the table is empty. A
  // table that already holds more than n doesn't meet it.
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return mappings_.size() == n; });
}

std::string UpnpGateway::Description() const {
  std::lock_guard lk(m_);
  const std::string base = "http://" + (cfg_.urlBaseHost.empty() ? address_ : cfg_.urlBaseHost) + ":" +
                           std::to_string(httpPort_);
  std::string services;
  auto service = [&](const char* type, const char* id) {
    services += std::string("<service><serviceType>") + kUrn + type + ":1</serviceType><serviceId>urn:upnp-org:serviceId:" +
                id + "</serviceId><SCPDURL>/" + id + ".xml</SCPDURL><controlURL>" + cfg_.controlPath +
                "</controlURL><eventSubURL>/evt/" + id + "</eventSubURL></service>";
  };
  // describeIp is separate from answerIp, so the router can answer an IP search and yet leave that
  // service out of its description.
  if (cfg_.describeIp) service("WANIPConnection", "WANIPConn1");
  if (cfg_.answerPpp) service("WANPPPConnection", "WANPPPConn1");
  // The padding comment stands before the WAN connection services and moves them further into the
  // document: padding 5000 puts 5,007 more bytes in front of them.
  return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
         "<specVersion><major>1</major><minor>0</minor></specVersion>" +
         (cfg_.urlBase ? "<URLBase>" + base + "</URLBase>" : std::string()) +
         "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
         "<friendlyName>Simulated router</friendlyName><serviceList><service><serviceType>"
         "urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType><controlURL>/ctl/L3F</controlURL>"
         "</service></serviceList><deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1"
         "</deviceType><deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1"
         "</deviceType>" +
         (cfg_.padding ? "<!--" + std::string(cfg_.padding, 'x') + "-->" : std::string()) + "<serviceList>" +
         services + "</serviceList></device></deviceList></device></deviceList></device></root>\r\n";
}

void UpnpGateway::SsdpProc() {
  char buf[2048];
  while (running_) {
    if (pnet::WaitReadable(ssdp_.fd(), 50) != 1) continue;
    sockaddr_in from{};
    bool cut = false;
    const ssize_t n = pnet::RecvFrom(ssdp_.fd(), buf, sizeof buf, &from, &cut);
    if (n <= 0) continue;
    const std::string text(buf, static_cast<std::size_t>(n));
    if (text.rfind("M-SEARCH ", 0) != 0) continue;
    UpnpGatewayConfig c;
    {
      std::lock_guard lk(m_);
      searches_.push_back({pnet::FormatIPv4(from), text});
      c = cfg_;
    }
    const std::string st = Between(text, "\r\nST: ", "\r\n");
    // These two service types, matched in full, are the ones that can get an answer. A search
    // without an ST line leaves st empty and matches neither.
    const bool ip = st == std::string(kUrn) + "WANIPConnection:1";
    const bool ppp = st == std::string(kUrn) + "WANPPPConnection:1";
    if (!((ip && c.answerIp) || (ppp && c.answerPpp))) continue;
    const std::string reply = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + st +
                              "\r\nUSN: uuid:5ad1-sim::" + st + "\r\nEXT:\r\nSERVER: SimRouter/1.0 UPnP/1.0\r\n"
                              "Location: " + DescriptionUrl() + "\r\n\r\n";
    if (c.answerDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.answerDelayMs));
    // ssdp_ is bound to no particular address, so a socket bound here fixes the source address the
    // client sees, the router's own or replyFrom. Its port is one the system picks.
    pnet::Socket out = pnet::UdpBind(c.replyFrom.empty() ? address_ : c.replyFrom, 0, false, true);
    if (out) pnet::UdpSendTo(out.fd(), reply.data(), reply.size(), from);
  }
}

void UpnpGateway::HttpProc() {
  while (running_) {
    sockaddr_in peer{};
    pnet::Socket conn = pnet::Accept(http_.fd(), &peer, 100);
    if (!conn) continue;
    Serve(std::move(conn), pnet::FormatIPv4(peer));
  }
}

void UpnpGateway::Serve(pnet::Socket conn, const std::string& from) {
  std::string req;
  char buf[4096];
  while (!Whole(req) && req.size() < 65536) {
    // A client that sends nothing for 2 seconds is dropped; connections are served in turn, so it
    // would hold up the others.
    if (pnet::WaitReadable(conn.fd(), 2000) != 1) return;
    const ssize_t n = pnet::Recv(conn.fd(), buf, sizeof buf);
    if (n <= 0) return;
    req.append(buf, static_cast<std::size_t>(n));
  }
  UpnpGatewayConfig c;
  {
    std::lock_guard lk(m_);
    requests_.push_back({from, req});
    c = cfg_;
  }
  const auto bodyAt = req.find("\r\n\r\n");
  const std::string body = req.substr(bodyAt + 4);
  if (req.rfind("GET ", 0) == 0) {
    const std::string answer = Answer(200, Description(), c.contentLength);
    // In pieces when asked, so a reader that takes one receive is cut.
    const std::size_t pieces = static_cast<std::size_t>(std::max(1, c.descriptionPieces));
    // Rounded up so that the pieces cover the whole answer: 1,000 bytes in 3 pieces give 334, 334
    // and 332. The minimum of 1 above keeps the divisor from being 0.
    const std::size_t size = (answer.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < answer.size(); at += size) {
      if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.piecePauseMs));
      if (!pnet::SendAll(conn.fd(), answer.substr(at, size))) return;
    }
    return;
  }
  const bool post = req.rfind("POST ", 0) == 0;
  if (!post && req.rfind("M-POST ", 0) != 0) {
    pnet::SendAll(conn.fd(), Answer(405, "", true));
    return;
  }
  // The search isn't tied to the start of a line, so a prefixed name such as 01-SOAPAction, which
  // M-POST requests may carry, is found too.
  const std::string soapAction = Between(req, "SOAPAction: \"", "\"");
  // Without a # find returns npos, and npos + 1 is 0, so the whole text becomes the action.
  const std::string action = soapAction.substr(soapAction.find('#') + 1);
  int status = 200;
  // Soap sets status through its reference, so it has to run before Answer reads it.
  const std::string out = Soap(action, body, post, status);
  pnet::SendAll(conn.fd(), Answer(status, out, c.contentLength));
}

std::string UpnpGateway::Soap(const std::string& action, const std::string& body, bool post, int& status) {
  std::lock_guard lk(m_);
  status = post ? cfg_.postStatus : cfg_.mpostStatus;
  auto fault = [&](int code, const char* text) {
    status = 500;
    return "<?xml version=\"1.0\"?><s:Envelope><s:Body><s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError"
           "</faultstring><detail><UPnPError><errorCode>" + std::to_string(code) + "</errorCode><errorDescription>" +
           text + "</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>";
  };
  if (status / 100 != 2) return fault(401, "Invalid Action");
  const std::string protocol = Arg(body, "NewProtocol");
  // atoi turns a missing port into 0, which then stands in the key.
  const int external = std::atoi(Arg(body, "NewExternalPort").c_str());
  const auto key = std::make_pair(protocol, external);
  if (action == "AddPortMapping") {
    if (cfg_.refuseAdd) return fault(718, "ConflictInMappingEntry");
    UpnpMapping m{protocol, external, std::atoi(Arg(body, "NewInternalPort").c_str()),
                  Arg(body, "NewInternalClient"), Arg(body, "NewPortMappingDescription"),
                  Arg(body, "NewEnabled"), Arg(body, "NewLeaseDuration")};
    auto it = mappings_.find(key);
    // A client may add its own mapping again, which replaces the old entry. If client A holds TCP
    // 8000, A can move it to another internal port, but client B gets 718.
    if (it != mappings_.end() && it->second.client != m.client) return fault(718, "ConflictInMappingEntry");
    mappings_[key] = m;
    cv_.notify_all();
    return "<?xml version=\"1.0\"?><s:Envelope><s:Body><u:AddPortMappingResponse/></s:Body></s:Envelope>";
  }
  if (action == "DeletePortMapping") {
    if (cfg_.refuseDelete) return fault(606, "Action not authorized");
    // erase returns the number of entries removed, so 0 means the mapping wasn't there.
    if (mappings_.erase(key) == 0) return fault(714, "NoSuchEntryInArray");
    cv_.notify_all();
    return "<?xml version=\"1.0\"?><s:Envelope><s:Body><u:DeletePortMappingResponse/></s:Body></s:Envelope>";
  }
  return fault(401, "Invalid Action");
}

}  // namespace boxsim

/*
 * Opens port mappings on the LAN's router over UPnP and takes them back. A call runs through
 * Prepare, which finds the PC's own address and, once per object, searches for the router:
 * Discover asks by SSDP, ReadDescription fetches the description by HTTP and keeps its control
 * URL. InvokeAction then posts the SOAP request there. Mappings the router accepted are kept in
 * m_mappings; ClosePort deletes just those, and the destructor closes whatever is left. Trusted
 * ties the URLs to m_nRouter, so that must be set before a URL is used.
 */
#include "setup/my_upnp.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/base/text.h"
#include "platform/net/socket.h"
#include "setup/texts.h"
#include "setup/upnp_http.h"

namespace {

constexpr const char* kSoapEnvelope = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kSoapEncoding = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* kUserAgent = "User-Agent:Microsoft-ATL-Native/7.00";

// Network byte order, as s_addr holds it. 0 stands for text that does not parse, so the callers
// treat 0 as no address.
std::uint32_t Ip(const std::string& text) {
  in_addr a{};
  return pnet::ParseIPv4(text, &a) ? a.s_addr : 0;
}

std::string Element(const std::string& name, const std::string& value) {
  return "<" + name + ">" + value + "</" + name + ">";
}

}  // namespace

MyUPnP::MyUPnP(const DozariSettings& settings, std::shared_ptr<SetupNetInfo> net,
               const std::atomic<bool>* cancel)
    : m_settings(settings), m_net(std::move(net)), m_cancel(cancel) {}

// The loop passes remove as false: an erase inside ClosePort would invalidate the iterators of the
// loop over m_mappings.
MyUPnP::~MyUPnP() {
  // Whatever this object mapped goes off the router again.
  for (const UPNPNAT_MAPPING& m : m_mappings) ClosePort(m, false);
  m_mappings.clear();
}

void MyUPnP::LookupLocalAddress() {
  // From the interfaces: the host name can stand for a loopback address.
  m_strLocalAddress = m_net->LocalAddress();
  m_nLocalAddress = Ip(m_strLocalAddress);
  if (m_nLocalAddress == 0) m_strLocalAddress.clear();
}

// Order matters here: the private address check and the later search both use m_nLocalAddress, so
// it is looked up first. A control URL found earlier is used again without a new search.
int MyUPnP::Prepare() {
  if (m_nLocalAddress == 0 || m_strLocalAddress.empty()) LookupLocalAddress();
  if (!IsPrivateAddress(m_nLocalAddress)) {
    m_strLastError = "You aren't behind a Hardware Firewall or Router";
    return UPNPR_NOT_BEHIND_ROUTER;
  }
  if (m_strControlUrl.empty() && !EnsureDiscovered()) {
    m_strLastError = "Can not found a UPnP Router";
    return UPNPR_NO_ROUTER;
  }
  return UPNPR_OK;
}

int MyUPnP::OpenPort(UPNPNAT_MAPPING& mapping) {
  std::uint32_t flags = 0;
  if (!m_net->ConnectedState(flags)) return UPNPR_NO_CONNECTION;
  if (flags & INTERNET_CONNECTION_MODEM) return UPNPR_NOT_BEHIND_ROUTER;
  if (const int rc = Prepare(); rc != UPNPR_OK) return rc;
  if (Cancelled()) return UPNPR_NO_ROUTER;
  const std::string protocol = mapping.protocol == 0 ? "TCP" : "UDP";
  // 0 asks for the same port outside as inside: internal 6000 with external 0 becomes 6000 on both
  // sides.
  if (mapping.externalPort == 0) mapping.externalPort = mapping.internalPort;
  const std::string description = "DirErov (" + WideToUtf8(mapping.description) + ")";
  const std::string args = Element("NewRemoteHost", "") +
                           Element("NewExternalPort", std::to_string(mapping.externalPort)) +
                           Element("NewProtocol", protocol) +
                           Element("NewInternalPort", std::to_string(mapping.internalPort)) +
                           Element("NewInternalClient", m_strLocalAddress) + Element("NewEnabled", "1") +
                           Element("NewPortMappingDescription", description) +
                           Element("NewLeaseDuration", "0");
  if (!InvokeAction(args, "AddPortMapping")) {
    m_strLastError = "External NAT port in use";
    return UPNPR_PORT_IN_USE;
  }
  // Recorded after the router said yes, so a refused mapping is not deleted later: it may belong
  // to another program.
  m_mappings.push_back(mapping);
  return UPNPR_OK;
}

// The flag says whether the record goes too; it stays when the router does not confirm the
// deletion, so the destructor tries again.
int MyUPnP::ClosePort(UPNPNAT_MAPPING mapping, bool remove) {
  if (const int rc = Prepare(); rc != UPNPR_OK) return rc;
  const bool tcp = mapping.protocol == 0;
  auto it = m_mappings.begin();
  for (; it != m_mappings.end(); ++it)
    if (it->externalPort == mapping.externalPort && (it->protocol == 0) == tcp) break;
  if (it == m_mappings.end()) {
    m_strLastError = "Port mapping not owned by this class";
    return UPNPR_NOT_MAPPED_HERE;
  }
  const std::string args = Element("NewRemoteHost", "") +
                           Element("NewExternalPort", std::to_string(mapping.externalPort)) +
                           Element("NewProtocol", tcp ? "TCP" : "UDP");
  if (!InvokeAction(args, "DeletePortMapping")) {
    m_strLastError = "Error getting StaticPortMappingCollection";
    return UPNPR_DELETE_FAILED;
  }
  if (remove) m_mappings.erase(it);
  return UPNPR_OK;
}

bool MyUPnP::EnsureDiscovered() {
  // One search per object: after a failed or cancelled one, later calls answer no at once instead
  // of waiting again.
  if (m_bDiscoveryTried) return !m_strControlUrl.empty();
  m_bDiscoveryTried = true;
  return Discover();
}

bool MyUPnP::Discover() {
  pnet::Socket sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sock) return false;
  // Without SO_BROADCAST the send to the subnet's broadcast address would be refused.
  const int on = 1;
  ::setsockopt(sock.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);

  // The group, the router and the subnet's broadcast; a destination of 0
  // would reach the PC itself and is left out.
  const std::vector<SetupAdapter> adapters = m_net->Adapters();
  std::uint32_t gateway = 0;
  for (const SetupAdapter& a : adapters)
    if ((gateway = Ip(a.gateway)) != 0) break;
  std::vector<std::uint32_t> destinations = {Ip(m_settings.ssdpAddress), gateway};
  if (!adapters.empty()) {
    const std::uint32_t addr = Ip(adapters[0].address), mask = Ip(adapters[0].mask);
    destinations.push_back(addr ? ((addr & mask) | ~mask) : 0);
  }
  // Only a router in the PC's own private subnet is believed.
  std::uint32_t ownMask = 0;
  // The mask comes from the adapter that holds the PC's own address; if none does it stays 0 and
  // no sender is believed.
  for (const SetupAdapter& a : adapters)
    if (Ip(a.address) == m_nLocalAddress && m_nLocalAddress != 0) ownMask = Ip(a.mask);
  auto believed = [&](std::uint32_t sender) {
    return ownMask != 0 && IsPrivateAddress(sender) && (sender & ownMask) == (m_nLocalAddress & ownMask);
  };

  // Every answer within the wait is read: another host of the LAN may
  // answer before the router does. Both service types are asked for until
  // the gateway answers: a router that speaks only WANPPPConnection is
  // still preferred to another host that answers for WANIPConnection.
  struct Answer {
    std::uint32_t sender;
    std::string serviceType, location;
  };
  std::vector<Answer> answers;
  std::vector<char> buf(m_settings.httpReplyMax);
  bool gatewayAnswered = false;
  for (const char* type : {"WANIPConnection", "WANPPPConnection"}) {
    if (gatewayAnswered) break;
    m_strServiceType = WideToUtf8(g_strUpnpSchemaPrefix) + "service:" + type + ":1";
    const std::string search = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: " +
                               std::to_string(m_settings.ssdpMx) + "\r\nST: " + m_strServiceType + "\r\n\r\n";
    const std::string wire = Utf8ToAnsi(search);
    for (int round = 0; round < 2; ++round)
      for (std::size_t d = 0; d < destinations.size(); ++d) {
        if (destinations[d] == 0) continue;
        in_addr to{};
        to.s_addr = destinations[d];
        // A failed send (no route, say) leaves the other destinations.
        pnet::UdpSendTo(sock.fd(), wire.data(), wire.size(), pnet::MakeAddr(to, m_settings.ssdpPort));
        if (d + 1 < destinations.size())
          std::this_thread::sleep_for(std::chrono::milliseconds(m_settings.ssdpPauseMs));
      }
    // The wait, in slices so that a cancel ends it; the default gateway's
    // own answer ends it too, as nothing can come that is preferred to it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_settings.ssdpWaitMs);
    while (!gatewayAnswered && !Cancelled()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      // 100 ms is about the longest a cancel goes unnoticed here; with 250 ms left the waits are
      // about 100, 100 and 50.
      const int ready = pnet::WaitReadable(sock.fd(), static_cast<int>(std::min<long long>(left.count(), 100)));
      if (ready < 0) break;
      if (ready == 0) continue;
      sockaddr_in from{};
      bool truncated = false;
      const ssize_t n = pnet::RecvFrom(sock.fd(), buf.data(), buf.size(), &from, &truncated);
      if (n <= 0 || !believed(from.sin_addr.s_addr)) continue;
      Answer a{from.sin_addr.s_addr, {}, {}};
      if (!ReadSsdpAnswer(std::string(buf.data(), static_cast<std::size_t>(n)), a.serviceType, a.location)) continue;
      gatewayAnswered = gatewayAnswered || a.sender == gateway;
      // One router can answer several times, as it is asked in two rounds and by more than one
      // address. Sender and location decide; the service type heard first is kept.
      bool known = false;
      for (const Answer& b : answers) known = known || (b.sender == a.sender && b.location == a.location);
      if (!known) answers.push_back(std::move(a));
    }
    if (Cancelled()) return false;
  }
  sock.Close();

  // The default gateway's answers first (either type), then the others as
  // they came.
  std::stable_partition(answers.begin(), answers.end(), [&](const Answer& a) { return a.sender == gateway; });
  // m_nRouter is set before ReadDescription, which accepts a location only on that host. A
  // candidate whose description fails gives way to the next one, and the service type now comes
  // from the answer, not from the last search.
  for (const Answer& a : answers) {
    m_nRouter = a.sender;
    m_strServiceType = a.serviceType;
    m_strLocation = a.location;
    if (ReadDescription()) return true;
  }
  m_nRouter = 0;
  return false;
}

// The host has to be a dotted address equal to the router that answered: a host name parses to 0
// and is refused, even if it would resolve to the router.
bool MyUPnP::Trusted(const std::string& url) const {
  const SplitUrlResult u = SplitUrl(url);
  return !u.host.empty() && u.port != 0 && m_nRouter != 0 && Ip(u.host) == m_nRouter;
}

bool MyUPnP::ReadDescription() {
  if (m_strServiceType.empty() || m_strLocation.empty()) return false;
  const SplitUrlResult u = SplitUrl(m_strLocation);
  if (u.host.empty() || !Trusted(m_strLocation)) return false;
  const std::string request = "GET " + u.path + " HTTP/1.1\r\nHOST: " + u.hostPort + "\r\n" + kUserAgent +
                              "\r\nACCEPT-LANGUAGE: en\r\n\r\n";
  const auto answer = HttpExchange(u.host, u.port, Utf8ToAnsi(request), m_settings);
  std::string body;
  if (!answer || !CheckHttpStatus(*answer, &body)) return false;
  // The description's control URL goes through a local, so m_strControlUrl takes no URL that
  // Trusted has not accepted.
  std::string control = m_strControlUrl;
  ReadDescriptionText(body, m_strServiceType, u.hostPort, m_strBaseUrl, control);
  // A control URL on another host is not followed.
  m_strControlUrl = Trusted(control) ? control : std::string();
  return !m_strControlUrl.empty();
}

bool MyUPnP::InvokeAction(const std::string& args, const std::string& action) {
  if (m_strControlUrl.empty()) return false;
  const SplitUrlResult u = SplitUrl(m_strControlUrl);
  if (u.host.empty() || !Trusted(m_strControlUrl)) return false;
  // Converted before the header is built, because Content-Length has to count the bytes that are
  // sent.
  const std::string body = Utf8ToAnsi(std::string("<?xml version=\"1.0\"?><s:Envelope\r\n    xmlns:s=\"") +
                                      kSoapEnvelope + "\"\r\n    s:encodingStyle=\"" + kSoapEncoding +
                                      "\">\r\n  <s:Body>\r\n    <u:" + action + " xmlns:u=\"" +
                                      m_strServiceType + "\">\r\n" + args + "    </u:" + action +
                                      ">\r\n  </s:Body>\r\n</s:Envelope>\r\n\r\n");
  const std::string rest = Utf8ToAnsi(u.path + " HTTP/1.1\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"" +
                                      m_strServiceType + "#" + action + "\"\r\n" + kUserAgent + "\r\nHOST: " +
                                      u.hostPort + "\r\nContent-Length: " + std::to_string(body.size()) +
                                      "\r\n\r\n") +
                           body;
  // M-POST gets one try when POST brings no answer or a status that CheckHttpStatus rejects; the
  // first success ends the loop.
  for (const char* method : {"POST ", "M-POST "}) {
    const auto answer = HttpExchange(u.host, u.port, method + rest, m_settings);
    if (answer && CheckHttpStatus(*answer)) return true;
  }
  return false;
}

namespace {

// Tests one UDP port by mapping it and at once taking the mapping back; a fresh MyUPnP for each
// call means a fresh router search.
class MyUpnpPortTest : public CUpnpPortTest {
 public:
  MyUpnpPortTest(const DozariSettings& s, std::shared_ptr<SetupNetInfo> net) : s_(s), net_(std::move(net)) {}
  int TestUdpPort(std::uint16_t port, const std::wstring& description) override {
    MyUPnP upnp(s_, net_);
    UPNPNAT_MAPPING m;
    m.internalPort = m.externalPort = port;
    m.protocol = 1;
    m.description = description;
    // The result of the open is what counts. After a failed open ClosePort finds no record and
    // sends no delete; after a failed delete the destructor tries once more.
    const int rc = upnp.OpenPort(m);
    upnp.ClosePort(m, true);
    return rc;
  }

 private:
  DozariSettings s_;
  std::shared_ptr<SetupNetInfo> net_;
};

}  // namespace

std::unique_ptr<CUpnpPortTest> MakeMyUpnpPortTest(const DozariSettings& settings,
                                                  std::shared_ptr<SetupNetInfo> net) {
  return std::make_unique<MyUpnpPortTest>(settings, std::move(net));
}

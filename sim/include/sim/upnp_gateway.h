// Simulated router: the UPnP Internet gateway the wizard maps its test port
// on. SSDP on UDP 1900 (joined to 239.255.255.250 on the interface holding
// its address), its device description over HTTP and SOAP AddPortMapping /
// DeletePortMapping on a mapping table. Every answer can be scripted: which
// searches it answers, where its URLs point, how its description comes,
// what status each form of a SOAP request gets. It serves on an address of
// this host only (127.x, or an address a test put on lo or a veth in a
// namespace of its own).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/net/socket.h"

namespace boxsim {

struct UpnpGatewayConfig {
  bool answerIp = true;          // the WANIPConnection search
  bool answerPpp = true;         // the WANPPPConnection search (and the service described)
  bool describeIp = true;        // the description lists WANIPConnection
  std::string replyFrom;         // SSDP answers from this address; empty: the gateway's
  int answerDelayMs = 0;         // each SSDP answer this long after its search
  std::string locationHost;      // LOCATION's host; empty: the gateway's
  bool urlBase = true;           // the description carries URLBase
  std::string urlBaseHost;       // URLBase's host; empty: the gateway's
  std::string controlPath = "/ctl/IPConn";  // begins with "/", or an absolute URL
  int postStatus = 200;          // what a POST gets (500: try M-POST)
  int mpostStatus = 200;
  bool refuseAdd = false;        // AddPortMapping: 500 for both forms
  bool refuseDelete = false;
  int descriptionPieces = 1;     // the description sent in this many pieces
  int piecePauseMs = 0;          // between the pieces
  std::size_t padding = 0;       // bytes of comment before the service list
  bool contentLength = true;     // the answers carry Content-Length
};

struct UpnpMapping {
  std::string protocol;
  int externalPort = 0;
  int internalPort = 0;
  std::string client;
  std::string description;
  std::string enabled;
  std::string lease;
};

struct UpnpRequestRecord {
  std::string from;  // sender address
  std::string text;  // as received
};

class UpnpGateway {
 public:
  UpnpGateway() = default;
  ~UpnpGateway();
  UpnpGateway(const UpnpGateway&) = delete;
  UpnpGateway& operator=(const UpnpGateway&) = delete;

  // address must be on an interface of this host; httpPort 0 picks one.
  bool Start(const std::string& address, std::uint16_t ssdpPort = 1900, std::uint16_t httpPort = 0);
  void Stop();
  std::uint16_t HttpPort() const { return httpPort_; }
  std::string DescriptionUrl() const;

  void SetConfig(const UpnpGatewayConfig& c);
  std::vector<UpnpRequestRecord> Searches() const;
  std::vector<UpnpRequestRecord> HttpRequests() const;
  // Keyed by (protocol, external port).
  std::map<std::pair<std::string, int>, UpnpMapping> Mappings() const;
  bool WaitMappings(std::size_t n, int timeoutMs) const;

  // The description as the configuration writes it.
  std::string Description() const;

 private:
  void SsdpProc();
  void HttpProc();
  void Serve(pnet::Socket conn, const std::string& from);
  std::string Soap(const std::string& action, const std::string& body, bool post, int& status);

  std::string address_;
  pnet::Socket ssdp_, http_;
  std::uint16_t httpPort_ = 0;
  std::thread ssdpThread_, httpThread_;
  std::atomic<bool> running_{false};
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  UpnpGatewayConfig cfg_;
  std::vector<UpnpRequestRecord> searches_, requests_;
  std::map<std::pair<std::string, int>, UpnpMapping> mappings_;
};

}  // namespace boxsim

// The wizard's client of the router's UPnP gateway: finds the WAN connection
// service (SSDP), reads the device description for its control URL and adds
// or deletes port mappings (SOAP, service version 1). It keeps the mappings
// it made and deletes whatever is left on the router when it is destroyed,
// so no port stays open behind the wizard.
//
// Trust: only an SSDP answer from a private address in the PC's own subnet
// counts, and the description and control URLs must name that host; any
// other answer reads as no router, and nothing is sent to it. Every answer
// within the wait is read, for both service types unless the PC's default
// gateway answers the first; the gateway's answer, of either type, is tried
// first (it ends the wait), and the others follow in the order they came.
//
// One thread uses an object; every call blocks it (SSDP up to 4 s per
// service type, each HTTP try up to the connection, 5 s and 600 ms). The
// optional cancel flag cuts the SSDP waits short and stops new mappings;
// deleting a mapping is never cut short.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "platform/base/wintypes.h"
#include "setup/net_info.h"
#include "setup/settings.h"
#include "setup/upnp_port_test.h"

struct UPNPNAT_MAPPING {
  WORD internalPort = 0;
  WORD externalPort = 0;   // 0: the internal port, filled in when mapped
  int protocol = 1;        // 0 TCP, anything else UDP
  std::wstring description;  // the router gets "DirErov (description)"
};

class MyUPnP {
 public:
  MyUPnP(const DozariSettings& settings, std::shared_ptr<SetupNetInfo> net,
         const std::atomic<bool>* cancel = nullptr);
  ~MyUPnP();
  MyUPnP(const MyUPnP&) = delete;
  MyUPnP& operator=(const MyUPnP&) = delete;

  // UPNPR_*; on success the mapping (external port filled in) is listed.
  int OpenPort(UPNPNAT_MAPPING& mapping);
  // UPNPR_*; on success the list entry goes when remove is set.
  int ClosePort(UPNPNAT_MAPPING mapping, bool remove);

  const std::string& ServiceType() const { return m_strServiceType; }
  const std::string& ControlUrl() const { return m_strControlUrl; }
  const std::string& LastError() const { return m_strLastError; }
  std::size_t MappingCount() const { return m_mappings.size(); }

 private:
  bool EnsureDiscovered();
  bool Discover();
  bool ReadDescription();
  bool InvokeAction(const std::string& args, const std::string& action);
  void LookupLocalAddress();
  // The steps OpenPort and ClosePort share: the local address, the
  // private-address test and discovery. UPNPR_OK to go on.
  int Prepare();
  bool Trusted(const std::string& url) const;
  bool Cancelled() const { return m_cancel && m_cancel->load(); }

  DozariSettings m_settings;
  std::shared_ptr<SetupNetInfo> m_net;
  const std::atomic<bool>* m_cancel;

  std::string m_strServiceType;
  std::string m_strLocation;
  std::string m_strBaseUrl;
  std::string m_strControlUrl;
  std::list<UPNPNAT_MAPPING> m_mappings;
  std::string m_strLocalAddress;
  std::uint32_t m_nLocalAddress = 0;  // network byte order
  std::uint32_t m_nRouter = 0;        // the answering gateway, network byte order
  std::string m_strLastError;
  bool m_bDiscoveryTried = false;
};

// The start page's one-call test bound to MyUPnP.
std::unique_ptr<CUpnpPortTest> MakeMyUpnpPortTest(const DozariSettings& settings,
                                                  std::shared_ptr<SetupNetInfo> net);

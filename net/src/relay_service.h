// What the login needs of the relay client. The manager calls it through
// this interface so that the relay client plugs in without the login
// knowing its insides; without one, every relay step fails.
#pragma once

#include <memory>
#include <string>

#include "owner.h"

class TZ_NET_RelayService {
 public:
  virtual ~TZ_NET_RelayService() = default;

  // The relay lookup for a relay ID: servers are MainQhubIP, BackQhubIP,
  // IP1, IP2 (ANSI). Returns the lookup's status (0xED14 found); when found,
  // the outs hold the password-field text, the address, port and relay value.
  virtual int Lookup(const std::string& boxId, const std::string& password,
                     const std::string servers[4], std::string& passwordText,
                     std::string& address, unsigned& port, unsigned& relayValue) = 0;
  // The lookup servers now in use (saved to configure.ini after a found lookup).
  virtual void LookupServers(std::string& mainServer, std::string& backServer) = 0;
  // Outcome notice of a relay-lookup login: 1 accepted, 2 logged out, -1 failed.
  // The notice runs on by itself; a tear-down does not stop it.
  virtual void Notify(int outcome) = 0;
  // The relay link, the last way of the link strategy: 1 with address and
  // port, else the result code that becomes NET_ERROR.
  virtual int Link(const std::string& fullId, const TZ_NET_RelayHosts& hosts,
                   std::string& address, unsigned& port) = 0;
  virtual void LinkFailureNotice() = 0;
  // Entry of the found lookup's channel-id table (0 outside 0..255).
  virtual int GetChgTvChid(int index) = 0;
  // A tear-down makes a lookup or link in progress give up; the next login
  // resets it.
  virtual void Cancel() = 0;
  virtual void ResetCancel() = 0;
};

struct TZ_NET_RelaySettings;
// The relay service over the relay client, the one a manager uses unless
// told otherwise.
std::unique_ptr<TZ_NET_RelayService> MakeRelayService(const TZ_NET_RelaySettings& settings);

// Status the login uses when no relay client is plugged in (no server).
constexpr int RELAY_SERVICE_NONE_STATUS = 0xED1A;
// NET_ERROR of a relay link without a relay client (no answer).
constexpr int RELAY_SERVICE_NONE_LINK = 0xDF8010;

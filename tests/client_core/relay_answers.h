// The relay service as the roads over the simulated relay servers have it:
// its servers named in configure.ini, and a lookup that finds the box.
#pragma once

#include <cstdint>
#include <string>

#include "net/relay_packets.h"
#include "sim/relay_server.h"

// [MainQhubIP] to [IP2] of configure.ini, every one at `address`.
inline std::string RelayServersIni(const char* address) {
  std::string servers;
  for (const char* section : {"MainQhubIP", "BackQhubIP", "IP1", "IP2"})
    servers += std::string("[") + section + "]\nip=" + address + "\n";
  return servers;
}

// The relay server finds the box at address:port (its channels 1 and 2)
// and hears how the login went.
inline void ScriptFindingTheBox(boxsim::RelayServer& relay, const char* address,
                                std::uint16_t port) {
  boxsim::RelayAnswer found = boxsim::CodeAnswer(CMS_ACK_FOUND);
  found.address = address;
  found.port = port;
  found.passwordText = "box-pass";
  found.text = "session";
  found.channels = {1, 2};
  relay.Script(boxsim::RelayRole::Lookup, {}, found);
  relay.Script(boxsim::RelayRole::Notice, {}, boxsim::CodeAnswer(CMS_ACK_FOUND));
}

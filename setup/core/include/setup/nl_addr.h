// IPv4 addresses of the interfaces over rtnetlink: a dump with each
// address's flags and label, and adding or deleting one address. Shared by
// the network information (which reads) and the address helper (the only
// program that writes, and the only one with the right to).
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

struct NlAddress {
  unsigned ifIndex = 0;
  in_addr address{};      // network byte order
  int prefix = 0;
  unsigned flags = 0;     // IFA_F_*
  std::string label;      // the address's label, e.g. "eth0:dz"
  bool permanent() const;  // not a leased (dynamic) address
};

// Every IPv4 address in the kernel's order; false when the dump fails.
bool NlDumpAddresses(std::vector<NlAddress>& out);
// 0 when done, else an errno value (EEXIST when the address is there).
int NlAddAddress(unsigned ifIndex, in_addr address, int prefix, const std::string& label);
int NlDeleteAddress(unsigned ifIndex, in_addr address, int prefix);

// IPv4 addresses of the interfaces over rtnetlink: a dump with each
// address's flags and label, and adding or deleting one address; a dump of
// the IPv4 routes; and one interface's link state. Shared by the network information (which reads) and
// the address helper (the only program that writes, and the only one with
// the right to).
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
// Sets the interface's promote_secondaries: deleting its first address of a
// subnet then keeps the subnet's others. 0 when done, else an errno value.
int NlPromoteSecondaries(unsigned ifIndex);

struct NlRoute {
  unsigned table = 0;
  unsigned char type = 0;  // RTN_*
  in_addr destination{};   // network byte order
  int prefix = 0;
  unsigned oif = 0;        // 0 when the route names no one interface
};

// Every IPv4 route of every table; false when the dump fails.
bool NlDumpRoutes(std::vector<NlRoute>& out);

struct NlLink {
  unsigned flags = 0;           // IFF_*, with IFF_LOWER_UP (a carrier) and IFF_DORMANT
  unsigned char operState = 0;  // IF_OPER_*
  // A carrier, and the state "up". "Unknown" is not enough: it is what a
  // bridge that never had a port reports, carrier and all.
  bool carries() const;
};

// The link state of the interface with this index; false when there is no
// such interface or the kernel cannot be asked.
bool NlGetLink(unsigned ifIndex, NlLink& out);

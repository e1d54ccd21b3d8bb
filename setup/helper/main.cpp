// DozariAddr: the one part of the wizard that may change the PC's
// addresses. The LAN search asks it to put one of the ten temporary box-subnet
// addresses on an interface, and to take it off again. It holds the right to
// (CAP_NET_ADMIN as a file capability, set once at installation) and so
// refuses everything else: any other address, any other mask, an interface
// that does not exist, and removing an address it did not put there. Its
// addresses carry the label "<interface>:dz", which is how it knows them.
//
//   DozariAddr add IFINDEX ADDRESS      0 added, 3 there already
//   DozariAddr remove IFINDEX ADDRESS   0 removed
//   DozariAddr cleanup                  0; removes every address it left
// Other exit codes: 1 the kernel refused, 2 the request was refused here.
#include <arpa/inet.h>
#include <net/if.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "setup/nl_addr.h"
#include "setup/settings.h"

namespace {

constexpr int kDone = 0, kFailed = 1, kRefused = 2, kExists = 3;
constexpr int kPrefix = 24;
constexpr const char* kLabelTail = ":dz";

// The ten addresses are plain ASCII.
std::string Narrow(const wchar_t* w) {
  std::string s;
  while (*w) s += static_cast<char>(*w++);
  return s;
}

std::string Dotted(in_addr a) {
  char buf[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &a, buf, sizeof buf) ? buf : "";
}

int Refuse(const char* why) {
  std::fprintf(stderr, "DozariAddr: %s\n", why);
  return kRefused;
}

// One of the ten temporary addresses, else false.
bool KnownAddress(const char* text, in_addr* out) {
  for (const wchar_t* a : g_DefaultBoxAddresses)
    if (Narrow(a) == text) return inet_pton(AF_INET, text, out) == 1;
  return false;
}

// A decimal interface index of an interface that exists, else 0.
unsigned KnownInterface(const char* text, std::string* name) {
  if (!*text || std::strlen(text) > 9) return 0;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return 0;
  const unsigned index = static_cast<unsigned>(std::stoul(text));
  char buf[IF_NAMESIZE] = {};
  if (index == 0 || !if_indextoname(index, buf)) return 0;
  *name = buf;
  return index;
}

bool Ours(const NlAddress& a) {
  const std::size_t n = std::strlen(kLabelTail);
  if (a.prefix != kPrefix || a.label.size() < n || a.label.compare(a.label.size() - n, n, kLabelTail) != 0)
    return false;
  for (const wchar_t* t : g_DefaultBoxAddresses)
    if (Narrow(t) == Dotted(a.address)) return true;
  return false;
}

int Add(unsigned index, const std::string& name, in_addr address) {
  // A label holds at most 15 characters.
  const std::string label = name.substr(0, IF_NAMESIZE - 1 - std::strlen(kLabelTail)) + kLabelTail;
  const int rc = NlAddAddress(index, address, kPrefix, label);
  if (rc == 0) return kDone;
  if (rc == EEXIST) return kExists;
  std::fprintf(stderr, "DozariAddr: adding failed: %s\n", std::strerror(rc));
  return kFailed;
}

int Remove(unsigned index, in_addr address) {
  std::vector<NlAddress> list;
  if (!NlDumpAddresses(list)) return kFailed;
  for (const NlAddress& a : list)
    if (a.ifIndex == index && a.address.s_addr == address.s_addr && Ours(a)) {
      const int rc = NlDeleteAddress(index, address, kPrefix);
      if (rc == 0) return kDone;
      std::fprintf(stderr, "DozariAddr: removing failed: %s\n", std::strerror(rc));
      return kFailed;
    }
  return Refuse("not an address of ours");
}

int Cleanup() {
  std::vector<NlAddress> list;
  if (!NlDumpAddresses(list)) return kFailed;
  int result = kDone;
  for (const NlAddress& a : list)
    if (Ours(a) && NlDeleteAddress(a.ifIndex, a.address, kPrefix) != 0) result = kFailed;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "cleanup") == 0) return Cleanup();
  if (argc != 4) return Refuse("usage: DozariAddr add|remove IFINDEX ADDRESS | cleanup");
  const bool add = std::strcmp(argv[1], "add") == 0;
  if (!add && std::strcmp(argv[1], "remove") != 0) return Refuse("unknown request");
  std::string name;
  const unsigned index = KnownInterface(argv[2], &name);
  if (index == 0) return Refuse("no such interface");
  in_addr address{};
  if (!KnownAddress(argv[3], &address)) return Refuse("not one of the temporary addresses");
  return add ? Add(index, name, address) : Remove(index, address);
}

/*
 * Talks to the Linux kernel over rtnetlink to list, add and delete IPv4 addresses, to list routes,
 * and to read a link's state or set one of its options. Each exchange has a socket of its own and
 * a sequence number that its answers must carry. Changes go out with an acknowledgement asked for,
 * and ReadAnswer turns the kernel's reply into 0 or a positive errno. Lists go through DumpIPv4,
 * which reads until the kernel ends the dump and hands on the matching messages. NlGetLink reads
 * its own reply, as that has neither ending.
 */
#include "setup/nl_addr.h"

#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/ip.h>
#include <poll.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// One netlink socket for one exchange.
class NlSocket {
 public:
  NlSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
  ~NlSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  NlSocket(const NlSocket&) = delete;
  NlSocket& operator=(const NlSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The attributes follow the two heads directly, as the kernel reads one unbroken message;
// nlmsg_len marks how much of attrs is used.
struct AddrRequest {
  nlmsghdr nh;
  ifaddrmsg ifa;
  char attrs[256];
};

// Appends at the aligned end of the message: a 4-byte address added at length 24 takes 8 bytes and
// makes it 32. rta_len is the size without padding, nlmsg_len the size with it. What does not fit
// is left out and the length stays.
void AddAttr(AddrRequest& r, unsigned short type, const void* data, std::size_t len) {
  const std::size_t at = NLMSG_ALIGN(r.nh.nlmsg_len);
  const std::size_t size = RTA_LENGTH(len);
  if (at + RTA_ALIGN(size) > sizeof r) return;
  auto* rta = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&r) + at);
  rta->rta_type = type;
  rta->rta_len = static_cast<unsigned short>(size);
  std::memcpy(RTA_DATA(rta), data, len);
  r.nh.nlmsg_len = static_cast<unsigned>(at + RTA_ALIGN(size));
}

bool SendRequest(int fd, const void* msg, std::size_t len) {
  sockaddr_nl kernel{};
  // nl_pid stays 0, which addresses the kernel.
  kernel.nl_family = AF_NETLINK;
  return ::sendto(fd, msg, len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
         static_cast<ssize_t>(len);
}

// Reads until the kernel's answer to seq ends; each message goes to onMessage.
// Returns 0, or the error the kernel reported, or an errno of the socket.
template <typename F>
int ReadAnswer(int fd, unsigned seq, F&& onMessage) {
  alignas(nlmsghdr) char buf[16384];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int w = ::poll(&p, 1, 5000);
    if (w < 0 && errno == EINTR) continue;
    if (w != 1) return ETIMEDOUT;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    int left = static_cast<int>(n);
    for (auto* nh = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(nh, left); nh = NLMSG_NEXT(nh, left)) {
      if (nh->nlmsg_seq != seq) continue;
      if (nh->nlmsg_type == NLMSG_DONE) return 0;
      if (nh->nlmsg_type == NLMSG_ERROR) {
        if (nh->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return EPROTO;
        const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(nh));
        // The kernel sends the errno negated: -17 comes back as 17, EEXIST.
        return -e->error;  // 0 is the acknowledgement
      }
      onMessage(nh);
    }
  }
}

int Change(unsigned short type, unsigned short flags, unsigned ifIndex, in_addr address, int prefix,
           const std::string* label) {
  NlSocket s;
  if (s.fd() < 0) return errno;
  AddrRequest r{};
  r.nh.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
  r.nh.nlmsg_type = type;
  // NLM_F_ACK makes the kernel confirm success too; without it ReadAnswer would wait until its
  // timeout.
  r.nh.nlmsg_flags = static_cast<unsigned short>(NLM_F_REQUEST | NLM_F_ACK | flags);
  r.nh.nlmsg_seq = 1;
  r.ifa.ifa_family = AF_INET;
  r.ifa.ifa_prefixlen = static_cast<unsigned char>(prefix);
  r.ifa.ifa_index = ifIndex;
  // The two differ on point-to-point links, where IFA_ADDRESS is the peer; here both are the PC's
  // own address.
  AddAttr(r, IFA_LOCAL, &address, sizeof address);
  AddAttr(r, IFA_ADDRESS, &address, sizeof address);
  if (label) {
    AddAttr(r, IFA_LABEL, label->c_str(), label->size() + 1);
    // The subnet's broadcast, as a hand-made address of that size gets.
    const std::uint32_t mask = prefix == 0 ? 0 : htonl(~0u << (32 - prefix));
    in_addr b{};
    b.s_addr = (address.s_addr & mask) | ~mask;
    AddAttr(r, IFA_BROADCAST, &b, sizeof b);
  }
  if (!SendRequest(s.fd(), &r, r.nh.nlmsg_len)) return errno;
  return ReadAnswer(s.fd(), 1, [](const nlmsghdr*) {});
}

// Asks the kernel for every IPv4 object of one kind (Msg is the kind's
// head, whose first byte is the family); each message of the answer that is
// `answer` and holds a whole head goes to onMessage. True when the dump ended.
template <typename Msg, typename F>
bool DumpIPv4(unsigned short request, unsigned short answer, unsigned seq, F&& onMessage) {
  NlSocket s;
  if (s.fd() < 0) return false;
  struct {
    nlmsghdr nh;
    Msg msg;
  } req{};
  // The head must start where the kernel looks for it; padding between the members would shift it.
  static_assert(offsetof(decltype(req), msg) == NLMSG_HDRLEN);
  req.nh.nlmsg_len = NLMSG_LENGTH(sizeof(Msg));
  req.nh.nlmsg_type = request;
  req.nh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  req.nh.nlmsg_seq = seq;
  reinterpret_cast<unsigned char&>(req.msg) = AF_INET;
  if (!SendRequest(s.fd(), &req, req.nh.nlmsg_len)) return false;
  // An error or a timeout gives false, but what was handed to onMessage before stays handed over,
  // so a caller's list can be partly filled.
  return ReadAnswer(s.fd(), seq, [&](const nlmsghdr* nh) {
    if (nh->nlmsg_type != answer || nh->nlmsg_len < NLMSG_LENGTH(sizeof(Msg))) return;
    const auto* msg = static_cast<const Msg*>(NLMSG_DATA(nh));
    if (*reinterpret_cast<const unsigned char*>(msg) == AF_INET) onMessage(nh, msg);
  }) == 0;
}

}  // namespace

bool NlAddress::permanent() const { return (flags & IFA_F_PERMANENT) != 0; }

bool NlDumpAddresses(std::vector<NlAddress>& out) {
  out.clear();
  return DumpIPv4<ifaddrmsg>(RTM_GETADDR, RTM_NEWADDR, 2, [&](const nlmsghdr* nh, const ifaddrmsg* ifa) {
    NlAddress a;
    a.ifIndex = ifa->ifa_index;
    a.prefix = ifa->ifa_prefixlen;
    a.flags = ifa->ifa_flags;
    bool haveLocal = false;
    int len = static_cast<int>(IFA_PAYLOAD(nh));
    for (auto* rta = IFA_RTA(ifa); RTA_OK(rta, len); rta = RTA_NEXT(rta, len)) {
      const std::size_t size = RTA_PAYLOAD(rta);
      // On a point-to-point link IFA_ADDRESS is the other end, so IFA_LOCAL wins in whichever
      // order they come.
      if ((rta->rta_type == IFA_LOCAL || (rta->rta_type == IFA_ADDRESS && !haveLocal)) &&
          size == sizeof(in_addr)) {
        std::memcpy(&a.address, RTA_DATA(rta), sizeof(in_addr));
        haveLocal = haveLocal || rta->rta_type == IFA_LOCAL;
      } else if (rta->rta_type == IFA_LABEL && size > 0) {
        const char* text = static_cast<const char*>(RTA_DATA(rta));
        a.label.assign(text, strnlen(text, size));
      } else if (rta->rta_type == IFA_FLAGS && size == sizeof(std::uint32_t)) {
        // The head has only 8 bits for flags; this attribute holds all 32 and replaces them.
        std::memcpy(&a.flags, RTA_DATA(rta), sizeof(std::uint32_t));
      }
    }
    out.push_back(std::move(a));
  });
}

// NLM_F_EXCL makes an address that is already there an error, EEXIST, instead of a change to it.
int NlAddAddress(unsigned ifIndex, in_addr address, int prefix, const std::string& label) {
  return Change(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, ifIndex, address, prefix, &label);
}

int NlDeleteAddress(unsigned ifIndex, in_addr address, int prefix) {
  return Change(RTM_DELADDR, 0, ifIndex, address, prefix, nullptr);
}

// Sets the interface so that deleting a primary address promotes a secondary of its subnet,
// instead of the kernel dropping the secondaries along with it.
int NlPromoteSecondaries(unsigned ifIndex) {
  if (ifIndex == 0 || ifIndex > 0x7FFFFFFF) return ENODEV;
  NlSocket s;
  if (s.fd() < 0) return errno;
  // The link's IPv4 settings: IFLA_AF_SPEC { AF_INET { IFLA_INET_CONF
  // { PROMOTE_SECONDARIES: u32 1 } } }, each attribute nested in the last.
  struct {
    nlmsghdr nh;
    ifinfomsg ifi;
    rtattr spec, inet, conf, promote;
    std::uint32_t on;
  } req{};
  // 16 + 16 + 4 * 4 + 4 = 52 bytes: no padding may slip in between the nested attributes.
  static_assert(sizeof req == NLMSG_LENGTH(sizeof(ifinfomsg)) + 4 * RTA_LENGTH(0) + 4);
  req.nh.nlmsg_len = sizeof req;
  req.nh.nlmsg_type = RTM_SETLINK;
  req.nh.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
  req.nh.nlmsg_seq = 5;
  req.ifi.ifi_family = AF_UNSPEC;
  req.ifi.ifi_index = static_cast<int>(ifIndex);
  // Each length covers the attribute's own 4-byte head and all that is nested in it: 20 for spec,
  // 16 for inet, 12 for conf and 8 for promote.
  req.spec = {static_cast<unsigned short>(RTA_LENGTH(3 * RTA_LENGTH(0) + 4)), IFLA_AF_SPEC};
  req.inet = {static_cast<unsigned short>(RTA_LENGTH(2 * RTA_LENGTH(0) + 4)), AF_INET};
  req.conf = {static_cast<unsigned short>(RTA_LENGTH(RTA_LENGTH(0) + 4)), IFLA_INET_CONF};
  req.promote = {static_cast<unsigned short>(RTA_LENGTH(4)), IPV4_DEVCONF_PROMOTE_SECONDARIES};
  req.on = 1;
  if (!SendRequest(s.fd(), &req, sizeof req)) return errno;
  return ReadAnswer(s.fd(), 5, [](const nlmsghdr*) {});
}

bool NlDumpRoutes(std::vector<NlRoute>& out) {
  out.clear();
  return DumpIPv4<rtmsg>(RTM_GETROUTE, RTM_NEWROUTE, 3, [&](const nlmsghdr* nh, const rtmsg* rt) {
    NlRoute r;
    r.table = rt->rtm_table;
    r.type = rt->rtm_type;
    r.prefix = rt->rtm_dst_len;
    int len = static_cast<int>(RTM_PAYLOAD(nh));
    for (auto* rta = RTM_RTA(rt); RTA_OK(rta, len); rta = RTA_NEXT(rta, len)) {
      const std::size_t size = RTA_PAYLOAD(rta);
      // A default route carries no RTA_DST: its prefix is 0 and destination keeps its initial
      // value.
      if (rta->rta_type == RTA_DST && size == sizeof(in_addr)) {
        std::memcpy(&r.destination, RTA_DATA(rta), sizeof(in_addr));
      } else if (rta->rta_type == RTA_OIF && size == sizeof(std::uint32_t)) {
        std::uint32_t oif = 0;
        std::memcpy(&oif, RTA_DATA(rta), sizeof oif);
        r.oif = oif;
      } else if (rta->rta_type == RTA_TABLE && size == sizeof(std::uint32_t)) {
        // Table numbers above 255 do not fit the head's 8-bit field, so this attribute replaces
        // it.
        std::uint32_t table = 0;
        std::memcpy(&table, RTA_DATA(rta), sizeof table);
        r.table = table;
      }
    }
    out.push_back(r);
  });
}

// Needs both a carrier and the state up; a link that reports its state as unknown, as loopback
// does, does not count.
bool NlLink::carries() const {
  return (flags & IFF_LOWER_UP) && operState == IF_OPER_UP;
}

bool NlGetLink(unsigned ifIndex, NlLink& out) {
  // Cleared first, so a failure does not leave an earlier link's state behind.
  out = NlLink{};
  if (ifIndex == 0 || ifIndex > 0x7FFFFFFF) return false;
  NlSocket s;
  if (s.fd() < 0) return false;
  struct {
    nlmsghdr nh;
    ifinfomsg ifi;
  } req{};
  req.nh.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
  req.nh.nlmsg_type = RTM_GETLINK;
  req.nh.nlmsg_flags = NLM_F_REQUEST;
  req.nh.nlmsg_seq = 4;
  req.ifi.ifi_family = AF_UNSPEC;
  req.ifi.ifi_index = static_cast<int>(ifIndex);
  if (!SendRequest(s.fd(), &req, req.nh.nlmsg_len)) return false;
  // A single answer: the link, with no end-of-dump after it.
  bool found = false;
  alignas(nlmsghdr) char buf[16384];
  for (;;) {
    pollfd p{s.fd(), POLLIN, 0};
    const int w = ::poll(&p, 1, 5000);
    if (w < 0 && errno == EINTR) continue;
    if (w != 1) return false;
    const ssize_t n = ::recv(s.fd(), buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    int left = static_cast<int>(n);
    for (auto* nh = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(nh, left); nh = NLMSG_NEXT(nh, left)) {
      if (nh->nlmsg_seq != 4) continue;
      // An unknown index is answered with an error message, so the caller gets false without
      // waiting for the timeout.
      if (nh->nlmsg_type == NLMSG_ERROR || nh->nlmsg_type == NLMSG_DONE) return false;
      if (nh->nlmsg_type != RTM_NEWLINK || nh->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) continue;
      const auto* ifi = static_cast<const ifinfomsg*>(NLMSG_DATA(nh));
      if (ifi->ifi_index != static_cast<int>(ifIndex)) continue;
      out.flags = ifi->ifi_flags;
      int len = static_cast<int>(IFLA_PAYLOAD(nh));
      for (auto* rta = IFLA_RTA(ifi); RTA_OK(rta, len); rta = RTA_NEXT(rta, len))
        if (rta->rta_type == IFLA_OPERSTATE && RTA_PAYLOAD(rta) >= 1)
          out.operState = *static_cast<const unsigned char*>(RTA_DATA(rta));
      found = true;
    }
    // Leaves after the datagram that held the link; one without it leads to another wait of up to
    // 5 seconds.
    if (found) return true;
  }
}

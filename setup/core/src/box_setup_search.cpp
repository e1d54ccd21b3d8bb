// The LAN search of the set-up client: on each adapter, the list-all query
// broadcast to the adapter's subnet; where that finds nothing, a box still on
// its factory address is asked through a temporary address in its subnet.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "net/boxid.h"
#include "net/lan.h"
#include "platform/base/text.h"
#include "setup/box_setup_client.h"

namespace {

// Copies text into a fixed field, cut to leave room for the terminator.
template <std::size_t N>
void PutField(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// A MAC address in any usual written form, as the kernel writes it
// ("02:aa:00:00:00:0a"); empty for any other text. Six groups of one or two
// hex digits ("2:aa:0:0:0:a" as ether_ntoa prints it, "02-AA-00-00-00-0A"),
// three of four ("02aa.0000.000a") or twelve digits in a row, with ':', '-',
// '.' or a blank between the groups, in any mix and either case.
std::string KernelMac(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::vector<std::string> groups(1);
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isxdigit(u)) groups.back() += static_cast<char>(std::tolower(u));
    else if (c == ':' || c == '-' || c == '.' || c == ' ') groups.emplace_back();
    else return {};
  }
  const std::size_t width = groups.size() == 6 ? 2 : groups.size() == 3 ? 4 : groups.size() == 1 ? 12 : 0;
  std::string digits;
  for (const std::string& g : groups) {
    if (g.empty() || g.size() > width || (width > 2 && g.size() != width)) return {};
    digits += std::string(width - g.size(), '0') + g;
  }
  if (digits.size() != 12) return {};
  std::string mac;
  for (std::size_t i = 0; i < 12; i += 2) mac += (i ? ":" : "") + digits.substr(i, 2);
  return mac;
}

// Network byte order; 0 for anything that is not dotted IPv4.
std::uint32_t Ip(const std::string& text) {
  in_addr a{};
  return pnet::ParseIPv4(text, &a) ? a.s_addr : 0;
}

}  // namespace

void CBoxSetupClient::SearchThread() {
  LoadAdapters();
  for (std::uint32_t i = 0; i < m_nAdapterCount && !m_stopSearch; ++i) {
    const ADAPTER_ENTRY& a = m_Adapters[i];
    if (Ip(a.address) == 0) continue;
    const int n = static_cast<int>(i);
    if (SearchAdapter(n, m_settings.searchKey, a.address, a.ifIndex) || m_stopSearch) continue;
    // A PC already in the factory subnet hears such a box without help.
    if (TempSubnetPresent(n)) continue;
    SearchAdapterTemp(n, m_settings.searchKey, m_settings.tempAddresses[i], a.ifIndex);
  }
  if (!m_stopSearch) Post(WM_SEARCH_DONE);
}

void CBoxSetupClient::LoadAdapters() {
  std::memset(m_Adapters, 0, sizeof m_Adapters);
  m_nAdapterCount = 0;
  for (const SetupAdapter& a : m_netInfo->Adapters()) {
    if (m_nAdapterCount == SETUP_MAX_ADAPTERS) break;  // the first ten are searched
    ADAPTER_ENTRY& e = m_Adapters[m_nAdapterCount++];
    PutField(e.deviceName, "\\Device\\NPF_" + a.name);
    PutField(e.description, a.description);
    PutField(e.address, a.address);
    PutField(e.mask, a.mask);
    PutField(e.gateway, a.gateway);
    e.ifIndex = a.ifIndex;
  }
}

std::uint32_t CBoxSetupClient::BroadcastAddressOf(unsigned ifIndex) const {
  for (std::uint32_t i = 0; i < m_nAdapterCount; ++i) {
    if (m_Adapters[i].ifIndex != ifIndex) continue;
    const std::uint32_t addr = Ip(m_Adapters[i].address), mask = Ip(m_Adapters[i].mask);
    return (addr & mask) | ~mask;
  }
  return 0;
}

bool CBoxSetupClient::TempSubnetPresent(int i) const {
  const std::uint32_t mask = Ip(m_settings.tempMask);
  const std::uint32_t net = Ip(m_settings.tempAddresses[static_cast<std::size_t>(i)]) & mask;
  for (std::uint32_t k = 0; k < m_nAdapterCount; ++k) {
    const std::uint32_t a = Ip(m_Adapters[k].address);
    if (a != 0 && (a & mask) == net) return true;
  }
  return false;
}

bool CBoxSetupClient::SearchAdapter(int i, const std::string& key, const std::string& address,
                                    unsigned ifIndex) {
  RemoveTempAddress(i);
  const LAN_SEARCH_QUERY query = LanBuildListQuery(key);
  pnet::Socket sock = pnet::UdpBind(address, m_settings.searchLocalPort, true, true);
  if (!sock.valid()) return false;
  in_addr dest{};
  dest.s_addr = BroadcastAddressOf(ifIndex);
  if (dest.s_addr == 0 && !pnet::ParseIPv4(m_settings.limitedBroadcast, &dest)) return false;
  const sockaddr_in to = pnet::MakeAddr(dest, m_settings.searchBoxPort);

  bool found = false;
  std::vector<std::uint8_t> buf(m_settings.searchDatagramMax);
  for (int pass = 0; pass < m_settings.searchPasses && !m_stopSearch; ++pass) {
    pnet::UdpSendTo(sock.fd(), &query, sizeof query, to);
    for (int step = 0; step < m_settings.searchSteps; ++step) {
      const int w = SearchWaitReadable(sock.fd(), m_settings.searchWaitMs);
      if (w < 0) break;
      if (w == 0) {
        Post(WM_SEARCH_PROGRESS);
        break;
      }
      sockaddr_in from{};
      bool truncated = false;
      const ssize_t n = pnet::RecvFrom(sock.fd(), buf.data(), buf.size(), &from, &truncated);
      if (n <= 0 || truncated) continue;  // no answer of a box
      AddBox(buf.data(), static_cast<std::size_t>(n), from, ifIndex, address);
      Post(WM_SEARCH_PROGRESS);
      found = true;
    }
  }
  SearchSleep(m_settings.searchClosePauseMs);
  sock.Close();
  if (found) Post(WM_SEARCH_PROGRESS);
  return found;
}

bool CBoxSetupClient::SearchAdapterTemp(int i, const std::string& key, const std::string& tempAddress,
                                        unsigned ifIndex) {
  RemoveTempAddress(i);
  if (!AddTempAddress(i, ifIndex)) return false;
  bool local = false;
  for (int k = 0; k < m_settings.tempLocalChecks && !local; ++k) {
    local = IsLocalAddress(i);
    if (!local && !SearchSleep(m_settings.tempLocalCheckMs)) break;
  }
  if (!local) {
    RemoveTempAddress(i);
    return false;
  }
  pnet::Socket sock = pnet::UdpBind(tempAddress, m_settings.searchLocalPort, false, true);
  if (!sock.valid()) return false;
  const LAN_SEARCH_QUERY query = LanBuildListQuery(key);
  std::vector<std::uint8_t> buf(m_settings.tempDatagramMax);
  for (int t = 0; t < m_settings.tempTries; ++t) {
    if (!SearchSleep(m_settings.tempTryPauseMs)) break;
    pnet::UdpSendTo(sock.fd(), &query, sizeof query, m_settings.factoryAddress, m_settings.searchBoxPort);
    const int w = SearchWaitReadable(sock.fd(), m_settings.tempWaitMs);
    if (w <= 0) {
      if (m_stopSearch) break;
      Post(WM_SEARCH_PROGRESS);
      continue;
    }
    sockaddr_in from{};
    bool truncated = false;
    const ssize_t n = pnet::RecvFrom(sock.fd(), buf.data(), buf.size(), &from, &truncated);
    if (n <= 0 || truncated) continue;
    AddBox(buf.data(), static_cast<std::size_t>(n), from, ifIndex, tempAddress);
    Post(WM_SEARCH_PROGRESS);
    // The address stays, so that the link reaches the box through it.
    return true;
  }
  RemoveTempAddress(i);
  return false;
}

bool CBoxSetupClient::AddTempAddress(int i, unsigned ifIndex) {
  std::uint32_t context = 0;
  const auto& address = m_settings.tempAddresses[static_cast<std::size_t>(i)];
  switch (m_netInfo->AddAddress(ifIndex, address, m_settings.tempMask, context)) {
    case TempAddressResult::Added:
      m_TempAddr[i] = context;
      return true;
    case TempAddressResult::Exists:
      return true;
    case TempAddressResult::Failed:
      break;
  }
  return false;
}

void CBoxSetupClient::RemoveTempAddress(int i) {
  if (m_TempAddr[i] == 0) return;
  m_netInfo->RemoveAddress(m_TempAddr[i]);
  m_TempAddr[i] = 0;
}

bool CBoxSetupClient::IsLocalAddress(int i) {
  return m_netInfo->IsLocalAddress(m_settings.tempAddresses[static_cast<std::size_t>(i)]);
}

bool CBoxSetupClient::SearchedMac(const std::string& lanAddress, const std::string& adapterAddress,
                                  std::string& mac) const {
  mac.clear();
  in_addr ip{};
  if (pnet::ParseIPv4(lanAddress, &ip) && (ntohl(ip.s_addr) >> 24) == 127) return true;  // this PC
  for (std::uint32_t k = 0; k < m_nBoxCount && k < SETUP_MAX_BOXES; ++k) {
    const BOX_LIST_ENTRY& e = m_Boxes[k];
    if (ReadField(e.lanAddress, sizeof e.lanAddress) != lanAddress ||
        ReadField(e.adapterAddress, sizeof e.adapterAddress) != adapterAddress)
      continue;
    // Its text, in whatever usual form the box writes it.
    mac = KernelMac(ReadField(e.mac, sizeof e.mac));
    return !mac.empty();
  }
  return false;
}

bool CBoxSetupClient::AddBox(const std::uint8_t* data, std::size_t len, const sockaddr_in& from,
                             unsigned ifIndex, const std::string& adapterAddress) {
  const auto reply = LanParseReplyPrefix(data, len);
  if (!reply || !BoxIdIsShortId(reply->id)) return false;
  char mac[sizeof(BOX_LIST_ENTRY::mac)];
  PutField(mac, reply->mac);
  for (std::uint32_t k = 0; k < m_nBoxCount; ++k)
    if (std::memcmp(m_Boxes[k].mac, mac, sizeof mac) == 0) return false;
  if (m_nBoxCount >= SETUP_MAX_BOXES || m_nBoxWrite >= SETUP_MAX_BOXES) return false;
  BOX_LIST_ENTRY& e = m_Boxes[m_nBoxWrite];
  PutField(e.shortId, reply->id);
  PutField(e.text, reply->name);
  // The box is where the answer came from, whatever its text says.
  PutField(e.lanAddress, pnet::FormatIPv4(from));
  std::memcpy(e.mac, mac, sizeof mac);
  e.rtspPort = reply->rtspPort;
  e.httpPort = reply->httpPort;
  e.ifIndex = ifIndex;
  PutField(e.adapterAddress, adapterAddress);
  ++m_nBoxWrite;
  ++m_nBoxCount;
  return true;
}

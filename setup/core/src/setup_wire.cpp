/*
 * Builds the requests sent to the box and reads its replies. A request is a fixed-size header with
 * a body inside it, followed by an optional payload; the record builders fill zeroed blocks at
 * fixed offsets. ReadSetupReply takes whole messages off the stream under one deadline, and the
 * Parse functions then check the status before they copy anything out. When a parser returns
 * false, its outputs are unchanged.
 */
#include "setup/setup_wire.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "net/wire.h"
#include "platform/net/socket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Copies the text into a zeroed field without a terminator, cut to the field.
void PutText(std::uint8_t* field, std::size_t width, std::string_view text) {
  std::memcpy(field, text.data(), std::min(width, text.size()));
}

// Empty is kept apart from Broken so that a quiet connection can be reported as a timeout while
// the stream is still usable.
enum class Fill { Done, Empty, Broken };

// Exactly n bytes before the deadline. Empty: nothing arrived and none was
// expected to have begun (a message boundary).
Fill ReadExact(int fd, std::uint8_t* p, std::size_t n, Clock::time_point deadline, bool atBoundary) {
  std::size_t got = 0;
  while (got < n) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Running out of time inside a message is Broken, because the next read would start in the
    // middle of it.
    if (left <= 0) return got == 0 && atBoundary ? Fill::Empty : Fill::Broken;
    const int w = pnet::WaitReadable(fd, static_cast<int>(left));
    if (w == 0) continue;
    if (w < 0) return Fill::Broken;
    const ssize_t k = pnet::Recv(fd, p + got, n - got);
    // Zero means the peer closed, which is Broken even at a message boundary.
    if (k <= 0) return Fill::Broken;
    got += static_cast<std::size_t>(k);
  }
  return Fill::Done;
}

}  // namespace

std::vector<std::uint8_t> SetupRequest(DUD_CMD cmd, std::uint32_t seq, const void* body,
                                       std::size_t bodyLen, const void* payload, std::size_t payloadLen) {
  DUD_HEADER h = DudMakeHeader(cmd, seq);
  // A body longer than DUD_BODY_SIZE is cut without notice.
  if (body && bodyLen) std::memcpy(h.body, body, std::min(bodyLen, DUD_BODY_SIZE));
  // Without this, a null payload with a length would announce bytes in the header and then be
  // copied from.
  if (!payload) payloadLen = 0;
  h.payloadLen = static_cast<std::uint32_t>(payloadLen);
  std::vector<std::uint8_t> out(DUD_HEADER_SIZE + payloadLen);
  DudWriteHeader(h, out.data());
  if (payloadLen) std::memcpy(out.data() + DUD_HEADER_SIZE, payload, payloadLen);
  return out;
}

LoginBody SetupLoginBody(std::string_view user, std::string_view password) {
  LoginBody b{};
  PutText(b.data() + LOGIN_USER_OFFSET, LOGIN_TEXT_WIDTH, user);
  PutText(b.data() + LOGIN_PASSWORD_OFFSET, LOGIN_TEXT_WIDTH, password);
  b[LOGIN_KIND_OFFSET] = LOGIN_KIND_SETUP;
  return b;
}

// The fields lie end to end: two words at 0 and 4, then texts at 8, 24, 56 and 88, the last ending
// at 120. Overlong texts are cut.
HelpInfoRecord SetupHelpRecord(std::uint32_t service, std::uint32_t noAccount, std::string_view id,
                               std::string_view account, std::string_view password,
                               std::string_view phone) {
  HelpInfoRecord r{};
  WireStoreU32(r.data(), service);
  WireStoreU32(r.data() + 4, noAccount);
  PutText(r.data() + 8, 16, id);
  PutText(r.data() + 24, 32, account);
  PutText(r.data() + 56, 32, password);
  PutText(r.data() + 88, 32, phone);
  return r;
}

// Only the fields of the chosen mode are filled, the rest stay zero, and out is written only on
// success. An unlisted mode succeeds with just the mode word.
bool SetupNetSettingRecord(const BoxNetSetting& s, BoxNetSettingRecord& out) {
  BoxNetSettingRecord r{};
  auto put = [&r](std::size_t off, std::size_t width, const std::string& text) {
    // Refuses where PutText would cut, and keeps room for a terminating zero: in a field of 16, 15
    // characters pass and 16 fail.
    if (text.size() >= width) return false;
    std::memcpy(r.data() + off, text.data(), text.size());
    return true;
  };
  WireStoreU32(r.data(), s.mode);
  bool ok = true;
  switch (s.mode) {
    case BOX_NET_MODE_PPPOE:
      ok = put(4, NET_SETTING_TEXT_FIELD, s.account) && put(36, NET_SETTING_TEXT_FIELD, s.password);
      break;
    case BOX_NET_MODE_STATIC:
      ok = put(68, NET_SETTING_ADDRESS_FIELD, s.address) && put(84, NET_SETTING_ADDRESS_FIELD, s.mask) &&
           put(100, NET_SETTING_ADDRESS_FIELD, s.gateway) && put(116, NET_SETTING_ADDRESS_FIELD, s.dns);
      break;
    case BOX_NET_MODE_WIFI:
      ok = s.wifiEntry != nullptr;
      if (ok) std::memcpy(r.data() + 148, s.wifiEntry, WIFI_SCAN_ENTRY_SIZE);
      break;
    default:
      break;
  }
  if (ok) out = r;
  return ok;
}

// The deadline covers header, payload and any skipped replies together. An awaited command of 0
// accepts the first reply, and out changes only on Ok.
SetupReadResult ReadSetupReply(int fd, DUD_CMD awaited, int waitMs, std::uint32_t payloadMax,
                               SetupReply& out) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, waitMs));
  for (;;) {
    std::uint8_t head[DUD_HEADER_SIZE];
    const Fill f = ReadExact(fd, head, sizeof head, deadline, true);
    if (f == Fill::Empty) return SetupReadResult::TimedOut;
    if (f == Fill::Broken) return SetupReadResult::Broken;
    SetupReply r;
    // The announced length is checked before the resize, so a huge value allocates nothing.
    if (!DudReadHeader(head, sizeof head, r.header) || r.header.payloadLen > payloadMax)
      return SetupReadResult::Broken;
    r.payload.resize(r.header.payloadLen);
    if (!r.payload.empty() &&
        ReadExact(fd, r.payload.data(), r.payload.size(), deadline, false) != Fill::Done)
      return SetupReadResult::Broken;
    // Another command's reply has been read to its end by now, so the loop goes on at a message
    // boundary.
    if (awaited == 0 || r.header.cmd == awaited) {
      out = std::move(r);
      return SetupReadResult::Ok;
    }
  }
}

bool ParseLoginReply(const SetupReply& r, std::int32_t& upnpKind, std::uint32_t& portMode) {
  if (r.header.status != DUD_STATUS_LOGIN_OK) return false;
  WireReader body(r.header.body, DUD_BODY_SIZE);
  body.Seek(LOGIN_REPLY_UPNP_KIND_OFFSET);
  // The byte is signed: 0xFF is read as -1.
  const auto kind = static_cast<std::int8_t>(body.U8());
  body.Seek(LOGIN_REPLY_PORT_MODE_OFFSET);
  const std::uint32_t mode = body.U32();
  if (!body.Ok()) return false;
  upnpKind = kind;
  portMode = mode;
  return true;
}

bool ParseBoxInfoReply(const SetupReply& r, BoxInfoBlock& info) {
  if (r.header.status != DUD_STATUS_DONE || r.payload.empty()) return false;
  // A short payload leaves zeros behind it, and a long one is cut to the block.
  info.fill(0);
  std::memcpy(info.data(), r.payload.data(), std::min(info.size(), r.payload.size()));
  return true;
}

bool ParseHelpInfoReply(const SetupReply& r, HelpInfoRecord& record) {
  if (r.header.status != DUD_STATUS_HELP_INFO) return false;
  std::memcpy(record.data(), r.header.body, record.size());
  return true;
}

bool ParseWifiReply(const SetupReply& r, WifiScanTable& table) {
  if (r.header.status != DUD_STATUS_DONE || r.payload.empty()) return false;
  const std::size_t len = std::min(table.size(), r.payload.size());
  // Byte 0 holds the count and the entries follow. If the box claims 5 but only two and a half
  // entries came, this gives 2, and the count is lowered to match. The payload is not empty, so
  // len - 1 cannot wrap.
  const std::size_t arrived = std::min((len - 1) / WIFI_SCAN_ENTRY_SIZE, WIFI_SCAN_MAX_ENTRIES);
  table.fill(0);
  std::memcpy(table.data(), r.payload.data(), len);
  table[0] = static_cast<std::uint8_t>(std::min<std::size_t>(table[0], arrived));
  return true;
}

bool ParseRegionReply(const SetupReply& r, std::uint32_t& region, std::uint32_t& op) {
  if (r.header.status != DUD_STATUS_DONE) return false;
  WireReader body(r.header.body, DUD_BODY_SIZE);
  const std::uint32_t a = body.U32();
  const std::uint32_t b = body.U32();
  if (!body.Ok()) return false;
  region = a;
  op = b;
  return true;
}

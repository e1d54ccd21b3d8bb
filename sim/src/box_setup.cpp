/*
 * Answers the set-up client's commands: login, Wi-Fi list, help record and channel region. The
 * setters prepare what the next replies contain, while two of the commands overwrite the help
 * record and the region, so later reads return what a client stored. All of it is guarded by m_,
 * which Answer holds for its whole run. Reset supplies the starting values.
 */
#include "sim/box_setup.h"

#include <algorithm>
#include <cstring>

#include "net/wire.h"

namespace boxsim {
namespace {

// Writes no terminator and does not clear the rest, so it relies on a zeroed target. A text as
// long as its field fills it completely.
void Put(std::uint8_t* at, std::size_t width, const std::string& text) {
  std::memcpy(at, text.data(), std::min(width, text.size()));
}

}  // namespace

void BoxSetup::Reset() {
  std::lock_guard lk(m_);
  // The firmware's set-up account and its factory account.
  accounts_ = {{"DozariSetupUser", "Zr9kWq4mTs2vLp7"}, {"admin", "admin"}};
  loginStatus_ = 0;
  upnpKind_ = 1;
  portMode_ = 1;
  wifi_ = MakeWifiTable({{"80", "HomeNet", "WPA2PSK"}, {"35", "CornerCafe", "NONE"}});
  wifiStatus_ = DUD_STATUS_DONE;
  help_.fill(0);
  region_ = operator_ = 0;
}

// One count byte is followed by 152-byte entries with texts at 0, 8 and 40; the bytes from 88 on
// stay zero. Two networks give 1 + 2 * 152 = 305 bytes, the second entry starting at 153.
std::vector<std::uint8_t> BoxSetup::MakeWifiTable(const std::vector<std::array<std::string, 3>>& networks) {
  std::vector<std::uint8_t> t(1 + networks.size() * 152, 0);
  t[0] = static_cast<std::uint8_t>(networks.size());
  for (std::size_t i = 0; i < networks.size(); ++i) {
    std::uint8_t* e = t.data() + 1 + i * 152;
    Put(e, 8, networks[i][0]);
    Put(e + 8, 32, networks[i][1]);
    Put(e + 40, 48, networks[i][2]);
  }
  return t;
}

void BoxSetup::SetAccounts(std::vector<std::pair<std::string, std::string>> accounts) {
  std::lock_guard lk(m_);
  accounts_ = std::move(accounts);
}

// A nonzero status is returned for any set-up login, whatever the account; 0 brings the account
// check back.
void BoxSetup::SetLoginStatus(std::uint32_t status) {
  std::lock_guard lk(m_);
  loginStatus_ = status;
}

void BoxSetup::SetLoginReply(std::int8_t upnpKind, std::uint32_t portMode) {
  std::lock_guard lk(m_);
  upnpKind_ = upnpKind;
  portMode_ = portMode;
}

// The payload goes out only if status is DUD_STATUS_DONE; with another status the reply carries
// the status alone.
void BoxSetup::SetWifiTable(std::vector<std::uint8_t> payload, std::uint32_t status) {
  std::lock_guard lk(m_);
  wifi_ = std::move(payload);
  wifiStatus_ = status;
}

void BoxSetup::SetHelpRecord(const std::array<std::uint8_t, 120>& record) {
  std::lock_guard lk(m_);
  help_ = record;
}

void BoxSetup::SetRegion(std::uint32_t region, std::uint32_t op) {
  std::lock_guard lk(m_);
  region_ = region;
  operator_ = op;
}

std::array<std::uint8_t, 120> BoxSetup::HelpRecord() const {
  std::lock_guard lk(m_);
  return help_;
}

std::pair<std::uint32_t, std::uint32_t> BoxSetup::Region() const {
  std::lock_guard lk(m_);
  return {region_, operator_};
}

std::optional<std::vector<SimReply>> BoxSetup::Answer(const SimFrame& f) {
  const DUD_CMD cmd = f.header.cmd;
  std::lock_guard lk(m_);
  SimReply r;
  switch (cmd) {
    case DUD_LOGIN: {
      // The body: user at 2, password at 35 (33 bytes each), kind at 70.
      WireReader body(f.payload.data(), f.payload.size());
      // The reads run on from each other: 2 + 33 = 35 for the password, 35 + 33 = 68, and skipping
      // 2 reaches the kind at 70.
      body.Seek(2);
      const std::string user = body.Text(33);
      const std::string password = body.Text(33);
      body.Skip(2);
      const std::uint8_t kind = body.U8();
      if (!body.Ok() || kind != SIM_CLIENT_KIND_SETUP) return std::nullopt;  // the client's login
      bool known = false;
      for (const auto& [u, p] : accounts_) known = known || (u == user && p == password);
      r.status = loginStatus_ ? loginStatus_ : known ? DUD_STATUS_LOGIN_OK : DUD_STATUS_LOGIN_REFUSED1;
      // The two extra values are filled in for an accepted login and stay out of a refusal.
      if (r.status == DUD_STATUS_LOGIN_OK) {
        r.body[86] = static_cast<std::uint8_t>(upnpKind_);
        std::memcpy(r.body.data() + 88, &portMode_, 4);
      }
      return std::vector<SimReply>{r};
    }
    case DUD_SETUP_CMD03:
      r.status = wifiStatus_;
      if (wifiStatus_ == DUD_STATUS_DONE) r.payload = wifi_;
      return std::vector<SimReply>{r};
    case DUD_OTHER_GET_HELP_INFO:
      r.status = DUD_STATUS_HELP_INFO;
      std::memcpy(r.body.data(), help_.data(), help_.size());
      return std::vector<SimReply>{r};
    case DUD_OTHER_SET_HELP_INFO:
      // Exactly the record's 120 bytes are taken from the start of the body, the same place the
      // read command puts them.
      std::memcpy(help_.data(), f.header.body, help_.size());
      return std::vector<SimReply>{r};
    case DUD_OTHER_CMD0E:
      std::memcpy(r.body.data(), &region_, 4);
      std::memcpy(r.body.data() + 4, &operator_, 4);
      return std::vector<SimReply>{r};
    case DUD_OTHER_SET_CHANNEL_REGION:
      std::memcpy(&region_, f.header.body, 4);
      std::memcpy(&operator_, f.header.body + 4, 4);
      return std::vector<SimReply>{r};
    default:
      return std::nullopt;
  }
}

}  // namespace boxsim

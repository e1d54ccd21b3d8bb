/*
 * Plays the tuner side of a box: it answers the TV commands that come in as frames and holds the
 * country, the channel table and the channels on air. Commands are handled on the caller's thread,
 * but an accepted scan is handed to a background thread, which pushes its replies through the
 * command server. m_ guards the state both sides touch, and threadMutex_ covers starting and
 * joining the scan thread. Take threadMutex_ before m_, and do not hold m_ across the join,
 * because the scan thread needs it to finish.
 */
#include "sim/box_tv.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/wire.h"

namespace boxsim {
namespace {

constexpr std::uint32_t kModeCountry = 0x43;  // 'C'
constexpr std::uint32_t kModeRange = 0x46;    // 'F'
constexpr std::uint32_t kCountries = 45;
// A table opens with a 32-bit count and a 32-byte name, so the first record lies at byte 36.
constexpr std::size_t kTableHead = 4 + 32;
// A record is the number at 0, the frequency at 4 and a 32-byte name field at 8.
constexpr std::size_t kRecord = 40;

// The tuner's bands and the country codes that use each.
struct Band {
  // Both ends belong to the band: OnScan compares with >= and <=.
  std::uint32_t low, high;
  std::initializer_list<std::uint32_t> codes;
};
// Each code from 0 to 44 stands in exactly one row, in step with kCountries; a new code needs both
// changed, or Answer accepts a country that CountryBand cannot find.
const Band kBands[] = {
    {1600, 13552, {0, 3, 5, 6, 8, 23, 24, 29, 39, 43, 44}},
    {1394, 14098, {1, 2, 4, 11, 12, 13, 15, 18, 19, 21, 22, 25, 26, 27, 28, 30, 31, 32, 35, 36, 37, 38, 40, 41}},
    {1418, 14434, {7, 9, 10, 17, 33}},
    {1307, 14306, {14}},
    {1354, 10338, {16}},
    {1354, 14304, {20, 34, 42}},
};

std::uint32_t BodyU32(const DUD_HEADER& h, std::size_t off) {
  WireReader r(h.body, sizeof h.body);
  r.Seek(off);
  return r.U32();
}

// Sets the sequence number itself because scan replies go out through Push, which has no request
// to copy it from. RunScan uses state 1 to open, 2 for a found channel and 5 to close.
SimReply ScanReply(std::uint32_t seq, std::uint32_t state, std::uint32_t number = 0, std::uint32_t freq = 0) {
  SimReply r;
  r.cmd = DUD_TV_SCAN;
  r.seq = seq;
  WireStoreU32(r.body.data() + 24, state);
  WireStoreU32(r.body.data() + 28, number);
  WireStoreU32(r.body.data() + 32, freq);
  return r;
}

SimReply Status(std::uint32_t status) {
  SimReply r;
  r.status = status;
  return r;
}

// A table payload holds its count's records (an empty put changes nothing).
bool TableFits(const std::vector<std::uint8_t>& p) {
  if (p.empty()) return true;
  // Without this check the unsigned subtraction below would wrap for a short payload.
  if (p.size() < kTableHead) return false;
  WireReader r(p.data(), p.size());
  const std::uint32_t count = r.U32();
  // Dividing the space avoids the overflow that multiplying a huge count could cause. A payload of
  // 116 bytes has room for (116 - 36) / 40 = 2 records, so a count of 3 is refused.
  return count <= (p.size() - kTableHead) / kRecord;
}

}  // namespace

// For a code in no row, low and high keep the caller's values.
bool CountryBand(std::uint32_t code, std::uint32_t& low, std::uint32_t& high) {
  for (const Band& b : kBands)
    for (std::uint32_t c : b.codes)
      if (c == code) {
        low = b.low;
        high = b.high;
        return true;
      }
  return false;
}

// Turns "1:2000,2:2100" into two channels. On failure, out may still hold the items read before
// the bad one.
bool ParseOnAirChannels(const std::string& text, std::vector<OnAirChannel>& out) {
  out.clear();
  // The loop would miss a trailing comma, since it stops once at reaches the end of the text.
  if (text.empty() || text.back() == ',') return false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    char* stop = nullptr;
    const std::string number = item.substr(0, colon), freq = item.substr(colon + 1);
    const unsigned long n = std::strtoul(number.c_str(), &stop, 10);
    // The empty test is needed because strtoul gives 0 and stops at the terminator for an empty
    // string, which looks like a valid number.
    if (number.empty() || *stop || n > 0xFFFF) return false;
    const unsigned long f = std::strtoul(freq.c_str(), &stop, 10);
    if (freq.empty() || *stop || f == 0 || f > 0xFFFFFF) return false;
    out.push_back({static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(f)});
    at = end + 1;
  }
  return !out.empty();
}

// The buffer starts zeroed and at most 31 bytes go into a 32-byte name field, so each name keeps a
// closing NUL.
std::vector<std::uint8_t> MakeChannelTable(const char* name, const std::vector<OnAirChannel>& channels) {
  std::vector<std::uint8_t> t(kTableHead + kRecord * channels.size(), 0);
  WireStoreU32(t.data(), static_cast<std::uint32_t>(channels.size()));
  std::memcpy(t.data() + 4, name, std::min<std::size_t>(std::strlen(name), 31));
  for (std::size_t i = 0; i < channels.size(); ++i) {
    std::uint8_t* r = t.data() + kTableHead + kRecord * i;
    WireStoreU32(r, channels[i].number);
    WireStoreU32(r + 4, channels[i].freq);
    const std::string n = "CH" + std::to_string(channels[i].number);
    std::memcpy(r + 8, n.data(), std::min<std::size_t>(n.size(), 31));
  }
  return t;
}

void BoxTv::Reset() {
  // Comes before m_ is taken, since the join needs m_ free; it also lets an ending scan count
  // itself before ended_ is cleared.
  StopScan();
  std::lock_guard lk(m_);
  onAir_.clear();
  country_ = 7;
  table_.clear();
  gapMs_ = 0;
  ended_ = 0;
}

void BoxTv::SetChannelsOnAir(std::vector<OnAirChannel> channels) {
  std::lock_guard lk(m_);
  onAir_ = std::move(channels);
}

void BoxTv::SetScanGap(int ms) {
  std::lock_guard lk(m_);
  gapMs_ = ms;
}

// Stores the payload without the TableFits check; an empty one brings the built-in table back.
void BoxTv::SetTable(std::vector<std::uint8_t> payload) {
  std::lock_guard lk(m_);
  table_ = std::move(payload);
}

std::uint32_t BoxTv::Country() const {
  std::lock_guard lk(m_);
  return country_;
}

std::vector<std::uint8_t> BoxTv::Table() const {
  std::lock_guard lk(m_);
  if (!table_.empty()) return table_;
  // A box never given a table holds two channels of its own.
  std::vector<std::uint8_t> own = MakeChannelTable("Simulated", {{1, 2000}, {2, 2100}});
  // Four bytes take the NUL along, replacing the "CH1" that MakeChannelTable wrote.
  std::memcpy(own.data() + kTableHead + 8, "One", 4);
  std::memcpy(own.data() + kTableHead + kRecord + 8, "Two", 4);
  return own;
}

int BoxTv::ScansEnded() const {
  std::lock_guard lk(m_);
  return ended_;
}

bool BoxTv::WaitScansEnded(int n, int timeoutMs) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return ended_ >= n; });
}

void BoxTv::StopScan() {
  std::lock_guard tl(threadMutex_);
  EndScanThread();
}

// The caller holds threadMutex_. The flag is set under m_ so a scan waiting out its gap cannot
// miss it, and it is cleared after the join so the next scan can run.
void BoxTv::EndScanThread() {
  {
    std::lock_guard lk(m_);
    stop_ = true;
  }
  cv_.notify_all();
  if (scan_.joinable()) scan_.join();
  std::lock_guard lk(m_);
  stop_ = false;
}

// An empty optional means the command is not handled here, whereas an empty list means it was
// handled and has no direct reply.
std::optional<std::vector<SimReply>> BoxTv::Answer(const SimFrame& f) {
  const DUD_HEADER& h = f.header;
  switch (h.cmd) {
    case DUD_TV_SCAN:
      return OnScan(f);
    case DUD_TV_STOP_SCAN:
      StopScan();
      return std::vector<SimReply>{SimReply{}};
    case DUD_TV_CMD05: {
      const std::uint32_t code = BodyU32(h, 0);
      if (code >= kCountries) return std::vector<SimReply>{Status(DUD_STATUS_DONE_SPECIAL)};
      std::lock_guard lk(m_);
      country_ = code;
      return std::vector<SimReply>{SimReply{}};
    }
    case DUD_TV_PUT_TABLE: {
      if (!TableFits(f.payload)) return std::vector<SimReply>{Status(DUD_STATUS_DONE_SPECIAL)};
      std::lock_guard lk(m_);
      if (!f.payload.empty()) table_ = f.payload;
      return std::vector<SimReply>{SimReply{}};
    }
    case DUD_TV_GET_TABLE: {
      SimReply r;
      r.payload = Table();
      return std::vector<SimReply>{r};
    }
    default:
      return std::nullopt;
  }
}

// The earlier scan is ended before the request is checked, so a refused scan stops a running one
// too.
std::vector<SimReply> BoxTv::OnScan(const SimFrame& f) {
  std::lock_guard tl(threadMutex_);
  // A second scan replaces the first.
  EndScanThread();
  const DUD_HEADER& h = f.header;
  const std::uint32_t mode = BodyU32(h, 4);
  std::uint32_t low = 0, high = 0;
  if (mode == kModeRange) {
    low = BodyU32(h, 16);
    high = BodyU32(h, 20);
  } else if (mode != kModeCountry || !CountryBand(BodyU32(h, 8), low, high)) {
    return {Status(DUD_STATUS_DONE_SPECIAL)};
  }
  std::vector<OnAirChannel> found;
  int gap = 0;
  {
    // The scan works on copies, so later changes to the channels or the gap leave it as it was.
    std::lock_guard lk(m_);
    for (const OnAirChannel& c : onAir_)
      if (c.freq >= low && c.freq <= high) found.push_back(c);
    gap = gapMs_;
  }
  scan_ = std::thread([this, seq = h.seq, found = std::move(found), gap] { RunScan(seq, found, gap); });
  // Every reply comes from the scan's thread, in order.
  return {};
}

// Two channels found give the states 1, 2, 2, 5. With a gap of 250 ms that makes three pauses, 750
// ms in all.
void BoxTv::RunScan(std::uint32_t seq, std::vector<OnAirChannel> found, int gapMs) {
  std::vector<SimReply> replies{ScanReply(seq, 1)};
  for (const OnAirChannel& c : found) replies.push_back(ScanReply(seq, 2, c.number, c.freq));
  replies.push_back(ScanReply(seq, 5));
  for (std::size_t i = 0; i < replies.size(); ++i) {
    if (i > 0 && gapMs > 0) {
      std::unique_lock lk(m_);
      if (cv_.wait_for(lk, std::chrono::milliseconds(gapMs), [this] { return stop_; })) break;
    }
    {
      std::lock_guard lk(m_);
      // Catches a stop when there is no gap to wait in.
      if (stop_) break;
    }
    if (!cmd_ || !cmd_->Push(replies[i])) break;
  }
  {
    std::lock_guard lk(m_);
    // Counts scans that were stopped or lost their connection as well, so WaitScansEnded wakes for
    // those too.
    ++ended_;
  }
  cv_.notify_all();
}

}  // namespace boxsim

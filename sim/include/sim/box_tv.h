// Simulated box: its TV tuner. A list of channels is on air (number and
// frequency in 1/16 MHz); a scan reports progress, then one found reply per
// channel inside the scanned band (the country's band, or the bounds the
// request gives), then its end, paced so a watcher sees them arrive. A stop
// ends a running scan at once. The box keeps its country (codes 0-44) and
// the channel table it was last given, which it answers to a table request.
//
// The scan's replies after the first are pushed from a thread of the model
// to the newest command connection, so the connection keeps reading and a
// stop is taken while the scan runs.
//
// Scan request body: u32 mode at 4 ('C' the country's band, 'F' a range),
// u32 country at 8, u32 'A' (air) or 'C' (cable) at 12, u32 low and high
// bounds (1/16 MHz) at 16 and 20. Scan reply body: u32 state at 24 (1
// progress, 2 found, 5 end), u32 number at 28, u32 frequency at 32.
// Table (put and get payload): u32 count, 32-byte name, then 40-byte
// records {u32 id, u32 frequency, 32-byte name}.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sim/cmd_server.h"

namespace boxsim {

struct OnAirChannel {
  std::uint32_t number = 0;
  std::uint32_t freq = 0;  // 1/16 MHz
};

// The band of a country code (1/16 MHz); false for a code the box does not
// know.
bool CountryBand(std::uint32_t code, std::uint32_t& low, std::uint32_t& high);

// Reads "N:FREQ,N:FREQ,..." (frequencies in 1/16 MHz); false on any bad item.
bool ParseOnAirChannels(const std::string& text, std::vector<OnAirChannel>& out);

// A table payload in the box's form, for a test or the box's own default.
std::vector<std::uint8_t> MakeChannelTable(const char* name, const std::vector<OnAirChannel>& channels);

class BoxTv {
 public:
  BoxTv() = default;
  ~BoxTv() { StopScan(); }
  BoxTv(const BoxTv&) = delete;
  BoxTv& operator=(const BoxTv&) = delete;

  // The connection the scan's later replies go to.
  void SetServer(CmdServer* cmd) { cmd_ = cmd; }
  // Ends a running scan; back to no channels, country 7, the default table.
  void Reset();
  // The replies to a TV request, or nothing when the request is not one the
  // tuner answers (tuning stays with the firmware).
  std::optional<std::vector<SimReply>> Answer(const SimFrame& f);

  void SetChannelsOnAir(std::vector<OnAirChannel> channels);
  // Pause before each reply of a scan after the first.
  void SetScanGap(int ms);
  // The table a table request is answered with (a put replaces it).
  void SetTable(std::vector<std::uint8_t> payload);
  // Ends the running scan (if any) without another reply, and waits for it.
  void StopScan();

  std::uint32_t Country() const;
  std::vector<std::uint8_t> Table() const;
  // Scans that have sent their last reply or were stopped.
  int ScansEnded() const;
  bool WaitScansEnded(int n, int timeoutMs) const;

 private:
  std::vector<SimReply> OnScan(const SimFrame& f);
  // With threadMutex_ held.
  void EndScanThread();
  void RunScan(std::uint32_t seq, std::vector<OnAirChannel> found, int gapMs);

  CmdServer* cmd_ = nullptr;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<OnAirChannel> onAir_;
  std::uint32_t country_ = 7;
  std::vector<std::uint8_t> table_;
  int gapMs_ = 0;
  bool stop_ = false;
  int ended_ = 0;
  // Guards scan_ (a scan and a stop may come on two connections).
  std::mutex threadMutex_;
  std::thread scan_;
};

}  // namespace boxsim

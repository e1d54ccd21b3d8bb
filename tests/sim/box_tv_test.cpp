// The simulated box's tuner over a real command connection on loopback:
// scans find exactly the channels on air inside the band, a stop ends a
// running scan, countries outside 0-44 are refused, a put table comes back,
// and any answer can be made a refusal or silence.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>

#include "net/wire.h"
#include "sim/box_sim.h"

namespace {

using boxsim::OnAirChannel;

struct Reply {
  DUD_HEADER h{};
  std::vector<std::uint8_t> payload;
  std::uint32_t U32(std::size_t off) const {
    WireReader r(h.body, sizeof h.body);
    r.Seek(off);
    return r.U32();
  }
};

class BoxTv : public ::testing::Test {
 protected:
  void SetUp() override {
    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.21";
    opt.lan = false;
    ASSERT_TRUE(sim.Start(opt));
    sock = pnet::TcpConnect("127.0.0.21", sim.CmdPort(), 5000);
    ASSERT_TRUE(sock.valid());
    // Germany's band, 87.1 to 881.1 MHz, holds all but the first and last.
    sim.firmware.tv.SetChannelsOnAir({{2, 1300}, {5, 1394}, {9, 3000}, {40, 14098}, {61, 14200}});
  }

  std::uint32_t Send(DUD_CMD cmd, std::initializer_list<std::pair<std::size_t, std::uint32_t>> body = {},
                     const std::vector<std::uint8_t>& payload = {}) {
    DUD_HEADER h = DudMakeHeader(cmd, ++seq);
    for (auto [off, v] : body) WireStoreU32(h.body + off, v);
    h.payloadLen = static_cast<std::uint32_t>(payload.size());
    EXPECT_TRUE(pnet::SendAll(sock.fd(), &h, sizeof h));
    if (!payload.empty()) EXPECT_TRUE(pnet::SendAll(sock.fd(), payload.data(), payload.size()));
    return seq;
  }
  // The next reply, or none within the wait.
  std::optional<Reply> Read(int waitMs = 5000) {
    Reply r;
    if (!pnet::RecvExact(sock.fd(), &r.h, sizeof r.h, waitMs)) return std::nullopt;
    r.payload.resize(r.h.payloadLen);
    if (r.h.payloadLen && !pnet::RecvExact(sock.fd(), r.payload.data(), r.payload.size(), 5000)) return std::nullopt;
    return r;
  }
  // Replies to a scan up to and including its end: {state, number, freq}.
  std::vector<std::array<std::uint32_t, 3>> ScanReplies(std::uint32_t scanSeq) {
    std::vector<std::array<std::uint32_t, 3>> out;
    while (auto r = Read()) {
      EXPECT_EQ(+r->h.cmd, DUD_TV_SCAN);
      EXPECT_EQ(+r->h.seq, scanSeq);
      EXPECT_EQ(+r->h.status, DUD_STATUS_DONE);
      out.push_back({r->U32(24), r->U32(28), r->U32(32)});
      if (out.back()[0] >= 4) break;
    }
    return out;
  }

  boxsim::BoxSim sim;
  pnet::Socket sock;
  std::uint32_t seq = 0;
};

TEST_F(BoxTv, ScanFindsTheChannelsInsideTheBandInOrder) {
  using S = std::vector<std::array<std::uint32_t, 3>>;
  struct Case {
    const char* what;
    std::uint32_t mode, country, low, high;
    S expect;
  };
  const Case cases[] = {
      {"country band (Germany)", 0x43, 15, 0, 0, S{{1, 0, 0}, {2, 5, 1394}, {2, 9, 3000}, {2, 40, 14098}, {5, 0, 0}}},
      {"country band (HongKong)", 0x43, 16, 0, 0, S{{1, 0, 0}, {2, 5, 1394}, {2, 9, 3000}, {5, 0, 0}}},
      {"given range", 0x46, 15, 1000, 2000, S{{1, 0, 0}, {2, 2, 1300}, {2, 5, 1394}, {5, 0, 0}}},
      {"range holding nothing", 0x46, 15, 5000, 6000, S{{1, 0, 0}, {5, 0, 0}}},
  };
  for (const Case& c : cases) {
    const std::uint32_t s = Send(DUD_TV_SCAN, {{4, c.mode}, {8, c.country}, {12, 0x41}, {16, c.low}, {20, c.high}});
    EXPECT_EQ(ScanReplies(s), c.expect) << c.what;
  }
  // A country the box has no band for is refused at once.
  Send(DUD_TV_SCAN, {{4, 0x43}, {8, 45}});
  auto r = Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(+r->h.status, DUD_STATUS_DONE_SPECIAL);
}

TEST_F(BoxTv, StopEndsARunningScanAtOnce) {
  sim.firmware.tv.SetScanGap(60000);  // the second reply would come in a minute
  const std::uint32_t scan = Send(DUD_TV_SCAN, {{4, 0x43}, {8, 15}});
  auto first = Read();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->U32(24), 1u);
  const std::uint32_t stop = Send(DUD_TV_STOP_SCAN, {{8, 15}});
  auto r = Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(+r->h.cmd, DUD_TV_STOP_SCAN);
  EXPECT_EQ(+r->h.seq, stop);
  EXPECT_EQ(+r->h.status, DUD_STATUS_DONE);
  EXPECT_EQ(sim.firmware.tv.ScansEnded(), 1);
  // Nothing more of the stopped scan.
  EXPECT_FALSE(Read(300)) << "a reply to scan " << scan << " after the stop";
}

TEST_F(BoxTv, CountryTableAndScriptedAnswers) {
  // Codes 0-44 are taken, others refused; the login then reports the country.
  for (auto [code, status] : {std::pair{44u, DUD_STATUS_DONE}, {45u, DUD_STATUS_DONE_SPECIAL},
                              {0xFFFFFFFFu, DUD_STATUS_DONE_SPECIAL}, {9u, DUD_STATUS_DONE}}) {
    Send(DUD_TV_CMD05, {{0, code}});
    auto r = Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(+r->h.status, status) << code;
  }
  EXPECT_EQ(sim.firmware.tv.Country(), 9u);

  // A put table is kept and read back byte for byte; a table shorter than
  // its count is refused and the kept one stays.
  const auto table = boxsim::MakeChannelTable("Kitchen", {{4, 1099}, {6, 2858}, {9, 3500}});
  Send(DUD_TV_PUT_TABLE, {}, table);
  ASSERT_EQ(+Read()->h.status, DUD_STATUS_DONE);
  auto cut = table;
  cut.pop_back();
  Send(DUD_TV_PUT_TABLE, {}, cut);
  ASSERT_EQ(+Read()->h.status, DUD_STATUS_DONE_SPECIAL);
  Send(DUD_TV_GET_TABLE);
  auto got = Read();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->payload, table);

  // Any answer can be set to refuse or to stay silent.
  sim.firmware.SetAnswer(DUD_TV_GET_TABLE, DUD_STATUS_PERMISSION_DENIED);
  sim.firmware.SetAnswer(DUD_TV_SCAN, 0, true);
  Send(DUD_TV_SCAN, {{4, 0x43}, {8, 15}});
  Send(DUD_TV_GET_TABLE);
  auto refused = Read();
  ASSERT_TRUE(refused);
  EXPECT_EQ(+refused->h.cmd, DUD_TV_GET_TABLE);  // the scan said nothing
  EXPECT_EQ(+refused->h.status, DUD_STATUS_PERMISSION_DENIED);
  EXPECT_EQ(sim.firmware.tv.ScansEnded(), 0);
}

TEST(OnAirChannels, ParsesTheProgramsList) {
  std::vector<OnAirChannel> out;
  ASSERT_TRUE(boxsim::ParseOnAirChannels("2:885,12:3000", out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].number, 12u);
  EXPECT_EQ(out[1].freq, 3000u);
  for (const char* bad : {"", "2", "2:", ":885", "2:88x", "2:885,", "x:1", "2:0"})
    EXPECT_FALSE(boxsim::ParseOnAirChannels(bad, out)) << bad;
}

}  // namespace

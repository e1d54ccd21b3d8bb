// The program's own way to the two libraries while theApp has no managers
// (before start-up and after shut-down): nothing is sent and nothing plays,
// and each request answers as the library would without a link or a source.
#include <gtest/gtest.h>

#include <string>

#include "core/app.h"
#include "core/libraries.h"

namespace {

TEST(Libraries, WithoutManagersNothingIsSentAndNoFilePlays) {
  ASSERT_EQ(theApp.m_pNetManager, nullptr);
  ASSERT_EQ(theApp.m_pAVManager, nullptr);
  SetLibraries(nullptr);
  TZ_UI_Libraries& l = Libraries();
  constexpr long kNoPlayer = TZ_UI_Libraries::kNoPlayer;

  // Network: every command reports not sent; the link reads as idle.
  tv_cmd tv;
  rm_cmd rm;
  dl_cmd dl;
  pb_cmd pb;
  rc_cmd rc;
  account_cmd account;
  const bool sent[] = {l.NetLogin(LOGIN_PM{}), l.NetPlayLive(), SendTVCmd(0, 1005, 5), SendTVKey(3),
                       l.NetSndTVCmd(tv), l.NetSndRMCmd(rm), l.NetSndDLCmd(dl), l.NetSndPBCmd(pb),
                       l.NetSndRCCmd(rc), l.NetSndAccountCmd(account), l.NetSndOtherGetBoxInfoCmd(),
                       l.NetSndOtherSetVPParamCmd(40, 40, 40, 40),
                       l.NetSndOtherSetAVFormatCmd(25, 1024, 0, 4, true, false),
                       l.NetSndOtherSetPortCmd(0, 2100, 100, 2300, 1), l.NetSndOtherSetSourceCmd('T', 0),
                       l.NetSndOtherUpdateVSCmd(16)};
  for (std::size_t i = 0; i < std::size(sent); ++i) EXPECT_FALSE(sent[i]) << "request " << i;
  EXPECT_EQ(l.NetGetNetStat(), 0x1030);
  EXPECT_EQ(l.GetChgTvChid(7), 7) << "a channel id goes out as it is";
  std::wstring address = L"10.0.0.2", mac = L"00:11:22:33:44:55";
  l.GetLinkPeer(address, mac);
  EXPECT_TRUE(address.empty());
  EXPECT_TRUE(mac.empty());

  // Player: the live picture's upkeep succeeds and goes nowhere ...
  int mode = 2;
  EXPECT_EQ(l.CreateNetSource(), 0);
  EXPECT_EQ(l.SetRenderMode(1, mode), 0);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(l.SetSound(500, 0), 0);
  EXPECT_EQ(l.ShowChannelText(L"One", 1), 0);
  EXPECT_EQ(l.GetAVSourceType(), 0);
  // ... while files, time-shift, recording and snapshots fail.
  double seconds = 5;
  unsigned position = 9;
  int state = 3;
  const long played[] = {l.CreateFileSource(L"/r/clip.mp4"), l.FilePlay(), l.FilePause(), l.FileStop(),
                         l.FileGetDuration(seconds), l.FileSetCurrentPosition(1), l.OpenTimeShift(1, 0),
                         l.TimeShiftPlay(), l.TimeShiftPasue(), l.SetTSPlayPos(1), l.GetTSPlayPos(position),
                         l.GetTSBufSize(position), l.GetAVState(state), l.AVRecord(1, L"/r/C05.mp4", 1, 120),
                         l.AVSnap(L"/r/SNAP.jpg")};
  for (std::size_t i = 0; i < std::size(played); ++i) EXPECT_EQ(played[i], kNoPlayer) << "request " << i;
  EXPECT_EQ(seconds, 5);
  EXPECT_EQ(state, 3);
}

}  // namespace

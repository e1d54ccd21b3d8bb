/*
 * Tunes the box to a channel by id and writes the last channel to the current box's history file.
 * Through a relay the id is first mapped to the box's own.
 */
#include "core/channel_tune.h"

#include "core/app.h"
#include "core/channel_table.h"
#include "core/libraries.h"
#include "core/user_data.h"

bool SendChannelCommand(int id) {
  TZ_UI_Config& cfg = theApp.m_config;
  if (!cfg.m_bRelayID) {
    const int i = FindChannelIndexById(cfg, id);
    return i >= 0 && SendTVCmd(0, cfg.m_arrChannels[i].freq, id);
  }
  // The table holds the box's own ids: the relay's mapping leads there.
  const int mapped = Libraries().GetChgTvChid(id);
  if (mapped == 0) return false;
  const int f = FindChannelIndexById(cfg, mapped);
  if (f < 0) return false;
  // Keeps the caller's id, not the mapped one, and stays set even when the send fails.
  cfg.m_nPendingChannelId = id;
  return SendTVCmd(0, cfg.m_arrChannels[f].freq, mapped);
}

std::wstring CurrentBoxId() {
  return theApp.m_strLoginID.empty() ? theApp.m_config.m_ID : theApp.m_strLoginID;
}

void WriteLastChannel(int id) {
  const std::wstring ini = GetHistoryIniPath(CurrentBoxId());
  if (!ini.empty()) theApp.m_config.WriteInt(L"Last Channel", L"channel", id, ini);
}

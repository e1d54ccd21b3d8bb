/*
 * Forwards source, tuning and teardown requests to the network side, and sound and display
 * requests to the player. Callers go through MainLinks(), which yields the built-in forwarder
 * unless SetMainLinks() has put another object in its place.
 */
#include "core/main_links.h"

#include "core/app.h"
#include "core/event_bridge_links.h"

#ifdef CORVANE_HAVE_NET_MANAGER
#include "net/TZ_NET_Manager.h"
#endif

namespace {

class ProductionLinks : public TZ_UI_MainLinks {
 public:
  bool SetSource(char letter, int force) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (theApp.m_pNetManager)
      return theApp.m_pNetManager->NetSndOtherSetSourceCmd(static_cast<unsigned char>(letter),
                                                           static_cast<unsigned>(force));
#endif
    (void)letter;
    (void)force;
    // With no net manager built in or created, false tells the caller that nothing was sent.
    return false;
  }
  bool SendTVCmd(int type, int freq, int channelId) override {
    tv_cmd cmd;
    // The casts wrap negatives: -1 goes out as 4294967295.
    cmd.type = static_cast<std::uint32_t>(type);
    cmd.freq = static_cast<std::uint32_t>(freq);
    cmd.channel_id = static_cast<std::uint32_t>(channelId);
    return NetLink().NetSndTVCmd(cmd);
  }
  bool SendTVKey(int keyCode) override {
    tv_cmd cmd;
    cmd.type = 6;
    cmd.key_code = static_cast<std::uint32_t>(keyCode);
    return NetLink().NetSndTVCmd(cmd);
  }
  int GetChgTvChid(int id) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (theApp.m_pNetManager) return theApp.m_pNetManager->GetChgTvChid(id);
#endif
    // Without a manager the id maps to itself: 12 stays 12.
    return id;
  }
  void TearDown() override { NetLink().NetTearDown(); }
  long SetSound(long volume, int mute) override { return PlayerLink().SetSound(volume, mute); }
  long Release() override { return PlayerLink().Release(); }
  void ShowChannelText(const std::wstring& text, int enable) override {
    PlayerLink().ShowChannelText(text, enable);
  }
  void ShowChangeSourceText(const std::wstring& text) override {
    PlayerLink().ShowChangeSourceText(text);
  }
  void ChangeSource() override { PlayerLink().ChangeSource(); }
  void ChangeChannel() override { PlayerLink().ChangeChannel(); }
  void ReSizeWindow(int ratioMode) override { PlayerLink().ReSizeWindow(ratioMode); }
};

ProductionLinks g_production;
TZ_UI_MainLinks* g_links = nullptr;

}  // namespace

// The choice is made on each call, so a reference kept from earlier misses a later replacement.
TZ_UI_MainLinks& MainLinks() { return g_links ? *g_links : g_production; }
// Only the pointer is stored: the caller keeps the object alive while it is installed, and null
// restores the built-in one.
void SetMainLinks(TZ_UI_MainLinks* links) { g_links = links; }

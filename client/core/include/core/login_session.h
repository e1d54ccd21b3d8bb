// The start of a session once the box has accepted a login: player set-up,
// the follow-up box commands, the link and login written for next time,
// and the live state. The steps run in a fixed order and wait for the box's
// answers, not for the clock: the channel-table request goes once the box
// information has come (or failed), and the live state follows the table's
// answer. A box that never answers still gets there: each wait has a
// fallback timer (the login pane's window receives it).
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"

// What the session needs of the login pane; the pane keeps its own
// window's behaviour.
class TZ_UI_LoginPaneFace {
 public:
  struct Fields {
    std::wstring comboText;  // the ID or alias as typed
    std::wstring user, password, host;
    std::uint32_t ip = 0;
    bool remember = false;
  };
  virtual ~TZ_UI_LoginPaneFace() = default;
  virtual HWND PaneWnd() const = 0;  // receives the waits' timers and the replies
  virtual Fields PaneFields() const = 0;
  virtual void ShowConnecting(bool on) = 0;
  virtual void HidePane() = 0;
  virtual void EnableLoginButton(bool on) = 0;
  virtual void ReloadRemembered() = 0;
  virtual void SetLoggedIn(int on) = 0;
  virtual void Notice(const char* key) = 0;
};

class TZ_UI_LoginSession {
 public:
  // The answers a running session waits for.
  enum class Reply { BoxInfo, ChannelTable };
  enum class Stage { Idle, AwaitBoxInfo, AwaitChannelTable };

  // The fallback timers, set on the pane's window, and how long each waits.
  static constexpr UINT_PTR kTimerBoxInfo = 0x4105;
  static constexpr UINT_PTR kTimerChannelTable = 0x4106;
  static constexpr UINT kBoxInfoWaitMs = 1000;
  static constexpr UINT kChannelTableWaitMs = 100;
  // Private message to the pane's window: wParam = Reply.
  static constexpr UINT kMsgReply = WM_APP + 0x105;

  explicit TZ_UI_LoginSession(TZ_UI_LoginPaneFace& pane) : pane_(pane) {}
  ~TZ_UI_LoginSession();
  TZ_UI_LoginSession(const TZ_UI_LoginSession&) = delete;
  TZ_UI_LoginSession& operator=(const TZ_UI_LoginSession&) = delete;

  // The accepted login (country = the box's country code).
  void Start(int country);
  // A reply (kMsgReply) or a fallback timer reached the pane's window;
  // false when it is not the session's.
  bool OnReply(Reply reply);
  bool OnTimer(UINT_PTR id);
  // The login is left (logout): nothing more runs.
  void Cancel();
  Stage stage() const { return stage_; }

 private:
  void AfterBoxInfo();
  void Finish();
  void Arm(Stage stage, UINT_PTR timer, UINT ms);
  void Disarm();

  TZ_UI_LoginPaneFace& pane_;
  Stage stage_ = Stage::Idle;
};

// How many sessions have run to their end (the live state) in this run.
unsigned LoginSessionsCompleted();

// The bridge, on the UI thread, for each box-information and channel-table
// answer: a session waiting for it goes on (through its pane's queue, so
// the windows that read the answer have read it first).
void LoginSessionReply(TZ_UI_LoginSession::Reply reply);

// The TV keypad, page 0 of the right panel: a channel is chosen by its id,
// typed as one or two digits (three after +100), or stepped through the
// channel table; favourites are added and removed here.
#pragma once

#include <QFont>
#include <QWidget>

#include <memory>
#include <string>

#include "controls/image_button.h"
#include "controls/switch_button.h"
#include "controls/text_static.h"
#include "core/idle_watch.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"

// The right panel's message: the channel lists marked a channel.
constexpr UINT TZ_UI_MSG_CHANNEL_MARKED = 0x8BA;

class TZ_UI_TVPaneDlg : public QWidget {
 public:
  static constexpr UINT_PTR IDT_CHANNEL_ENTRY = 1;
  static constexpr UINT kEntryMs = 3000;
  static constexpr int kFirstKey = 4028;  // digit 1; 4037 is digit 0
  static constexpr int kKeyCount = 17;    // 4028-4044
  static constexpr int ID_FAVORITES = 4045;
  static constexpr int ID_NUMBER = 11133;
  static constexpr COLORREF kTyping = 0x5B5B5B;
  static constexpr COLORREF kSettled = 0x191919;

  explicit TZ_UI_TVPaneDlg(QWidget* parent = nullptr);
  ~TZ_UI_TVPaneDlg() override;

  HWND hwnd() const { return hwnd_; }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id);
  // Places the keys and the switch from the skin.
  void OnInitDialog();
  void SetTexts();

  // 0 when the entry is complete, else not 0.
  int AddDigit(char digit);
  void OnDigitKey(int id);
  void CommitEntry();
  void OnLastChannel();
  void OnChannelUp();
  void OnChannelDown();
  void OnAddHundred();
  void OnFavoriteSwitch();
  void OnRemoveFavorite();
  void OnAddFavorite();
  // The box took the channel asked for last (the main window hears it).
  void OnSetChannelOk();
  // The box refused the channel (the main window hears it): the message,
  // the entry gone.
  void OnRefused();

  // Forgets a half-typed entry.
  void ClearEntry();
  // The number label's text and colour.
  void ShowNumber(const QString& text, COLORREF colour);
  // 4042 (remove) on and 4043 (add) off when the channel is a favourite.
  void ShowFavoriteKeys(bool favourite);

  char m_szChannelNo[128] = {};
  int m_nDigitState = 0;
  TZ_UI_ImageButton* m_keys[kKeyCount] = {};
  TZ_UI_SwitchButton* m_btnFavorites = nullptr;
  TZ_UI_TextStatic* m_lblNumber = nullptr;
  QString m_strLastNumber;
  int m_nSelIndex = 0;
  QFont m_fontNumber;
  UINT_PTR m_idDigitTimer = 0;
  std::unique_ptr<TZ_UI_IdleWatch> m_idle;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Step(int direction);
  // The current channel's index, or -1 (and the message) when there is none.
  int CurrentIndexOrSay();
  void Say(const char* key, UINT type);
  HWND hwnd_ = nullptr;
};

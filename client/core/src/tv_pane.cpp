/*
 * Runs the number keypad: digits gather in m_szChannelNo until the number is full, Enter is
 * pressed or the entry timer fires, and CommitEntry then looks the value up as a channel id and
 * sends the tune command. The up, down and last-channel keys send the same command. All of them
 * only request a channel and leave its table index in m_nSelIndex; OnSetChannelOk makes it
 * current, and OnRefused drops the entry. Favourite changes go to the shared channel table, the
 * right panel's list and the table file together.
 */
#include "core/tv_pane.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/channel_table.h"
#include "core/channel_tune.h"
#include "core/lang_text.h"
#include "core/libraries.h"
#include "core/osd.h"
#include "core/pane_links.h"
#include "core/right_panel.h"
#include "core/user_data.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

namespace {

// Tool tips of keys 4028-4044, then of the favourites switch 4045.
constexpr const char* kKeyTips[TZ_UI_TVPaneDlg::kKeyCount + 1] = {
    "IDS_TIPS_NUMBER_KEY_1", "IDS_TIPS_NUMBER_KEY_2", "IDS_TIPS_NUMBER_KEY_3", "IDS_TIPS_NUMBER_KEY_4",
    "IDS_TIPS_NUMBER_KEY_5", "IDS_TIPS_NUMBER_KEY_6", "IDS_TIPS_NUMBER_KEY_7", "IDS_TIPS_NUMBER_KEY_8",
    "IDS_TIPS_NUMBER_KEY_9", "IDS_TIPS_NUMBER_KEY_0", "IDS_TIPS_TV_LATE",      "IDS_TIPS_TV_ENTER",
    "IDS_TIPS_TV_CHN_DEC",   "IDS_TIPS_TV_CHN_INC",   "TZ_S_ADD4",             "TZ_S_ADD5",
    "TZ_S_ADD_HUNDRED",      "IDS_TIPS_TV_FAVORITE"};

constexpr int ID_LAST = 4038, ID_ENTER = 4039, ID_DOWN = 4040, ID_UP = 4041, ID_FAV_REMOVE = 4042,
              ID_FAV_ADD = 4043, ID_HUNDRED = 4044;

// Indexes kept between calls are tested here before they are used on the table. With an empty
// table no index fits.
bool IndexFits(int i) { return i >= 0 && i < static_cast<int>(theApp.m_config.m_arrChannels.size()); }

// The pane is built inside CRightPanel's constructor, when theApp may not hold the panel yet, so
// callers test for null.
CRightPanel* Panel() { return theApp.m_pRightPanel; }

}  // namespace

TZ_UI_TVPaneDlg::TZ_UI_TVPaneDlg(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TZ_UI_TVPaneDlg"));
  setFocusPolicy(Qt::NoFocus);
  for (int i = 0; i < kKeyCount; ++i) {
    m_keys[i] = new TZ_UI_ImageButton(this, kFirstKey + i);
    m_keys[i]->setFocusPolicy(Qt::NoFocus);
  }
  m_btnFavorites = new TZ_UI_SwitchButton(this, ID_FAVORITES);
  m_btnFavorites->setFocusPolicy(Qt::NoFocus);
  m_lblNumber = new TZ_UI_TextStatic(this, ID_NUMBER);
  m_fontNumber = QFont(QStringLiteral("Arial"));
  m_fontNumber.setPixelSize(27);
  // The label is given the address of the member, so m_fontNumber must live as long as the label
  // draws with it.
  m_lblNumber->m_pFont = &m_fontNumber;
  m_lblNumber->m_crText = kSettled;
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  RouteCommands(this, [this](int id) { OnCommand(id); });
  m_idle = std::make_unique<TZ_UI_IdleWatch>(hwnd_);
  m_idle->Watch(this);
}

TZ_UI_TVPaneDlg::~TZ_UI_TVPaneDlg() {
  // The idle watch and the entry timer both hang on hwnd_, so they end before the handle is
  // unregistered.
  m_idle.reset();
  KillTimer(hwnd_, IDT_CHANNEL_ENTRY);
  UnregisterWindow(hwnd_);
}

void TZ_UI_TVPaneDlg::OnInitDialog() {
  const SkinLayout& skin = theApp.m_config.m_skin;
  const SkinRect& win = skin.m_windowRects[SKIN_WND_TV];
  if (win.cx > 0 && win.cy > 0) resize(win.cx, win.cy);
  PlacePadKeys(m_keys, kKeyCount, skin.m_tvKeyRects, SKIN_WND_TV);
  m_btnFavorites->SetStrip(skin.m_extImages[SKIN_EXT_KEYPAD]);
  m_btnFavorites->setGeometry(63, 377, 31, 28);
  // The switch runs opposite to the flag: position 0 is favourites only, 1 is all channels.
  // OnFavoriteSwitch keeps the same rule.
  m_btnFavorites->m_nPosition = theApp.m_config.m_bFavoritesOnly ? 0 : 1;
  m_btnFavorites->update();
  m_lblNumber->setGeometry(40, 27, 78, 28);
  SetTexts();
}

void TZ_UI_TVPaneDlg::SetTexts() {
  for (int i = 0; i < kKeyCount; ++i) m_keys[i]->setToolTip(QString::fromStdWString(LangText(kKeyTips[i])));
  m_btnFavorites->setToolTip(QString::fromStdWString(LangText(kKeyTips[kKeyCount])));
}

void TZ_UI_TVPaneDlg::paintEvent(QPaintEvent*) {
  // Pure green round the pad's shape shows the panel under the pane.
  QPainter p(this);
  PaintPadFace(p, SKIN_WND_TV, true);
}

void TZ_UI_TVPaneDlg::mousePressEvent(QMouseEvent* e) {
  // The keypad is dragged by any point: it moves the panel it sits on.
  QWidget::mousePressEvent(e);
  DragByPress(this, e);
}

void TZ_UI_TVPaneDlg::wheelEvent(QWheelEvent* e) {
  WheelToMainWindow(e);
  e->accept();
}

void TZ_UI_TVPaneDlg::keyPressEvent(QKeyEvent* e) {
  ForwardKeyToMainWindow(e);
  e->accept();
}

void TZ_UI_TVPaneDlg::OnCommand(int id) {
  if (id >= kFirstKey && id <= kFirstKey + 9) {
    OnDigitKey(id);
    return;
  }
  switch (id) {
    case ID_LAST: OnLastChannel(); break;
    case ID_ENTER: CommitEntry(); break;
    case ID_DOWN: OnChannelDown(); break;
    case ID_UP: OnChannelUp(); break;
    case ID_FAV_REMOVE: OnRemoveFavorite(); break;
    case ID_FAV_ADD: OnAddFavorite(); break;
    case ID_HUNDRED: OnAddHundred(); break;
    case ID_FAVORITES: OnFavoriteSwitch(); break;
    default: break;
  }
}

LRESULT TZ_UI_TVPaneDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return 0;
    case WM_TIMER:
      // Only the entry's own timer commits a half-typed number.
      if (wParam == IDT_CHANNEL_ENTRY) CommitEntry();
      else if (wParam == TZ_UI_IdleWatch::IDT_IDLE) m_idle->OnTick();
      return 0;
    default: return 0;
  }
}

void TZ_UI_TVPaneDlg::Say(const char* key, UINT type) {
  ShowMessage(this, LangText(key), L"Message", type, key);
}

void TZ_UI_TVPaneDlg::ShowNumber(const QString& text, COLORREF colour) {
  m_lblNumber->m_crText = colour;
  m_lblNumber->SetText(text);
}

void TZ_UI_TVPaneDlg::ClearEntry() {
  // The whole buffer is zeroed because AddDigit writes single characters without a terminator and
  // then relies on strlen.
  std::memset(m_szChannelNo, 0, sizeof m_szChannelNo);
  m_nDigitState = 0;
}

// Returns 0 when the number is full and should be committed, 1 when another digit may follow, and
// 2 when the digit was not taken. Plain entry holds two digits: 1 then 2 gives "1", then "12" and
// 0. After +100 the buffer starts as "100": 5 makes "105", and 7 moves the 5 left to give "157"
// and 0. A full entry takes no more digits until ClearEntry.
int TZ_UI_TVPaneDlg::AddDigit(char digit) {
  const std::size_t len = std::strlen(m_szChannelNo);
  if (len > 3) return 1;
  if (len == 3) {
    // After +100: the digits go into the last two places.
    switch (m_nDigitState) {
      case 0: m_szChannelNo[2] = digit; m_nDigitState = 1; return 1;
      case 1:
        m_szChannelNo[1] = m_szChannelNo[2];
        m_szChannelNo[2] = digit;
        m_nDigitState = 2;
        return 0;
      default: return 2;
    }
  }
  switch (m_nDigitState) {
    case 0: m_szChannelNo[0] = digit; m_nDigitState = 1; return 1;
    case 1: m_szChannelNo[1] = digit; m_nDigitState = 2; return 0;
    default: return 2;
  }
}

void TZ_UI_TVPaneDlg::OnDigitKey(int id) {
  // The ten keys run 1 to 9 and then 0, so the first key gives '1', the ninth '9' and the tenth
  // '0'.
  const char digit = id == kFirstKey + 9 ? '0' : static_cast<char>('1' + (id - kFirstKey));
  const int result = AddDigit(digit);
  ShowNumber(QString::fromLatin1(m_szChannelNo), kTyping);
  if (result == 0) {
    CommitEntry();
  } else if (!Timers().IsSet(hwnd_, IDT_CHANNEL_ENTRY)) {
    // Started only when not yet running, so a further key does not extend the wait.
    m_idDigitTimer = SetTimer(hwnd_, IDT_CHANNEL_ENTRY, kEntryMs);
  }
}

void TZ_UI_TVPaneDlg::CommitEntry() {
  // The timer goes first, so a number committed by Enter or by its last digit is not committed
  // again when the time runs out.
  if (Timers().IsSet(hwnd_, IDT_CHANNEL_ENTRY)) {
    KillTimer(hwnd_, IDT_CHANNEL_ENTRY);
    m_idDigitTimer = 0;
    m_lblNumber->m_crText = kSettled;
    m_lblNumber->update();
  }
  if (m_szChannelNo[0] == 0) return;
  // Leading zeros drop out, so "07" means 7. The value is a channel id, not a position in the
  // table.
  const int value = std::atoi(m_szChannelNo);
  if (value == -1) return;
  TZ_UI_Config& cfg = theApp.m_config;
  const int i = FindChannelIndexById(cfg, value);
  if (i < 0) {
    Say("TZ_S_TV_NO_CHANNEL", MB_OK);
    ClearEntry();
    // The rejected number gives way to that of the last confirmed channel.
    ShowNumber(m_strLastNumber, kSettled);
    return;
  }
  cfg.SetCurChannelName(cfg.m_arrChannels[i].name);
  cfg.m_nPrevChannel = cfg.m_nCurChannel;
  SendChannelCommand(cfg.m_arrChannels[i].id);
  m_nSelIndex = i;
}

void TZ_UI_TVPaneDlg::OnAddHundred() {
  ShowNumber(QStringLiteral("100"), kTyping);
  // Drops whatever was typed and puts m_nDigitState back to 0, so the next digit lands in the last
  // place of "100". It must come before the copy, which it would wipe. If no digit follows, the
  // timer commits 100 itself.
  ClearEntry();
  std::strcpy(m_szChannelNo, "100");
  if (!Timers().IsSet(hwnd_, IDT_CHANNEL_ENTRY)) m_idDigitTimer = SetTimer(hwnd_, IDT_CHANNEL_ENTRY, kEntryMs);
}

void TZ_UI_TVPaneDlg::OnLastChannel() {
  TZ_UI_Config& cfg = theApp.m_config;
  // No channel watched before (or none left there): nothing to go back to.
  if (!IndexFits(cfg.m_nPrevChannel)) {
    Say("TZ_S_TV_NO_CHANNEL", MB_ICONINFORMATION);
    return;
  }
  const int i = cfg.m_nPrevChannel;
  // m_nPrevChannel is left alone here. OnSetChannelOk puts the channel being left into it, so
  // pressing the key again after a confirmation goes back: from 5 to 2, then from 2 to 5.
  m_nSelIndex = i;
  cfg.SetCurChannelName(cfg.m_arrChannels[i].name);
  SendChannelCommand(cfg.m_arrChannels[i].id);
}

void TZ_UI_TVPaneDlg::OnChannelUp() { Step(1); }
void TZ_UI_TVPaneDlg::OnChannelDown() { Step(-1); }

void TZ_UI_TVPaneDlg::Step(int direction) {
  TZ_UI_Config& cfg = theApp.m_config;
  cfg.m_nPrevChannel = cfg.m_nCurChannel;
  const int n = static_cast<int>(cfg.m_arrChannels.size());
  if (n == 0) {
    Say("TZ_S_TV_NO_CHANNEL", MB_ICONINFORMATION);
    return;
  }
  const int cur = cfg.m_nCurChannel;
  // Stays within 0 to n - 1 even when cur is -1 or past the end. With n = 5, up goes from 4 to 0
  // and from -1 to 0; down goes from 0 to 4, and from a stale 9 also to 4.
  int i = direction > 0 ? (cur < 0 ? 0 : (cur + 1) % n) : (cur - 1 < 0 || cur - 1 >= n ? n - 1 : cur - 1);
  if (cfg.m_bFavoritesOnly) {
    int tried = 0;
    while (tried < n && !cfg.m_arrChannels[i].isFav) {
      // n is added because the remainder of a negative number is negative in C++: down from 0 with
      // n = 5 gives -1, then 4.
      i = ((i + direction) % n + n) % n;
      ++tried;
    }
    // After n moves each channel has been tested once, so there is no favourite at all. A current
    // channel that is the only favourite is found on the last test and sent again.
    if (tried == n) {
      Say("TZ_S_TV_CHN_NO_FAV", MB_ICONINFORMATION);
      return;
    }
  }
  m_nSelIndex = i;
  SendChannelCommand(cfg.m_arrChannels[i].id);
}

void TZ_UI_TVPaneDlg::OnFavoriteSwitch() {
  TZ_UI_Config& cfg = theApp.m_config;
  cfg.m_bFavoritesOnly = cfg.m_bFavoritesOnly ? 0 : 1;
  m_btnFavorites->m_nPosition = cfg.m_bFavoritesOnly ? 0 : 1;
  // The file keeps the opposite of the flag, as it always has.
  cfg.WriteString(L"Favorite", L"Use", cfg.m_bFavoritesOnly ? L"0" : L"1", L".\\Setup\\property.ini");
  m_btnFavorites->update();
}

int TZ_UI_TVPaneDlg::CurrentIndexOrSay() {
  TZ_UI_Config& cfg = theApp.m_config;
  if (cfg.m_arrChannels.empty()) return -1;
  if (!IndexFits(cfg.m_nCurChannel)) {
    Say("TZ_S_TV_NO_CHANNEL", MB_ICONINFORMATION);
    return -1;
  }
  return cfg.m_nCurChannel;
}

void TZ_UI_TVPaneDlg::OnRemoveFavorite() {
  const int i = CurrentIndexOrSay();
  if (i < 0) return;
  TZ_UI_Config& cfg = theApp.m_config;
  TZ_UI_FRQ_TABLE_ITEM& ch = cfg.m_arrChannels[i];
  ch.isFav = 0;
  if (CRightPanel* panel = Panel()) panel->m_favorite->m_list->DeleteItemById(ch.id);
  ShowFavoriteKeys(false);
  cfg.SaveChannelTable(cfg.m_strTableFile);
}

void TZ_UI_TVPaneDlg::OnAddFavorite() {
  const int i = CurrentIndexOrSay();
  if (i < 0) return;
  TZ_UI_Config& cfg = theApp.m_config;
  TZ_UI_FRQ_TABLE_ITEM& ch = cfg.m_arrChannels[i];
  ch.isFav = 1;
  if (CRightPanel* panel = Panel()) {
    panel->m_favorite->m_list->AddItemWithId(ch.name, ch.id);
    // Comes after the row is added, since it marks the channel in both lists and the new row must
    // already be there.
    panel->SelectChannel(ch.id);
  }
  ShowFavoriteKeys(true);
  cfg.SaveChannelTable(cfg.m_strTableFile);
}

// One of the two keys is enabled at a time: remove for a favourite, add for the rest.
void TZ_UI_TVPaneDlg::ShowFavoriteKeys(bool favourite) {
  m_keys[ID_FAV_REMOVE - kFirstKey]->setEnabled(favourite);
  m_keys[ID_FAV_ADD - kFirstKey]->setEnabled(!favourite);
}

// Completes a tune requested by the keypad or by the panel's lists. With m_nCurChannel 2 and
// m_nSelIndex 5 it leaves m_nPrevChannel 2 and m_nCurChannel 5. An index that no longer fits the
// table changes nothing.
void TZ_UI_TVPaneDlg::OnSetChannelOk() {
  TZ_UI_Config& cfg = theApp.m_config;
  if (!IndexFits(m_nSelIndex)) return;
  cfg.m_nPrevChannel = cfg.m_nCurChannel;
  cfg.m_nCurChannel = m_nSelIndex;
  const TZ_UI_FRQ_TABLE_ITEM& ch = cfg.m_arrChannels[m_nSelIndex];
  const QString idText = QString::number(ch.id);
  WriteLastChannel(ch.id);
  ClearEntry();
  // A pending id replaces the channel's own only in the label and the lists' mark. With entry id
  // 12 and pending id 40 the label shows 40, while m_strLastNumber and the stored last channel
  // stay 12.
  const bool relayPending = cfg.m_bRelayID && cfg.m_nPendingChannelId >= 0;
  ShowNumber(relayPending ? QString::number(cfg.m_nPendingChannelId) : idText, kSettled);
  m_strLastNumber = idText;
  cfg.SetCurChannelName(ch.name);
  if (theApp.m_nUIState != 3) {
    if (theApp.m_pOSDMgr && theApp.m_pOSDMgr->m_bCreated)
      theApp.m_pOSDMgr->ShowChannelText(ch.name, cfg.m_OSDEnable);
    Libraries().ShowChannelText(ch.name, cfg.m_OSDEnable);
  }
  if (CRightPanel* panel = Panel()) panel->SelectChannel(relayPending ? cfg.m_nPendingChannelId : ch.id);
  // Reset after the label and the mark have used it, so a pending id counts for one confirmation.
  // -1 means none.
  cfg.m_nPendingChannelId = -1;
}

// The label is left blank, and m_nCurChannel still names the channel confirmed before.
void TZ_UI_TVPaneDlg::OnRefused() {
  Say("TZ_S_TV_SET_CHN_FAIL", MB_OK);
  ShowNumber(QString(), kSettled);
  ClearEntry();
}

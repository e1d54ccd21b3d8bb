/*
 * Runs a frameless floating key pad that sends remote-control keys and lets single keys be
 * learned. A press, from a button or as WM_COMMAND, ends in OnKeyButton, which builds one rm_cmd
 * and chooses its type by m_nLearnState. Messages to WindowProc and the presses move that state:
 * start leads to kWaitingForKey, a press then to kLearningKey, a result back to kWaitingForKey,
 * and stop to kNormal. After each of these steps OnUpdateKeyUI decides which keys can be pressed,
 * by the state first and by the current mapping otherwise.
 */
#include "dialogs/remote_pane.h"

#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstdio>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/pane_links.h"
#include "dialogs/dialog_helpers.h"
#include "platform/ui/window.h"
#include "dialogs/ir_app.h"
#include "dialogs/ir_wizard.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/shape.h"

namespace {

// Keys A to D are on the pad but never send anything.
bool IsLetterKey(int id) { return id >= 1065 && id <= 1068; }

}  // namespace

TZ_UI_RemotePaneDlg::TZ_UI_RemotePaneDlg() {
  setObjectName(QStringLiteral("TZ_UI_RemotePaneDlg"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  for (int i = 0; i < kKeyCount; ++i) {
    m_keys[i] = new TZ_UI_ImageButton(this, kFirstKey + i);
    m_keys[i]->setFocusPolicy(Qt::NoFocus);
  }
  m_btnSetting = new TZ_UI_ImageButton(this, kSettingId);
  m_btnSetting->setFocusPolicy(Qt::NoFocus);
  // The lambda holds this, so the destructor has to unregister hwnd_ before the pad is gone.
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  RouteCommands(this, [this](int id) {
    if (id == kSettingId) OnSetting();
    else OnKeyButton(id);
  });
  // Comes last because it places m_keys and m_btnSetting, which must exist by then.
  OnInitDialog();
}

TZ_UI_RemotePaneDlg::~TZ_UI_RemotePaneDlg() { UnregisterWindow(hwnd_); }

// Runs from the constructor and again from FollowSkin, so it places and reshapes widgets that are
// already there. A widget created here would be added once more at each change of skin.
void TZ_UI_RemotePaneDlg::OnInitDialog() {
  resize(kWidth, kHeight);
  m_btnSetting->LoadStrip(".\\Skins\\Setting.bmp");
  m_btnSetting->setGeometry(23, 358, 94, 26);
  m_btnSetting->show();
  const SkinLayout& skin = theApp.m_config.m_skin;
  PlacePadKeys(m_keys, kKeyCount, skin.m_avKeyRects, SKIN_WND_AV_RM);
  const QImage& background = skin.m_windowImages[SKIN_WND_AV_RM][SKIN_IMG_BACKGROUND];
  m_hRegion = BitmapToRegion(background);
  SetWindowRgn(this, m_hRegion);
  // Remembers which background the layout was made for; FollowSkin compares it and lays the pad
  // out again when the image has been replaced.
  m_nSkinKey = background.cacheKey();
  OnUpdateKeyUI();
}

void TZ_UI_RemotePaneDlg::FollowSkin() {
  // The application makes the pad before the main window reads the skin:
  // the keys and the shape come from the skin the pad is shown with.
  const QImage& background = theApp.m_config.m_skin.m_windowImages[SKIN_WND_AV_RM][SKIN_IMG_BACKGROUND];
  if (background.cacheKey() != m_nSkinKey) OnInitDialog();
}

// Ids come in unchecked from WM_COMMAND and from m_nPendingKey, so one outside the pad gives
// nullptr and the callers test for it.
TZ_UI_ImageButton* TZ_UI_RemotePaneDlg::Key(int id) const {
  if (id < kFirstKey || id >= kFirstKey + kKeyCount) return nullptr;
  return m_keys[id - kFirstKey];
}

void TZ_UI_RemotePaneDlg::SetLogPage(QWidget* page, LogFn log) {
  m_pLogPage = page;
  m_pfnLog = std::move(log);
}

HWND TZ_UI_RemotePaneDlg::LearnPageWindow() const {
  return m_pLogPage ? HandleFromObject(m_pLogPage.data()) : nullptr;
}

// While a key is awaited the whole pad is open, since a key not learned yet must be pressable.
// While one is being learned the pad is locked, so a second press cannot replace m_nPendingKey. In
// the normal state a key is enabled if the mapping has learned it.
void TZ_UI_RemotePaneDlg::OnUpdateKeyUI() {
  const TZ_UI_RemoterMapping* mapping = CurrentMapping();
  for (int i = 0; i < kKeyCount; ++i) {
    const int id = kFirstKey + i;
    if (m_nLearnState == kWaitingForKey) m_keys[i]->setEnabled(true);
    else if (m_nLearnState == kLearningKey) m_keys[i]->setEnabled(false);
    else if (mapping) m_keys[i]->setEnabled(mapping->IsLearned(id));
    // Without a slot the keys stay as they are.
  }
  m_btnSetting->setEnabled(true);
}

void TZ_UI_RemotePaneDlg::OnKeyButton(int id) {
  TZ_UI_ImageButton* key = Key(id);
  if (!key || IsLetterKey(id)) return;
  TZ_UI_Config& cfg = theApp.m_config;
  const TZ_UI_RemoterMapping* mapping = CurrentMapping();
  rm_cmd cmd;
  // Key numbers count from 1: the id kFirstKey gives 1 and kFirstKey + 1 gives 2.
  cmd.key_no = static_cast<std::uint32_t>(id - (kFirstKey - 1));
  if (m_nLearnState == kWaitingForKey) {
    // The reply carries just success or failure, so the id is kept here for OnLearnResult to know
    // which key it speaks of.
    m_nPendingKey = id;
    m_nLearnState = kLearningKey;
    key->m_nDrawMode = 1;
    cfg.m_nIRPendingKey = 0;
    cmd.type = 2;
  } else {
    key->m_nDrawMode = -1;
    cfg.m_nIRPendingKey = 1;
    cmd.type = 3;
  }
  key->update();
  OnUpdateKeyUI();
  if (!mapping) return;  // no profile for this source: nothing is sent
  if (NameProfile(cmd, mapping->m_strName, this)) Libraries().NetSndRMCmd(cmd);
}

// Takes the marks off the buttons; what the mapping has stored as learned stays.
void TZ_UI_RemotePaneDlg::ClearLearnedMarks() {
  for (TZ_UI_ImageButton* k : m_keys) k->m_bLatched = 0;
  update();
  for (TZ_UI_ImageButton* k : m_keys) k->update();
}

// Opens the pad for learning. Marks are added here but not taken off, so those of an earlier round
// stay unless ClearLearnedMarks is called.
void TZ_UI_RemotePaneDlg::OnLearnStart() {
  m_nLearnState = kWaitingForKey;
  for (TZ_UI_ImageButton* k : m_keys) k->m_nDrawMode = 0;
  // Modifying the stored profile shows what it already knows.
  const TZ_UI_RemoterMapping* mapping = CurrentMapping();
  if (theApp.m_config.m_nIRLearnKey == 1 && mapping) {
    for (int i = 0; i < kKeyCount; ++i)
      if (mapping->IsLearned(kFirstKey + i)) m_keys[i]->m_bLatched = 1;
  }
  OnUpdateKeyUI();
  for (TZ_UI_ImageButton* k : m_keys) k->update();
}

void TZ_UI_RemotePaneDlg::Log(int id, const char* key) {
  if (!m_pfnLog || !m_pLogPage) return;
  char head[32];
  // The longest int needs 17 bytes with its prefix, blank and end, so head has room; id 1070 gives
  // "KEY:1070 ".
  std::snprintf(head, sizeof head, "KEY:%d ", id);
  std::wstring line(head, head + std::char_traits<char>::length(head));
  m_pfnLog(m_pLogPage.data(), line + LangText(key));
}

// Ends the learning of m_nPendingKey, for a reply from the box and for a refused permission alike.
// Both outcomes return to kWaitingForKey, so the next key can be pressed without a new start
// message.
void TZ_UI_RemotePaneDlg::OnLearnResult(int learned) {
  theApp.m_config.m_nIRPendingKey = 1;
  TZ_UI_RemoterMapping* mapping = CurrentMapping();
  TZ_UI_ImageButton* key = Key(m_nPendingKey);
  if (learned) {
    if (mapping && key) mapping->m_keys[m_nPendingKey].m_bLearned = 1;
    if (key) {
      key->m_bLatched = 1;
      key->m_nDrawMode = 0;
    }
    Log(m_nPendingKey, "TZ_S_RM_LEARN_OK");
    // Cleared after Log has written the id.
    m_nPendingKey = 0;
  } else {
    IRMessage(this, "TZ_S_EXTRA_LEARN__FAIL");
    Log(m_nPendingKey, "TZ_S_RM_LEARN_FAIL");
    // A failed attempt also removes an earlier success, in the mapping here and on the button
    // below.
    if (mapping && key) mapping->m_keys[m_nPendingKey].m_bLearned = 0;
    if (key) {
      key->m_bLatched = 0;
      key->m_nDrawMode = 0;
    }
  }
  if (key) key->update();
  m_nLearnState = kWaitingForKey;
  OnUpdateKeyUI();
}

// Back to sending: the keys are enabled by the mapping again. The latched marks are left as they
// are.
void TZ_UI_RemotePaneDlg::OnLearnStop() {
  m_nLearnState = kNormal;
  for (TZ_UI_ImageButton* k : m_keys) {
    k->m_nDrawMode = -1;
    k->update();
  }
  OnUpdateKeyUI();
}

void TZ_UI_RemotePaneDlg::OnSendKeyFailed() { IRMessage(this, "TZ_S_EXTRA_SEND_CMD_FAIL"); }

void TZ_UI_RemotePaneDlg::OnSetting() { OpenIRWizard(); }

LRESULT TZ_UI_RemotePaneDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kSettingId) OnSetting();
      else OnKeyButton(id);
      return 0;
    }
    case TZ_UI_MSG_IR_LEARN_START: OnLearnStart(); return 0;
    case TZ_UI_MSG_RM_LEARN_RESULT: OnLearnResult(wParam != 0 ? 1 : 0); return 0;
    case TZ_UI_MSG_IR_LEARN_STOP: OnLearnStop(); return 0;
    // Handled as a failed send, whatever the name suggests; the parameters are not read.
    case TZ_UI_MSG_RM_CMD_DONE: OnSendKeyFailed(); return 0;
    case TZ_UI_MSG_PERMISSION_DENIED:
      // The box refused the key being learned: the wait ends as for a
      // failed learn, so the pad is not locked until learning stops.
      if (m_nLearnState == kLearningKey) OnLearnResult(0);
      else OnPermissionDenied(this);
      return 0;
    default: return 0;
  }
}

bool TZ_UI_RemotePaneDlg::event(QEvent* e) {
  // The keys follow the mapping, which the login and the wizard change
  // while the pad is hidden or idle.
  switch (e->type()) {
    case QEvent::Show:
      FollowSkin();
      OnUpdateKeyUI();
      break;
    case QEvent::Enter:
    case QEvent::WindowActivate: OnUpdateKeyUI(); break;
    default: break;
  }
  return QDialog::event(e);
}

void TZ_UI_RemotePaneDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintPadFace(p, SKIN_WND_AV_RM, false);
}

void TZ_UI_RemotePaneDlg::mousePressEvent(QMouseEvent* e) {
  // Dragged by any point that is not a key.
  QDialog::mousePressEvent(e);
  DragByPress(this, e);
}

// QDialog's own handler is not called, as it would close the pad on Escape; the key goes to the
// main window instead.
void TZ_UI_RemotePaneDlg::keyPressEvent(QKeyEvent* e) {
  ForwardKeyToMainWindow(e);
  e->accept();
}

void TZ_UI_RemotePaneDlg::wheelEvent(QWheelEvent* e) {
  WheelToMainWindow(e);
  // Accepted, so that Qt does not pass the same wheel step on to a parent widget.
  e->accept();
}

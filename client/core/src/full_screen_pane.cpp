/*
 * Runs the control pane used in full-screen mode, a second set of controls for the main window.
 * Its buttons do no work themselves: OnCommand translates the pane's id and sends the matching
 * command to the main window, so both share one handler. Seeking also goes through the main window
 * when there is one, and SetVolume keeps both volume sliders level. What is shown and enabled is
 * worked out in UpdateControls from theApp's UI state and the configuration. OnInitDialog must run
 * after construction, as it fetches the main window, applies the skin and lets later resizes
 * update the controls.
 */
#include "core/full_screen_pane.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "controls/control_messages.h"
#include "controls/skin_layout.h"
#include "core/app.h"
#include "core/band_layout.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/main_states.h"
#include "core/main_window.h"
#include "core/osd.h"
#include "core/pane_links.h"
#include "core/ui_state.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

namespace {

// Pane button 500n stands for main-window button 100n; the switches for theirs.
constexpr int kForward[][2] = {{5002, 1002}, {5003, 1003}, {5004, 1004}, {5006, 1006},
                               {5007, 1007}, {5008, 1008}, {5009, 1009}, {5022, 1274}};

// A table is needed because the offset is not constant: 5002 gives 1002, but 5022 gives 1274. An
// id without a partner, such as 5005, gives -1, which OnCommand drops.
int MainCommandOf(int id) {
  for (const auto& f : kForward)
    if (f[0] == id) return f[1];
  return -1;
}

// Any letter but 'E' or 'D' leaves the widget as it is, so a rule row can decline to decide.
void Apply(QWidget* w, char rule) {
  if (rule == 'E') w->setEnabled(true);
  else if (rule == 'D') w->setEnabled(false);
}

}  // namespace

// Keeps a seek at least 1 second in and 15 seconds short of the end. For 100000 ms, d is 100 and
// last is 85, so 90 becomes 85 and 0 becomes 1. For 10000 ms, d - 15 is -5 and last is raised to
// 1, because std::clamp needs its upper bound not below the lower. The signed 64-bit type keeps
// that subtraction from wrapping.
unsigned BoxFileSeekSeconds(unsigned position, int durationMs) {
  const long long d = std::max(0, durationMs) / 1000;
  const long long last = std::max<long long>(1, d - 15);
  return static_cast<unsigned>(std::clamp<long long>(position, 1, last));
}

// The UI state picks the target: the file player, a box recording (state 16), or the time-shift
// buffer for everything else.
void SeekPlayback(unsigned p, int linkDown, QWidget* parent) {
  TZ_UI_Libraries& player = Libraries();
  switch (theApp.m_nUIState) {
    case 11: case 12: case 17: case 18: {
      double d = 0;
      player.FileGetDuration(d);
      player.FileSetCurrentPosition(static_cast<double>(p));
      return;
    }
    case 16: {
      if (linkDown) {
        ShowMessage(parent, L"The net work had shut down", L"Message", MB_ICONINFORMATION);
        return;
      }
      int state = 0;
      // `state` starts at 0, so a player that reports an error or does not fill it in is refused
      // along with every state but 3.
      if (player.GetAVState(state) < 0 || state != 3) return;
      // Player and box must get the same clamped position, the player in seconds and the box in
      // milliseconds: 85 goes out as 85000. The clamp also keeps the product within 32 bits, as
      // the duration itself is an int of milliseconds.
      const unsigned at = BoxFileSeekSeconds(p, player.GetNetFileDuration());
      player.SetTSPlayPos(at);
      pb_cmd cmd;
      cmd.type = 3;
      cmd.seek_ms = at * 1000u;
      Libraries().NetSndPBCmd(cmd);
      return;
    }
    default:
      player.SetTSPlayPos(p);
      return;
  }
}

// Starts from the main window's rule and can only narrow it: any answer but 1 counts as 0.
// UpdateControls may still enable button 3 afterwards for states 2 and 5.
int FullScreenButtonRule(int state, int i) {
  const int v = TitleButtonRule(state, i) == 1 ? 1 : 0;
  // The pane offers the source only for CAM (it enables it for TV and AV
  // itself while not paused), and no side pane while a file is stopped or a
  // box recording plays.
  if (i == 3) return state == 8 ? v : 0;
  if (i == 2 && (state == 13 || state == 16)) return 0;
  return v;
}

TZ_UI_FullScreenPane::TZ_UI_FullScreenPane() {
  setObjectName(QStringLiteral("TZ_UI_FullScreenPane"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Without focus on the buttons, key presses stay with the pane, whose keyPressEvent passes them
  // to the main window.
  for (int i = 0; i < 7; ++i) {
    m_buttons[i] = new TZ_UI_ImageButton(this, kFirstButton + i);
    m_buttons[i]->setFocusPolicy(Qt::NoFocus);
  }
  m_btnPause = new TZ_UI_SwitchButton(this, ID_PAUSE);
  m_btnRecord = new TZ_UI_SwitchButton(this, ID_RECORD);
  m_btnMute = new TZ_UI_SwitchButton(this, ID_MUTE);
  m_lblInfo = new TZ_UI_TextStatic(this, ID_INFO);
  m_lblBuffer = new TZ_UI_TextBufferInfo_Static(this, ID_BUFFER);
  m_sliderVolume = new TZ_UI_New_Slider(this, ID_VOLUME);
  m_sliderBuffer = new TZ_UI_BufferSlider(this, ID_BAR);
  for (QWidget* w : std::initializer_list<QWidget*>{m_btnPause, m_btnRecord, m_btnMute, m_sliderVolume,
                                                   m_sliderBuffer, m_lblBuffer})
    w->setFocusPolicy(Qt::NoFocus);
  m_fontInfo = QFont(QStringLiteral("Arial"));
  m_fontInfo.setPixelSize(15);
  m_fontBuffer = QFont(QStringLiteral("Arial"));
  m_fontBuffer.setPixelSize(14);
  // The handle must exist before the idle watch below is built on it; the watch's timer ticks come
  // back through WindowProc.
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  RouteCommands(this, [this](int id) { OnCommand(id); });
  QObject::connect(m_lblBuffer, &TZ_UI_TextBufferInfo_Static::clicked, this, [this](int id) { OnCommand(id); });
  m_idle = std::make_unique<TZ_UI_IdleWatch>(hwnd_);
  resize(800, kControlBandHeight);
}

TZ_UI_FullScreenPane::~TZ_UI_FullScreenPane() {
  // The watch was given hwnd_, so it goes before the handle is unregistered. Left to the member
  // destructors, it would outlive the handle.
  m_idle.reset();
  UnregisterWindow(hwnd_);
}

// The main window comes first because InitControls reads its buffer length. The flag is set once
// the controls have their skin, since from then on resizeEvent refreshes them.
BOOL TZ_UI_FullScreenPane::OnInitDialog() {
  m_pMainWnd = MainWindow();
  SetTexts();
  InitControls();
  m_idle->Watch(this);
  m_bInitialised = 1;
  UpdateControls(0x111);
  return TRUE;
}

void TZ_UI_FullScreenPane::InitControls() {
  const TZ_UI_Config& cfg = theApp.m_config;
  const SkinLayout& skin = cfg.m_skin;
  m_lblInfo->m_crText = 0xFFFFFF;
  m_lblInfo->m_pFont = &m_fontInfo;
  m_lblBuffer->m_crText = 0xC0C0C0;
  m_lblBuffer->m_pFont = &m_fontBuffer;
  m_btnPause->SetStrip(skin.m_extImages[SKIN_EXT_PAUSE]);
  m_btnRecord->SetStrip(skin.m_extImages[SKIN_EXT_RECORD]);
  m_btnMute->SetStrip(skin.m_extImages[SKIN_EXT_MUTE]);
  m_btnPause->m_nPosition = 1;
  m_btnRecord->m_nPosition = 0;
  m_btnMute->m_nPosition = cfg.m_mute == 1 ? 1 : 0;
  m_sliderBuffer->LoadSkinBitmaps();

  // The faces are cut from the main window's own pictures, by its own
  // rectangles: one skin, two users.
  const QImage* faces = &skin.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_NORMAL];
  // With no picture loaded, a fixed size stands in, so the rectangles are still related to a size
  // that is not zero.
  const QSize ref = faces->isNull() ? QSize(484, 448) : faces->size();
  for (int i = 0; i < 7; ++i) {
    const SkinRect& r = skin.m_buttonRects[i];
    m_buttons[i]->SetSkin(ref.height(), faces, r.origin, ref.width(), r.x, r.y, r.cx, r.cy);
  }
  const SkinRect& t = skin.m_volumeRects[0];
  const SkinRect& k = skin.m_volumeRects[1];
  m_sliderVolume->SetSkin(t.cx, faces, t.origin, ref.width(), ref.height(), t.x, t.y, t.cy, k.x, k.y, k.cx, k.cy);
  m_sliderVolume->m_nMin = 0;
  m_sliderVolume->m_nMax = 1000;
  m_sliderVolume->SetPos(std::clamp(cfg.m_Volume, 0, 1000));
  // Starts in a state in which WheelVolume ignores the wheel, until UpdateControls applies the
  // volume rule.
  m_sliderVolume->m_nState = 3;
  // Without a main window 600 seconds are assumed, labelled "10min". The division drops the
  // remainder, so 90 seconds would read "1min".
  const unsigned seconds = m_pMainWnd ? static_cast<unsigned>(m_pMainWnd->m_nBufferSeconds) : 600u;
  m_sliderBuffer->m_nMin = 0;
  m_sliderBuffer->m_nMax = seconds;
  m_lblBuffer->SetText(QStringLiteral("%1min").arg(seconds / 60));
  // Comes after the label's text is set, because the label's rectangle is worked out from that
  // text.
  PlaceControls();
}

void TZ_UI_FullScreenPane::SetTexts() {
  const std::pair<QWidget*, const char*> tips[] = {
      {m_btnRecord, "IDS_TIPS_RECORD"},      {m_buttons[4], "IDS_TIPS_PROPERTY"},
      {m_btnPause, "IDS_TIPS_PAUSE"},        {m_buttons[6], "IDS_TIPS_BACK"},
      {m_btnMute, "IDS_TIPS_MUTE"},          {m_buttons[2], "IDS_TIPS_POPUP_LEFT1"},
      {m_buttons[5], "IDS_TIPS_POPUP_RIGHT"}, {m_buttons[3], "IDS_TIPS_SOURCE"},
  };
  for (const auto& [w, key] : tips) w->setToolTip(QString::fromStdWString(LangText(key)));
}

void TZ_UI_FullScreenPane::PlaceControls() {
  const SkinLayout& skin = theApp.m_config.m_skin;
  const int w = width(), h = height();
  auto place = [&](QWidget* c, const SkinRect& r) { c->setGeometry(QRect(SkinOrigin(r, w, h), QSize(r.cx, r.cy))); };
  for (int i = 0; i < 7; ++i) place(m_buttons[i], skin.m_buttonRects[i]);
  place(m_btnRecord, skin.m_buttonRects[SKIN_BTN_RECORD]);
  place(m_btnPause, skin.m_buttonRects[SKIN_BTN_PAUSE]);
  place(m_btnMute, skin.m_buttonRects[SKIN_BTN_MUTE]);
  place(m_sliderVolume, skin.m_volumeRects[0]);
  place(m_lblInfo, skin.m_infobarRect);
  // The label is placed first, as the buffer bar's rectangle depends on the label's.
  const QRect label = BufferLabelRect(w, h, m_fontBuffer, m_lblBuffer->m_strText);
  m_lblBuffer->setGeometry(label);
  m_sliderBuffer->setGeometry(BufferBarRect(w, h, label));
}

// Bit 0x1 refreshes buttons and switches, bit 0x100 the volume slider; placement and the buffer
// label are refreshed whatever the bits. Within the button part later steps override earlier ones,
// so their order matters: title rule, switch row, user type, then the live pause rules.
void TZ_UI_FullScreenPane::UpdateControls(int bits) {
  const TZ_UI_Config& cfg = theApp.m_config;
  const int state = theApp.m_nUIState;
  const int kind = cfg.m_nBoxKind;
  TZ_UI_RavavPlayDlg* main = m_pMainWnd ? m_pMainWnd : MainWindow();
  PlaceControls();
  if (bits & 0x1) {
    for (int i : {0, 1, 5}) {
      m_buttons[i]->hide();
      m_buttons[i]->setEnabled(false);
    }
    for (int i : {2, 3, 4, 6}) {
      m_buttons[i]->show();
      m_buttons[i]->setEnabled(FullScreenButtonRule(state, i) == 1);
    }
    if (const TZ_UI_SwitchRow* r = SwitchRule(state)) {
      if (r->pauseRow >= 0) m_btnPause->m_nPosition = r->pauseRow;
      // Live TV offers no pause from the pane.
      Apply(m_btnPause, state == 2 ? 'D' : r->pause);
      Apply(m_btnRecord, r->record);
      Apply(m_btnMute, r->mute);
      if (r->bar != '-') m_sliderBuffer->Enable(r->bar == 'E');
    }
    if (cfg.m_nUserType == 1) m_buttons[4]->setEnabled(false);
    // A missing main window counts as not paused, which is why the paused branch can use `main`
    // without testing it again.
    const bool paused = main && main->m_bLivePaused;
    if (state == 2 || state == 5 || state == 8) {
      if (paused) {
        m_btnRecord->setEnabled(false);
        m_buttons[3]->setEnabled(false);
        if (state != 8) {
          // The list is checked first because the call toggles: repeated updates during a pause
          // must not bring it back.
          if (main->m_bPlayListShown) main->ToggleLive();
          m_buttons[6]->setEnabled(false);
          m_buttons[4]->setEnabled(false);
        } else {
          if (main->m_bPlayListShown) main->ToggleSidePanes();
          m_buttons[2]->setEnabled(false);
        }
      } else {
        m_btnPause->setEnabled(false);
        m_btnRecord->setEnabled(true);
        // Box kind 0 takes the source button away in states 2 and 5, but not in state 8.
        m_buttons[3]->setEnabled(!(state != 8 && kind == 0));
        m_buttons[4]->setEnabled(true);
        if (state == 8) m_buttons[2]->setEnabled(true);
        else m_buttons[6]->setEnabled(true);
      }
    }
    for (QWidget* b : m_buttons) b->update();
    m_btnRecord->update();
    m_btnMute->update();
    m_btnPause->update();
  }
  m_lblBuffer->setEnabled(true);
  m_lblBuffer->update();
  if (bits & 0x100) {
    const int v = VolumeRule(state);
    m_sliderVolume->show();
    // State 0 needs both sound that is not muted and a volume rule of 1; otherwise the slider gets
    // 3, which also stops the wheel.
    m_sliderVolume->m_nState = cfg.m_mute == 1 ? 3 : v == 1 ? 0 : 3;
    m_sliderVolume->update();
  }
}

// The command toggles mute, so it is sent only while the switch stands at 1; otherwise it would
// mute the sound.
void TZ_UI_FullScreenPane::ClearMute() {
  if (m_btnMute->m_nPosition == 1) SendMessage(hwnd_, WM_COMMAND, MAKEWPARAM(ID_MUTE, BN_CLICKED), 0);
}

void TZ_UI_FullScreenPane::OnCommand(int id) {
  const int target = MainCommandOf(id);
  TZ_UI_RavavPlayDlg* main = m_pMainWnd ? m_pMainWnd : MainWindow();
  if (target < 0 || !main) return;
  SendMessage(main->hwnd(), WM_COMMAND, MAKEWPARAM(target, BN_CLICKED), 0);
  // Takes the focus back after these switches so that keys keep reaching keyPressEvent.
  if (id == ID_PAUSE || id == ID_MUTE) setFocus();
}

LRESULT TZ_UI_FullScreenPane::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return 0;
    case WM_TIMER:
      if (wParam == TZ_UI_IdleWatch::IDT_IDLE) m_idle->OnTick();
      return 0;
    case TZ_UI_MSG_BUFFER_SEEK: {
      // One seek for both bars: the main window's.
      TZ_UI_RavavPlayDlg* main = m_pMainWnd ? m_pMainWnd : MainWindow();
      if (main) main->SeekTo(m_sliderBuffer->m_nPos);
      else SeekPlayback(m_sliderBuffer->m_nPos, 0, this);
      return 0;
    }
    default: return 0;
  }
}

// Unmutes at one place only: the pane's command already reaches the main window through OnCommand,
// so sending both would toggle twice. The player gets the new level after that, so it is the last
// one applied.
void TZ_UI_FullScreenPane::SetVolume(int v, bool) {
  TZ_UI_Config& cfg = theApp.m_config;
  TZ_UI_RavavPlayDlg* main = m_pMainWnd ? m_pMainWnd : MainWindow();
  m_sliderVolume->SetPos(v);
  if (main) main->m_sliderVolume->SetPos(v);
  if (m_btnMute->m_nPosition == 1) SendMessage(hwnd_, WM_COMMAND, MAKEWPARAM(ID_MUTE, BN_CLICKED), 0);
  else if (main && main->m_btnMute->m_nPosition == 1)
    SendMessage(main->hwnd(), WM_COMMAND, MAKEWPARAM(1009, BN_CLICKED), 0);
  Libraries().SetSound(v, 0);
  cfg.m_Volume = v;
  if (theApp.m_pOSDMgr && theApp.m_pOSDMgr->m_bCreated && !IsRecordingState(theApp.m_nUIState))
    theApp.m_pOSDMgr->ShowVolume(v, 0);
  setFocus();
}

// One step is 100 on the scale of 0 to 1000, cut at the ends: 950 turned up gives 1000.
void TZ_UI_FullScreenPane::WheelVolume(int direction) {
  if (m_sliderVolume->m_nState == 3 || m_sliderVolume->m_nState == 4) return;
  const int v = std::clamp(m_sliderVolume->m_nPos + (direction > 0 ? 100 : -100), 0, 1000);
  SetVolume(v, false);
}

// Only the sign counts, so a fast turn reported as 240 moves one step, just like 120. A purely
// horizontal turn changes nothing.
void TZ_UI_FullScreenPane::wheelEvent(QWheelEvent* e) {
  const int dy = e->angleDelta().y();
  if (dy != 0) WheelVolume(dy > 0 ? 1 : -1);
  e->accept();
}

// QDialog's own handler is not called, so Escape does not close the pane by itself; the main
// window decides what a key does.
void TZ_UI_FullScreenPane::keyPressEvent(QKeyEvent* e) {
  ForwardKeyToMainWindow(e);
  e->accept();
}

// The black fill comes first so that whatever the band picture leaves uncovered is still painted.
void TZ_UI_FullScreenPane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  DrawControlBand(p, theApp.m_config.m_skin.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_BACKGROUND], width(), 0);
}

void TZ_UI_FullScreenPane::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Resizes before OnInitDialog has finished are skipped, as the controls have no skin yet; its
  // own UpdateControls call then uses the current size.
  if (m_bInitialised) UpdateControls(0x111);
}

// UI state tables and UpdateControls.
#include "core/main_states.h"

#include <QAction>
#include <QMenu>

#include "core/app.h"
#include "core/main_window.h"
#include "core/panes.h"
#include "platform/ui/commands.h"

namespace {

// Turns the current UI state into which of the main window's buttons, sliders and menu entry can
// be used. Constant tables indexed by state hold the defaults, and small lookups guard them
// against states outside their range. UpdateControls reads theApp.m_nUIState, applies the rows and
// then lays the configuration's own rules over them, so a later step wins over an earlier one. The
// state must therefore be set before the call.
constexpr int kTitle[27][7] = {
    {1, 1, 1, 0, 1, 1, 0},  // 0
    {1, 0, 0, 0, 0, 0, 0},  // 1
    {1, 1, 1, 1, 1, 1, 1},  // 2
    {1, 0, 1, 0, 0, 0, 0},  // 3
    {1, 1, 0, 0, 1, 1, 0},  // 4
    {1, 1, 1, 1, 1, 1, 1},  // 5
    {1, 0, 1, 0, 0, 0, 0},  // 6
    {1, 1, 0, 0, 1, 1, 0},  // 7
    {1, 1, 1, 1, 1, 1, 1},  // 8
    {1, 0, 0, 0, 0, 0, 0},  // 9
    {1, 1, 0, 0, 1, 1, 0},  // 10
    {1, 1, 1, 0, 1, 1, 0},  // 11
    {1, 1, 1, 0, 1, 1, 0},  // 12
    {1, 1, 1, 0, 1, 1, 0},  // 13
    {1, 1, 0, 0, 1, 1, 0},  // 14
    {1, 1, 0, 0, 1, 1, 0},  // 15
    {1, 1, 1, 0, 0, 1, 1},  // 16
    {1, 1, 1, 1, 1, 1, 1},  // 17
    {1, 1, 1, 1, 1, 1, 1},  // 18
    {1, 1, 1, 1, 1, 1, 1},  // 19
    {1, 1, 1, 1, 1, 1, 1},  // 20
    {1, 1, 1, 1, 1, 1, 1},  // 21
    {1, 0, 0, 1, 0, 0, 0},  // 22
    {1, 1, 1, 1, 1, 1, 1},  // 23
    {1, 0, 0, 0, 0, 0, 0},  // 24
    {1, 1, 0, 0, 1, 1, 0},  // 25
    {1, 0, 0, 0, 0, 0, 0},  // 26: switching box recordings, minimise only
};

// There is no row for state 26: SwitchRule gives null there and these controls stay as the state
// before left them.
constexpr TZ_UI_SwitchRow kSwitch[26] = {
    {'D', 'E', 'D', 'D', 'D', 1},   // 0
    {'D', 'D', 'D', 'D', 'D', 1},   // 1
    {'E', 'E', 'E', 'E', 'E', -1},  // 2
    {'E', 'E', 'E', 'E', 'D', -1},  // 3
    {'E', 'D', 'E', 'E', 'D', -1},  // 4
    {'E', 'E', 'E', 'E', 'E', -1},  // 5
    {'E', 'E', 'E', 'E', 'D', -1},  // 6
    {'E', 'E', 'E', 'E', 'D', -1},  // 7
    {'E', 'E', 'E', 'E', 'E', -1},  // 8
    {'E', '-', 'E', 'E', 'D', -1},  // 9
    {'E', 'E', 'E', 'E', 'D', -1},  // 10
    {'E', 'E', 'D', 'E', 'E', 1},   // 11
    {'E', 'E', 'D', 'E', 'D', -1},  // 12
    {'D', 'E', 'D', 'D', 'D', 0},   // 13
    {'E', 'E', 'D', 'D', 'E', 0},   // 14
    {'E', 'E', 'D', 'D', 'E', 0},   // 15
    {'E', 'E', 'D', 'E', 'E', -1},  // 16
    {'E', 'E', 'D', 'E', 'E', 1},   // 17
    {'E', 'E', 'D', 'E', 'D', -1},  // 18
    {'E', 'D', 'D', 'D', 'D', 0},   // 19
    {'E', 'E', 'D', 'D', 'E', 0},   // 20
    {'E', 'E', 'D', 'D', 'E', 0},   // 21
    {'E', 'E', 'E', '-', 'D', -1},  // 22
    {'E', 'E', 'E', 'E', 'E', -1},  // 23
    {'E', 'E', 'E', 'E', 'D', -1},  // 24
    {'E', 'E', 'E', 'E', 'D', -1},  // 25
};

constexpr int kVolume[27] = {1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 1,
                             0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1};

// Any letter but E and D, such as the '-' in rows 9 and 22, leaves the widget as it was.
void Apply(QWidget* w, char rule) {
  if (rule == 'E') w->setEnabled(true);
  else if (rule == 'D') w->setEnabled(false);
}

}  // namespace

// An index outside 0 to 6 reads as disabled, and an unknown state falls back to row 0. A result of
// 2 would hide the button, but no row holds one.
int TitleButtonRule(int state, int i) {
  if (i < 0 || i > 6) return 0;
  if (state < 0 || state > 26) state = 0;
  return kTitle[state][i];
}

const TZ_UI_SwitchRow* SwitchRule(int state) {
  return state >= 0 && state < 26 ? &kSwitch[state] : nullptr;
}

// An unknown state leaves the volume slider usable.
int VolumeRule(int state) { return state >= 0 && state <= 26 ? kVolume[state] : 1; }

// Bit 0x1 refreshes the buttons, 0x10 label 1023, 0x100 the volume slider; the menu entry follows
// 0x1 or 0x1000. So 0x111 already covers everything, and the pane gets the flags without 0x1000.
void TZ_UI_RavavPlayDlg::UpdateControls(int flags) {
  const TZ_UI_Config& cfg = theApp.m_config;
  const int state = theApp.m_nUIState;
  const int kind = cfg.m_nBoxKind;
  if (flags & 0x1) {
    for (int i = 0; i < 7; ++i) {
      TZ_UI_ImageButton* b = m_btnTitle[i];
      const int v = TitleButtonRule(state, i);
      if (v == 2) {
        b->hide();
      } else {
        b->show();
        b->setEnabled(v == 1 && !(i == 3 && kind == 0));
      }
      PlaceButton(1000 + i);
    }
    for (int id = 1007; id <= 1010; ++id) PlaceButton(id);
    m_btnPause->update();
    if (const TZ_UI_SwitchRow* r = SwitchRule(state)) {
      // A negative pauseRow keeps the picture the pause button already shows.
      if (r->pauseRow >= 0) m_btnPause->m_nPosition = r->pauseRow;
      Apply(m_btnPause, r->pause);
      Apply(m_btnMax, r->max);
      Apply(m_btnRecord, r->record);
      Apply(m_btnMute, r->mute);
      const bool live = state == 2 || state == 5 || state == 8 || state == 23;
      // With m_BuffOn at 0 a live state has nothing to seek in, so the slider goes back to the
      // start and is locked although its row says E.
      if (r->bar == 'E' && live && cfg.m_BuffOn == 0) {
        m_sliderBuffer->SetBufferedPos(0);
        m_sliderBuffer->SetPos(0);
        m_sliderBuffer->Enable(FALSE);
      } else if (r->bar == 'E') {
        m_sliderBuffer->Enable(TRUE);
      } else if (r->bar == 'D') {
        m_sliderBuffer->Enable(FALSE);
      }
    }
    // Must come after the table loop, which has just set button 4. The m_BuffOn rules below may
    // set it again: in state 2 with m_BuffOn at 0 it ends enabled whatever m_bRelayID holds.
    if (cfg.m_nUserType == 1) m_btnTitle[4]->setEnabled(cfg.m_bRelayID != 0);
    if (cfg.m_BuffOn == 0) {
      if (state == 2 || state == 5) {
        m_btnPause->setEnabled(false);
        m_btnRecord->setEnabled(true);
        m_btnTitle[3]->setEnabled(kind != 0);
        m_btnTitle[6]->setEnabled(true);
        m_btnTitle[4]->setEnabled(true);
      } else if (state == 8) {
        m_btnPause->setEnabled(false);
        m_btnRecord->setEnabled(true);
        m_btnTitle[3]->setEnabled(kind != 0);
        m_btnTitle[4]->setEnabled(true);
        m_btnTitle[2]->setEnabled(true);
      }
    } else if (state == 2 || state == 5 || state == 8) {
      // With m_BuffOn set, recording is locked in these states even though their rows enable it.
      m_btnRecord->setEnabled(false);
      m_btnTitle[3]->setEnabled(false);
      if (state != 8) {
        // An open play list is closed the same way as when a recording starts: ToggleLive for
        // states 2 and 5, ToggleSidePanes for 8.
        if (m_bPlayListShown) ToggleLive();
        m_btnTitle[6]->setEnabled(false);
        m_btnTitle[4]->setEnabled(false);
      } else {
        if (m_bPlayListShown) ToggleSidePanes();
        m_btnTitle[2]->setEnabled(false);
      }
    }
    RedrawButtons();
  }
  m_lblBuffer->setEnabled(true);
  PlaceTextLabel(1274);
  m_lblBuffer->update();
  if (flags & 0x10) PlaceTextLabel(1023);
  if (flags & 0x100) {
    const int v = VolumeRule(state);
    // States 3 and 4 are the ones WheelVolume ignores, so a disabled slider also stops the mouse
    // wheel.
    m_sliderVolume->m_nState = v == 1 ? 0 : v == 0 ? 3 : 4;
    m_sliderVolume->setVisible(v != 2);
    m_sliderVolume->update();
    PlaceVolumeSlider();
  }
  if (flags & 0x1001) {
    const bool on = state == 2 || state == 5 || state == 8 || (state >= 17 && state <= 21) ||
                    state == 23 || state == 26;
    if (auto* a = m_menuFile->findChild<QAction*>(QStringLiteral("ctl_32883"))) a->setEnabled(on);
  }
  // The full-screen pane repeats these controls: whatever refreshes the
  // window's refreshes the pane's.
  if (TZ_UI_FullScreenPane* pane = theApp.m_pFullScreenPane; pane && pane->m_bInitialised)
    pane->UpdateControls(flags & 0x111);
}

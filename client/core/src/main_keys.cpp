// The main window's keyboard: the key table, the pre-translation that hands
// every key of the window to it, and running what a key asks for.
#include "core/main_keys.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QWheelEvent>

#include <initializer_list>

#include "core/app.h"
#include "core/idle_watch.h"
#include "core/main_timers.h"
#include "core/main_window.h"
#include "core/panes.h"
#include "core/play_list.h"
#include "core/dialog_openers.h"
#include "platform/ui/commands.h"

namespace {

bool In(int s, std::initializer_list<int> states) {
  for (int x : states)
    if (x == s) return true;
  return false;
}

TZ_UI_KeyAction Do(TZ_UI_KeyAct a, int arg = 0) { return {a, arg}; }

}  // namespace

// Only picks an action from the context passed in and touches no window, so RunKeyAction alone has
// effects. Digits are settled before the switch. The bare state numbers are those of
// theApp.m_nUIState, so renumbering a state means going through every set here.
TZ_UI_KeyAction MainKeyAction(const TZ_UI_KeyContext& c, int key, bool ctrl, bool numpad) {
  using A = TZ_UI_KeyAct;
  const int s = c.state;
  const bool dvbt = c.boxKind == 3;
  const bool tv = s == 2 || s == 3;
  const bool remote = In(s, {5, 8, 23});
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    const int d = key - Qt::Key_0;
    if (tv) {
      // For box kinds other than 3 the digit commands run from 4028 for 1 to 4036 for 9, with 0
      // after them at 4037; 5 gives 4027 + 5 = 4032. Kind 3 follows the same pattern from 40010 to
      // 40019.
      if (d == 0) return dvbt ? Do(A::DvbtKey, 40019) : Do(A::TvDigit, 4037);
      if (!dvbt) return Do(A::TvDigit, 4027 + d);
      if (numpad) return Do(A::DvbtKey, 40009 + d);
      // On kind 3 only the keypad types the digits 1 to 9. On the main row 8 sends 40024, the same
      // command as the Up arrow, and the others do nothing, while 0 works from either place.
      return d == 8 ? Do(A::DvbtKey, 40024) : Do(A::None);
    }
    // Zero comes after nine here too: 1 gives 1069, 9 gives 1077 and 0 gives 1078.
    if (remote) return Do(A::RemoteKey, d == 0 ? 1078 : 1068 + d);
    return {};
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // While the play list's rename box is visible, Enter must not reach the login command.
      if (s == 0 && !c.renaming) return Do(A::LoginCommand);
      if (tv && dvbt) return Do(A::DvbtKey, 40028);
      // Kind 3 has already returned above, so this serves the other kinds, and only once the
      // keypad holds a typed digit.
      if (s == 2 && c.digitsTyped) return Do(A::TvEnter);
      return {};
    case Qt::Key_Escape:
      return tv && dvbt ? Do(A::DvbtKey, 40023) : Do(A::None);
    case Qt::Key_Space:
      // States 2, 5, 8 and 23 need time-shift on before Space can pause them; the states in the
      // first set pause without it.
      if (In(s, {11, 17, 3, 6, 9, 16}) || (In(s, {2, 5, 8, 23}) && c.buffOn)) return Do(A::PauseButton);
      if (In(s, {12, 13, 18, 19})) return Do(A::PlayFile);
      // Reached in state 2 only with time-shift off, since the pause test above takes Space when
      // it is on.
      if (s == 2 && dvbt && !c.buffOn) return Do(A::DvbtKey, 40034);
      return {};
    case Qt::Key_Home:
      // Home and End ask for the same record button, but their state sets do not overlap: Home
      // acts outside the recording states and End inside them, so neither undoes its own work.
      // Paused live view blocks Home.
      return In(s, {2, 5, 8, 23}) && !c.livePaused ? Do(A::RecordButton) : Do(A::None);
    case Qt::Key_End:
      if (In(s, {3, 6, 9, 24})) return Do(A::RecordButton);
      if (In(s, {11, 12, 17, 18})) return Do(A::StopFile);
      return {};
    case Qt::Key_Up:
      if (tv) return dvbt ? Do(A::DvbtKey, 40024) : Do(A::TvChannelUp);
      return remote ? Do(A::RemoteKey, 1052) : Do(A::None);
    case Qt::Key_Down:
      if (tv) return dvbt ? Do(A::DvbtKey, 40025) : Do(A::TvChannelDown);
      return remote ? Do(A::RemoteKey, 1054) : Do(A::None);
    case Qt::Key_Right:
    case Qt::Key_Left:
      if (!In(s, {2, 3, 5, 6, 8, 9, 11, 16, 17, 23, 24})) return {};
      return Do(A::Volume, key == Qt::Key_Right ? 100 : -100);
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so taking both makes Shift unnecessary.
    case Qt::Key_Equal:
      return tv ? Do(A::TvAddHundred) : Do(A::None);
    case Qt::Key_Minus:
      return numpad ? Do(A::BrightnessDown) : Do(A::None);
    case Qt::Key_A:
      return In(s, {2, 3, 5, 6, 8, 9, 11, 16, 23, 24}) ? Do(A::AspectCycle) : Do(A::None);
    case Qt::Key_B:
      return Do(A::PopupMenu);
    case Qt::Key_C:
      return ctrl && In(s, {2, 8, 23}) ? Do(A::SourceKey, 32786) : Do(A::None);
    case Qt::Key_D:
      return Do(A::OsdChannelText);
    case Qt::Key_F:
      return s == 2 ? Do(A::TvFavourites) : Do(A::None);
    case Qt::Key_G:
      return Do(A::LanguageCycle);
    case Qt::Key_H:
      if (In(s, {0, 1, 3, 6, 9, 11, 12, 14, 15, 16, 22}) || c.userType != 0 || c.relayID) return {};
      return Do(A::BoxFileBrowser);
    case Qt::Key_I:
      return In(s, {2, 5, 8, 11, 12, 13, 23}) ? Do(A::SourceButton) : Do(A::None);
    case Qt::Key_J:
      // Stricter than H: a local file playing or paused while linked (17, 18) also blocks this
      // key, as does box file mode already being on.
      if (In(s, {0, 1, 3, 6, 9, 11, 12, 14, 15, 16, 17, 18, 22}) || c.userType != 0 || c.boxFileMode ||
          c.relayID)
        return {};
      return Do(A::PlayBoxFiles);
    case Qt::Key_K:
      return ctrl && In(s, {2, 5, 23}) ? Do(A::SourceKey, 32787) : Do(A::None);
    case Qt::Key_L:
      if (tv) return dvbt ? Do(A::DvbtKey, 40033) : Do(A::TvLastChannel);
      return In(s, {5, 23}) ? Do(A::RemoteKey, 1043) : Do(A::None);
    case Qt::Key_M:
      return In(s, {2, 3, 5, 6, 8, 9, 11, 17, 22, 23, 24}) ? Do(A::Mute) : Do(A::None);
    case Qt::Key_O:
      return !c.buffOn && In(s, {0, 2, 5, 8, 11, 12, 13, 17, 18, 19, 23}) ? Do(A::Settings) : Do(A::None);
    case Qt::Key_P:
      return In(s, {2, 5, 8, 11, 17, 23}) ? Do(A::Snapshot) : Do(A::None);
    case Qt::Key_R:
      return In(s, {0, 2, 5, 8, 11, 12, 16, 17, 18, 23, 26}) ? Do(A::SidePanes) : Do(A::None);
    case Qt::Key_S:
      return ctrl && In(s, {2, 5, 8}) ? Do(A::SourceKey, 32887) : Do(A::None);
    case Qt::Key_T:
      if (!ctrl) return Do(A::TopMost);
      return remote ? Do(A::SourceKey, 32785) : Do(A::None);
    case Qt::Key_U:
      return Do(A::About);
    case Qt::Key_V:
      return In(s, {2, 5, 8, 23}) ? Do(A::Schedule) : Do(A::None);
    case Qt::Key_W:
      return s != 1 ? Do(A::FullScreen) : Do(A::None);
    case Qt::Key_X:
      return Do(A::Exit);
    default:
      return {};
  }
}

// Gathers a fresh copy of the state for one key press. The keypad, the play list and its rename
// box may each be null, which counts as nothing typed and no renaming.
TZ_UI_KeyContext TZ_UI_RavavPlayDlg::KeyContext() const {
  const TZ_UI_Config& cfg = theApp.m_config;
  TZ_UI_KeyContext c;
  c.state = theApp.m_nUIState;
  c.boxKind = cfg.m_nBoxKind;
  c.buffOn = cfg.m_BuffOn;
  c.livePaused = m_bLivePaused;
  c.relayID = cfg.m_bRelayID;
  c.userType = cfg.m_nUserType;
  c.boxFileMode = m_bBoxFileMode;
  const TZ_UI_TVPaneDlg* pad = Keypad();
  c.digitsTyped = pad && pad->m_szChannelNo[0] != 0;
  const CPlayList* list = theApp.m_pPlayList;
  c.renaming = list && list->m_pRenameEdit && list->m_pRenameEdit->isVisible();
  return c;
}

bool TZ_UI_RavavPlayDlg::eventFilter(QObject* target, QEvent* e) {
  if (PreTranslateMessage(target, e)) return true;
  return QDialog::eventFilter(target, e);
}

BOOL TZ_UI_RavavPlayDlg::PreTranslateMessage(QObject* target, QEvent* e) {
  auto* w = qobject_cast<QWidget*>(target);
  // Panes that are top-level windows of their own fail this test and keep their input; only this
  // window and the widgets inside it go on.
  if (!w || w->window() != this) return FALSE;
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      // Input in the states the relay limit covers restarts it; every pane's
      // own count stops, the window's counts for all.
      if (IdleLimitApplies() && !FullScreen()) {
        KillIdleTimers();
        RestartIdleTimer();
      }
      if (e->type() == QEvent::Wheel) {
        // Only the direction counts, so one wheel event is one step however far it turned. A
        // purely sideways turn changes nothing but is still swallowed.
        const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
        if (dy != 0) WheelVolume(dy > 0 ? 100 : -100);
        return TRUE;
      }
      return FALSE;
    case QEvent::ShortcutOverride:
      // Keys are the window's: no shortcut or control takes them first.
      e->accept();
      // Once this event is accepted, Qt delivers the key as an ordinary KeyPress instead of firing
      // a shortcut, and the case below picks it up.
      return TRUE;
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(e);
      if (theApp.m_config.m_bRelayID) {
        KillIdleTimers();
        RestartIdleTimer();
      }
      OnKeyDown(k->key(), k->modifiers(), k->isAutoRepeat());
      // Returned even when the key has no action, so a focused child control never sees the press.
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void TZ_UI_RavavPlayDlg::OnKeyDown(int key, Qt::KeyboardModifiers mods, bool repeated) {
  const TZ_UI_KeyAction a =
      MainKeyAction(KeyContext(), key, (mods & Qt::ControlModifier) != 0, (mods & Qt::KeypadModifier) != 0);
  // A held key's repeats never start or end a login.
  if (repeated && a.act == TZ_UI_KeyAct::LoginCommand) return;
  // Repeats of the other keys do go through, so a held arrow keeps stepping the volume or the
  // channel.
  RunKeyAction(a);
}

void TZ_UI_RavavPlayDlg::RunKeyAction(const TZ_UI_KeyAction& a) {
  using A = TZ_UI_KeyAct;
  TZ_UI_Config& cfg = theApp.m_config;
  TZ_UI_TVPaneDlg* pad = Keypad();
  CDvbtTVDlg* dvbt = theApp.m_pDvbtDlg;
  switch (a.act) {
    case A::None: return;
    case A::LoginCommand:
      // Posted rather than sent, so the key event is finished before the login pane handles the
      // click.
      if (theApp.m_pLoginDlg)
        PostMessage(HandleFromObject(theApp.m_pLoginDlg), WM_COMMAND, MAKEWPARAM(1018, BN_CLICKED), 0);
      return;
    case A::TvEnter: if (pad) pad->CommitEntry(); return;
    case A::DvbtKey: if (dvbt) dvbt->SendKey(a.arg); return;
    case A::PauseButton: OnCommand(1008); return;
    case A::PlayFile: OnCommand(10001); return;
    case A::RecordButton: OnRecordButton(); return;
    case A::StopFile: OnCommand(40000); return;
    case A::TvChannelUp: if (pad) pad->OnChannelUp(); return;
    case A::TvChannelDown: if (pad) pad->OnChannelDown(); return;
    case A::RemoteKey: if (theApp.m_pRemotePane) theApp.m_pRemotePane->OnKeyButton(a.arg); return;
    case A::Volume: StepVolume(a.arg); return;
    case A::TvDigit: if (pad) pad->OnDigitKey(a.arg); return;
    case A::TvAddHundred: if (pad) pad->OnAddHundred(); return;
    case A::TvLastChannel: if (pad) pad->OnLastChannel(); return;
    case A::TvFavourites: if (pad) pad->OnFavoriteSwitch(); return;
    case A::BrightnessDown: StepBrightnessDown(); return;
    case A::AspectCycle:
      // Steps 0, 1, 2 and back to 0; a stored value above 2 also returns to 0. The language key
      // below cycles the same way.
      cfg.m_CurrAspect = cfg.m_CurrAspect > 1 ? 0 : cfg.m_CurrAspect + 1;
      ApplyAspect(cfg.m_CurrAspect);
      return;
    case A::PopupMenu: ShowPopupMenu(QCursor::pos()); return;
    case A::SourceKey: SourceKey(static_cast<UINT>(a.arg)); return;
    case A::OsdChannelText: ToggleOsdChannelText(); return;
    case A::LanguageCycle:
      cfg.m_Language = cfg.m_Language > 1 ? 0 : cfg.m_Language + 1;
      ChangeLanguage(ID_LANG_CMD_BASE + static_cast<UINT>(cfg.m_Language));
      return;
    case A::BoxFileBrowser: DialogOpeners().boxFileBrowser(this); return;
    case A::SourceButton: OnSourceButton(); return;
    case A::PlayBoxFiles: OnCommand(32940); return;
    case A::Mute: ToggleMute(); return;
    case A::Settings: OnSettings(); return;
    case A::Snapshot: OnSnapshot(); return;
    case A::SidePanes: ToggleSidePanes(); return;
    case A::TopMost:
      cfg.m_TopMost = !cfg.m_TopMost;
      SetTopMost(cfg.m_TopMost);
      return;
    case A::About: OnCommand(32915); return;
    case A::Schedule: OnSchedule(); return;
    case A::FullScreen: ToggleFullScreen(); return;
    case A::Exit: ExitProgram(); return;
  }
}

// With keys at 0, 1 and 2 s, the first runs at once, the second is overwritten by the third, and
// the third runs when the pause ends at about 3 s and starts a pause of its own.
void TZ_UI_RavavPlayDlg::SourceKey(UINT cmd) {
  // Source keys at least 3 s apart: one inside the pause waits for its end
  // (the latest one wins) instead of holding up the window.
  if (m_idSourceKeyPause) {
    m_nQueuedSourceKey = cmd;
    return;
  }
  OnCommand(static_cast<int>(cmd));
  m_idSourceKeyPause = SetTimer(nullptr, 0, kSourceKeyPauseMs, [this](HWND, UINT, UINT_PTR id, DWORD) {
    // The timer would repeat, so it is ended at its first tick.
    KillTimer(nullptr, id);
    // Must be cleared before SourceKey is called again, or the queued command would be put back in
    // the queue with no timer left to release it.
    m_idSourceKeyPause = 0;
    // Zero means nothing is queued, so a command numbered 0 could not wait here.
    if (const UINT next = m_nQueuedSourceKey) {
      m_nQueuedSourceKey = 0;
      SourceKey(next);
    }
  });
}

// The main window's keyboard: what each key does in each state, as data the
// window runs (OnKeyDown) and tests read.
#pragma once

enum class TZ_UI_KeyAct {
  None,
  LoginCommand,    // the login pane's log-in button
  TvEnter,         // the TV keypad's Enter
  DvbtKey,         // arg: DVB-T pad key id
  PauseButton,
  PlayFile,
  RecordButton,
  StopFile,
  TvChannelUp,
  TvChannelDown,
  RemoteKey,       // arg: remote pane key id
  Volume,          // arg: +100 or -100
  TvDigit,         // arg: TV keypad digit key id
  TvAddHundred,
  TvLastChannel,
  TvFavourites,
  BrightnessDown,
  AspectCycle,
  PopupMenu,
  SourceKey,       // arg: the source command
  OsdChannelText,
  LanguageCycle,
  BoxFileBrowser,
  SourceButton,
  PlayBoxFiles,
  Mute,
  Settings,
  Snapshot,
  SidePanes,
  TopMost,
  About,
  Schedule,
  FullScreen,
  Exit,
};

struct TZ_UI_KeyAction {
  TZ_UI_KeyAct act = TZ_UI_KeyAct::None;
  int arg = 0;
  bool operator==(const TZ_UI_KeyAction&) const = default;
};

// What the window is in when a key arrives.
struct TZ_UI_KeyContext {
  int state = 0;
  int boxKind = 0;
  int buffOn = 0;        // [Save] BuffOn: time-shift runs in live view
  int livePaused = 0;
  int relayID = 0;
  int userType = 0;
  int boxFileMode = 0;
  bool digitsTyped = false;  // the TV keypad holds a half-typed number
  bool renaming = false;     // the play list edits a file name
};

// key: a Qt::Key; ctrl: Control held; numpad: the key is on the keypad.
TZ_UI_KeyAction MainKeyAction(const TZ_UI_KeyContext& ctx, int key, bool ctrl, bool numpad);

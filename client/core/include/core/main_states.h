// What each UI state shows: the title buttons, the switch buttons with the
// time-shift bar, and the volume slider's look.
#pragma once

// Title button i (0..6 = controls 1000..1006) in a state: 1 shown and
// enabled, 0 shown and disabled, 2 hidden. Every state 0..26 has a row
// (switching to the next box recording: minimise only); other numbers get
// the row of state 0.
int TitleButtonRule(int state, int i);

// Switch buttons and the time-shift bar: 'E' enable, 'D' disable, '-' keep.
struct TZ_UI_SwitchRow {
  char pause, max, record, mute, bar;
  int pauseRow;  // image row the state sets on pause, -1 keeps it
};
// nullptr for a state without a row (the controls keep their settings).
const TZ_UI_SwitchRow* SwitchRule(int state);

// Volume slider look: 1 normal, 0 greyed, 2 hidden.
int VolumeRule(int state);

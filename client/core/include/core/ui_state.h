// The main window's state number.
#pragma once

enum UI_STATE {
  UI_STATE_INIT = 0,
  UI_STATE_LOGIN = 1,
  UI_STATE_TV_PLAY = 2,
  UI_STATE_TV_RECORD = 3,
  UI_STATE_TV_SETUP = 4,
  UI_STATE_CV_PLAY = 5,
  UI_STATE_CV_RECORD = 6,
  UI_STATE_CV_SETUP = 7,
  UI_STATE_SV_PLAY = 8,
  UI_STATE_SV_RECORD = 9,
  UI_STATE_SV_SETUP = 10,
  UI_STATE_FILE_PLAY = 11,
  UI_STATE_FILE_PAUSE = 12,
  UI_STATE_FILE_STOP = 13,
  UI_STATE_FILE_FOREWARD = 14,
  UI_STATE_FILE_BACKWRAD = 15,
  UI_STATE_BOX_FILE_PLAY = 16,
  UI_STATE_FILE_PLAY_L = 17,
  UI_STATE_FILE_PAUSE_L = 18,
  UI_STATE_FILE_STOP_L = 19,
  UI_STATE_FILE_FOREWARD_L = 20,
  UI_STATE_FILE_BACKWRAD_L = 21,
  UI_STATE_SCHEDULE_RECORD = 22,
  UI_STATE_Real_SV_PLAY = 23,
  UI_STATE_Real_SV_RECORD = 24,
  UI_STATE_Real_SV_SETUP = 25,
  UI_STATE_BOX_FILE_SWITCH = 26,
};

// What a state number means; every window asks these rather than listing
// numbers of its own.

// A live picture from the box, not recorded: TV, AV, camera, S-video.
constexpr bool IsLiveState(int s) {
  return s == UI_STATE_TV_PLAY || s == UI_STATE_CV_PLAY || s == UI_STATE_SV_PLAY ||
         s == UI_STATE_Real_SV_PLAY;
}

// The live picture being recorded on the PC: each live state's recording, and
// a scheduled TV recording.
constexpr bool IsRecordingState(int s) {
  return s == UI_STATE_TV_RECORD || s == UI_STATE_CV_RECORD || s == UI_STATE_SV_RECORD ||
         s == UI_STATE_Real_SV_RECORD || s == UI_STATE_SCHEDULE_RECORD;
}

// A local file shown while no box is logged in.
constexpr bool IsFileWithoutBoxState(int s) {
  return s >= UI_STATE_FILE_PLAY && s <= UI_STATE_FILE_BACKWRAD;
}

// A local file shown while a box stays logged in.
constexpr bool IsFileWithBoxState(int s) {
  return s >= UI_STATE_FILE_PLAY_L && s <= UI_STATE_FILE_BACKWRAD_L;
}

constexpr bool IsLocalFileState(int s) { return IsFileWithoutBoxState(s) || IsFileWithBoxState(s); }

// No session with a box, and none starting: the login pane logs in next.
constexpr bool IsLoggedOutState(int s) { return s == UI_STATE_INIT || IsFileWithoutBoxState(s); }

// A link to the box exists: a session that has got past its login.
constexpr bool HasBoxLink(int s) { return !IsLoggedOutState(s) && s != UI_STATE_LOGIN; }

// Window messages of the client that this layer already uses.
constexpr unsigned TZ_UI_MSG_SET_UI_STATE = 11024;

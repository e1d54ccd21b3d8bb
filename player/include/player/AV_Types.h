// Codes and enumerations the player library shares with its caller.
#pragma once

#include "platform/base/wintypes.h"

// Messages the player sends through the program's callback (msg argument).
// The program reposts them to its windows unchanged.
constexpr UINT TZ_UI_MSG_FILE_LIVE_DECODE_OVER = 0x2B59;
constexpr UINT TZ_UI_MSG_FILE_PLAY_OVER = 0x10802;
constexpr UINT TZ_UI_MSG_REBUILD_NET_GRAPH = 0x10807;
// Less than the low-disk mark is free on the recording drive, or a write to
// the recording failed.
constexpr UINT TZ_UI_MSG_DISK_SPACE_LOW = 0x10809;

enum AV_OSType {
  AV_OS_XP = 0,
  AV_OS_VISTA = 1,
  AV_OS_WIN7 = 2,
  AV_OS_2003 = 3,
  AV_OS_2000 = 4,
  AV_OS_OTHER = 5,
};

enum AV_RenderMode {
  AV_RENDER_VMR7 = 0,
  AV_RENDER_VMR9 = 1,
  AV_RENDER_EVR = 2,
  AV_RENDER_OVERLAY = 3,
  AV_RENDER_NONE = 4,
};

// The player's own failure codes.
constexpr HRESULT AV_E_NOINTERFACE = MakeHr(0x8004021E);
constexpr HRESULT AV_E_FILEGRAPH = MakeHr(0x80040229);
constexpr HRESULT AV_E_NOGRAPH = MakeHr(0x8004022A);
constexpr HRESULT AV_E_RUN = MakeHr(0x80040232);
constexpr HRESULT AV_E_PAUSE = MakeHr(0x80040233);
constexpr HRESULT AV_E_STOP = MakeHr(0x80040234);
constexpr HRESULT AV_E_MUTE = MakeHr(0x80040235);
constexpr HRESULT AV_E_CONNECT = MakeHr(0x80040238);

// wParam of the callback's TZ_UI_MSG_DISK_SPACE_LOW (0x10809): what ran out
// of room.
constexpr int AV_DISK_RECORDING = 0;  // the recording's drive is low
constexpr int AV_DISK_TIMESHIFT = 1;  // TimeShift.dat cannot be written: live view goes on without time-shift
constexpr int AV_DISK_RECORD_FAILED = 2;  // a recording's write failed (drive full or gone): it writes no more

// Callback message: a recording's file did not end under the name it was
// to have. wParam: 0 when it got the next free name instead (another file
// took its own meanwhile), else why it could get none (an errno value: it
// stays under its hidden working name). Data: the name it was to have and
// the name it has, as host paths, each ended by a 0 byte; len: their bytes.
constexpr int TZ_UI_MSG_RECORD_FILE_NAMED = 0x1080B;

// Callback message: video records of the live stream keep arriving but no
// picture decodes from them (a damaged stream); sent once per no-data time,
// as the network library reports a box that sends nothing at all.
constexpr int AV_MSG_NO_PICTURE = 0x1080A;

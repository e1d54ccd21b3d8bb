// Codes passed to the library's two callbacks: (family, subcode, data, len).
// A subcode is its family's code plus a number from 1; the one exception is
// NET_EVT_PERMISSION_DENIED, raised with the refused request's family.
// Unless noted, data is null and len 0. Data that is not null is valid only
// during the call.
#pragma once

#include <cstdint>

// The shape of both callbacks; the library ignores the result.
typedef int (*UICallBack)(int code, int subcode, char* data, int len);

enum NET_EVT : std::uint32_t {
  // Families
  NET_EVT_LOGIN = 0x01000000,
  NET_EVT_TV = 0x02000000,
  NET_EVT_RM = 0x03000000,
  NET_EVT_ACCOUNT = 0x04000000,
  NET_EVT_RC = 0x05000000,
  NET_EVT_DL = 0x06000000,
  NET_EVT_PB = 0x07000000,
  NET_EVT_OTHER = 0x08000000,
  NET_EVT_STATE = 0x09000000,
  NET_EVT_AV = 0x0A000000,

  NET_EVT_PERMISSION_DENIED = 0xAA000000,

  // Login: OK data = 128-byte login reply body; FAIL len = NET_ERROR
  // (205: data = 128-byte refusal record, len 10); CMS_FAIL len = relay status.
  NET_EVT_LOGIN_OK = 0x01000001,
  NET_EVT_LOGIN_FAIL = 0x01000002,
  NET_EVT_LOGIN_CMS_FAIL = 0x01000003,

  NET_EVT_TV_SET_CHANNEL_OK = 0x02000001,
  NET_EVT_TV_SET_CHANNEL_FAIL = 0x02000002,
  NET_EVT_TV_CMD30_DONE = 0x02000004,
  NET_EVT_TV_SCAN_PROGRESS = 0x02000005,
  NET_EVT_TV_SCAN_FOUND = 0x02000006,        // data = 128-byte body
  NET_EVT_TV_SCAN_END = 0x02000007,
  NET_EVT_TV_TABLE = 0x02000008,             // data = table, len = count << 16 | status
  NET_EVT_TV_TABLE_END = 0x02000009,
  NET_EVT_TV_CMD05_OK = 0x0200000A,
  NET_EVT_TV_CMD05_FAIL = 0x0200000B,
  NET_EVT_TV_PUT_TABLE_OK = 0x0200000C,
  NET_EVT_TV_PUT_TABLE_FAIL = 0x0200000D,

  NET_EVT_RM_LEARN_KEY = 0x03000001,         // len 1 learned, 0 not
  NET_EVT_RM_CMD04_DONE = 0x03000002,
  NET_EVT_RM_TABLE = 0x03000003,             // data = table copy, len
  NET_EVT_RM_TABLE_FAIL = 0x03000004,
  NET_EVT_RM_PUT_TABLE_OK = 0x03000005,
  NET_EVT_RM_PUT_TABLE_FAIL = 0x03000006,

  NET_EVT_ACCOUNT_SET_PASSWORD_OK = 0x04000001,
  NET_EVT_ACCOUNT_SET_PASSWORD_FAIL = 0x04000002,
  NET_EVT_ACCOUNT_CMD02_OK = 0x04000003,
  NET_EVT_ACCOUNT_CMD02_FAIL = 0x04000004,

  NET_EVT_RC_CLOCK_OK = 0x05000001,          // data = 32 bytes
  NET_EVT_RC_CLOCK_FAIL = 0x05000002,
  NET_EVT_RC_TASKS = 0x05000003,             // data = task table, len
  NET_EVT_RC_TASKS_FAIL = 0x05000004,
  NET_EVT_RC_ADD_OK = 0x05000005,            // len = result value
  NET_EVT_RC_ADD_FAIL = 0x05000006,
  NET_EVT_RC_DEL_ALL_OK = 0x05000007,
  NET_EVT_RC_DEL_OK = 0x05000008,            // len = result value
  NET_EVT_RC_DEL_FAIL = 0x05000009,
  NET_EVT_RC_MOD_OK = 0x0500000A,            // data = 128 bytes
  NET_EVT_RC_MOD_FAIL = 0x0500000B,
  NET_EVT_RC_WARNING = 0x0500000C,           // data = 128-byte body

  NET_EVT_DL_LIST = 0x06000001,              // data = folder list, len 16
  NET_EVT_DL_LIST_EMPTY = 0x06000002,
  NET_EVT_DL_FILE_SIZE = 0x06000003,         // len = size
  NET_EVT_DL_REFUSED = 0x06000004,           // len = reason
  NET_EVT_DL_END_OK = 0x06000005,
  NET_EVT_DL_END_FAIL = 0x06000006,
  NET_EVT_DL_DELETE_OK = 0x06000007,
  NET_EVT_DL_DELETE_FAIL = 0x06000008,

  NET_EVT_PB_FILE_OK = 0x07000001,
  NET_EVT_PB_FILE_FAIL = 0x07000002,         // len 2 = timed out
  NET_EVT_PB_LIVE_OK = 0x07000003,
  NET_EVT_PB_LIVE_FAIL = 0x07000004,
  NET_EVT_PB_STOP_OK = 0x07000005,
  NET_EVT_PB_STOP_FAIL = 0x07000006,
  NET_EVT_PB_CMD04_OK = 0x07000007,
  NET_EVT_PB_CMD04_FAIL = 0x07000008,

  NET_EVT_OTHER_SET_PORT_OK = 0x08000001,
  NET_EVT_OTHER_SET_PORT_FAIL = 0x08000002,
  NET_EVT_OTHER_NET_SETTING_OK = 0x08000003,
  NET_EVT_OTHER_NET_SETTING_FAIL = 0x08000004,
  NET_EVT_OTHER_UPDATE_OK = 0x08000005,
  NET_EVT_OTHER_UPDATE_FAIL = 0x08000006,    // len 1 = broke off in the image
  NET_EVT_OTHER_SOURCE_OK = 0x08000007,      // len 1 = signal
  NET_EVT_OTHER_SOURCE_FAIL = 0x08000008,    // len = reason
  NET_EVT_OTHER_AV_FORMAT_OK = 0x08000009,
  NET_EVT_OTHER_AV_FORMAT_FAIL = 0x0800000A,
  NET_EVT_OTHER_BOX_INFO = 0x0800000B,       // data = 948-byte block
  NET_EVT_OTHER_BOX_INFO_FAIL = 0x0800000C,
  NET_EVT_OTHER_CMD0F = 0x0800000D,

  // Raised by the library itself.
  NET_EVT_STATE_VIDEO_SOURCE = 0x09000001,   // len = source 0..3
  NET_EVT_STATE_TV_CHANNEL = 0x09000002,     // len = channel id
  NET_EVT_STATE_NO_AV_DATA = 0x09000003,     // len 1
  NET_EVT_STATE_BITRATE = 0x09000004,        // len = kbit/s
  NET_EVT_STATE_CMD_PORT = 0x09000005,       // len = port
  NET_EVT_STATE_AV_PORT = 0x09000007,        // len = port
  NET_EVT_STATE_RTSP_PORT = 0x09000008,      // len = port
  NET_EVT_STATE_USER_MASK = 0x09000009,      // len = mask
  NET_EVT_STATE_RESOLUTION = 0x0900000A,     // len = code 0..9
  NET_EVT_STATE_USER_TYPE = 0x0900000B,      // len = 0 or 1
  NET_EVT_STATE_FILE_BEGIN = 0x0900000C,     // data = 32 bytes
  NET_EVT_STATE_FILE_BLOCK = 0x0900000D,     // data = block, len = bytes so far
  NET_EVT_STATE_FILE_END = 0x0900000E,
  NET_EVT_STATE_CONNECTED = 0x09000010,      // data = box address text, len 4
  NET_EVT_STATE_UPLOAD_PROGRESS = 0x09000020,// len = bytes sent

  NET_EVT_AV_AUDIO = 0x0A000001,
  NET_EVT_AV_VIDEO = 0x0A000002,
};

// NET_EVT_OTHER_UPDATE_FAIL's len once the box had agreed and the image had
// begun to go out: the box may hold any part of it. 0: no byte of the image
// was sent (announcement refused, not answered or not sent).
constexpr int NET_UPDATE_BROKE_OFF = 1;

constexpr std::uint32_t NetEvtFamilyCode(std::uint8_t family) {
  return static_cast<std::uint32_t>(family) << 24;
}

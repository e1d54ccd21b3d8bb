// Messages the skinned controls send or post to their owners, and the colour
// values owners write into them.
#pragma once

#include <QColor>

#include "platform/base/wintypes.h"

// Time-shift bar -> parent (sent): seek to the bar's position.
constexpr UINT TZ_UI_MSG_BUFFER_SEEK = 11122;  // 0x2B72
// In-place edits -> the window their owner names (posted): editing ended.
constexpr UINT TZ_UI_MSG_EDITNAME_END = 1280;      // 0x500
constexpr UINT TZ_UI_MSG_RENAMEEDIT_END = 1281;    // 0x501
constexpr UINT TZ_UI_MSG_EDIT_CH_NAME_END = 1282;  // 0x502

// A colour as owners give it: 0x00BBGGRR.
using COLORREF = DWORD;

inline QColor ColorFromRef(COLORREF c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

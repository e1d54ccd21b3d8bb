// Reads a local file's index (never its samples) and judges it as the file
// graph would play it: its pictures against the decode context's limits
// and formats, its sound against the AAC decoder.
#pragma once

#include "platform/base/wintypes.h"
#include "player/AV_FileCheck.h"

// S_OK with `out` filled; a failure when the file cannot be read as the
// splitter reads it (not there, not an MP4, no stream of pictures or sound).
HRESULT CheckLocalFile(const wchar_t* path, AV_FileCheck& out);

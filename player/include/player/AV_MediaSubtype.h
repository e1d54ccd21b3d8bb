// Video media type of the player's video pin, which is also the decode
// context's output layout.
#pragma once

constexpr int AV_MEDIASUBTYPE_UYVY = 0;
constexpr int AV_MEDIASUBTYPE_YUY2 = 1;
constexpr int AV_MEDIASUBTYPE_YV12 = 4;

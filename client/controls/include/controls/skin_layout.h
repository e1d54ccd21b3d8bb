// Placement records and images read from .\skins\skin.ini.
#pragma once

#include <cstdint>

#include <QImage>
#include <QPoint>

// One placed element. origin 0: (x, y) from the left-top corner; 1: x measured
// from the right edge; 2: y from the bottom edge; 3: both.
struct SkinRect {
    int32_t origin = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    int32_t state = 0;
};

// Left-top corner of r inside a reference area of W by H pixels.
QPoint SkinOrigin(const SkinRect& r, int W, int H);

enum SkinWindow { SKIN_WND_MAIN = 0, SKIN_WND_TV = 1, SKIN_WND_AV_RM = 2, SKIN_WND_DVBT = 3, SKIN_WND_COUNT = 4 };

// Image keys of a window section, in file order.
enum SkinWindowImage {
    SKIN_IMG_BACKGROUND = 0,
    SKIN_IMG_NORMAL = 1,
    SKIN_IMG_HOVER = 2,
    SKIN_IMG_HIT = 3,
    SKIN_IMG_DISABLE = 4,
    SKIN_IMG_COUNT = 5
};

// Slots of SkinLayout::m_extImages.
enum SkinExtImage {
    SKIN_EXT_PAUSE = 0,
    SKIN_EXT_MAX = 1,
    SKIN_EXT_RECORD = 2,
    SKIN_EXT_MUTE = 3,
    SKIN_EXT_KEYPAD = 4,
    SKIN_EXT_LOGIN = 5,
    SKIN_EXT_COUNT = 6
};

// Button sections; the main window's controls 1000..1010 in the same order.
enum SkinButton {
    SKIN_BTN_MIN = 0,
    SKIN_BTN_CLOSE,
    SKIN_BTN_REMOTE,
    SKIN_BTN_SWITCH,
    SKIN_BTN_SETTING,
    SKIN_BTN_LOGIN,
    SKIN_BTN_BACK,
    SKIN_BTN_RECORD,
    SKIN_BTN_PAUSE,
    SKIN_BTN_MUTE,
    SKIN_BTN_MAX,
    SKIN_BTN_COUNT
};

constexpr int SKIN_TV_KEY_COUNT = 17;
constexpr int SKIN_AV_KEY_COUNT = 36;
constexpr int SKIN_DVBT_KEY_COUNT = 28;

// Everything read from skin.ini. A null QImage is a null bitmap handle.
struct SkinLayout {
    QImage m_windowImages[SKIN_WND_COUNT][SKIN_IMG_COUNT];
    QImage m_extImages[SKIN_EXT_COUNT];
    SkinRect m_windowRects[SKIN_WND_COUNT];
    SkinRect m_buttonRects[SKIN_BTN_COUNT];
    SkinRect m_tvKeyRects[SKIN_TV_KEY_COUNT];
    SkinRect m_avKeyRects[SKIN_AV_KEY_COUNT];
    SkinRect m_dvbtKeyRects[SKIN_DVBT_KEY_COUNT];
    SkinRect m_infobarRect;
    SkinRect m_volumeRects[2];  // 0 track, 1 thumb
    int32_t m_videoBox[4] = {0, 0, 0, 0};  // cx1, cy1, cx2, cy2
};

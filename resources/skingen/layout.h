// The one layout table of the default skin: every placed element with the
// look it is drawn with. skin.ini is written from it and the pictures are
// drawn at the same coordinates, so the two always agree.
#pragma once

#include <vector>

enum class Icon {
    None,
    Minimise,
    Close,
    SidePane,
    Source,
    Settings,
    Login,
    Back,
    Record,
    Pause,
    Play,
    Stop,
    Mute,
    Volume,
    FullScreen,
    Restore,
    Up,
    Down,
    Left,
    Right,
    ChannelUp,
    ChannelDown,
    Power,
    Refresh,
    Enter,
    Last,
    Next,
    Speed,
    StarMinus,
    StarPlus,
    Star,
    Snapshot,
    Pencil,
    Plus,
    Minus,
    Keypad,
    List,
    Globe,
    Aspect,
    Text,  // the label text only
};

// How a key looks: flat title-bar buttons or raised keys.
enum class KeyStyle { Flat, Raised, Accent };

struct Element {
    const char* section;
    int origin, x, y, cx, cy;
    Icon icon;
    const char* label;  // text drawn on the key (Icon::Text) or under the icon
    KeyStyle style;
    unsigned colour;  // 0: default; else a mark colour (colour keys of the remote)
};

struct WindowSpec {
    const char* section;
    const char* file;  // file stem of its five pictures
    int x, y, cx, cy;  // x and y of MainWnd are the width and height used to centre it
    std::vector<Element> elements;
};

// Main window, 484 x 448: 36 px title band, 53 px control band, 3 px borders.
inline const WindowSpec kMainWnd{
    "MainWnd",
    "main",
    500,
    448,
    484,
    448,
    {
        // Title buttons sit below the top 11 px: the full-screen pane places
        // them in its 53 px band under the time-shift bar, right of the status
        // text and left of the mute button.
        {"min", 1, 64, 11, 26, 22, Icon::Minimise, nullptr, KeyStyle::Flat, 0},
        {"close", 1, 34, 11, 26, 22, Icon::Close, nullptr, KeyStyle::Flat, 0},
        {"remote", 1, 214, 11, 26, 22, Icon::SidePane, nullptr, KeyStyle::Flat, 0},
        {"switch", 1, 334, 11, 26, 22, Icon::Source, nullptr, KeyStyle::Flat, 0},
        {"setting", 1, 304, 11, 26, 22, Icon::Settings, nullptr, KeyStyle::Flat, 0},
        {"login", 1, 274, 11, 26, 22, Icon::Login, nullptr, KeyStyle::Flat, 0},
        {"back", 1, 244, 11, 26, 22, Icon::Back, nullptr, KeyStyle::Flat, 0},
        // Switch buttons: drawn from their own strips (ext pictures).
        {"record", 2, 46, 39, 32, 32, Icon::Record, nullptr, KeyStyle::Raised, 0},
        {"pause", 2, 8, 39, 32, 32, Icon::Pause, nullptr, KeyStyle::Raised, 0},
        {"mute", 3, 178, 39, 32, 32, Icon::Mute, nullptr, KeyStyle::Raised, 0},
        {"max", 3, 40, 39, 32, 32, Icon::FullScreen, nullptr, KeyStyle::Raised, 0},
    }};

// Status text line and volume slider of the main window.
struct PlacedRect {
    int origin, x, y, cx, cy;
};
inline const PlacedRect kInfobar{2, 86, 37, 200, 28};
inline const PlacedRect kVolumeTrack{3, 142, 31, 96, 16};
// The thumb's source picture sits in an unused spot of the control band.
inline const PlacedRect kVolumeThumb{3, 190, 16, 12, 12};
// Video area insets of the frame: left, top, right, bottom.
inline const int kVideoBox[4] = {2, 36, 2, 53};

// Switch strips (four states across, two rows down; black is transparent).
struct SwitchSpec {
    const char* section;  // nullptr: not named in skin.ini
    const char* file;
    int cx, cy;
    Icon row0, row1;
};
inline const SwitchSpec kSwitches[] = {
    {"record_ext", "record.bmp", 32, 32, Icon::Record, Icon::Stop},
    {"Pause_ext", "pause.bmp", 32, 32, Icon::Play, Icon::Pause},
    {"mute_ext", "mute.bmp", 32, 32, Icon::Volume, Icon::Mute},
    {"max_ext", "max.bmp", 32, 32, Icon::FullScreen, Icon::Restore},
    {"login_ext", "login.bmp", 32, 32, Icon::Login, Icon::Power},
};

// TV keypad page of the right panel, 155 x 410; pure green is transparent.
inline const WindowSpec kTvPannel{
    "TV_Pannel",
    "tv",
    0,
    0,
    155,
    410,
    {
        {"TV_1", 0, 12, 74, 40, 38, Icon::Text, "1", KeyStyle::Raised, 0},
        {"TV_2", 0, 57, 74, 40, 38, Icon::Text, "2", KeyStyle::Raised, 0},
        {"TV_3", 0, 102, 74, 40, 38, Icon::Text, "3", KeyStyle::Raised, 0},
        {"TV_4", 0, 12, 117, 40, 38, Icon::Text, "4", KeyStyle::Raised, 0},
        {"TV_5", 0, 57, 117, 40, 38, Icon::Text, "5", KeyStyle::Raised, 0},
        {"TV_6", 0, 102, 117, 40, 38, Icon::Text, "6", KeyStyle::Raised, 0},
        {"TV_7", 0, 12, 160, 40, 38, Icon::Text, "7", KeyStyle::Raised, 0},
        {"TV_8", 0, 57, 160, 40, 38, Icon::Text, "8", KeyStyle::Raised, 0},
        {"TV_9", 0, 102, 160, 40, 38, Icon::Text, "9", KeyStyle::Raised, 0},
        {"TV_0", 0, 57, 203, 40, 38, Icon::Text, "0", KeyStyle::Raised, 0},
        {"TV_last", 0, 12, 203, 40, 38, Icon::Last, nullptr, KeyStyle::Raised, 0},
        {"TV_enter", 0, 102, 203, 40, 38, Icon::Enter, nullptr, KeyStyle::Accent, 0},
        {"TV_dec", 0, 12, 312, 63, 38, Icon::ChannelDown, nullptr, KeyStyle::Raised, 0},
        {"TV_inc", 0, 80, 312, 62, 38, Icon::ChannelUp, nullptr, KeyStyle::Raised, 0},
        {"TV_fav_dec", 0, 12, 256, 40, 38, Icon::StarMinus, nullptr, KeyStyle::Raised, 0},
        {"TV_fav_add", 0, 102, 256, 40, 38, Icon::StarPlus, nullptr, KeyStyle::Raised, 0},
        {"TV_Add_Hundred", 0, 57, 256, 40, 38, Icon::Text, "+100", KeyStyle::Raised, 0},
    }};

// On-screen infra-red remote, 138 x 445; its Setting button sits at (23, 358).
// Four columns: 5, 38, 71, 104 (30 wide); three columns: 7, 50, 93 (38 wide).
inline const WindowSpec kAvRmWnd{
    "AV_RM_Wnd",
    "remote",
    0,
    0,
    138,
    445,
    {
        {"av_fresh", 0, 71, 12, 30, 24, Icon::Refresh, nullptr, KeyStyle::Raised, 0},
        {"av_enter", 0, 104, 12, 30, 24, Icon::Enter, nullptr, KeyStyle::Raised, 0},
        {"av_up", 0, 50, 41, 38, 24, Icon::Up, nullptr, KeyStyle::Raised, 0},
        {"av_ok", 0, 50, 70, 38, 24, Icon::Text, "OK", KeyStyle::Accent, 0},
        {"av_down", 0, 50, 99, 38, 24, Icon::Down, nullptr, KeyStyle::Raised, 0},
        {"av_left", 0, 7, 70, 38, 24, Icon::Left, nullptr, KeyStyle::Raised, 0},
        {"av_right", 0, 93, 70, 38, 24, Icon::Right, nullptr, KeyStyle::Raised, 0},
        {"av_vol_inc", 0, 7, 41, 38, 24, Icon::Text, "VOL+", KeyStyle::Raised, 0},
        {"av_mute", 0, 7, 302, 38, 24, Icon::Mute, nullptr, KeyStyle::Raised, 0},
        {"av_ch_inc", 0, 93, 41, 38, 24, Icon::Text, "CH+", KeyStyle::Raised, 0},
        {"av_vol_dec", 0, 7, 99, 38, 24, Icon::Text, "VOL-", KeyStyle::Raised, 0},
        {"av_ch_dec", 0, 93, 99, 38, 24, Icon::Text, "CH-", KeyStyle::Raised, 0},
        {"av_play", 0, 5, 157, 30, 24, Icon::Play, nullptr, KeyStyle::Raised, 0},
        {"av_pause", 0, 38, 157, 30, 24, Icon::Pause, nullptr, KeyStyle::Raised, 0},
        {"av_stop", 0, 71, 157, 30, 24, Icon::Stop, nullptr, KeyStyle::Raised, 0},
        {"av_record", 0, 104, 157, 30, 24, Icon::Record, nullptr, KeyStyle::Raised, 0},
        {"av_last", 0, 5, 128, 30, 24, Icon::Last, nullptr, KeyStyle::Raised, 0},
        {"av_back", 0, 38, 128, 30, 24, Icon::Back, nullptr, KeyStyle::Raised, 0},
        {"av_speed", 0, 71, 128, 30, 24, Icon::Speed, nullptr, KeyStyle::Raised, 0},
        {"av_next", 0, 104, 128, 30, 24, Icon::Next, nullptr, KeyStyle::Raised, 0},
        {"av_menu", 0, 38, 12, 30, 24, Icon::Text, "MENU", KeyStyle::Raised, 0},
        {"av_power", 0, 5, 12, 30, 24, Icon::Power, nullptr, KeyStyle::Raised, 0xE5484D},
        {"av_a", 0, 5, 186, 30, 24, Icon::Text, "A", KeyStyle::Raised, 0xE5484D},
        {"av_b", 0, 38, 186, 30, 24, Icon::Text, "B", KeyStyle::Raised, 0x30A46C},
        {"av_c", 0, 71, 186, 30, 24, Icon::Text, "C", KeyStyle::Raised, 0xF5A524},
        {"av_d", 0, 104, 186, 30, 24, Icon::Text, "D", KeyStyle::Raised, 0x2F8CFF},
        {"av_1", 0, 7, 215, 38, 24, Icon::Text, "1", KeyStyle::Raised, 0},
        {"av_2", 0, 50, 215, 38, 24, Icon::Text, "2", KeyStyle::Raised, 0},
        {"av_3", 0, 93, 215, 38, 24, Icon::Text, "3", KeyStyle::Raised, 0},
        {"av_4", 0, 7, 244, 38, 24, Icon::Text, "4", KeyStyle::Raised, 0},
        {"av_5", 0, 50, 244, 38, 24, Icon::Text, "5", KeyStyle::Raised, 0},
        {"av_6", 0, 93, 244, 38, 24, Icon::Text, "6", KeyStyle::Raised, 0},
        {"av_7", 0, 7, 273, 38, 24, Icon::Text, "7", KeyStyle::Raised, 0},
        {"av_8", 0, 50, 273, 38, 24, Icon::Text, "8", KeyStyle::Raised, 0},
        {"av_9", 0, 93, 273, 38, 24, Icon::Text, "9", KeyStyle::Raised, 0},
        {"av_0", 0, 50, 302, 38, 24, Icon::Text, "0", KeyStyle::Raised, 0},
    }};

// DVB-T pad, 138 x 445.
inline const WindowSpec kDvbtPannel{
    "DVBT_Pannel",
    "dvbt",
    0,
    0,
    138,
    445,
    {
        {"CVBT_1", 0, 7, 206, 38, 30, Icon::Text, "1", KeyStyle::Raised, 0},
        {"CVBT_2", 0, 50, 206, 38, 30, Icon::Text, "2", KeyStyle::Raised, 0},
        {"CVBT_3", 0, 93, 206, 38, 30, Icon::Text, "3", KeyStyle::Raised, 0},
        {"CVBT_4", 0, 7, 242, 38, 30, Icon::Text, "4", KeyStyle::Raised, 0},
        {"CVBT_5", 0, 50, 242, 38, 30, Icon::Text, "5", KeyStyle::Raised, 0},
        {"CVBT_6", 0, 93, 242, 38, 30, Icon::Text, "6", KeyStyle::Raised, 0},
        {"CVBT_7", 0, 7, 278, 38, 30, Icon::Text, "7", KeyStyle::Raised, 0},
        {"CVBT_8", 0, 50, 278, 38, 30, Icon::Text, "8", KeyStyle::Raised, 0},
        {"CVBT_9", 0, 93, 278, 38, 30, Icon::Text, "9", KeyStyle::Raised, 0},
        {"CVBT_0", 0, 50, 314, 38, 30, Icon::Text, "0", KeyStyle::Raised, 0},
        {"CVBT_Teletext", 0, 5, 166, 30, 28, Icon::Text, "TTX", KeyStyle::Raised, 0},
        {"CVBT_Subtitle", 0, 38, 166, 30, 28, Icon::Text, "SUB", KeyStyle::Raised, 0},
        {"CVBT_Set", 0, 5, 14, 30, 28, Icon::Settings, nullptr, KeyStyle::Raised, 0},
        {"CVBT_Return", 0, 104, 14, 30, 28, Icon::Back, nullptr, KeyStyle::Raised, 0},
        {"CVBT_up", 0, 50, 52, 38, 30, Icon::Up, nullptr, KeyStyle::Raised, 0},
        {"CVBT_down", 0, 50, 124, 38, 30, Icon::Down, nullptr, KeyStyle::Raised, 0},
        {"CVBT_left", 0, 7, 88, 38, 30, Icon::Left, nullptr, KeyStyle::Raised, 0},
        {"CVBT_right", 0, 93, 88, 38, 30, Icon::Right, nullptr, KeyStyle::Raised, 0},
        {"CVBT_Ok", 0, 50, 88, 38, 30, Icon::Text, "OK", KeyStyle::Accent, 0},
        {"CVBT_EPG", 0, 38, 14, 30, 28, Icon::Text, "EPG", KeyStyle::Raised, 0},
        {"CVBT_Info", 0, 71, 14, 30, 28, Icon::Text, "INFO", KeyStyle::Raised, 0},
        {"CVBT_Fav", 0, 93, 124, 38, 30, Icon::Star, nullptr, KeyStyle::Raised, 0},
        {"CVBT_Radio", 0, 104, 166, 30, 28, Icon::Text, "FM", KeyStyle::Raised, 0},
        {"CVBT_Back", 0, 7, 124, 38, 30, Icon::Last, nullptr, KeyStyle::Raised, 0},
        {"CVBT_Pause", 0, 7, 314, 38, 30, Icon::Pause, nullptr, KeyStyle::Raised, 0},
        {"CVBT_Pgup", 0, 7, 52, 38, 30, Icon::ChannelUp, nullptr, KeyStyle::Raised, 0},
        {"CVBT_Audio", 0, 71, 166, 30, 28, Icon::Volume, nullptr, KeyStyle::Raised, 0},
        {"CVBT_PgOn", 0, 93, 52, 38, 30, Icon::ChannelDown, nullptr, KeyStyle::Raised, 0},
    }};

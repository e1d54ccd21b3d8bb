/*
 * Reads a skin's rectangles and images from an ini file into a SkinLayout. Section names sit in
 * tables whose order matches the slots they fill, and one template reads such a table into its
 * array of rectangles. Image names are joined to the folder of the ini file, so a skin can be
 * moved as a whole. The rectangle loaders treat missing keys as 0 and report 1, while the loader
 * of the extra button images stops with 0 at the first missing name.
 */
#include "controls/skin_loader.h"

#include <algorithm>

#include <QString>

#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/ui/host_files.h"

// The order is part of the meaning: entry i fills slot i, so moving a name gives its rectangle and
// images to another window.
const char* const kSkinWindowSections[SKIN_WND_COUNT] = {"MainWnd", "TV_Pannel", "AV_RM_Wnd",
                                                          "DVBT_Pannel"};
const char* const kSkinWindowImageKeys[SKIN_IMG_COUNT] = {"background", "normal", "hover", "hit",
                                                           "disable"};
const char* const kSkinButtonSections[SKIN_BTN_COUNT] = {
    "min", "close", "remote", "switch", "setting", "login", "back", "record", "pause", "mute",
    "max"};
const char* const kSkinTvKeySections[SKIN_TV_KEY_COUNT] = {
    "TV_1", "TV_2", "TV_3", "TV_4", "TV_5", "TV_6", "TV_7", "TV_8", "TV_9",
    "TV_0", "TV_last", "TV_enter", "TV_dec", "TV_inc", "TV_fav_dec", "TV_fav_add",
    "TV_Add_Hundred"};
const char* const kSkinAvKeySections[SKIN_AV_KEY_COUNT] = {
    "av_fresh", "av_enter", "av_up", "av_ok", "av_down", "av_left", "av_right", "av_vol_inc",
    "av_mute", "av_ch_inc", "av_vol_dec", "av_ch_dec", "av_play", "av_pause", "av_stop",
    "av_record", "av_last", "av_back", "av_speed", "av_next", "av_menu", "av_power", "av_a",
    "av_b", "av_c", "av_d", "av_1", "av_2", "av_3", "av_4", "av_5", "av_6", "av_7", "av_8",
    "av_9", "av_0"};
const char* const kSkinDvbtKeySections[SKIN_DVBT_KEY_COUNT] = {
    "CVBT_1", "CVBT_2", "CVBT_3", "CVBT_4", "CVBT_5", "CVBT_6", "CVBT_7",
    "CVBT_8", "CVBT_9", "CVBT_0", "CVBT_Teletext", "CVBT_Subtitle", "CVBT_Set", "CVBT_Return",
    "CVBT_up", "CVBT_down", "CVBT_left", "CVBT_right", "CVBT_Ok", "CVBT_EPG", "CVBT_Info",
    "CVBT_Fav", "CVBT_Radio", "CVBT_Back", "CVBT_Pause", "CVBT_Pgup", "CVBT_Audio", "CVBT_PgOn"};
// These entries carry their slot with them, so their order decides only which image is read first
// and what is left out after a stop.
const SkinExtSection kSkinExtSections[5] = {{"record_ext", SKIN_EXT_RECORD},
                                            {"Pause_ext", SKIN_EXT_PAUSE},
                                            {"mute_ext", SKIN_EXT_MUTE},
                                            {"max_ext", SKIN_EXT_MAX},
                                            {"login_ext", SKIN_EXT_LOGIN}};

namespace {

// Image values are read into a 512-character buffer: at most 511 characters.
constexpr DWORD kSkinValueSize = 512;

std::string ReadSkinString(const char* section, const char* key, const std::string& iniPath)
{
    // A longer value is cut to fit and still ends in a zero, so building the string below stays
    // inside the buffer.
    char buf[kSkinValueSize] = {};
    GetPrivateProfileString(section, key, "", buf, kSkinValueSize, iniPath.c_str());
    return std::string(buf);
}

// Positions and sizes beyond any screen are cut to this, so that placing
// them (corner from the far edge, right = left + width) cannot overflow.
constexpr int kSkinCoordLimit = 1 << 16;

int ReadSkinCoord(const char* section, const std::string& key, const std::string& iniPath)
{
    const int v = GetPrivateProfileInt(section, key.c_str(), 0, iniPath.c_str());
    // 100000 becomes 65536 and -70000 becomes -65536; a missing key gives 0.
    return std::clamp(v, -kSkinCoordLimit, kSkinCoordLimit);
}

SkinRect ReadSkinRect(const char* section, const std::string& iniPath, const char* suffix = "")
{
    // The suffix lets one section hold several rectangles: with "2" the keys are x2, y2, cx2 and
    // so on.
    auto key = [suffix](const char* base) { return std::string(base) + suffix; };
    SkinRect r;
    r.origin = GetPrivateProfileInt(section, key("origin").c_str(), 0, iniPath.c_str());
    r.x = ReadSkinCoord(section, key("x"), iniPath);
    r.y = ReadSkinCoord(section, key("y"), iniPath);
    r.cx = ReadSkinCoord(section, key("cx"), iniPath);
    r.cy = ReadSkinCoord(section, key("cy"), iniPath);
    r.state = GetPrivateProfileInt(section, key("state").c_str(), 0, iniPath.c_str());
    return r;
}

// Both arrays share N, so a name table whose length differs from its slots does not compile.
template <size_t N>
int ReadSkinRects(SkinRect (&out)[N], const char* const (&sections)[N], const std::string& iniPath)
{
    for (size_t i = 0; i < N; ++i)
        out[i] = ReadSkinRect(sections[i], iniPath);
    // Says only that the reading ran. A section that is absent still counts and leaves a rectangle
    // of zeros.
    return 1;
}

}  // namespace

std::string GetSkinFolder(std::string_view path)
{
    const size_t pos = path.rfind('\\');
    if (path.empty() || pos == std::string_view::npos)
        return std::string();
    // The backslash is kept so that a file name can be appended directly: "Skins\Blue\skin.ini"
    // gives "Skins\Blue\". A path without a backslash gives an empty folder.
    return std::string(path.substr(0, pos + 1));
}

QImage LoadSkinImageFile(const std::string& path, const char* format)
{
    if (path.empty())
        return QImage();
    const std::filesystem::path host = ResolvePath(std::string_view(path));
    return ReadImageFile(host, format);
}

int LoadSkinWindowRects(SkinLayout& skin, const std::string& iniPath)
{
    return ReadSkinRects(skin.m_windowRects, kSkinWindowSections, iniPath);
}

int LoadSkinButtonRects(SkinLayout& skin, const std::string& iniPath)
{
    return ReadSkinRects(skin.m_buttonRects, kSkinButtonSections, iniPath);
}

int LoadSkinTvKeyRects(SkinLayout& skin, const std::string& iniPath)
{
    return ReadSkinRects(skin.m_tvKeyRects, kSkinTvKeySections, iniPath);
}

int LoadSkinAvKeyRects(SkinLayout& skin, const std::string& iniPath)
{
    return ReadSkinRects(skin.m_avKeyRects, kSkinAvKeySections, iniPath);
}

int LoadSkinDvbtKeyRects(SkinLayout& skin, const std::string& iniPath)
{
    return ReadSkinRects(skin.m_dvbtKeyRects, kSkinDvbtKeySections, iniPath);
}

int LoadSkinInfobarRect(SkinLayout& skin, const std::string& iniPath)
{
    skin.m_infobarRect = ReadSkinRect("infobar", iniPath);
    return 1;
}

int LoadSkinVolumeSlider(SkinLayout& skin, const std::string& iniPath)
{
    // Both rectangles come from the same section and differ only in the number at the end of their
    // keys.
    skin.m_volumeRects[0] = ReadSkinRect("slider_vol", iniPath, "1");
    skin.m_volumeRects[1] = ReadSkinRect("slider_vol", iniPath, "2");
    return 1;
}

int LoadSkinVideoBoxSizes(SkinLayout& skin, const std::string& iniPath)
{
    // The order of the keys is the order in m_videoBox: index 0 is cx1 and index 3 is cy2.
    static const char* const keys[4] = {"cx1", "cy1", "cx2", "cy2"};
    for (int i = 0; i < 4; ++i)
        skin.m_videoBox[i] = ReadSkinCoord("video_box", keys[i], iniPath);
    return 1;
}

int LoadSkinWindowImages(SkinLayout& skin, const std::string& iniPath)
{
    const std::string folder = GetSkinFolder(iniPath);
    // One running image across all loads: a slot whose file fails keeps the
    // last image that did load in this pass (null when none has).
    QImage running;
    for (int w = 0; w < SKIN_WND_COUNT; ++w) {
        for (int k = 0; k < SKIN_IMG_COUNT; ++k) {
            const std::string value = ReadSkinString(kSkinWindowSections[w], kSkinWindowImageKeys[k],
                                                     iniPath);
            // An empty name leaves the running image alone, just as a failed file does. As it is
            // not reset between windows, a window without images takes over the last one loaded
            // for a window before it.
            if (!value.empty()) {
                QImage img = LoadSkinImageFile(folder + value);
                if (!img.isNull())
                    running = img;
            }
            skin.m_windowImages[w][k] = running;
        }
    }
    return 1;
}

int LoadSkinExtButtonImages(SkinLayout& skin, const std::string& iniPath)
{
    const std::string folder = GetSkinFolder(iniPath);
    for (const SkinExtSection& ext : kSkinExtSections) {
        const std::string value = ReadSkinString(ext.section, "background", iniPath);
        // Ends the whole load: slots filled earlier keep their new images and the later ones are
        // not touched. A name whose file fails to load does not stop the loop.
        if (value.empty())
            return 0;
        // Only device-independent bitmap files are accepted here.
        skin.m_extImages[ext.slot] = LoadSkinImageFile(folder + value, "BMP");
    }
    return 1;
}

QImage LoadProgramBitmap(int id)
{
    // The number is the file name, so id 128 reads .\res\128.bmp.
    return LoadSkinImageFile(".\\res\\" + std::to_string(id) + ".bmp", "BMP");
}

// Loaders that fill a SkinLayout from skin.ini. Paths are Windows-style and
// relative to the program folder (".\skins\skin.ini") or absolute.
#pragma once

#include <string>
#include <string_view>

#include "controls/skin_layout.h"

// Section names in the order the loaders read them.
extern const char* const kSkinWindowSections[SKIN_WND_COUNT];
extern const char* const kSkinWindowImageKeys[SKIN_IMG_COUNT];
extern const char* const kSkinButtonSections[SKIN_BTN_COUNT];
extern const char* const kSkinTvKeySections[SKIN_TV_KEY_COUNT];
extern const char* const kSkinAvKeySections[SKIN_AV_KEY_COUNT];
extern const char* const kSkinDvbtKeySections[SKIN_DVBT_KEY_COUNT];
// Ext sections in reading order, with the slot each one fills.
struct SkinExtSection {
    const char* section;
    SkinExtImage slot;
};
extern const SkinExtSection kSkinExtSections[5];

int LoadSkinWindowRects(SkinLayout& skin, const std::string& iniPath);
int LoadSkinButtonRects(SkinLayout& skin, const std::string& iniPath);
int LoadSkinInfobarRect(SkinLayout& skin, const std::string& iniPath);
int LoadSkinVolumeSlider(SkinLayout& skin, const std::string& iniPath);
int LoadSkinVideoBoxSizes(SkinLayout& skin, const std::string& iniPath);
int LoadSkinTvKeyRects(SkinLayout& skin, const std::string& iniPath);
int LoadSkinAvKeyRects(SkinLayout& skin, const std::string& iniPath);
int LoadSkinDvbtKeyRects(SkinLayout& skin, const std::string& iniPath);
int LoadSkinWindowImages(SkinLayout& skin, const std::string& iniPath);
// 0 when it stopped at an empty "background" value, else 1.
int LoadSkinExtButtonImages(SkinLayout& skin, const std::string& iniPath);

// The folder part of path up to and including its last backslash; empty when
// there is none.
std::string GetSkinFolder(std::string_view path);

// Loads an image file named by a Windows-style path; null on failure.
// format restricts the accepted format (e.g. "BMP"), nullptr accepts any.
QImage LoadSkinImageFile(const std::string& path, const char* format = nullptr);

// The program's own bitmap with the given resource id (e.g. 183, the TV
// keypad's favourites switch), shipped as .\res\<id>.bmp; null when missing.
QImage LoadProgramBitmap(int id);

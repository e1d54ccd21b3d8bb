/*
 * Gives the tests one QApplication and one fully loaded default skin, both made on first use and
 * kept for the whole run. Asking for the ini path also sets the program folder, which the relative
 * path depends on.
 */
#include "skin_env.h"

#include "controls/skin_loader.h"
#include "platform/base/paths.h"

QApplication& TestApp()
{
    // QApplication keeps referring to argc and argv, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "client_controls_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

std::string DefaultSkinIni()
{
    SetProgramFolder(CORVANE_BIN_DIR);
    return ".\\skins\\skin.ini";
}

const SkinLayout& DefaultSkin()
{
    TestApp();
    static SkinLayout* skin = [] {
        auto* s = new SkinLayout();
        const std::string ini = DefaultSkinIni();
        LoadSkinWindowRects(*s, ini);
        LoadSkinButtonRects(*s, ini);
        LoadSkinInfobarRect(*s, ini);
        LoadSkinVolumeSlider(*s, ini);
        LoadSkinVideoBoxSizes(*s, ini);
        LoadSkinTvKeyRects(*s, ini);
        LoadSkinAvKeyRects(*s, ini);
        LoadSkinDvbtKeyRects(*s, ini);
        LoadSkinWindowImages(*s, ini);
        LoadSkinExtButtonImages(*s, ini);
        return s;
    }();
    return *skin;
}

bool SameImage(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// The generated default skin: every picture skin.ini and the controls name
// exists and loads, every placed element is inside its window, and the
// transparent key colours are exact.
#include <gtest/gtest.h>

#include <QImageReader>

#include <string>
#include <vector>

#include "controls/skin_layout.h"
#include "controls/skin_loader.h"
#include "skin_env.h"

namespace {

struct WindowKeys {
    const char* name;
    int window;
    const SkinRect* rects;
    int count;
};

std::vector<WindowKeys> PlacedElements(const SkinLayout& s)
{
    return {{"MainWnd buttons", SKIN_WND_MAIN, s.m_buttonRects, SKIN_BTN_COUNT},
            {"TV keys", SKIN_WND_TV, s.m_tvKeyRects, SKIN_TV_KEY_COUNT},
            {"remote keys", SKIN_WND_AV_RM, s.m_avKeyRects, SKIN_AV_KEY_COUNT},
            {"DVB-T keys", SKIN_WND_DVBT, s.m_dvbtKeyRects, SKIN_DVBT_KEY_COUNT}};
}

QRect Placed(const SkinRect& r, const SkinRect& window)
{
    return QRect(SkinOrigin(r, window.cx, window.cy), QSize(r.cx, r.cy));
}

TEST(SkinFiles, EveryWindowHasFiveImagesOfItsSize)
{
    const SkinLayout& s = DefaultSkin();
    for (int w = 0; w < SKIN_WND_COUNT; ++w) {
        SCOPED_TRACE(kSkinWindowSections[w]);
        const SkinRect& r = s.m_windowRects[w];
        ASSERT_GT(r.cx, 0);
        ASSERT_GT(r.cy, 0);
        for (int k = 0; k < SKIN_IMG_COUNT; ++k) {
            ASSERT_FALSE(s.m_windowImages[w][k].isNull()) << kSkinWindowImageKeys[k];
            EXPECT_EQ(s.m_windowImages[w][k].size(), QSize(r.cx, r.cy)) << kSkinWindowImageKeys[k];
        }
        // The four state pictures differ, or the buttons could not show their states.
        for (int a = SKIN_IMG_NORMAL; a < SKIN_IMG_COUNT; ++a)
            for (int b = a + 1; b < SKIN_IMG_COUNT; ++b)
                EXPECT_FALSE(SameImage(s.m_windowImages[w][a], s.m_windowImages[w][b])) << a << " " << b;
    }
    // A dark theme: every window picture is dark on the whole.
    for (int w = 0; w < SKIN_WND_COUNT; ++w) {
        for (int k = 0; k < SKIN_IMG_COUNT; ++k) {
            const QImage img = s.m_windowImages[w][k].convertToFormat(QImage::Format_RGB32);
            double sum = 0;
            int counted = 0;
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < img.width(); ++x) {
                    const QRgb c = img.pixel(x, y);
                    if ((c & 0xFFFFFF) == 0x00FF00)
                        continue;  // the transparent surroundings of a pad
                    sum += qGray(c);
                    ++counted;
                }
            }
            ASSERT_GT(counted, 0);
            // (The "hit" pictures show every key pressed, in the accent colour.)
            EXPECT_LT(sum / counted, k == SKIN_IMG_HIT ? 100.0 : 64.0) << kSkinWindowSections[w] << " " << kSkinWindowImageKeys[k];
        }
    }
    // The main window is centred with x and y as its width and height.
    EXPECT_GE(s.m_windowRects[SKIN_WND_MAIN].x, 500);
    EXPECT_GE(s.m_windowRects[SKIN_WND_MAIN].y, 448);
}

TEST(SkinFiles, EveryElementIsNonEmptyInsideItsWindowAndApartFromTheOthers)
{
    const SkinLayout& s = DefaultSkin();
    for (const WindowKeys& set : PlacedElements(s)) {
        SCOPED_TRACE(set.name);
        const SkinRect& window = s.m_windowRects[set.window];
        const QRect bounds(0, 0, window.cx, window.cy);
        for (int i = 0; i < set.count; ++i) {
            const QRect r = Placed(set.rects[i], window);
            EXPECT_FALSE(r.isEmpty()) << i;
            EXPECT_TRUE(bounds.contains(r)) << i;
            for (int j = i + 1; j < set.count; ++j)
                EXPECT_FALSE(r.intersects(Placed(set.rects[j], window))) << i << " overlaps " << j;
        }
    }
    // The pads' keys share the origin of their first key, as the pads place them.
    for (int i = 1; i < SKIN_TV_KEY_COUNT; ++i)
        EXPECT_EQ(s.m_tvKeyRects[i].origin, s.m_tvKeyRects[0].origin);
    for (int i = 1; i < SKIN_DVBT_KEY_COUNT; ++i)
        EXPECT_EQ(s.m_dvbtKeyRects[i].origin, s.m_dvbtKeyRects[0].origin);
    for (int i = 1; i < SKIN_AV_KEY_COUNT; ++i)
        EXPECT_EQ(s.m_avKeyRects[i].origin, s.m_avKeyRects[0].origin);

    const SkinRect& main = s.m_windowRects[SKIN_WND_MAIN];
    const QRect bounds(0, 0, main.cx, main.cy);
    for (const SkinRect& r : {s.m_infobarRect, s.m_volumeRects[0]}) {
        EXPECT_FALSE(Placed(r, main).isEmpty());
        EXPECT_TRUE(bounds.contains(Placed(r, main)));
    }
    // The thumb's source is placed with the track's origin.
    SkinRect thumb = s.m_volumeRects[1];
    thumb.origin = s.m_volumeRects[0].origin;
    EXPECT_TRUE(bounds.contains(Placed(thumb, main)));
    EXPECT_LE(thumb.cy, s.m_volumeRects[0].cy);
    // Remote pad keys stay clear of its Setting button at (23, 358) 94 x 26.
    for (int i = 0; i < SKIN_AV_KEY_COUNT; ++i)
        EXPECT_FALSE(Placed(s.m_avKeyRects[i], s.m_windowRects[SKIN_WND_AV_RM]).intersects(QRect(23, 358, 94, 26)));
    // TV keypad keys stay clear of its number label and favourites switch.
    for (int i = 0; i < SKIN_TV_KEY_COUNT; ++i) {
        const QRect r = Placed(s.m_tvKeyRects[i], s.m_windowRects[SKIN_WND_TV]);
        EXPECT_FALSE(r.intersects(QRect(40, 27, 78, 28))) << i;
        EXPECT_FALSE(r.intersects(QRect(63, 377, 31, 28))) << i;
    }
}

TEST(SkinFiles, SwitchStripsHaveTwoRowsOfFourFramesOfTheirButton)
{
    const SkinLayout& s = DefaultSkin();
    SkinLayout fresh;
    EXPECT_EQ(LoadSkinExtButtonImages(fresh, DefaultSkinIni()), 1);
    const struct {
        SkinExtImage slot;
        SkinButton button;
    } switches[] = {{SKIN_EXT_RECORD, SKIN_BTN_RECORD}, {SKIN_EXT_PAUSE, SKIN_BTN_PAUSE},
                    {SKIN_EXT_MUTE, SKIN_BTN_MUTE}, {SKIN_EXT_MAX, SKIN_BTN_MAX}};
    for (const auto& sw : switches) {
        const QImage& img = s.m_extImages[sw.slot];
        ASSERT_FALSE(img.isNull()) << sw.slot;
        EXPECT_EQ(img.size(), QSize(4 * s.m_buttonRects[sw.button].cx, 2 * s.m_buttonRects[sw.button].cy));
    }
    EXPECT_FALSE(s.m_extImages[SKIN_EXT_LOGIN].isNull());
    // The keypad's strip is the program's own bitmap, not a skin.ini entry.
    EXPECT_TRUE(s.m_extImages[SKIN_EXT_KEYPAD].isNull());
    EXPECT_EQ(LoadProgramBitmap(183).size(), QSize(124, 56));
    EXPECT_TRUE(LoadProgramBitmap(9999).isNull());
}

struct Placement {
    std::string name;
    QRect rect;
};

void ExpectApartAndInside(const std::vector<Placement>& items, const QRect& area)
{
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_TRUE(area.contains(items[i].rect)) << items[i].name;
        for (size_t j = i + 1; j < items.size(); ++j)
            EXPECT_FALSE(items[i].rect.intersects(items[j].rect)) << items[i].name << " overlaps " << items[j].name;
    }
}

TEST(SkinFiles, MainWindowControlsStayApartAtEverySize)
{
    // The window places its controls against its client area: the eleven
    // buttons, the volume slider and status line from the skin, and the
    // time-shift bar and its label at fixed places.
    const SkinLayout& s = DefaultSkin();
    for (const QSize size : {QSize(500, 448), QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        const int w = size.width(), h = size.height();
        std::vector<Placement> items;
        for (int i = 0; i < SKIN_BTN_COUNT; ++i) {
            const QRect r(SkinOrigin(s.m_buttonRects[i], w, h), QSize(s.m_buttonRects[i].cx, s.m_buttonRects[i].cy));
            items.push_back({kSkinButtonSections[i], r});
            if (i <= SKIN_BTN_BACK)
                EXPECT_LE(r.bottom(), 35) << "title buttons stay in the title band";
            else
                EXPECT_GE(r.top(), h - 53) << "tool buttons stay in the control band";
        }
        items.push_back({"volume", QRect(SkinOrigin(s.m_volumeRects[0], w, h),
                                         QSize(s.m_volumeRects[0].cx, s.m_volumeRects[0].cy))});
        items.push_back({"infobar", QRect(SkinOrigin(s.m_infobarRect, w, h),
                                          QSize(s.m_infobarRect.cx, s.m_infobarRect.cy))});
        items.push_back({"time-shift bar", QRect(4, h - 50, w - 43, 8)});
        items.push_back({"buffer label", QRect(w - 36, h - 50, 35, 8)});
        ExpectApartAndInside(items, QRect(0, 0, w, h));
    }
}

TEST(SkinFiles, FullScreenPaneControlsStayApart)
{
    // The full-screen pane is a 53 px band as wide as the screen; it places the
    // side-pane, source, settings and back buttons, the record, pause and mute
    // switches, the volume slider and the status text from the same records.
    const SkinLayout& s = DefaultSkin();
    for (const int w : {800, 1366, 3840}) {
        SCOPED_TRACE(w);
        const int h = 53;
        std::vector<Placement> items;
        for (int i : {SKIN_BTN_REMOTE, SKIN_BTN_SWITCH, SKIN_BTN_SETTING, SKIN_BTN_BACK, SKIN_BTN_RECORD,
                      SKIN_BTN_PAUSE, SKIN_BTN_MUTE})
            items.push_back({kSkinButtonSections[i], QRect(SkinOrigin(s.m_buttonRects[i], w, h),
                                                           QSize(s.m_buttonRects[i].cx, s.m_buttonRects[i].cy))});
        items.push_back({"volume", QRect(SkinOrigin(s.m_volumeRects[0], w, h),
                                         QSize(s.m_volumeRects[0].cx, s.m_volumeRects[0].cy))});
        items.push_back({"infobar", QRect(SkinOrigin(s.m_infobarRect, w, h),
                                          QSize(s.m_infobarRect.cx, s.m_infobarRect.cy))});
        items.push_back({"time-shift bar", QRect(4, h - 50, w - 43, 8)});
        items.push_back({"buffer label", QRect(w - 36, h - 50, 35, 8)});
        ExpectApartAndInside(items, QRect(0, 0, w, h));
    }
}

struct FixedFile {
    const char* path;  // relative to the program folder
    int width;
    int height;
};

TEST(SkinFiles, FixedPicturesOfTheControlsExistWithTheirSizes)
{
    TestApp();
    const FixedFile files[] = {
        {"skins/bkbmp.bmp", 0, 8},      {"skins/chn.bmp", 0, 8},         {"skins/thumb.bmp", 32, 8},
        {"skins/sidebar.bmp", 22, 0},   {"skins/saparator.bmp", 200, 14}, {"skins/DlgBack.png", 586, 434},
        {"skins/Loginbkg.png", 320, 150}, {"skins/LoginBtn.bmp", 220, 55}, {"skins/Setting.bmp", 376, 26},
        {"skins/up.bmp", 96, 24},       {"skins/down.bmp", 96, 24},      {"skins/rename.bmp", 80, 20},
        {"skins/addfile.bmp", 76, 17},  {"skins/delfile.bmp", 76, 17},   {"skins/playlistbkg.png", 158, 448},
        {"skins/Other.png", 0, 0},      {"skins/1.png", 46, 29},         {"skins/11.png", 46, 29},
        {"skins/2.png", 46, 29},        {"skins/22.png", 46, 29},        {"skins/3.png", 46, 29},
        {"skins/33.png", 46, 29},       {"res/183.bmp", 124, 56},        {"res/235.bmp", 0, 0},
        {"res/236.bmp", 360, 24},
    };
    for (const FixedFile& f : files) {
        SCOPED_TRACE(f.path);
        QImage img(QString(CORVANE_BIN_DIR) + "/" + f.path);
        ASSERT_FALSE(img.isNull());
        if (f.width)
            EXPECT_EQ(img.width(), f.width);
        if (f.height)
            EXPECT_EQ(img.height(), f.height);
    }
    // The menu takes slices from y = 10, H - 70 and H - 100 of the side bar.
    EXPECT_GE(QImage(QString(CORVANE_BIN_DIR) + "/skins/sidebar.bmp").height(), 110);
}

TEST(SkinFiles, ConnectingAnimationIsATwelveFrameGif)
{
    TestApp();
    QImageReader reader(QString(CORVANE_BIN_DIR) + "/skins/Connecting_2.gif");
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.format(), QByteArray("gif"));
    EXPECT_TRUE(reader.supportsAnimation());
    std::vector<QImage> frames;
    for (QImage f = reader.read(); !f.isNull(); f = reader.read())
        frames.push_back(f);
    ASSERT_EQ(frames.size(), 12u);
    // The spinner turns: consecutive frames differ, the last leads back to the first.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_FALSE(SameImage(frames[i], frames[(i + 1) % frames.size()])) << i;
}

struct KeyedFile {
    const char* path;
    QRgb key;
};

// Largest channel difference between two colours.
int Distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST(SkinFiles, TransparentKeyColoursAreExactAndNeverBlendedIntoTheShapes)
{
    TestApp();
    const QRgb button = qRgb(1, 254, 1), green = qRgb(0, 255, 0), black = qRgb(0, 0, 0);
    const KeyedFile files[] = {
        {"skins/LoginBtn.bmp", button}, {"skins/Setting.bmp", button}, {"skins/up.bmp", button},
        {"skins/down.bmp", button},     {"skins/rename.bmp", button},  {"skins/addfile.bmp", button},
        {"skins/delfile.bmp", button},  {"skins/record.bmp", black},   {"skins/pause.bmp", black},
        {"skins/mute.bmp", black},      {"skins/max.bmp", black},      {"res/183.bmp", black},
        {"skins/bkbmp.bmp", green},     {"skins/chn.bmp", green},      {"skins/thumb.bmp", green},
        {"skins/Other.png", green},     {"skins/tv.png", green},       {"skins/remote.png", green},
        {"skins/dvbt.png", green},      {"skins/tv_hover.png", green}, {"skins/dvbt_disable.png", green},
    };
    for (const KeyedFile& f : files) {
        SCOPED_TRACE(f.path);
        const QImage img = QImage(QString(CORVANE_BIN_DIR) + "/" + f.path).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, f.key & 0xFFFFFF) << "the corner lies outside the shape";
        int keyed = 0, blended = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const int d = Distance(img.pixel(x, y), f.key);
                keyed += d == 0;
                blended += d > 0 && d <= 24;
            }
        }
        EXPECT_GT(keyed, 0);
        EXPECT_EQ(blended, 0) << "pixels close to the key colour would leave a fringe";
    }
}

}  // namespace

// skin.ini loaders against small hand-written skins: placement, missing
// values, the ext images' early stop, the origin rule and name matching.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>

#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "controls/skin_layout.h"
#include "controls/skin_loader.h"
#include "platform/base/ini.h"
#include "skin_env.h"

namespace {

// Feeds small hand-written skins to the skin.ini loaders and compares what they put into a
// SkinLayout, then runs SkinOrigin and GetSkinFolder on tables of cases. A loader test writes the
// ini text, and any pictures it names, into m_dir, passes the returned path to the LoadSkin
// functions and reads the layout's arrays. The pictures have to be on disk before the image
// loaders run, because their relative names are looked up beside skin.ini. SetUp makes a new
// folder for the test and TearDown deletes it, so no test sees the files of another.
class SkinLoader : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // A folder of this run's own: another user's check may run beside it.
        std::string made = testing::TempDir() + "skin_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + "_XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer. On failure the assertion leaves SetUp and gtest skips the test body.
        ASSERT_NE(nullptr, mkdtemp(made.data()));
        m_dir = made;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Writes skin.ini and returns its path in Windows form (absolute, backslashes).
    std::string WriteIni(const std::string& text)
    {
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before the path is returned. A second call in the same test replaces the file.
        std::ofstream(m_dir / "skin.ini") << text;
        std::string p = (m_dir / "skin.ini").string();
        // GetSkinFolder cuts a path only at a backslash. With forward slashes the folder part
        // would come out empty, and relative picture names would lose their folder.
        for (char& c : p)
            if (c == '/')
                c = '\\';
        return p;
    }
    void WriteImage(const std::string& name, const QSize& size, QRgb colour, const char* format)
    {
        // The format argument decides the encoding, not the extension in the name. A failed save
        // ends this helper only; the calling test runs on with the failure recorded.
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(QString::fromStdString((m_dir / name).string()), format));
    }

    std::filesystem::path m_dir;
};

TEST_F(SkinLoader, PlacedElementsAreReadInTableOrderWithZeroForMissingKeys)
{
    const std::string ini = WriteIni(
        "[MainWnd]\norigin=0\nx=500\ny=448\ncx=484\ncy=448\nstate=7\n"
        "[close]\norigin=1\nx=34\ny=8\ncx=28\ncy=24\n"
        "[TV_Add_Hundred]\nx=57\ny=256\ncx=40\ncy=38\n"
        "[av_0]\nx=50\ny=302\ncx=38\ncy=24\n"
        "[CVBT_PgOn]\nx=93\ny=52\ncx=38\ncy=30\n"
        "[infobar]\norigin=2\nx=86\ny=37\ncx=200\ncy=28\n"
        "[slider_vol]\norigin1=3\nx1=142\ny1=31\ncx1=96\ncy1=16\nx2=190\ny2=16\ncx2=12\ncy2=12\n"
        "[video_box]\ncx1=2\ncy1=36\ncx2=2\ncy2=53\n");
    // One layout takes the results of eight loaders in turn. The checks below also show that a
    // later loader leaves the parts filled by the earlier ones alone.
    SkinLayout s;
    LoadSkinWindowRects(s, ini);
    LoadSkinButtonRects(s, ini);
    LoadSkinTvKeyRects(s, ini);
    LoadSkinAvKeyRects(s, ini);
    LoadSkinDvbtKeyRects(s, ini);
    LoadSkinInfobarRect(s, ini);
    LoadSkinVolumeSlider(s, ini);
    LoadSkinVideoBoxSizes(s, ini);

    const SkinRect& main = s.m_windowRects[SKIN_WND_MAIN];
    EXPECT_EQ((std::array{main.origin, main.x, main.y, main.cx, main.cy, main.state}),
              (std::array{0, 500, 448, 484, 448, 7}));
    const SkinRect& close = s.m_buttonRects[SKIN_BTN_CLOSE];
    EXPECT_EQ((std::array{close.origin, close.x, close.y, close.cx, close.cy}), (std::array{1, 34, 8, 28, 24}));
    // The fixed index pins the order of the key names: a name inserted or removed before this one
    // would shift it away from 16.
    EXPECT_EQ(s.m_tvKeyRects[16].x, 57);   // TV_Add_Hundred is the last TV key
    EXPECT_EQ(s.m_avKeyRects[35].y, 302);  // av_0 is the last remote key
    EXPECT_EQ(s.m_dvbtKeyRects[27].cy, 30);
    EXPECT_EQ(s.m_infobarRect.cx, 200);
    EXPECT_EQ(s.m_volumeRects[0].origin, 3);
    // Keys ending in 1 describe entry 0, the track, and keys ending in 2 describe entry 1, the
    // thumb. So cx1=96 lands here and x2=190 in the next entry.
    EXPECT_EQ(s.m_volumeRects[0].cx, 96);
    EXPECT_EQ(s.m_volumeRects[1].origin, 0);  // origin2 absent
    EXPECT_EQ(s.m_volumeRects[1].x, 190);
    EXPECT_EQ((std::array{s.m_videoBox[0], s.m_videoBox[1], s.m_videoBox[2], s.m_videoBox[3]}),
              (std::array{2, 36, 2, 53}));
    // Sections that are not there read as zero: the element is invisible at 0,0.
    const SkinRect& min = s.m_buttonRects[SKIN_BTN_MIN];
    EXPECT_EQ((std::array{min.origin, min.x, min.y, min.cx, min.cy, min.state}), (std::array{0, 0, 0, 0, 0, 0}));
}

TEST_F(SkinLoader, SectionAndKeyNamesMatchWhateverTheirCase)
{
    // The same window section is spelled [MainWnd] in the test above, and its keys are lower case
    // there. Both spellings have to reach the same entry.
    const std::string ini = WriteIni("[mainwnd]\nORIGIN=2\nCx=484\n[tv_pannel]\ncy=410\n");
    SkinLayout s;
    LoadSkinWindowRects(s, ini);
    EXPECT_EQ(s.m_windowRects[SKIN_WND_MAIN].origin, 2);
    EXPECT_EQ(s.m_windowRects[SKIN_WND_MAIN].cx, 484);
    EXPECT_EQ(s.m_windowRects[SKIN_WND_TV].cy, 410);
}

TEST_F(SkinLoader, MissingFileLoadsNothingAndStopsNothing)
{
    SkinLayout s;
    // The folder "none" is not created, so neither the file nor its parent exists. Rectangles then
    // stay zero and pictures stay null, as for an empty skin.
    const std::string ini = (m_dir / "none" / "skin.ini").string();
    LoadSkinWindowRects(s, ini);
    LoadSkinWindowImages(s, ini);
    EXPECT_EQ(LoadSkinExtButtonImages(s, ini), 0);
    EXPECT_EQ(s.m_windowRects[SKIN_WND_MAIN].cx, 0);
    EXPECT_TRUE(s.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_BACKGROUND].isNull());
}

TEST_F(SkinLoader, ExtImagesStopAtTheFirstEmptyValue)
{
    WriteImage("rec.bmp", QSize(128, 64), qRgb(200, 0, 0), "BMP");
    WriteImage("pause.bmp", QSize(128, 64), qRgb(0, 200, 0), "BMP");
    WriteImage("main.png", QSize(484, 448), qRgb(1, 2, 3), "PNG");
    // record_ext lacks its picture: nothing of the ext images loads, the rest does.
    std::string ini = WriteIni(
        "[MainWnd]\ncx=484\ncy=448\nbackground=main.png\n"
        "[record_ext]\n[Pause_ext]\nbackground=pause.bmp\n");
    SkinLayout s;
    LoadSkinWindowRects(s, ini);
    LoadSkinWindowImages(s, ini);
    EXPECT_EQ(LoadSkinExtButtonImages(s, ini), 0);
    // Pause_ext names a picture that exists, yet it stays null too, since record_ext comes before
    // it in the loading order and has no value.
    for (int i = 0; i < SKIN_EXT_COUNT; ++i)
        EXPECT_TRUE(s.m_extImages[i].isNull()) << i;
    EXPECT_EQ(s.m_windowRects[SKIN_WND_MAIN].cx, 484);
    EXPECT_FALSE(s.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_BACKGROUND].isNull());

    // With record_ext present, loading stops at the first empty one after it.
    ini = WriteIni("[record_ext]\nbackground=rec.bmp\n[Pause_ext]\nbackground=pause.bmp\n[mute_ext]\n"
                   "[max_ext]\nbackground=pause.bmp\n");
    // A fresh layout, so the pictures found below can come only from the second skin.
    SkinLayout t;
    // The result is 0 although two pictures were loaded. It tells whether the list was read to its
    // end, not how many pictures arrived.
    EXPECT_EQ(LoadSkinExtButtonImages(t, ini), 0);
    EXPECT_EQ(t.m_extImages[SKIN_EXT_RECORD].pixel(0, 0), qRgb(200, 0, 0));
    EXPECT_EQ(t.m_extImages[SKIN_EXT_PAUSE].pixel(0, 0), qRgb(0, 200, 0));
    EXPECT_TRUE(t.m_extImages[SKIN_EXT_MUTE].isNull());
    // max_ext has a valid picture, but it follows the empty mute_ext in the loading order and is
    // not reached.
    EXPECT_TRUE(t.m_extImages[SKIN_EXT_MAX].isNull());
}

TEST_F(SkinLoader, ExtImagesAcceptOnlyBitmapFiles)
{
    WriteImage("rec.png", QSize(128, 64), qRgb(200, 0, 0), "PNG");
    const std::string ini = WriteIni(
        "[record_ext]\nbackground=rec.png\n[Pause_ext]\nbackground=missing.bmp\n[mute_ext]\nbackground=a\n"
        "[max_ext]\nbackground=b\n[login_ext]\nbackground=c\n");
    SkinLayout s;
    // The five sections all have a value, so the list is read to its end and the result is 1,
    // although rec.png is no bitmap and the other names have no file. An empty value stops the
    // loading; a picture that fails does not.
    EXPECT_EQ(LoadSkinExtButtonImages(s, ini), 1);
    EXPECT_TRUE(s.m_extImages[SKIN_EXT_RECORD].isNull());
    EXPECT_TRUE(s.m_extImages[SKIN_EXT_PAUSE].isNull());
}

TEST_F(SkinLoader, AWindowImageThatFailsKeepsTheLastOneLoadedBeforeIt)
{
    WriteImage("a.png", QSize(8, 8), qRgb(10, 20, 30), "PNG");
    WriteImage("b.jpg", QSize(8, 8), qRgb(200, 200, 200), "JPG");
    const std::string ini = WriteIni(
        "[MainWnd]\nbackground=missing.png\nnormal=a.png\nhover=broken.png\nhit=b.jpg\ndisable=\n");
    std::ofstream(m_dir / "broken.png") << "not a picture";
    SkinLayout s;
    LoadSkinWindowImages(s, ini);
    // The pictures of a window are read in the order background, normal, hover, hit, disable. A
    // failing one repeats the last success, so a.png fills normal and hover, and b.jpg fills hit
    // and disable.
    const QImage* img = s.m_windowImages[SKIN_WND_MAIN];
    EXPECT_TRUE(img[SKIN_IMG_BACKGROUND].isNull());  // nothing loaded yet
    EXPECT_EQ(img[SKIN_IMG_NORMAL].pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(img[SKIN_IMG_HOVER].pixel(0, 0), qRgb(10, 20, 30));
    // JPEG is lossy, so no exact pixel is compared here. The next checks compare whole pictures
    // that come from the same decoded file.
    EXPECT_FALSE(img[SKIN_IMG_HIT].isNull());  // JPEG is accepted for window images
    EXPECT_TRUE(SameImage(img[SKIN_IMG_DISABLE], img[SKIN_IMG_HIT]));
    // The skin has no section for this window, so the last loaded picture carries over from one
    // window to the next, not just within a window.
    EXPECT_TRUE(SameImage(s.m_windowImages[SKIN_WND_DVBT][SKIN_IMG_DISABLE], img[SKIN_IMG_HIT]));
}

TEST_F(SkinLoader, ValuesLongerThan511CharactersAreCut)
{
    // A picture whose relative name is exactly 511 characters long (in two
    // folders, as one file name cannot be that long); skin.ini names it with
    // three more characters, which the read cuts off.
    const std::string d1(200, 'd'), d2(200, 'e');
    // The two folder names and their separators take 200 + 1 + 200 + 1 = 402 characters and ".png"
    // takes 4. That leaves 105 for the letters, 511 in total.
    const std::string file = std::string(511 - 402 - 4, 'f') + ".png";
    const std::string name = d1 + "\\" + d2 + "\\" + file;
    ASSERT_EQ(name.size(), 511u);
    std::filesystem::create_directories(m_dir / d1 / d2);
    WriteImage(d1 + "/" + d2 + "/" + file, QSize(4, 4), qRgb(9, 8, 7), "PNG");
    // The value is 514 characters long. Cut to 511 it ends in ".png" and names the file; uncut it
    // would name no file and the picture would stay null.
    const std::string ini = WriteIni("[MainWnd]\nbackground=" + name + "zzz\n");
    SkinLayout s;
    LoadSkinWindowImages(s, ini);
    ASSERT_FALSE(s.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_BACKGROUND].isNull());
    EXPECT_EQ(s.m_windowImages[SKIN_WND_MAIN][SKIN_IMG_BACKGROUND].pixel(0, 0), qRgb(9, 8, 7));
}

struct OriginCase {
    int origin, x, y;
    QPoint expected;
};

TEST(SkinOriginRule, CornerFollowsTheOriginCode)
{
    // In a 640 by 480 area code 1 measures x from the right edge, 640 - 100 = 540, code 2 measures
    // y from the bottom, 480 - 40 = 440, and code 3 does both. Other codes, here 7 and -1, act
    // like 0. The element's own size of 10 by 10 plays no part.
    const OriginCase cases[] = {
        {0, 100, 40, {100, 40}}, {1, 100, 40, {540, 40}}, {2, 100, 40, {100, 440}},
        {3, 100, 40, {540, 440}}, {7, 100, 40, {100, 40}}, {-1, 5, 6, {5, 6}},
    };
    for (const OriginCase& c : cases)
        EXPECT_EQ(SkinOrigin(SkinRect{c.origin, c.x, c.y, 10, 10, 0}, 640, 480), c.expected) << c.origin;
}

// Found by the skin fuzz target: a corner measured from the far edge, or a
// right edge, overflowed for values at the ends of the integer range.
TEST_F(SkinLoader, ValuesBeyondAnyScreenAreCutSoPlacingThemCannotOverflow)
{
    const std::string ini = WriteIni("[MainWnd]\norigin=1\nx=-2147483648\ny=100\ncx=2147483647\ncy=-2147483647\n"
                                     "[video_box]\ncx1=2147483647\ncy1=-5\n");
    SkinLayout skin;
    LoadSkinWindowRects(skin, ini);
    LoadSkinVideoBoxSizes(skin, ini);
    const SkinRect& r = skin.m_windowRects[0];
    // Read values are held between -65536 and 65536. Values inside that range, such as 100 and -5,
    // pass unchanged.
    EXPECT_EQ(r.x, -65536);
    EXPECT_EQ(r.y, 100);
    EXPECT_EQ(r.cx, 65536);
    EXPECT_EQ(r.cy, -65536);
    EXPECT_EQ(skin.m_videoBox[0], 65536);
    EXPECT_EQ(skin.m_videoBox[1], -5);
    // Origin 1 gives 640 - (-65536) = 66176 for the left edge. With the uncut x the same
    // subtraction would exceed the largest int.
    const QRect placed(SkinOrigin(r, 640, 480), QSize(r.cx, r.cy));
    EXPECT_EQ(placed.left(), 640 + 65536);
    EXPECT_EQ(placed.width(), 65536);
    // Values of the caller's own at the ends of the range stay in range.
    EXPECT_EQ(SkinOrigin(SkinRect{3, INT_MIN, INT_MAX, 0, 0, 0}, 1, -2), QPoint(INT_MAX, INT_MIN));
}

struct FolderCase {
    const char* path;
    const char* folder;
};

TEST(SkinFolder, FolderPartUpToTheLastBackslash)
{
    // The folder keeps its closing backslash, so a file name can be appended directly. Without a
    // backslash the result is empty, even when the path contains forward slashes.
    const FolderCase cases[] = {
        {".\\skins\\skin.ini", ".\\skins\\"}, {"skin.ini", ""}, {"", ""}, {"a\\b\\", "a\\b\\"},
        {"./skins/skin.ini", ""},
    };
    for (const FolderCase& c : cases)
        EXPECT_EQ(GetSkinFolder(c.path), c.folder) << c.path;
}

}  // namespace

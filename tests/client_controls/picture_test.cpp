// Picture controls: frames and delays of an animated GIF read from the frame
// sequence the animation thread runs through, disposal on canvas pixels,
// stopping, still pictures, hostile GIFs, and the browser's fit.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "controls/gif_frames.h"
#include "controls/picture_ex.h"
#include "gif.h"
#include "skin_env.h"

namespace {

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kWhite(255, 255, 255);
const QVector<QRgb> kPalette = {qRgb(0, 0, 0), kRed.rgb(), kGreen.rgb(), kBlue.rgb(), kWhite.rgb()};

QImage Solid(int w, int h, const QColor& c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

std::vector<std::uint8_t> Bytes(const QByteArray& a)
{
    return std::vector<std::uint8_t>(a.begin(), a.end());
}

bool Load(CPictureEx& pic, const std::vector<std::uint8_t>& b)
{
    return pic.LoadFromMemory(b.data(), b.size()) != 0;
}

QRgb Pixel(const QImage& img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFF;
}

// Records each wait of the animation thread with a copy of the canvas as it
// is then (the frame drawn, not yet disposed of), and holds the thread in
// the last wait until the test stops it.
class FrameLog {
public:
    FrameLog(CPictureEx& pic, std::size_t count) : m_pic(pic), m_count(count)
    {
        pic.SetFrameWait([this](int frame, int ms) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                waits.emplace_back(frame, ms);
                canvases.push_back(m_pic.CanvasCopy());
            }
            m_cv.notify_all();
            if (Size() < m_count)
                return false;
            return m_pic.WaitStopEvent(10 * 60 * 1000);
        });
    }
    std::size_t Size()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return waits.size();
    }
    bool WaitForAll()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cv.wait_for(lock, std::chrono::seconds(60), [this] { return waits.size() >= m_count; });
    }
    std::vector<std::pair<int, int>> waits;
    std::vector<QImage> canvases;

private:
    CPictureEx& m_pic;
    std::size_t m_count;
    std::mutex m_lock;
    std::condition_variable m_cv;
};

class Pictures : public testing::Test {
protected:
    QApplication& m_app = TestApp();
};

TEST_F(Pictures, FramesRunInOrderWithTheirDelaysAndTheLoopStartsOnAClearCanvas)
{
    const auto gif = Bytes(EncodeGif(QSize(8, 8),
                                     {{Solid(4, 4, kRed), 0, 0, 10, 1},
                                      {Solid(4, 4, kGreen), 4, 4, 2, 1},
                                      {Solid(8, 8, kBlue), 0, 0, 50, 1}},
                                     kPalette));
    CPictureEx pic;
    ASSERT_TRUE(Load(pic, gif));
    EXPECT_TRUE(pic.IsGif());
    ASSERT_EQ(pic.FrameCount(), 3);
    EXPECT_EQ(pic.PictureSize(), QSize(8, 8));
    EXPECT_EQ(pic.size(), QSize(8, 8));
    EXPECT_EQ(pic.Frames()[1].delay, 2);
    EXPECT_EQ(pic.Frames()[1].left, 4);

    FrameLog log(pic, 7);
    EXPECT_EQ(pic.StartDraw(), 0);
    EXPECT_TRUE(pic.HasThread());
    ASSERT_TRUE(log.WaitForAll());
    pic.StopAnimation();
    EXPECT_FALSE(pic.HasThread());
    EXPECT_FALSE(pic.IsPlaying());

    // A delay under 5 hundredths waits 100 ms.
    const std::vector<std::pair<int, int>> expected = {{0, 100}, {1, 100}, {2, 500}, {0, 100},
                                                       {1, 100}, {2, 500}, {0, 100}};
    EXPECT_EQ(log.waits, expected);
    const QRgb back = pic.BackgroundColour().rgb() & 0xFFFFFF;
    EXPECT_EQ(Pixel(log.canvases[2], 6, 6), kBlue.rgb() & 0xFFFFFF);
    // Back at frame 0: the canvas was cleared before it.
    EXPECT_EQ(Pixel(log.canvases[3], 1, 1), kRed.rgb() & 0xFFFFFF);
    EXPECT_EQ(Pixel(log.canvases[3], 6, 6), back);
}

TEST_F(Pictures, DisposalRestoresBackgroundOrThePreviousCanvas)
{
    const auto gif = Bytes(EncodeGif(QSize(8, 8),
                                     {{Solid(8, 8, kRed), 0, 0, 10, 1},
                                      {Solid(4, 4, kBlue), 0, 0, 10, 2},
                                      {Solid(4, 4, kGreen), 4, 4, 10, 3},
                                      {Solid(2, 2, kWhite), 6, 0, 10, 1}},
                                     kPalette));
    CPictureEx pic;
    ASSERT_TRUE(Load(pic, gif));
    FrameLog log(pic, 4);
    pic.StartDraw();
    ASSERT_TRUE(log.WaitForAll());
    pic.StopAnimation();
    const QRgb back = pic.BackgroundColour().rgb() & 0xFFFFFF;
    const QRgb red = kRed.rgb() & 0xFFFFFF;
    EXPECT_EQ(Pixel(log.canvases[1], 1, 1), kBlue.rgb() & 0xFFFFFF);
    // Frame 1 (disposal 2) gave its area back to the background colour.
    EXPECT_EQ(Pixel(log.canvases[2], 1, 1), back);
    EXPECT_EQ(Pixel(log.canvases[2], 5, 5), kGreen.rgb() & 0xFFFFFF);
    EXPECT_EQ(Pixel(log.canvases[2], 7, 0), red);
    // Frame 2 (disposal 3) put back what lay under it.
    EXPECT_EQ(Pixel(log.canvases[3], 5, 5), red);
    EXPECT_EQ(Pixel(log.canvases[3], 1, 1), back);
    EXPECT_EQ(Pixel(log.canvases[3], 7, 0), kWhite.rgb() & 0xFFFFFF);
}

TEST_F(Pictures, StoppingDuringALongDelayEndsTheThread)
{
    const auto gif = Bytes(EncodeGif(QSize(4, 4), {{Solid(4, 4, kRed), 0, 0, 3000, 1}, {Solid(4, 4, kBlue), 0, 0, 3000, 1}},
                                     kPalette));
    CPictureEx pic;
    ASSERT_TRUE(Load(pic, gif));
    pic.StartDraw();
    // The first frame is up and its 30 s wait has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pixel(pic.CanvasCopy(), 1, 1) == (kRed.rgb() & 0xFFFFFF); }, 60000));
    pic.StopAnimation();
    EXPECT_FALSE(pic.HasThread());
    EXPECT_FALSE(pic.IsPlaying());
    // It can run again, and the control's end stops it.
    EXPECT_EQ(pic.StartDraw(), 0);
    EXPECT_TRUE(pic.HasThread());
}

TEST_F(Pictures, StillPicturesDrawWithoutAThread)
{
    CPictureEx pic;
    // Nothing loaded: nothing to draw.
    EXPECT_EQ(pic.StartDraw(), 0);
    const auto one = Bytes(EncodeGif(QSize(6, 5), {{Solid(6, 5, kGreen), 0, 0, 10, 1}}, kPalette));
    ASSERT_TRUE(Load(pic, one));
    EXPECT_TRUE(pic.IsGif());
    EXPECT_EQ(pic.FrameCount(), 0);
    EXPECT_EQ(pic.StartDraw(), 1);
    EXPECT_FALSE(pic.HasThread());
    EXPECT_EQ(Pixel(pic.CanvasCopy(), 3, 3), kGreen.rgb() & 0xFFFFFF);

    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Solid(40, 30, kWhite).save(&buf, "JPG"));
    ASSERT_TRUE(Load(pic, Bytes(jpeg)));
    EXPECT_FALSE(pic.IsGif());
    EXPECT_EQ(pic.PictureSize(), QSize(40, 30));
    EXPECT_EQ(pic.size(), QSize(40, 30));
    EXPECT_EQ(pic.StartDraw(), 1);

    // "GIF" with another version takes the still-picture road, which no
    // decoder reads here: the JPEG stays.
    auto other = one;
    other[4] = '8';
    EXPECT_FALSE(IsGifSignature(other));
    EXPECT_FALSE(Load(pic, other));
    EXPECT_FALSE(pic.IsGif());
    EXPECT_EQ(pic.PictureSize(), QSize(40, 30));
}

TEST_F(Pictures, TruncatedOrHostileGifsLoadNothingAndKeepThePicture)
{
    const auto good = Bytes(EncodeGif(QSize(8, 8),
                                      {{Solid(8, 8, kRed), 0, 0, 10, 1}, {Solid(4, 4, kBlue), 2, 2, 10, 2}},
                                      kPalette));
    CPictureEx pic;
    ASSERT_TRUE(Load(pic, good));
    auto unchanged = [&](const char* what) {
        EXPECT_EQ(pic.FrameCount(), 2) << what;
        EXPECT_EQ(pic.PictureSize(), QSize(8, 8)) << what;
    };
    // Every cut, the trailer's included, is refused; each prefix sits in a
    // buffer of its own size so a read past it is caught.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + long(n));
        EXPECT_FALSE(ParseGif(cut).has_value()) << n;
        EXPECT_FALSE(pic.LoadFromMemory(cut.data(), cut.size())) << n;
    }
    unchanged("cuts");

    auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        auto b = good;
        std::size_t i = at;
        for (std::uint8_t v : bytes)
            b[i++] = v;
        return b;
    };
    const std::size_t first = 13 + 3 * 8;  // the header and an 8-entry table
    std::vector<std::uint8_t> many = Bytes(EncodeGif(
        QSize(2, 2), QVector<GifFrameSpec>(kGifMaxImages + 1, GifFrameSpec{Solid(1, 1, kRed), 0, 0, 1, 1}), kPalette));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"zero width", with(6, {0, 0})},
        {"screen above the cap", with(6, {0x88, 0x13})},  // 5000
        {"unknown block", with(first, {0x99})},
        {"unknown extension", with(first + 1, {0x42})},
        {"sub-block past the end", with(first + 14, {0xFF})},
        {"too many images", many},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ParseGif(c.bytes).has_value()) << c.what;
        EXPECT_FALSE(Load(pic, c.bytes)) << c.what;
        unchanged(c.what);
    }
    // Frames that cannot be shown are left out; with none left nothing loads.
    const auto outside = Bytes(EncodeGif(QSize(4, 4), {{Solid(2, 2, kRed), 100, 100, 10, 1}, {Solid(2, 2, kRed), 50, 0, 10, 1}},
                                         kPalette));
    ASSERT_TRUE(ParseGif(outside).has_value());
    EXPECT_FALSE(Load(pic, outside));
    unchanged("frames outside the screen");
}

TEST_F(Pictures, BrowserFitsThePictureAndKeepsItOnAFailedLoad)
{
    struct Fit {
        QSize pic, client;
        QRect expected;
    };
    const Fit fits[] = {
        {{1600, 1200}, {400, 400}, {0, 50, 400, 300}},
        {{300, 400}, {400, 400}, {50, 0, 300, 400}},
        {{100, 50}, {400, 400}, {150, 175, 100, 50}},
        {{400, 1600}, {400, 400}, {150, 0, 100, 400}},
        // A snapshot of the box's full picture in the browser's preview:
        // wider than high, yet the height meets the control first.
        {{720, 576}, {320, 240}, {10, 0, 300, 240}},
        {{300, 400}, {400, 200}, {125, 0, 150, 200}},
        {{0, 0}, {400, 400}, {}},
    };
    for (const Fit& f : fits)
        EXPECT_EQ(TZ_UI_CPictureBrowser::FitRect(f.pic, f.client), f.expected) << f.pic.width() << "x" << f.pic.height();

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(Solid(1600, 1200, kRed).save(png, "PNG"));
    const QString junk = dir.filePath(QStringLiteral("junk.jpg"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    TZ_UI_CPictureBrowser b(nullptr, 1110);
    b.resize(400, 400);
    EXPECT_FALSE(b.HasPicture());
    ASSERT_TRUE(b.LoadPicture(png.toStdWString()));
    EXPECT_EQ(b.GetPicturePath(), png.toStdWString());
    QImage img = b.grab().toImage();
    EXPECT_EQ(Pixel(img, 200, 200), kRed.rgb() & 0xFFFFFF);
    EXPECT_EQ(Pixel(img, 200, 51), kRed.rgb() & 0xFFFFFF);
    EXPECT_NE(Pixel(img, 200, 20), kRed.rgb() & 0xFFFFFF);

    for (const QString& bad : {dir.filePath(QStringLiteral("missing.png")), junk}) {
        EXPECT_FALSE(b.LoadPicture(bad.toStdWString()));
        EXPECT_EQ(b.GetPicturePath(), png.toStdWString());
        EXPECT_TRUE(b.HasPicture());
    }
    b.ReleasePicture();
    EXPECT_FALSE(b.HasPicture());

    // The whole of a 720 x 576 snapshot shows in a 320 x 240 preview: its
    // top and bottom rows too.
    QImage snap = Solid(720, 576, kGreen);
    for (int x = 0; x < 720; ++x)
        for (int y = 0; y < 8; ++y) {
            snap.setPixelColor(x, y, kRed);
            snap.setPixelColor(x, 575 - y, kRed);
        }
    const QString jpg = dir.filePath(QStringLiteral("SNAP.png"));
    ASSERT_TRUE(snap.save(jpg, "PNG"));
    b.resize(320, 240);
    ASSERT_TRUE(b.LoadPicture(jpg.toStdWString()));
    img = b.grab().toImage();
    EXPECT_EQ(Pixel(img, 160, 0), kRed.rgb() & 0xFFFFFF) << "the top is cut off";
    EXPECT_EQ(Pixel(img, 160, 239), kRed.rgb() & 0xFFFFFF) << "the bottom is cut off";
    EXPECT_EQ(Pixel(img, 160, 120), kGreen.rgb() & 0xFFFFFF);
}

}  // namespace

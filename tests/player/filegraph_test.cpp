// Local MP4 playback through MP4 DeMux Filter -> TZ Video Decode -> renderer:
// to the end (reported to the notify window as 0x822), seeking, snapshots,
// placement, the renderer check and damaged files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "TZ_AV_FileGraph.h"
#include "TZ_AV_GraphUtil.h"
#include "TZ_AV_NetGraph.h"
#include "av_sync.h"
#include "platform/base/paths.h"
#include "platform/com/com.h"
#include "platform/media/filter.h"
#include "platform/media/graph.h"
#include "platform/ui/recording_window.h"
#include "player/TZ_AV_Manager.h"
#include "player/testing.h"
#include "refdecode.h"
#include "testmedia/testmedia.h"

namespace fs = std::filesystem;

namespace {

QApplication* App() {
  static int argc = 1;
  static char name[] = "player_filegraph";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

std::string Bin(const char* name) { return std::string(CORVANE_BIN_DIR) + "/" + name; }
std::wstring Wide(const fs::path& p) { return WideFromPath(p); }

// The frame number the test pictures carry as 16x16 blocks along the bottom.
int FrameNumber(const QImage& img) {
  int n = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (qGray(img.pixel(bit * 16 + 8, img.height() - 8)) > 128) n |= 1 << bit;
  return n;
}

// Mean distance of the image from a decoded picture converted with BT.601.
double MeanDistance(const QImage& img, const refdecode::Picture& p) {
  double sum = 0;
  long count = 0;
  for (int y = 0; y < p.height; y += 3)
    for (int x = 0; x < p.width; x += 3) {
      const double Y = 1.164 * (p.y[y * p.width + x] - 16);
      const double U = p.u[(y / 2) * (p.width / 2) + x / 2] - 128, V = p.v[(y / 2) * (p.width / 2) + x / 2] - 128;
      const double r = std::clamp(Y + 1.596 * V, 0.0, 255.0), g = std::clamp(Y - 0.392 * U - 0.813 * V, 0.0, 255.0),
                   b = std::clamp(Y + 2.017 * U, 0.0, 255.0);
      const QRgb px = img.pixel(x, y);
      sum += std::abs(qRed(px) - r) + std::abs(qGreen(px) - g) + std::abs(qBlue(px) - b);
      count += 3;
    }
  return sum / count;
}

class FileGraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    App();
    for (const char* m : {"TZVideoDecode.so", "MP4Splitter.so", "TZAudioDecode.so"})
      ASSERT_EQ(S_OK, CallModuleEntry(Bin(m), "DllRegisterServer")) << m << ": " << GetLastErrorText();
    // Message.log goes to the current directory.
    dir_ = fs::temp_directory_path() / ("player_filegraph_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(dir_, ec);
  }
  void SetUp() override {
    video_.resize(720, 576);
    video_.show();
  }

  static fs::path Mp4() { return testmedia::MediaPath(testmedia::kMp4); }

  // Waits for the graph's end: every event comes to the window as 0x822 and
  // is then read from the graph.
  bool WaitForEnd(TZ_AV_FileGraph& g, int timeoutMs = 30000) {
    auto ev = QueryAs<IMediaEventEx>(g.GraphBuilder(), IID_IMediaEventEx);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
      if (!notify_.waitFor(WM_GRAPHNOTIFY, 500)) continue;
      LONG code = 0;
      LONG_PTR p1 = 0, p2 = 0;
      while (ev->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        ev->FreeEventParams(code, p1, p2);
        if (code == EC_COMPLETE) return true;
      }
    }
    return false;
  }

  // Runs the event loop for a while (the renderer paints on the UI thread).
  static void Spin(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Waits (at most 10 s) for a picture at or after `frame` on show: pictures
  // wait for their sound, and a sound server may take a moment to start.
  static QImage ShownFrom(TZ_AV_FileGraph& g, int frame) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    QImage shown;
    while ((shown.isNull() || FrameNumber(shown) < frame) && std::chrono::steady_clock::now() < until) {
      Spin(20);
      shown = Shown(g);
    }
    return shown;
  }

  // The picture on show, as the renderer hands it out.
  static QImage Shown(TZ_AV_FileGraph& g) {
    ComPtr<IWindowlessControlBase> wc;
    FindGraphInterface(g.GraphBuilder(), IID_IVMRWindowlessControl9, reinterpret_cast<void**>(&wc));
    BYTE* dib = nullptr;
    if (!wc || FAILED(wc->GetCurrentImage(&dib)) || !dib) return {};
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, sizeof h);
    QByteArray file("BM", 2);
    const quint32 size = 14 + h.biSize + h.biSizeImage, offset = 14 + h.biSize;
    file.append(reinterpret_cast<const char*>(&size), 4).append(4, '\0').append(reinterpret_cast<const char*>(&offset), 4);
    file.append(reinterpret_cast<const char*>(dib), h.biSize + h.biSizeImage);
    CoTaskMemFree(dib);
    QImage img;
    img.loadFromData(file, "BMP");
    return img.convertToFormat(QImage::Format_RGB32);
  }

  static inline fs::path dir_;
  RecordingWindow video_;
  RecordingWindow notify_;
};

TEST_F(FileGraphTest, PlaysToTheEndThroughOurDecoderAndReportsIt) {
  // The generated file, and one the ffmpeg program puts together from the
  // generated streams.
  std::vector<fs::path> files{Mp4()};
  const fs::path muxed = dir_ / "muxed by ffmpeg.mp4";
  std::ostringstream cmd;
  cmd << "ffmpeg -v error -y -f h264 -framerate 25 -i '" << testmedia::MediaPath(testmedia::kVideoCif)
      << "' -i '" << testmedia::MediaPath(testmedia::kAudioAac) << "' -c copy -f mp4 '" << muxed.string()
      << "' </dev/null";
  if (std::system(cmd.str().c_str()) == 0 && fs::exists(muxed)) files.push_back(muxed);
  else ADD_FAILURE() << "ffmpeg could not write " << muxed;

  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    notify_.clear();
    TZ_AV_FileGraph g(Wide(file).c_str());
    ASSERT_EQ(S_OK, g.Build(video_.hwnd(), notify_.hwnd(), FALSE, AV_RENDER_VMR9));
    ComPtr<IBaseFilter> decoder;
    ASSERT_EQ(S_OK, FindFilterByName(g.GraphBuilder(), L"TZ Video Decode", &decoder));
    ComPtr<IPin> decoderIn, upstream;
    ASSERT_EQ(S_OK, GetFirstPin(decoder.Get(), PINDIR_INPUT, &decoderIn));
    EXPECT_EQ(S_OK, decoderIn->ConnectedTo(&upstream)) << "the decoder is not in the stream";
    double duration = 0;
    ASSERT_EQ(S_OK, g.GetDuration(duration));
    EXPECT_NEAR(3.0, duration, 0.2);

    ASSERT_EQ(S_OK, g.Run());
    EXPECT_EQ(3, g.GraphState());
    ASSERT_TRUE(WaitForEnd(g)) << "no end of stream";
    Spin(100);
    // The last picture of the stream is on show.
    const QImage last = Shown(g);
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(74, FrameNumber(last));
    EXPECT_EQ(S_OK, g.Stop());
    EXPECT_EQ(1, g.GraphState());
  }
}

// With B-frames the decoder gives its pictures in display order, one or two
// samples after their own: each still goes out with its own time, and those
// it holds back at the end of the file come out too. The flash-and-beep
// files flash white on each second's first picture.
TEST_F(FileGraphTest, EveryPictureOfABFrameFileKeepsItsOwnTime) {
  struct Row {
    const char* file;
    int fps;
  };
  for (const Row& row : {Row{testmedia::kFlashBeepBFramesMain, 25}, Row{testmedia::kFlashBeepBFramesHigh, 30}}) {
    SCOPED_TRACE(row.file);
    const fs::path file = testmedia::MediaPath(row.file);
    if (!fs::exists(file)) GTEST_SKIP() << "no flash-and-beep media (the build makes it with ffmpeg)";
    std::mutex m;
    std::vector<std::pair<REFERENCE_TIME, bool>> seen;  // stream time, bright
    SetRenderedPictureObserver([&](const RenderedPicture& p) {
      std::lock_guard<std::mutex> lock(m);
      seen.emplace_back(p.start, avsync::MeanLuma(p) > 128);
    });
    notify_.clear();
    {
      TZ_AV_FileGraph g(Wide(file).c_str());
      ASSERT_EQ(S_OK, g.Build(video_.hwnd(), notify_.hwnd(), FALSE, AV_RENDER_VMR9));
      ASSERT_EQ(S_OK, g.Run());
      ASSERT_TRUE(WaitForEnd(g)) << "no end of stream";
      EXPECT_EQ(S_OK, g.Stop());
    }
    SetRenderedPictureObserver({});
    const REFERENCE_TIME frame = 10000000 / row.fps;
    EXPECT_EQ(std::size_t(12 * row.fps), seen.size()) << "every picture of the file shown";
    int flashes = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      const REFERENCE_TIME t = seen[i].first;
      if (i > 0) EXPECT_NEAR(double(frame), double(t - seen[i - 1].first), 2.0) << "picture " << i;
      if (seen[i].second && (i == 0 || !seen[i - 1].second)) {
        ++flashes;
        EXPECT_NEAR(0.0, double((t + frame / 2) % 10000000 - frame / 2), 2.0) << "the flash of second " << t / 1e7;
      }
    }
    EXPECT_EQ(12, flashes);
  }
}

// A seek in a B-frame file: the pictures the decoder held back at the place
// left are not shown after it, and no picture shows with another's time.
// From the key frame landed on each picture comes a frame after the one
// before, every one to the end, the flashes on their seconds.
TEST_F(FileGraphTest, ASeekInABFrameFileShowsTheNewPlacesPicturesAlone) {
  struct Row {
    const char* file;
    int fps;
  };
  for (const Row& row : {Row{testmedia::kFlashBeepBFramesMain, 25}, Row{testmedia::kFlashBeepBFramesHigh, 30}}) {
    SCOPED_TRACE(row.file);
    const fs::path file = testmedia::MediaPath(row.file);
    if (!fs::exists(file)) GTEST_SKIP() << "no flash-and-beep media (the build makes it with ffmpeg)";
    struct Seen {
      REFERENCE_TIME t;  // stream time: from 0 again at the place landed on
      bool bright;
      bool afterSeek;  // rendered once the seek had returned
    };
    std::mutex m;
    std::vector<Seen> seen;  // from the seek on
    int phase = 0;           // 0 before the seek, 1 in it, 2 after it
    REFERENCE_TIME latest = -1;
    SetRenderedPictureObserver([&](const RenderedPicture& p) {
      std::lock_guard<std::mutex> lock(m);
      if (phase == 0) latest = std::max(latest, p.start);
      else seen.push_back({p.start, avsync::MeanLuma(p) > 128, phase == 2});
    });
    // A failed assertion leaves no observer behind on what it watched.
    struct Unobserve {
      ~Unobserve() { SetRenderedPictureObserver({}); }
    } unobserve;
    auto setPhase = [&](int to) {
      std::lock_guard<std::mutex> lock(m);
      phase = to;
    };
    notify_.clear();
    {
      TZ_AV_FileGraph g(Wide(file).c_str());
      ASSERT_EQ(S_OK, g.Build(video_.hwnd(), notify_.hwnd(), FALSE, AV_RENDER_VMR9));
      ASSERT_EQ(S_OK, g.Run());
      // Two and a half seconds in, B-frames held back, forward to the key
      // frame at 8 s.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      auto playedTo = [&] {
        std::lock_guard<std::mutex> lock(m);
        return latest;
      };
      while (playedTo() < 25000000 && std::chrono::steady_clock::now() < until) Spin(10);
      ASSERT_GE(playedTo(), 25000000) << "it never played 2.5 s";
      setPhase(1);
      ASSERT_EQ(S_OK, g.SetCurrentPosition(8.0));
      setPhase(2);
      double pos = -1;
      ASSERT_EQ(S_OK, g.GetCurrentPosition(pos));
      EXPECT_NEAR(8.0, pos, 0.1) << "not the key frame at 8 s";
      ASSERT_TRUE(WaitForEnd(g)) << "no end of stream";
      EXPECT_EQ(S_OK, g.Stop());
    }
    SetRenderedPictureObserver({});
    // Those rendered while the seek was under way may be from before it; the
    // new place begins with its key frame, at 0.
    std::size_t landed = 0;
    while (landed < seen.size() && seen[landed].t != 0) ++landed;
    std::string times = " |";  // ms, the new place's after the bar
    int stale = 0;
    for (std::size_t i = 0; i < landed; ++i) {
      times.insert(times.size() - 2, " " + std::to_string(seen[i].t / 10000));
      stale += seen[i].afterSeek;
    }
    const REFERENCE_TIME frame = 10000000 / row.fps;
    int wrong = 0;
    for (std::size_t i = landed; i < seen.size(); ++i) {
      const REFERENCE_TIME t = seen[i].t;
      if (times.size() < 600) times += " " + std::to_string(t / 10000);
      if (i > landed && std::abs(t - seen[i - 1].t - frame) > 2) ++wrong;
      // The pictures in a second's first 79 ms flash; no other does.
      if (seen[i].bright != ((t + 5000) % 10000000 < 795000)) ++wrong;
    }
    EXPECT_EQ(0, stale) << "pictures from before the seek shown after it, ms:" << times;
    EXPECT_EQ(std::size_t(4 * row.fps), seen.size() - landed) << "pictures from the key frame landed on, ms:" << times;
    EXPECT_EQ(0, wrong) << "pictures off their own time after the seek, ms:" << times;
  }
}

TEST_F(FileGraphTest, SeeksToTheMiddleAndPlaysOn) {
  TZ_AV_FileGraph g(Wide(Mp4()).c_str());
  ASSERT_EQ(S_OK, g.Build(video_.hwnd(), notify_.hwnd(), FALSE, AV_RENDER_VMR9));
  EXPECT_EQ(E_FAIL, g.Pause()) << "pausing a graph that does not run";
  EXPECT_EQ(1, g.GraphState());
  ASSERT_EQ(S_OK, g.Run());
  Spin(300);
  ASSERT_EQ(S_OK, g.SetCurrentPosition(1.5));
  double pos = -1;
  ASSERT_EQ(S_OK, g.GetCurrentPosition(pos));
  // Key-frame seeking lands on the key frame at 1 s.
  EXPECT_GE(pos, 0.9);
  EXPECT_LT(pos, 2.5);
  // The pictures go on from the key frame once its sound is heard.
  ShownFrom(g, 25);
  ASSERT_EQ(S_OK, g.Pause());
  EXPECT_EQ(2, g.GraphState());
  Spin(100);
  const QImage shown = Shown(g);
  ASSERT_FALSE(shown.isNull());
  EXPECT_GE(FrameNumber(shown), 25);
  ASSERT_EQ(S_OK, g.Run());
  EXPECT_TRUE(WaitForEnd(g));
}

TEST_F(FileGraphTest, SnapshotIsThePictureOnShowInTheFormatOfItsExtension) {
  TZ_AV_FileGraph g(Wide(Mp4()).c_str());
  ASSERT_EQ(S_OK, g.Build(video_.hwnd(), notify_.hwnd(), FALSE, AV_RENDER_VMR9));
  ASSERT_EQ(S_OK, g.Run());
  ASSERT_FALSE(ShownFrom(g, 5).isNull());
  ASSERT_EQ(S_OK, g.Pause());
  Spin(200);
  const QImage shown = Shown(g);
  ASSERT_FALSE(shown.isNull());

  const fs::path bmp = dir_ / "snap.bmp", jpg = dir_ / "snap.JPG", odd = dir_ / "snap.xyz";
  ASSERT_EQ(S_OK, g.SnapShot(Wide(bmp).c_str()));
  ASSERT_EQ(S_OK, g.SnapShot(Wide(jpg).c_str()));
  EXPECT_EQ(E_FAIL, g.SnapShot(Wide(odd).c_str()));
  EXPECT_FALSE(fs::exists(odd));
  // Into a folder named on an older system (its name is not UTF-8).
  const fs::path old = dir_ / "T\xE9l\xE9";
  fs::create_directories(old);
  ASSERT_EQ(S_OK, g.SnapShot(Wide(old / "snap.jpg").c_str()));
  std::ifstream oldJpg(old / "snap.jpg", std::ios::binary);
  char magic[2] = {};
  oldJpg.read(magic, 2);
  EXPECT_EQ(std::string(magic, 2), "\xFF\xD8");

  QFile bmpFile(QString::fromStdString(bmp.string()));
  ASSERT_TRUE(bmpFile.open(QIODevice::ReadOnly));
  EXPECT_EQ("BM", bmpFile.read(2));
  bmpFile.close();
  QFile jpgFile(QString::fromStdString(jpg.string()));
  ASSERT_TRUE(jpgFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(QByteArray("\xFF\xD8", 2), jpgFile.read(2));
  jpgFile.close();

  const QImage fromBmp = QImage(QString::fromStdString(bmp.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), fromBmp.size());
  EXPECT_EQ(shown, fromBmp) << "the bitmap differs from the picture on show";
  const QImage fromJpg = QImage(QString::fromStdString(jpg.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(QSize(720, 576), fromJpg.size());

  // The picture is the decoded frame it carries the number of.
  const int n = FrameNumber(fromBmp);
  const auto file = testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kVideo720));
  std::vector<std::vector<std::uint8_t>> aus;
  for (auto& a : testmedia::SplitAnnexB(file)) aus.push_back(a.bytes);
  const auto ref = refdecode::DecodeAll(aus);
  ASSERT_LT(std::size_t(n), ref.size());
  EXPECT_LT(MeanDistance(fromBmp, ref[n]), 6.0) << "frame " << n;
  EXPECT_LT(MeanDistance(fromJpg, ref[n]), 8.0) << "frame " << n;
}

TEST_F(FileGraphTest, RenderModesWithoutAPictureToTakeRefuseSnapshots) {
  for (int mode : {AV_RENDER_OVERLAY, AV_RENDER_NONE}) {
    SCOPED_TRACE(mode);
    TZ_AV_FileGraph g(Wide(Mp4()).c_str());
    ASSERT_EQ(S_OK, g.Build(video_.hwnd(), notify_.hwnd(), FALSE, mode));
    EXPECT_EQ(mode, g.RenderMode());
    ASSERT_EQ(S_OK, g.Run());
    Spin(300);
    EXPECT_EQ(E_FAIL, g.SnapShot(Wide(dir_ / "none.bmp").c_str()));
    EXPECT_EQ(E_FAIL, g.RePaint(video_.hwnd()));
    EXPECT_EQ(S_OK, g.PlaceVideo(1, video_.hwnd()));
  }
}

TEST(VideoPlacement, DestinationKeepsTheRatioCentred) {
  struct Case {
    int ratio;
    LONG w, h;
    RECT want;
  };
  const Case cases[] = {
      {1, 800, 450, {100, 0, 700, 450}},  // 800 / 1.3333334 truncates to 599 > 450
      {2, 800, 450, {0, 0, 800, 449}},
      {0, 800, 450, {0, 0, 800, 450}},
      {7, 300, 900, {0, 0, 300, 900}},
      {2, 800, 600, {0, 75, 800, 524}},
      {1, 0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const RECT r = VideoDestination(c.ratio, c.w, c.h);
    EXPECT_EQ(c.want, r) << c.ratio << " " << c.w << "x" << c.h << " -> " << r.left << "," << r.top << "," << r.right
                         << "," << r.bottom;
  }
}

TEST_F(FileGraphTest, PlacesTheVideoAndSetsTheVolume) {
  video_.resize(800, 450);
  TZ_AV_FileGraph g(Wide(Mp4()).c_str());
  ASSERT_EQ(S_OK, g.Build(video_.hwnd(), notify_.hwnd(), FALSE, AV_RENDER_VMR9));
  ASSERT_EQ(S_OK, g.PlaceVideo(1, video_.hwnd()));
  const RECT want{100, 0, 700, 450};
  EXPECT_EQ(want, g.VideoRect());
  ComPtr<IWindowlessControlBase> wc;
  ASSERT_EQ(S_OK, FindGraphInterface(g.GraphBuilder(), IID_IVMRWindowlessControl9, reinterpret_cast<void**>(&wc)));
  RECT src{}, dest{};
  ASSERT_EQ(S_OK, wc->GetVideoPosition(&src, &dest));
  EXPECT_EQ(want, dest);
  EXPECT_EQ((RECT{0, 0, 720, 576}), src);
  EXPECT_EQ(S_OK, g.RePaint(video_.hwnd()));

  EXPECT_EQ(S_OK, g.SetVolume(-2000));
  LONG volume = 0;
  auto audio = QueryAs<IBasicAudio>(g.GraphBuilder(), IID_IBasicAudio);
  ASSERT_EQ(S_OK, audio->get_Volume(&volume));
  EXPECT_EQ(-2000, volume);
  EXPECT_EQ(S_OK, g.Mute());
  ASSERT_EQ(S_OK, audio->get_Volume(&volume));
  EXPECT_EQ(-10000, volume);
  EXPECT_EQ(E_FAIL, g.SetVolume(500));
}

TEST_F(FileGraphTest, RendererCheckChoosesByOsAndLogsTheBufferGeometry) {
  struct Case {
    int os, chosen;
  };
  for (const Case& c : {Case{AV_OS_XP, AV_RENDER_VMR7}, Case{AV_OS_WIN7, AV_RENDER_EVR}}) {
    SCOPED_TRACE(c.os);
    TZ_AV_FileGraph g(Wide(Mp4()).c_str());
    g.SetOSType(c.os);
    ASSERT_EQ(S_OK, g.Build(video_.hwnd(), notify_.hwnd(), TRUE, AV_RENDER_NONE));
    EXPECT_EQ(c.chosen, g.ChosenRenderMode());
    EXPECT_EQ(c.chosen, g.RenderMode());
    // The probe filter is gone; the file's filters are in.
    ComPtr<IBaseFilter> probe, decoder;
    EXPECT_EQ(E_FAIL, FindFilterByName(g.GraphBuilder(), L"File Source", &probe));
    EXPECT_EQ(S_OK, FindFilterByName(g.GraphBuilder(), L"TZ Video Decode", &decoder));
  }
  std::ifstream log(dir_ / "Message.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(std::string::npos, text.str().find("check nImageSize = 253440 ")) << text.str();
  EXPECT_NE(std::string::npos, text.str().find("nMode = 0\n")) << text.str();
}

TEST_F(FileGraphTest, DamagedOrMissingFilesLeaveAnEmptyGraph) {
  const auto good = testmedia::ReadFileBytes(Mp4().string());
  ASSERT_GT(good.size(), 4096u);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> noise(20000);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = std::uint8_t(i * 7919 >> 3);
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + good.size() / 3);
  const Case cases[] = {{"noise.mp4", noise}, {"empty.mp4", {}}, {"cut.mp4", cut}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir_ / c.name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
    TZ_AV_FileGraph g(Wide(p).c_str());
    const HRESULT hr = g.Build(video_.hwnd(), notify_.hwnd(), FALSE, AV_RENDER_VMR9);
    if (SUCCEEDED(hr)) {
      // A cut file may still hold playable pictures: it must play to its end.
      ASSERT_EQ(S_OK, g.Run());
      EXPECT_TRUE(WaitForEnd(g));
      continue;
    }
    ComPtr<IEnumFilters> e;
    ASSERT_EQ(S_OK, g.GraphBuilder()->EnumFilters(&e));
    ComPtr<IBaseFilter> f;
    EXPECT_NE(S_OK, e->Next(1, &f, nullptr)) << "filters left behind";
  }
  TZ_AV_FileGraph missing(WideFromPath(dir_ / "not there.mp4").c_str());
  EXPECT_TRUE(FAILED(missing.Build(video_.hwnd(), notify_.hwnd(), FALSE, AV_RENDER_VMR9)));
}

// What the manager reads of a file before it plays, for each kind an
// ordinary encoder makes (tests/media/flashbeep_kinds.sh), and a file it
// refuses is refused before the file that plays is touched.
TEST_F(FileGraphTest, ManagerReadsWhatAFileHoldsAndRefusesOneItCannotShow) {
  const struct {
    const char* file;
    int verdict, stop, width, height;
    const wchar_t *pictures, *format, *sound;
  } kinds[] = {
      {"kinds_720x576_bframes.mp4", AV_FILE_PLAYS, AV_FILE_STOP_NONE, 720, 576, L"H.264", L"High, 8-bit 4:2:0", L"AAC"},
      {"kinds_1280x720_bframes.mp4", AV_FILE_REFUSED, AV_FILE_STOP_SIZE, 1280, 720, L"H.264", L"High, 8-bit 4:2:0",
       L"AAC"},
      {"kinds_1920x1080_bframes.mp4", AV_FILE_REFUSED, AV_FILE_STOP_SIZE, 1920, 1080, L"H.264",
       L"High, 8-bit 4:2:0", L"AAC"},
      {"kinds_high10.mp4", AV_FILE_REFUSED, AV_FILE_STOP_PICTURE_FORMAT, 352, 288, L"H.264",
       L"High 10, 10-bit 4:2:0", L"AAC"},
      {"kinds_high422.mp4", AV_FILE_REFUSED, AV_FILE_STOP_PICTURE_FORMAT, 352, 288, L"H.264",
       L"High 4:2:2, 8-bit 4:2:2", L"AAC"},
      {"kinds_hevc_aac.mp4", AV_FILE_REFUSED, AV_FILE_STOP_CODEC, 352, 288, L"HEVC", L"", L"AAC"},
      {"kinds_mp3.mp4", AV_FILE_PLAYS_SILENT, AV_FILE_STOP_NONE, 352, 288, L"H.264", L"High, 8-bit 4:2:0", L"MP3"},
      {"kinds_start_36000s.mp4", AV_FILE_PLAYS, AV_FILE_STOP_NONE, 352, 288, L"H.264", L"High, 8-bit 4:2:0",
       L"AAC"},
      {"flashbeep_sound.mp4", AV_FILE_PLAYS, AV_FILE_STOP_NONE, 0, 0, L"", L"", L"AAC"},
  };
  TZ_AV_Manager m;
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.file);
    const fs::path file = testmedia::MediaPath(k.file);
    if (!fs::exists(file)) GTEST_SKIP() << "no " << k.file << " (the build makes it with ffmpeg)";
    AV_FileCheck c;
    ASSERT_EQ(S_OK, m.FileCheck(Wide(file).c_str(), c));
    EXPECT_EQ(c.verdict, k.verdict);
    EXPECT_EQ(c.stop, k.stop);
    EXPECT_EQ(c.width, k.width);
    EXPECT_EQ(c.height, k.height);
    EXPECT_EQ(c.maxWidth, 720);
    EXPECT_EQ(c.maxHeight, 576);
    EXPECT_STREQ(c.pictureCodec, k.pictures);
    EXPECT_STREQ(c.pictureFormat, k.format);
    EXPECT_STREQ(c.soundCodec, k.sound);
  }
  AV_FileCheck c;
  EXPECT_LT(m.FileCheck(Wide(dir_ / "not there.mp4").c_str(), c), 0);

  // A file plays; a file that would play black is refused and the first
  // goes on.
  HWND video = video_.hwnd(), notify = notify_.hwnd();
  m.SetPlayWnd(video, notify);
  AV_RenderMode mode = AV_RENDER_VMR9;
  m.SetRenderMode(0, mode);
  std::wstring playing = Wide(Mp4()), large = Wide(testmedia::MediaPath("kinds_1280x720_bframes.mp4"));
  ASSERT_EQ(S_OK, m.CreateFileSource(playing.data()));
  double before = 0;
  ASSERT_EQ(S_OK, m.FileGetDuration(before));
  EXPECT_EQ(AV_E_FILEGRAPH, m.CreateFileSource(large.data()));
  EXPECT_EQ(AV_SOURCE_FILE, m.GetAVSourceType());
  AV_RunState state{};
  m.GetAVState(state);
  EXPECT_EQ(AV_STATE_PLAY, state);
  double after = 0;
  ASSERT_EQ(S_OK, m.FileGetDuration(after));
  EXPECT_EQ(before, after) << "the file that played was replaced";
  EXPECT_EQ(0, m.Release(1));
}

// Keeps the commands a graph gives its filters, in order: R(un), P(ause),
// S(top). It has no pins, so it takes no part in what plays.
class CommandSpy final : public CBaseFilter {
 public:
  CommandSpy() : CBaseFilter(L"command spy", nullptr, &lock_, kClsid) {}
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }
  HRESULT Run(REFERENCE_TIME start) override {
    Keep('R');
    return CBaseFilter::Run(start);
  }
  HRESULT Pause() override {
    Keep('P');
    return CBaseFilter::Pause();
  }
  HRESULT Stop() override {
    Keep('S');
    return CBaseFilter::Stop();
  }
  std::string Commands() {
    std::lock_guard<std::mutex> lock(m_);
    return commands_;
  }

 private:
  static constexpr CLSID kClsid = MakeGuid("3C1D9A70-5E42-4B8F-9A61-7D2E0F4B8C03");
  void Keep(char c) {
    std::lock_guard<std::mutex> lock(m_);
    commands_ += c;
  }
  CCritSec lock_;
  std::mutex m_;
  std::string commands_;
};

std::atomic<int> g_playOver{0};
int CountPlayOver(int msg, int, char*, int) {
  if (msg == TZ_UI_MSG_FILE_PLAY_OVER) ++g_playOver;
  return 0;
}

// The manager's file source: play, pause, snapshot, sound, and the end
// handled through OnGraphNotify (rewound, stopped, reported). At the end the
// graph is stopped before it goes back to the start: a running graph sent
// back runs from there until the stop, and the file's first picture and
// sound come again.
TEST_F(FileGraphTest, ManagerPlaysAFileToItsReportedEnd) {
  std::mutex seenLock;
  std::vector<REFERENCE_TIME> pictures;  // stream times, in the order taken
  SetRenderedPictureObserver([&](const RenderedPicture& p) {
    std::lock_guard<std::mutex> lock(seenLock);
    pictures.push_back(p.start);
  });
  struct Unobserve {
    ~Unobserve() { SetRenderedPictureObserver({}); }
  } unobserve;
  TZ_AV_Manager m;
  m.CallBackFunc(CountPlayOver);
  g_playOver = 0;
  HWND video = video_.hwnd(), notify = notify_.hwnd();
  m.SetPlayWnd(video, notify);
  AV_RenderMode mode = AV_RENDER_VMR9;
  m.SetRenderMode(0, mode);
  std::wstring path = Wide(Mp4());
  ASSERT_EQ(S_OK, m.CreateFileSource(path.data()));
  EXPECT_EQ(AV_SOURCE_FILE, m.GetAVSourceType());
  auto* spy = new CommandSpy();
  ComPtr<IBaseFilter> spyRef(static_cast<IBaseFilter*>(spy));
  ASSERT_EQ(S_OK, TZ_AV_Testing::FileGraph(m)->GraphBuilder()->AddFilter(spyRef.Get(), L"command spy"));
  AV_RunState state{};
  ASSERT_EQ(0, m.GetAVState(state));
  EXPECT_EQ(AV_STATE_PLAY, state);
  EXPECT_EQ(0, m.SetSound(500, 0));
  EXPECT_EQ(E_FAIL, m.FilePlay()) << "already playing";
  // Plays a little (its pictures wait for its sound) before the pause.
  double played = 0;
  const auto start = std::chrono::steady_clock::now();
  while (played < 0.3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    Spin(20);
    m.FileGetCurrentPosition(played);
  }
  ASSERT_EQ(S_OK, m.FilePause());
  m.GetAVState(state);
  EXPECT_EQ(AV_STATE_PAUSE, state);
  Spin(100);
  std::wstring snap = Wide(dir_ / "manager.jpg");
  EXPECT_EQ(S_OK, m.AVSnap(snap.data()));
  EXPECT_TRUE(fs::exists(dir_ / "manager.jpg"));
  // A picture the disk does not take says why and leaves no file: a folder
  // where it should go, a folder that is not there.
  fs::create_directory(dir_ / "taken.jpg");
  std::wstring taken = Wide(dir_ / "taken.jpg"), gone = Wide(dir_ / "gone" / "x.bmp");
  EXPECT_EQ(HResultFromErrno(EISDIR), m.AVSnap(taken.data()));
  EXPECT_EQ(HResultFromErrno(ENOENT), m.AVSnap(gone.data()));
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
  ASSERT_EQ(S_OK, m.FilePlay());
  const std::size_t fromPlay = spy->Commands().size();
  double duration = 0;
  EXPECT_EQ(S_OK, m.FileGetDuration(duration));

  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (g_playOver.load() == 0 && std::chrono::steady_clock::now() < until)
    if (notify_.waitFor(WM_GRAPHNOTIFY, 500)) m.OnGraphNotify(0, 0);
  ASSERT_EQ(1, g_playOver.load()) << "the end was not reported";
  EXPECT_EQ("S", spy->Commands().substr(fromPlay)) << "what the graph was told from the play to its reported end";
  {
    std::lock_guard<std::mutex> lock(seenLock);
    ASSERT_FALSE(pictures.empty());
    for (std::size_t i = 1; i < pictures.size(); ++i)
      EXPECT_GT(pictures[i], pictures[i - 1]) << "picture " << i << " of " << pictures.size() << " went back";
  }
  double pos = -1;
  EXPECT_EQ(S_OK, m.FileGetCurrentPosition(pos));
  EXPECT_NEAR(0.0, pos, 0.1) << "not rewound";
  EXPECT_EQ(0, m.Release(1));
  EXPECT_EQ(AV_SOURCE_NONE, m.GetAVSourceType());
}

}  // namespace

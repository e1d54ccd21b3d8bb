// The video renderer draws real pixels into a window and gives the current
// picture back, for each picture layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "platform/com/com.h"
#include "platform/media/graph.h"
#include "platform/media/renderers.h"
#include "platform/ui/window.h"
#include "qt_app.h"
#include "test_filters.h"

namespace {

// Each bar is kW / 4 = 16 pixels wide, so bar edges fall on even columns and no chroma pair
// straddles two bars. Keep kH even as well, because YV12 halves the chroma rows.
constexpr int kW = 64, kH = 32;

struct Yuv {
  BYTE y, u, v;
};
// Four vertical bars: white, black, red, blue (BT.601, studio range).
const Yuv kBars[4] = {{235, 128, 128}, {16, 128, 128}, {81, 90, 240}, {41, 240, 110}};
// What each entry of kBars must look like on screen, index for index. Change the two tables
// together.
const QRgb kRgb[4] = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)};

// Builds the media type for a kW x kH picture. The sample size of 64 * 32 * 3 = 6144 bytes is an
// upper bound, as the packed layouts need 4096 and YV12 needs 3072.
CMediaType PictureType(const GUID& sub, WORD bits, DWORD fcc) {
  CMediaType mt;
  auto* vi = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vi->bmiHeader.biSize = 40;
  vi->bmiHeader.biWidth = kW;
  vi->bmiHeader.biHeight = kH;
  vi->bmiHeader.biPlanes = 1;
  vi->bmiHeader.biBitCount = bits;
  vi->bmiHeader.biCompression = fcc;
  // Computed from the header, so width, height and bit count have to be set first.
  vi->bmiHeader.biSizeImage = GetBitmapSize(&vi->bmiHeader);
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&sub);
  mt.SetFormatType(&FORMAT_VideoInfo);
  mt.SetSampleSize(kW * kH * 3);
  return mt;
}

// Writes the bars with the pitch the buffer implies (size / height, as the
// player's pins lay pictures out).
void FillBars(const GUID& sub, BYTE* p, LONG size) {
  // Maps a column to its bar: x = 15 gives 60 / 64 = 0, x = 16 gives 1 and x = 63 gives 3.
  auto bar = [](int x) { return kBars[x * 4 / kW]; };
  if (sub == MEDIASUBTYPE_YV12) {
    // YV12 takes one and a half bytes per pixel, so the luma pitch is two thirds of the bytes per
    // row. For 6144 bytes: 6144 / 32 = 192, pitch 128, chroma pitch 64.
    int pitch = (size / kH * 2) / 3, c = pitch / 2;
    // In YV12 the V plane comes before the U plane. With 6144 bytes, V starts at 4096 and U at
    // 5120, and U ends exactly at the buffer's end.
    BYTE* v = p + pitch * kH;
    BYTE* u = v + c * (kH / 2);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) p[y * pitch + x] = bar(x).y;
    // One chroma sample covers a 2 x 2 block, so chroma column x takes its colour from picture
    // column 2 * x.
    for (int y = 0; y < kH / 2; ++y)
      for (int x = 0; x < kW / 2; ++x) {
        v[y * c + x] = bar(2 * x).v;
        u[y * c + x] = bar(2 * x).u;
      }
    return;
  }
  // The packed layouts have a single plane. A 6144-byte buffer gives a pitch of 192, of which the
  // picture uses 128; the other 64 bytes of each row are padding that stays unwritten here.
  int pitch = size / kH;
  bool uyvy = sub == MEDIASUBTYPE_UYVY;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; x += 2) {
      // Two pixels share four bytes, so the pair that starts at column x lies x * 2 bytes into the
      // row.
      BYTE* q = p + y * pitch + x * 2;
      Yuv c = bar(x);
      if (uyvy) {
        // UYVY puts chroma first and YUY2, below, luma first. Swapping them would turn colour into
        // brightness, which the bar checks would show.
        q[0] = c.u, q[1] = c.y, q[2] = c.v, q[3] = c.y;
      } else {
        q[0] = c.y, q[1] = c.u, q[2] = c.y, q[3] = c.v;
      }
    }
}

// Compares channel by channel with a tolerance of 12, since converting studio-range YUV to RGB
// rounds. Alpha is left out of the comparison.
bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
         std::abs(qBlue(a) - qBlue(b)) <= 12;
}

// Runs one scenario per renderer: connect, deliver one picture, check the window, then read the
// picture back. Each layout is paired with one renderer, so the other combinations are not covered
// here.
TEST(VideoRenderer, DrawsEachLayoutIntoTheWindow) {
  App();
  struct Case {
    const char* name;
    GUID sub;
    WORD bits;
    DWORD fcc;
    CLSID renderer;
  } cases[] = {
      {"YV12 / VMR9", MEDIASUBTYPE_YV12, 12, MakeFourCC('Y', 'V', '1', '2'), CLSID_VideoMixingRenderer9},
      {"UYVY / VMR7", MEDIASUBTYPE_UYVY, 16, MakeFourCC('U', 'Y', 'V', 'Y'), CLSID_VideoMixingRenderer},
      {"YUY2 / EVR", MEDIASUBTYPE_YUY2, 16, MakeFourCC('Y', 'U', 'Y', '2'), CLSID_EnhancedVideoRenderer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    // Twice the picture size in both directions, so the renderer has to scale and the window check
    // can't pass on an unscaled copy.
    window.resize(kW * 2, kH * 2);
    HWND hwnd = RegisterWindow(&window, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    window.show();

    ComPtr<IGraphBuilder> g;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&g)));
    ComPtr<IMediaControl> control;
    g.As(IID_IMediaControl, control);
    // The 6144-byte buffer is larger than each of the layouts needs, which makes the pitch wider
    // than the picture. A renderer that assumed tightly packed rows would draw skewed bars.
    auto* src = AddTo(g.Get(), new ManualSource(PictureType(c.sub, c.bits, c.fcc), kW * kH * 3), L"src");
    ComPtr<IBaseFilter> r;
    ASSERT_EQ(S_OK, CoCreateInstance(c.renderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&r)));
    ASSERT_EQ(S_OK, g->AddFilter(r.Get(), L"renderer"));
    RECT dest{0, 0, kW * 2, kH * 2};
    // The window and target rectangle are set before the pins connect. The EVR hands out its
    // display control through IMFGetService, while the two VMRs are asked for a windowless control
    // directly.
    if (c.renderer == CLSID_EnhancedVideoRenderer) {
      auto svc = QueryAs<IMFGetService>(r.Get(), IID_IMFGetService);
      ASSERT_TRUE(svc);
      ComPtr<IMFVideoDisplayControl> dc;
      ASSERT_EQ(S_OK, svc->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl,
                                      reinterpret_cast<void**>(&dc)));
      dc->SetVideoWindow(reinterpret_cast<OAHWND>(hwnd));
      // The source rectangle is normalised, so 0 to 1 selects the whole picture. The VMR branch
      // gets the same by passing null.
      MFVideoNormalizedRect src01{0, 0, 1, 1};
      dc->SetVideoPosition(&src01, &dest);
    } else {
      // VMR7 and VMR9 answer to different interface IDs, but the test drives both through one base
      // interface.
      const IID& iid = c.renderer == CLSID_VideoMixingRenderer ? IID_IVMRWindowlessControl : IID_IVMRWindowlessControl9;
      auto wc = QueryAs<IWindowlessControlBase>(r.Get(), iid);
      ASSERT_TRUE(wc);
      ASSERT_EQ(S_OK, wc->SetVideoClippingWindow(reinterpret_cast<OAHWND>(hwnd)));
      ASSERT_EQ(S_OK, wc->SetVideoPosition(nullptr, &dest));
    }
    ComPtr<IPin> in;
    ASSERT_EQ(S_OK, r->FindPin(L"In", &in));
    ASSERT_EQ(S_OK, g->ConnectDirect(src->Pin(), in.Get(), nullptr));
    // The graph has to run before a buffer is requested, because a DirectShow allocator hands out
    // samples only once it is committed, and that happens when the graph leaves the stopped state.
    ASSERT_EQ(S_OK, control->Run());

    IMediaSample* s = nullptr;
    ASSERT_EQ(S_OK, src->Pin()->GetDeliveryBuffer(&s, nullptr, nullptr, 0));
    BYTE* p = nullptr;
    s->GetPointer(&p);
    // Clears the padding too, which FillBars skips, so the whole buffer has known contents.
    std::memset(p, 0, static_cast<std::size_t>(s->GetSize()));
    FillBars(c.sub, p, s->GetSize());
    s->SetActualDataLength(s->GetSize());
    // Times are in units of 100 ns: the picture is due at stream time 0 and lasts 40 ms.
    REFERENCE_TIME t0 = 0, t1 = 400000;
    s->SetTime(&t0, &t1);
    ASSERT_EQ(S_OK, src->Pin()->Deliver(s));
    // Gives up the reference that GetDeliveryBuffer handed out, so the buffer can go back to the
    // allocator.
    s->Release();

    // Lets pending Qt events run before the window is grabbed.
    QCoreApplication::processEvents();
    QImage shot = window.grab().toImage();
    ASSERT_EQ(kW * 2, shot.width());
    for (int b = 0; b < 4; ++b) {
      // Samples the centre of each bar in the 128-pixel-wide window: columns 16, 48, 80 and 112,
      // on the middle row 32. Staying clear of the edges keeps blending from scaling out of the
      // result.
      QRgb got = shot.pixel((2 * b + 1) * kW / 4, kH);
      EXPECT_TRUE(Near(kRgb[b], got)) << "bar " << b << " got " << std::hex << got;
    }

    // The current picture as a bottom-up 32-bit bitmap.
    BITMAPINFOHEADER h{};
    // Both branches leave this pointing at a block from the COM task allocator, which the single
    // CoTaskMemFree at the end releases.
    BYTE* pixels = nullptr;
    if (c.renderer == CLSID_EnhancedVideoRenderer) {
      auto svc = QueryAs<IMFGetService>(r.Get(), IID_IMFGetService);
      ComPtr<IMFVideoDisplayControl> dc;
      svc->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl, reinterpret_cast<void**>(&dc));
      DWORD size = 0;
      // The caller states the header size before the call; the renderer fills in the rest.
      h.biSize = 40;
      ASSERT_EQ(S_OK, dc->GetCurrentImage(&h, &pixels, &size, nullptr));
      EXPECT_EQ(h.biSizeImage, size);
    } else {
      const IID& iid = c.renderer == CLSID_VideoMixingRenderer ? IID_IVMRWindowlessControl : IID_IVMRWindowlessControl9;
      auto wc = QueryAs<IWindowlessControlBase>(r.Get(), iid);
      BYTE* dib = nullptr;
      ASSERT_EQ(S_OK, wc->GetCurrentImage(&dib));
      // The VMRs return one block, header first and pixels right behind it. The pixels are copied
      // into a block of their own so that the checks below serve both branches.
      std::memcpy(&h, dib, sizeof h);
      pixels = static_cast<BYTE*>(CoTaskMemAlloc(h.biSizeImage));
      std::memcpy(pixels, dib + sizeof h, h.biSizeImage);
      CoTaskMemFree(dib);
      LONG nw = 0, nh = 0;
      wc->GetNativeVideoSize(&nw, &nh, nullptr, nullptr);
      // The native size stays 64 x 32 although the picture is drawn at 128 x 64.
      EXPECT_EQ(kW, nw);
      EXPECT_EQ(kH, nh);
    }
    EXPECT_EQ(kW, h.biWidth);
    // A positive height marks the bitmap as bottom-up.
    EXPECT_EQ(kH, h.biHeight);
    EXPECT_EQ(32, h.biBitCount);
    // Row 0 of the bitmap is the picture's bottom row; bar 2 is red.
    const BYTE* px = pixels + (2 * kW / 4 + kW / 8) * 4;
    // The offset is (32 + 8) * 4 = 160 bytes, which is column 40, the middle of bar 2. The bytes
    // are stored blue, green, red, hence the reversed indices.
    EXPECT_TRUE(Near(kRgb[2], qRgb(px[2], px[1], px[0])));
    CoTaskMemFree(pixels);
    control->Stop();
  }
}

// Overlay mode: the mixer passes pictures to the windowed renderer, which the
// graph's window interface places in the owner window.
TEST(VideoRenderer, OverlayModeDrawsThroughTheGraphWindow) {
  App();
  QWidget window;
  window.resize(kW * 2, kH * 2);
  HWND hwnd = RegisterWindow(&window, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  window.show();
  ComPtr<IGraphBuilder> g;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&g)));
  ComPtr<IMediaControl> control;
  ComPtr<IVideoWindow> vw;
  g.As(IID_IMediaControl, control);
  // This interface belongs to the graph, not to a renderer, so the same pointer that fails below
  // works once a windowed renderer has joined.
  g.As(IID_IVideoWindow, vw);
  // No windowed renderer yet: the window calls have nothing to act on.
  EXPECT_EQ(E_NOINTERFACE, vw->put_Owner(reinterpret_cast<OAHWND>(hwnd)));
  auto* src = AddTo(g.Get(), new ManualSource(PictureType(MEDIASUBTYPE_YUY2, 16, MakeFourCC('Y', 'U', 'Y', '2')),
                                              kW * kH * 3),
                    L"src");
  // The mixer is looked up by this name further down, so the two strings must stay equal.
  for (auto [cls, name] : {std::pair{CLSID_OverlayMixer, L"Overlay Mixer Filter"},
                           std::pair{CLSID_VideoRenderer, L"Video Renderer Filter"}}) {
    ComPtr<IBaseFilter> f;
    ASSERT_EQ(S_OK, CoCreateInstance(cls, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
    ASSERT_EQ(S_OK, g->AddFilter(f.Get(), name));
  }
  ComPtr<IBaseFilter> mixer;
  ASSERT_EQ(S_OK, g->FindFilterByName(L"Overlay Mixer Filter", &mixer));
  ComPtr<IPin> mixIn, mixOut;
  ASSERT_EQ(S_OK, mixer->FindPin(L"In", &mixIn));
  ASSERT_EQ(S_OK, mixer->FindPin(L"Out", &mixOut));
  ASSERT_EQ(S_OK, g->ConnectDirect(src->Pin(), mixIn.Get(), nullptr));
  // Only the mixer's output is named; the graph finds the renderer added above and connects it.
  ASSERT_EQ(S_OK, g->Render(mixOut.Get()));
  // Kept hidden while owner, position and style change, and shown once all are set.
  EXPECT_EQ(S_OK, vw->put_Visible(OAFALSE));
  EXPECT_EQ(S_OK, vw->put_Owner(reinterpret_cast<OAHWND>(hwnd)));
  vw->put_Left(0);
  vw->put_Top(0);
  vw->put_Width(kW * 2);
  vw->put_Height(kH * 2);
  // As a child window, its position counts from the owner's client area, so 0, 0 with the doubled
  // size covers the owner completely.
  vw->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  EXPECT_EQ(S_OK, vw->put_Visible(OATRUE));
  ASSERT_EQ(S_OK, control->Run());
  IMediaSample* s = nullptr;
  ASSERT_EQ(S_OK, src->Pin()->GetDeliveryBuffer(&s, nullptr, nullptr, 0));
  BYTE* p = nullptr;
  s->GetPointer(&p);
  FillBars(MEDIASUBTYPE_YUY2, p, s->GetSize());
  s->SetActualDataLength(s->GetSize());
  REFERENCE_TIME t0 = 0, t1 = 400000;
  s->SetTime(&t0, &t1);
  ASSERT_EQ(S_OK, src->Pin()->Deliver(s));
  s->Release();
  QCoreApplication::processEvents();
  QImage shot = window.grab().toImage();
  for (int b = 0; b < 4; ++b)
    EXPECT_TRUE(Near(kRgb[b], shot.pixel((2 * b + 1) * kW / 4, kH))) << "bar " << b;
  control->Stop();
}

TEST(VideoRenderer, RefusesCompressedPicturesAndShortBuffers) {
  App();
  ComPtr<IBaseFilter> r;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&r)));
  ComPtr<IPin> in;
  r->FindPin(L"In", &in);
  CMediaType avc = PictureType(MEDIASUBTYPE_avc1, 24, MakeFourCC('a', 'v', 'c', '1'));
  // QueryAccept refuses with S_FALSE, which is a success code, so SUCCEEDED could not tell the two
  // answers apart.
  EXPECT_EQ(S_FALSE, in->QueryAccept(&avc));
  CMediaType yv12 = PictureType(MEDIASUBTYPE_YV12, 12, MakeFourCC('Y', 'V', '1', '2'));
  EXPECT_EQ(S_OK, in->QueryAccept(&yv12));

  // A buffer smaller than its picture is skipped without reading past it.
  ComPtr<IGraphBuilder> g;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, reinterpret_cast<void**>(&g));
  ComPtr<IMediaControl> control;
  g.As(IID_IMediaControl, control);
  auto* src = AddTo(g.Get(), new ManualSource(PictureType(MEDIASUBTYPE_UYVY, 16, MakeFourCC('U', 'Y', 'V', 'Y')),
                                              kW * kH),  // half what UYVY needs
                    L"src");
  // The renderer that answered QueryAccept above is reused, and its pin is the one connected next.
  g->AddFilter(r.Get(), L"renderer");
  ASSERT_EQ(S_OK, g->ConnectDirect(src->Pin(), in.Get(), nullptr));
  ASSERT_EQ(S_OK, control->Run());
  IMediaSample* s = nullptr;
  ASSERT_EQ(S_OK, src->Pin()->GetDeliveryBuffer(&s, nullptr, nullptr, 0));
  s->SetActualDataLength(s->GetSize());
  // Skipping the picture still has to report S_OK: a failed delivery would tell a source to stop
  // streaming.
  EXPECT_EQ(S_OK, src->Pin()->Deliver(s));
  s->Release();
  control->Stop();
}

}  // namespace

// The video renderer: converts each picture it takes (UYVY, YUY2, YVYU or
// YV12) with libswscale straight from the sample, keeps the result and draws
// it into the window given by a platform/ui handle, inside the placement
// rectangle. The line pitch of a
// picture follows from its buffer: buffer size / height for packed layouts,
// (buffer size / height) x 2 / 3 for YV12 with chroma planes at half pitch,
// V before U. The window is painted on the UI thread; streaming threads only
// convert the picture and ask for a repaint.
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/com/com.h"
#include "platform/media/renderer.h"
#include "platform/media/renderers.h"
#include "platform/ui/window.h"

namespace {

// A picture in the sample that carries it (valid while the renderer has it).
struct Frame {
  GUID subtype = GUID_NULL;
  int width = 0, height = 0;
  int pitch = 0;  // bytes per luma (or packed) line
  // Borrowed from the sample, not owned. Convert reads it during the call and keeps no pointer to
  // it.
  const BYTE* bytes = nullptr;
};

// Guards g_observer both while it is replaced and while it is called. Replacing it therefore waits
// for a running call to finish, and an observer must not call SetRenderedPictureObserver itself,
// because this mutex is not recursive.
std::mutex g_observerLock;
RenderedPictureObserver g_observer;
// Mirrors whether g_observer holds a function, so that DoRenderSample skips the lock when nobody
// observes. A relaxed read is enough there, since g_observer is tested again under its lock.
std::atomic<bool> g_observed{false};

// Converts pictures to 32-bit RGB at their own size with one scaler context,
// kept until the layout or the size changes (making one per picture cost
// more than the conversion). Scaling to the window is left to the painter:
// the scaler's own scaling paths cost several times the unscaled
// conversion and the painter's scaled copy together.
class Converter {
 public:
  Converter() = default;
  ~Converter() { sws_freeContext(ctx_); }
  // Not copyable: ctx_ is an owned raw pointer, and two copies would free the same context.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // Converts into `image`, reusing its pixels when nobody else holds them
  // (a fresh image each time cost a page fault per 4 KiB); a null image when
  // the picture cannot be converted.
  void Convert(const Frame& f, QImage& image);

 private:
  // Null until the first picture is converted; sws_freeContext accepts null, so a converter that
  // was never used can be destroyed.
  SwsContext* ctx_ = nullptr;
};

// State shared between the renderer and the painter on the UI thread.
struct Shared {
  // Guards every other member here, converter included. Streaming threads hold it for a whole
  // conversion; it is not recursive, so CurrentImage must be called without it.
  std::mutex m;
  Converter converter;
  // Null before the first picture, and again after one that could not be converted; the painter
  // then shows only the border colour.
  QImage image;  // the latest picture, converted as it was taken
  // In coordinates of the target widget, with right and bottom exclusive. It counts only once
  // destSet is true; before that the picture fills the widget.
  RECT dest{0, 0, 0, 0};
  bool destSet = false;
  COLORREF border = 0;
  bool visible = true;
};

// Doubles as the list of accepted subtypes: CheckMediaType refuses what this refuses. On false
// *fmt is left unset. YV12 maps to a format whose planes run Y, U, V, so Convert has to swap the
// two chroma pointers.
bool Layout(const GUID& sub, AVPixelFormat* fmt) {
  if (sub == MEDIASUBTYPE_UYVY) *fmt = AV_PIX_FMT_UYVY422;
  else if (sub == MEDIASUBTYPE_YUY2 || sub == MEDIASUBTYPE_YUYV) *fmt = AV_PIX_FMT_YUYV422;
  else if (sub == MEDIASUBTYPE_YVYU) *fmt = AV_PIX_FMT_YVYU422;
  else if (sub == MEDIASUBTYPE_YV12) *fmt = AV_PIX_FMT_YUV420P;
  else return false;
  return true;
}

// Runs with Shared::m held by DoRenderSample, which protects both the context and the image. It
// trusts pitch and bytes as given; the check that the buffer is large enough has to happen before
// the call.
void Converter::Convert(const Frame& f, QImage& out) {
  AVPixelFormat src;
  if (!Layout(f.subtype, &src) || f.width <= 0 || f.height <= 0 || !f.bytes) {
    out = QImage();
    return;
  }
  // Returns the kept context while nothing changed; frees it otherwise.
  ctx_ = sws_getCachedContext(ctx_, f.width, f.height, src, f.width, f.height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                              nullptr, nullptr, nullptr);
  // The old context may already be freed at this point, which is why ctx_ takes the result even
  // when it is null; keeping the old pointer would lead to a second free.
  if (!ctx_) {
    out = QImage();
    return;
  }
  // An image still held by the painter or by GetCurrentImage is not detached. Writing to it
  // through bits() would first copy all the old pixels, only to overwrite them, so a new image is
  // cheaper and leaves the holder's picture unchanged.
  if (out.width() != f.width || out.height() != f.height || out.format() != QImage::Format_RGB32 ||
      !out.isDetached())
    out = QImage(f.width, f.height, QImage::Format_RGB32);
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  const BYTE* base = f.bytes;
  if (src == AV_PIX_FMT_YUV420P) {
    int c = f.pitch / 2;
    std::size_t y = std::size_t(f.pitch) * f.height;
    // Chroma has half the lines, rounded up, so an odd height keeps its last row: 5 luma lines
    // need 3 chroma lines.
    std::size_t chroma = std::size_t(c) * ((f.height + 1) / 2);
    planes[0] = base;
    // For 640x480 at pitch 640, luma takes 307200 bytes and each chroma plane 320 x 240 = 76800,
    // so V starts at 307200 and U at 384000.
    planes[2] = base + y;           // V comes first in YV12
    planes[1] = base + y + chroma;  // then U
    strides[0] = f.pitch;
    strides[1] = strides[2] = c;
  } else {
    planes[0] = base;
    strides[0] = f.pitch;
  }
  uint8_t* dst[4] = {out.bits(), nullptr, nullptr, nullptr};
  int dstStride[4] = {static_cast<int>(out.bytesPerLine()), 0, 0, 0};
  sws_scale(ctx_, planes, strides, 0, f.height, dst, dstStride);
}

// Copying a QImage shares its pixels, so the lock is held only briefly and drawing or exporting
// goes on without it. The next Convert sees the image as shared and writes into a new one.
QImage CurrentImage(Shared& s) {
  std::lock_guard<std::mutex> lock(s.m);
  return s.image;
}

// Lives on the UI thread; paints the target widget in place of its own paint.
class VideoPainter final : public QObject {
 public:
  VideoPainter(QWidget* target, std::shared_ptr<Shared> shared) : target_(target), shared_(std::move(shared)) {
    // Must run on the widget's own thread, as Qt only lets a filter work on objects of its thread.
    // The opaque attribute tells Qt not to clear the background first, which holds because
    // eventFilter fills the whole widget at each paint.
    target->installEventFilter(this);
    target->setAttribute(Qt::WA_OpaquePaintEvent);
  }
  ~VideoPainter() override {
    // target_ is a QPointer and turns null when the widget is destroyed first.
    if (target_) target_->removeEventFilter(this);
  }
  QWidget* Target() const { return target_; }

 protected:
  bool event(QEvent* e) override {
    // RequestRepaint posts this event from any thread, because QWidget::update may be called only
    // on the UI thread. Several updates before the next paint are merged into one, so fast
    // pictures do not queue up paints.
    if (e->type() == QEvent::User) {
      if (target_) target_->update();
      return true;
    }
    return QObject::event(e);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != target_ || e->type() != QEvent::Paint) return false;
    RECT dest;
    COLORREF border;
    bool destSet, visible;
    {
      // Takes the placement settings in one go so that they match each other. The block ends
      // before CurrentImage, which locks the same mutex again.
      std::lock_guard<std::mutex> lock(shared_->m);
      dest = shared_->dest;
      destSet = shared_->destSet;
      border = shared_->border;
      visible = shared_->visible;
    }
    QImage img = CurrentImage(*shared_);
    QPainter p(target_);
    // A COLORREF keeps red in its lowest byte: 0x000000FF gives QColor(255, 0, 0). The fill covers
    // the whole widget, so no old pixels remain around the picture.
    p.fillRect(target_->rect(), QColor(border & 0xFF, (border >> 8) & 0xFF, (border >> 16) & 0xFF));
    if (visible && !img.isNull()) {
      // QRect wants a width and a height: {10, 20, 330, 260} becomes 320x240 at (10, 20). The
      // picture is stretched to the rectangle without regard to its aspect ratio.
      QRect r = destSet ? QRect(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top) : target_->rect();
      p.drawImage(r, img);
    }
    // True ends the event here, so the widget's own paint code does not draw over the picture.
    return true;
  }

 private:
  QPointer<QWidget> target_;
  std::shared_ptr<Shared> shared_;
};

// One class serves all flavours; the flavour only decides identity and which interfaces a query
// returns. Pictures and placement live in Shared, the painter's lifetime in PainterSlot. Both are
// held by shared_ptr, because the painter and a queued attach can outlive the renderer.
class QtVideoRenderer final : public CBaseRenderer,
                              public IVMRFilterConfig,
                              public IVMRFilterConfig9,
                              public IVMRWindowlessControl,
                              public IVMRWindowlessControl9,
                              public IEVRFilterConfig,
                              public IMFGetService,
                              public IMFVideoDisplayControl,
                              public IVideoWindow {
 public:
  QtVideoRenderer(VideoRendererFlavour flavour, IUnknown* outer)
      : CBaseRenderer(ClassOf(flavour), NameOf(flavour), outer), flavour_(flavour), shared_(std::make_shared<Shared>()) {}
  ~QtVideoRenderer() override {
    std::lock_guard<std::mutex> lock(slot_->m);
    // An attach still queued for the UI thread finds this flag and creates no painter.
    slot_->dead = true;
    if (VideoPainter* p = slot_->painter) {
      // A QObject has to be destroyed on its own thread. From another thread deletion is only
      // scheduled, and the painter can still paint until then because it holds its own reference
      // to Shared.
      if (QThread::currentThread() == p->thread()) delete p;
      else p->deleteLater();
    }
    slot_->painter = nullptr;
  }

  static REFCLSID ClassOf(VideoRendererFlavour f) {
    switch (f) {
      case VideoRendererFlavour::Vmr7: return CLSID_VideoMixingRenderer;
      case VideoRendererFlavour::Vmr9: return CLSID_VideoMixingRenderer9;
      case VideoRendererFlavour::Evr: return CLSID_EnhancedVideoRenderer;
      default: return CLSID_VideoRenderer;
    }
  }
  static const wchar_t* NameOf(VideoRendererFlavour f) {
    switch (f) {
      case VideoRendererFlavour::Vmr7: return L"Video Mixing Renderer 7";
      case VideoRendererFlavour::Vmr9: return L"Video Mixing Renderer 9";
      case VideoRendererFlavour::Evr: return L"Enhanced Video Renderer";
      default: return L"Video Renderer";
    }
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    using F = VideoRendererFlavour;
    // Each flavour answers only for its own control interfaces; others fall through to the base
    // class. The casts matter, since every interface base has its own address inside the object.
    // For Evr, IMFVideoDisplayControl is reached through GetService rather than here.
    if (flavour_ == F::Vmr7) {
      if (riid == IID_IVMRFilterConfig) return GetInterface(static_cast<IVMRFilterConfig*>(this), ppv);
      if (riid == IID_IVMRWindowlessControl) return GetInterface(static_cast<IVMRWindowlessControl*>(this), ppv);
    } else if (flavour_ == F::Vmr9) {
      if (riid == IID_IVMRFilterConfig9) return GetInterface(static_cast<IVMRFilterConfig9*>(this), ppv);
      if (riid == IID_IVMRWindowlessControl9) return GetInterface(static_cast<IVMRWindowlessControl9*>(this), ppv);
    } else if (flavour_ == F::Evr) {
      if (riid == IID_IEVRFilterConfig) return GetInterface(static_cast<IEVRFilterConfig*>(this), ppv);
      if (riid == IID_IMFGetService) return GetInterface(static_cast<IMFGetService*>(this), ppv);
    } else if (riid == IID_IVideoWindow) {
      return GetInterface(static_cast<IVideoWindow*>(this), ppv);
    }
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
  }

  // ---- renderer ----
  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (!mt) return E_POINTER;
    AVPixelFormat f;
    if (mt->majortype != MEDIATYPE_Video || !Layout(mt->subtype, &f)) return VFW_E_TYPE_NOT_ACCEPTED;
    if (mt->formattype != FORMAT_VideoInfo && mt->formattype != FORMAT_VideoInfo2) return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER* h = HeaderOfVideoType(mt);
    // A negative height marks top-down rows and is accepted; only its size counts. The limit of
    // 8192 also keeps the later width and pitch products within range.
    if (!h || h->biWidth <= 0 || h->biWidth > 8192 || h->biHeight == 0 || std::abs(h->biHeight) > 8192)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  // CBaseRenderer::Receive calls this with m_RendererLock held, once the sample is due. A picture
  // that cannot be used returns S_OK, so one bad buffer does not stop the stream.
  HRESULT DoRenderSample(IMediaSample* s) override {
    const CMediaType& mt = m_pInputPin->CurrentMediaType();
    const BITMAPINFOHEADER* h = HeaderOfVideoType(&mt);
    if (!h) return S_OK;
    int w = h->biWidth, ht = std::abs(h->biHeight);
    BYTE* p = nullptr;
    s->GetPointer(&p);
    LONG size = s->GetSize();
    if (!p || ht <= 0 || size <= 0) return S_OK;
    bool planar = mt.subtype == MEDIASUBTYPE_YV12;
    // YV12 takes one and a half luma planes, hence the 2/3: 663552 bytes at 576 lines give 1152,
    // then a pitch of 768, which allows a 720 pixel picture with padded lines. A 640x480 YUY2
    // buffer of 614400 bytes gives 1280.
    int pitch = planar ? (size / ht * 2) / 3 : size / ht;
    std::size_t need = planar ? std::size_t(pitch) * ht + 2 * std::size_t(pitch / 2) * ((ht + 1) / 2)
                              : std::size_t(pitch) * ht;
    // A buffer too small for its picture is skipped, never read past.
    if (pitch < (planar ? w : w * 2) || need > std::size_t(size)) return S_OK;
    {
      // Converted here, from the sample itself: a copy kept for the painter
      // cost a whole picture's copy per picture.
      std::lock_guard<std::mutex> lock(shared_->m);
      shared_->converter.Convert(Frame{mt.subtype, w, ht, pitch, p}, shared_->image);
    }
    // Asked for after Shared::m is released, so that lock and the slot's lock are never nested
    // here.
    RequestRepaint();
    if (g_observed.load(std::memory_order_relaxed)) {
      // The observer runs on the streaming thread and delays it. The pointer it gets leads into
      // the sample, so an observer that needs the bytes later must copy them.
      std::lock_guard<std::mutex> lock(g_observerLock);
      LONGLONG m0 = -1, m1 = -1;
      if (s->GetMediaTime(&m0, &m1) != S_OK) m0 = -1;
      REFERENCE_TIME t0 = -1, t1 = -1;
      // Tests FAILED rather than S_OK, because a sample with a start but no stop time returns
      // another success code and its start is still valid. -1 stands for a missing time.
      if (FAILED(s->GetTime(&t0, &t1))) t0 = -1;
      if (g_observer) g_observer({mt.subtype, w, ht, pitch, p, need, m0, t0});
    }
    return S_OK;
  }

  // ---- filter configuration (all flavours) ----
  HRESULT SetNumberOfStreams(DWORD n) override { return n >= 1 ? S_OK : E_INVALIDARG; }
  HRESULT GetNumberOfStreams(DWORD* n) override {
    if (!n) return E_POINTER;
    *n = 1;
    return S_OK;
  }
  HRESULT SetRenderingMode(DWORD mode) override {
    if (mode != VMRMode_Windowed && mode != VMRMode_Windowless) return E_INVALIDARG;
    mode_ = mode;
    return S_OK;
  }
  HRESULT GetRenderingMode(DWORD* mode) override {
    if (!mode) return E_POINTER;
    *mode = mode_;
    return S_OK;
  }

  // ---- windowless control ----
  HRESULT GetNativeVideoSize(LONG* w, LONG* h, LONG* arW, LONG* arH) override {
    // Any of the four pointers may be null. The aspect values are simply the pixel size, not a
    // reduced ratio.
    const BITMAPINFOHEADER* b = HeaderOfVideoType(&m_pInputPin->CurrentMediaType());
    if (!b) return VFW_E_NOT_CONNECTED;
    if (w) *w = b->biWidth;
    if (h) *h = std::abs(b->biHeight);
    if (arW) *arW = b->biWidth;
    if (arH) *arH = std::abs(b->biHeight);
    return S_OK;
  }
  // The source rectangle is ignored, as the whole picture is always drawn. A null dest keeps the
  // present placement and only asks for a repaint.
  HRESULT SetVideoPosition(const RECT* /*source*/, const RECT* dest) override {
    if (dest) {
      std::lock_guard<std::mutex> lock(shared_->m);
      shared_->dest = *dest;
      shared_->destSet = true;
    }
    RequestRepaint();
    return S_OK;
  }
  HRESULT GetVideoPosition(RECT* source, RECT* dest) override {
    // Stays 0 x 0 when the size query fails, which gives an empty source rectangle instead of an
    // error.
    LONG w = 0, h = 0;
    GetNativeVideoSize(&w, &h, nullptr, nullptr);
    if (source) *source = {0, 0, w, h};
    if (dest) {
      std::lock_guard<std::mutex> lock(shared_->m);
      *dest = shared_->dest;
    }
    return S_OK;
  }
  HRESULT SetAspectRatioMode(DWORD) override { return S_OK; }
  HRESULT SetVideoClippingWindow(OAHWND hwnd) override { return BindWindow(hwnd); }
  HRESULT RepaintVideo(OAHWND, HDC) override {
    RequestRepaint();
    return S_OK;
  }
  HRESULT GetCurrentImage(BYTE** dib) override {
    if (!dib) return E_POINTER;
    *dib = nullptr;
    QImage img = CurrentImage(*shared_);
    if (img.isNull()) return E_FAIL;
    BITMAPINFOHEADER h = HeaderFor(img);
    // Header and pixels share one block, which the caller releases with CoTaskMemFree. For 640x480
    // that is 40 + 1228800 bytes. The picture has its own size, without placement or border.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(sizeof h + h.biSizeImage));
    if (!block) return E_OUTOFMEMORY;
    std::memcpy(block, &h, sizeof h);
    CopyBottomUp(img, block + sizeof h);
    *dib = block;
    return S_OK;
  }
  HRESULT SetBorderColor(COLORREF c) override {
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->border = c;
    return S_OK;
  }

  // ---- EVR ----
  HRESULT GetService(const GUID& service, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (service != MR_VIDEO_RENDER_SERVICE) return E_NOINTERFACE;
    if (riid == IID_IMFVideoDisplayControl) return GetInterface(static_cast<IMFVideoDisplayControl*>(this), ppv);
    return E_NOINTERFACE;
  }
  HRESULT GetNativeVideoSize(SIZE* video, SIZE* aspect) override {
    LONG w = 0, h = 0;
    HRESULT hr = GetNativeVideoSize(&w, &h, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    if (video) *video = {w, h};
    if (aspect) *aspect = {w, h};
    return S_OK;
  }
  HRESULT SetVideoPosition(const MFVideoNormalizedRect*, const RECT* dest) override {
    // The cast selects the RECT overload; a bare nullptr would fit both overloads and not compile.
    return SetVideoPosition(static_cast<const RECT*>(nullptr), dest);
  }
  HRESULT GetVideoPosition(MFVideoNormalizedRect* source, RECT* dest) override {
    // Normalized coordinates run from 0 to 1, so this means the whole picture.
    if (source) *source = {0, 0, 1, 1};
    return GetVideoPosition(static_cast<RECT*>(nullptr), dest);
  }
  HRESULT SetVideoWindow(OAHWND hwnd) override { return BindWindow(hwnd); }
  HRESULT RepaintVideo() override {
    RequestRepaint();
    return S_OK;
  }
  HRESULT GetCurrentImage(BITMAPINFOHEADER* header, BYTE** dib, DWORD* size, LONGLONG* ts) override {
    if (!header || !dib || !size) return E_POINTER;
    // The caller must fill in biSize beforehand. Unlike the other overload, the block returned
    // holds only pixels, as the header goes into the caller's structure.
    if (header->biSize != sizeof(BITMAPINFOHEADER)) return E_INVALIDARG;
    *dib = nullptr;
    QImage img = CurrentImage(*shared_);
    if (img.isNull()) return E_FAIL;
    *header = HeaderFor(img);
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(header->biSizeImage));
    if (!block) return E_OUTOFMEMORY;
    CopyBottomUp(img, block);
    *dib = block;
    *size = header->biSizeImage;
    if (ts) *ts = 0;
    return S_OK;
  }
  HRESULT SetRenderingPrefs(DWORD) override { return S_OK; }

  // ---- windowed mode ----
  HRESULT put_Visible(LONG v) override {
    {
      std::lock_guard<std::mutex> lock(shared_->m);
      // Any value except OAFALSE shows the picture. Hiding affects the picture alone: the widget
      // stays and is filled with the border colour.
      shared_->visible = v != OAFALSE;
    }
    RequestRepaint();
    return S_OK;
  }
  HRESULT get_Visible(LONG* v) override {
    if (!v) return E_POINTER;
    std::lock_guard<std::mutex> lock(shared_->m);
    *v = shared_->visible ? OATRUE : OAFALSE;
    return S_OK;
  }
  HRESULT put_Owner(OAHWND o) override { return BindWindow(o); }
  HRESULT get_Owner(OAHWND* o) override {
    if (!o) return E_POINTER;
    *o = window_;
    return S_OK;
  }
  HRESULT put_Left(LONG v) override { return Move(&RECT::left, &RECT::right, v); }
  HRESULT put_Top(LONG v) override { return Move(&RECT::top, &RECT::bottom, v); }
  HRESULT put_Width(LONG v) override { return Size(&RECT::left, &RECT::right, v); }
  HRESULT put_Height(LONG v) override { return Size(&RECT::top, &RECT::bottom, v); }
  HRESULT put_WindowStyle(LONG) override { return S_OK; }
  HRESULT put_MessageDrain(OAHWND) override { return S_OK; }

 private:
  // The member pointers choose the axis, so one function serves left and top. The extent is kept:
  // with left 10 and right 330, put_Left(50) gives 50 and 370.
  HRESULT Move(LONG RECT::*lo, LONG RECT::*hi, LONG v) {
    std::lock_guard<std::mutex> lock(shared_->m);
    LONG extent = shared_->dest.*hi - shared_->dest.*lo;
    shared_->dest.*lo = v;
    shared_->dest.*hi = v + extent;
    shared_->destSet = true;
    return S_OK;
  }
  // Changes only the far edge, so position and size may be set in either order: width 320 then
  // left 10 ends at 10..330, as does the reverse. From the initial zeros the rectangle stays empty
  // until both width and height are set.
  HRESULT Size(LONG RECT::*lo, LONG RECT::*hi, LONG v) {
    if (v < 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->dest.*hi = shared_->dest.*lo + v;
    shared_->destSet = true;
    return S_OK;
  }

  static BITMAPINFOHEADER HeaderFor(const QImage& img) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = img.width();
    h.biHeight = img.height();  // bottom-up rows
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding, so width x height x 4 is exact, and CopyBottomUp
    // fills precisely this many bytes.
    h.biSizeImage = static_cast<DWORD>(img.width()) * img.height() * 4;
    return h;
  }
  static void CopyBottomUp(const QImage& img, BYTE* out) {
    std::size_t row = std::size_t(img.width()) * 4;
    // The top row goes last, as a positive biHeight demands: with 3 rows, row 0 lands at offset 2
    // x row and row 2 at 0. constScanLine reads without detaching the shared image.
    for (int y = 0; y < img.height(); ++y) std::memcpy(out + row * (img.height() - 1 - y), img.constScanLine(y), row);
  }

  // Attaches the painter to the window (on the UI thread).
  HRESULT BindWindow(OAHWND hwnd) {
    // Recorded at once, while the painter may follow later; get_Owner therefore returns the handle
    // last given, whether or not a widget was found for it.
    window_ = hwnd;
    auto shared = shared_;
    auto slot = slot_;
    // Runs on the UI thread, perhaps after this renderer is gone: it touches
    // only the shared slot.
    auto attach = [slot, hwnd, shared] {
      std::lock_guard<std::mutex> lock(slot->m);
      if (slot->dead) return;
      QWidget* w = hwnd ? WidgetFromHandle(reinterpret_cast<HWND>(hwnd)) : nullptr;
      // Binding the same widget again keeps its painter. A zero or unknown handle gives a null w,
      // which removes the present painter below and installs none.
      if (slot->painter && slot->painter->Target() == w) return;
      if (slot->painter) slot->painter->deleteLater();
      slot->painter = w ? new VideoPainter(w, shared) : nullptr;
      if (w) w->update();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return S_OK;  // no UI: pictures are only kept
    // Another thread does not wait for the attachment, so S_OK means that it was done or queued,
    // not that a widget was found.
    if (QThread::currentThread() == app->thread()) attach();
    else QMetaObject::invokeMethod(app, attach, Qt::QueuedConnection);
    return S_OK;
  }

  void RequestRepaint() {
    // Painters are taken out of the slot under this lock before they go, so the pointer stays
    // valid while the event is posted. Qt owns the event after postEvent.
    std::lock_guard<std::mutex> lock(slot_->m);
    if (slot_->painter) QCoreApplication::postEvent(slot_->painter, new QEvent(QEvent::User));
  }

  VideoRendererFlavour flavour_;
  std::shared_ptr<Shared> shared_;
  std::atomic<DWORD> mode_{VMRMode_Windowed};
  std::atomic<OAHWND> window_{0};
  struct PainterSlot {
    std::mutex m;
    VideoPainter* painter = nullptr;
    bool dead = false;
  };
  std::shared_ptr<PainterSlot> slot_ = std::make_shared<PainterSlot>();
};

}  // namespace

HRESULT CreateQtVideoRenderer(VideoRendererFlavour flavour, IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  auto* r = new QtVideoRenderer(flavour, outer);
  r->NonDelegatingAddRef();
  // The temporary reference keeps the object alive during the query. Its release leaves the
  // caller's reference as the only one, or ends the object when the query failed.
  HRESULT hr = r->NonDelegatingQueryInterface(riid, ppv);
  r->NonDelegatingRelease();
  return hr;
}

void SetRenderedPictureObserver(RenderedPictureObserver observer) {
  std::lock_guard<std::mutex> lock(g_observerLock);
  g_observer = std::move(observer);
  // Set under the lock, after the observer, so both change together; an empty function switches
  // observing off.
  g_observed = static_cast<bool>(g_observer);
}

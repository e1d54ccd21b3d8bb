/*
 * Draws a widget window into two images at once, one with text and one without, and notes each
 * text item drawn. RenderWindow has the widget paint into a TwinDevice, whose TwinEngine keeps
 * transform, clip, pen and opacity in updateState and replays shapes on both inner painters
 * through Each. Text goes to drawTextItem instead, which paints on the first image and stores a
 * TextRun with the widget PaintWatch last saw. RunCoverage can redraw such a run alone, and
 * SettleShown pumps events until a window stands still.
 */
#include "look_render.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QWindow>

#include <climits>
#include <optional>

namespace {

// Every drawing reaches two raster painters; text only the first.
class TwinEngine : public QPaintEngine {
 public:
  // AllFeatures tells Qt to emulate nothing, so shapes arrive as issued and the transform comes as
  // state. painting points at PaintWatch's pointer, not at a widget, so it yields the current
  // widget at each text.
  TwinEngine(WindowRender* out, const QWidget* const* painting)
      : QPaintEngine(AllFeatures), out_(out), painting_(painting) {}

  bool begin(QPaintDevice*) override {
    full_.begin(&out_->withText);
    bare_.begin(&out_->bare);
    for (QPainter* p : {&full_, &bare_}) p->setRenderHint(QPainter::TextAntialiasing);
    return true;
  }
  bool end() override {
    full_.end();
    bare_.end();
    return true;
  }
  Type type() const override { return User; }

  void updateState(const QPaintEngineState& s) override {
    const DirtyFlags f = s.state();
    if (f & DirtyTransform) transform_ = s.transform();
    for (QPainter* p : {&full_, &bare_}) {
      if (f & DirtyPen) p->setPen(s.pen());
      if (f & DirtyBrush) p->setBrush(s.brush());
      if (f & DirtyBrushOrigin) p->setBrushOrigin(s.brushOrigin());
      if (f & DirtyFont) p->setFont(s.font());
      if (f & DirtyBackground) p->setBackground(s.backgroundBrush());
      if (f & DirtyBackgroundMode) p->setBackgroundMode(s.backgroundMode());
      if (f & DirtyHints) {
        // Switching hints on does not clear others, so the old ones go off first; otherwise a hint
        // the widget dropped would stay in force.
        p->setRenderHints(QPainter::RenderHints(0xff), false);
        p->setRenderHints(s.renderHints(), true);
      }
      if (f & DirtyCompositionMode) p->setCompositionMode(s.compositionMode());
      if (f & DirtyOpacity) p->setOpacity(s.opacity());
    }
    if (f & DirtyPen) pen_ = s.pen();
    if (f & DirtyOpacity) opacity_ = s.opacity();
    if (f & DirtyClipEnabled) clipOn_ = s.isClipEnabled();
    if (f & DirtyClipRegion) Combine(s.transform().map(s.clipRegion()), s.clipOperation());
    if (f & DirtyClipPath) {
      // The path is mapped to window pixels under the transform in force now, then flattened and
      // rounded to whole pixels: a corner at 10.6 lands on 11.
      const QPolygonF poly = s.transform().map(s.clipPath()).toFillPolygon();
      Combine(QRegion(poly.toPolygon(), s.clipPath().fillRule()), s.clipOperation());
    }
  }

  void drawRects(const QRect* r, int n) override { Each([&](QPainter& p) { p.drawRects(r, n); }); }
  void drawRects(const QRectF* r, int n) override { Each([&](QPainter& p) { p.drawRects(r, n); }); }
  void drawLines(const QLine* l, int n) override { Each([&](QPainter& p) { p.drawLines(l, n); }); }
  void drawLines(const QLineF* l, int n) override { Each([&](QPainter& p) { p.drawLines(l, n); }); }
  void drawEllipse(const QRectF& r) override { Each([&](QPainter& p) { p.drawEllipse(r); }); }
  void drawEllipse(const QRect& r) override { Each([&](QPainter& p) { p.drawEllipse(r); }); }
  void drawPath(const QPainterPath& path) override { Each([&](QPainter& p) { p.drawPath(path); }); }
  void drawPoints(const QPointF* pts, int n) override { Each([&](QPainter& p) { p.drawPoints(pts, n); }); }
  void drawPoints(const QPoint* pts, int n) override { Each([&](QPainter& p) { p.drawPoints(pts, n); }); }
  void drawPolygon(const QPointF* pts, int n, PolygonDrawMode mode) override {
    Each([&](QPainter& p) {
      if (mode == PolylineMode)
        p.drawPolyline(pts, n);
      else
        p.drawPolygon(pts, n, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    });
  }
  void drawPolygon(const QPoint* pts, int n, PolygonDrawMode mode) override {
    Each([&](QPainter& p) {
      if (mode == PolylineMode)
        p.drawPolyline(pts, n);
      else
        p.drawPolygon(pts, n, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    });
  }
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    Each([&](QPainter& p) { p.drawPixmap(r, pm, sr); });
  }
  void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF& s) override {
    Each([&](QPainter& p) { p.drawTiledPixmap(r, pm, s); });
  }
  void drawImage(const QRectF& r, const QImage& img, const QRectF& sr, Qt::ImageConversionFlags flags) override {
    Each([&](QPainter& p) { p.drawImage(r, img, sr, flags); });
  }

  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    TextRun run;
    run.text = item.text();
    run.font = item.font();
    if (item.renderFlags() & QTextItem::Underline) run.font.setUnderline(true);
    if (item.renderFlags() & QTextItem::StrikeOut) run.font.setStrikeOut(true);
    if (item.renderFlags() & QTextItem::Overline) run.font.setOverline(true);
    run.colour = pen_.brush().color();
    // Pen alpha 0.5 under opacity 0.5 is recorded as 0.25; the drawing itself gets both from
    // full_'s own state.
    run.colour.setAlphaF(run.colour.alphaF() * opacity_);
    run.origin = at;
    run.transform = transform_;
    if (const auto clip = EffectiveClip()) {
      run.clipped = true;
      run.clip = *clip;
    }
    run.widget = const_cast<QWidget*>(*painting_);
    // Bypasses Each so that bare_ stays free of glyphs, hence its own Prepare call.
    Prepare(full_);
    full_.setFont(run.font);
    full_.drawText(at, run.text);
    out_->runs.push_back(std::move(run));
  }

 private:
  // r is already in window pixels. Intersecting while the clip is off takes r whole; with it on, x
  // 0..99 and 50..149 leave 50..99.
  void Combine(const QRegion& r, Qt::ClipOperation op) {
    switch (op) {
      case Qt::NoClip:
        clipOn_ = false;
        clip_ = QRegion();
        break;
      case Qt::ReplaceClip:
        clip_ = r;
        clipOn_ = true;
        break;
      case Qt::IntersectClip:
        clip_ = clipOn_ ? clip_.intersected(r) : r;
        clipOn_ = true;
        break;
    }
  }
  // The painter's clip within the system clip (the part of the widget being
  // drawn); none when neither is set.
  std::optional<QRegion> EffectiveClip() const {
    const QRegion system = systemClip();
    if (!clipOn_) return system.isEmpty() ? std::nullopt : std::optional<QRegion>(system);
    // An empty intersection is still returned as a clip and so differs from nullopt, which leaves
    // drawing unbounded.
    return system.isEmpty() ? clip_ : system.intersected(clip_);
  }
  // Clip regions are in window pixels, so they are set under the identity transform; set after
  // transform_, they would be mapped twice. setClipRegion replaces the former clip, so repeated
  // calls do not narrow it.
  void Prepare(QPainter& p) {
    p.setTransform(QTransform());
    if (const auto clip = EffectiveClip())
      p.setClipRegion(*clip);
    else
      p.setClipping(false);
    p.setTransform(transform_);
  }
  template <class F>
  void Each(F draw) {
    for (QPainter* p : {&full_, &bare_}) {
      Prepare(*p);
      draw(*p);
    }
  }

  WindowRender* out_;
  const QWidget* const* painting_;
  QPainter full_;
  QPainter bare_;
  QTransform transform_;
  QPen pen_;
  qreal opacity_ = 1.0;
  bool clipOn_ = false;
  // In window pixels; kept when the enabled flag turns clipping off, so that turning it back on
  // finds it again.
  QRegion clip_;
};

// Gives Qt the window's size and DPI, so that fonts sized in points come out as large as on the
// window itself.
class TwinDevice : public QPaintDevice {
 public:
  TwinDevice(WindowRender* out, QWidget* window, const QWidget* const* painting)
      : engine_(out, painting), size_(out->withText.size()), dpiX_(window->logicalDpiX()),
        dpiY_(window->logicalDpiY()) {}
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / (10 * dpiX_);
      case PdmHeightMM: return size_.height() * 254 / (10 * dpiY_);
      case PdmNumColors: return INT_MAX;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmPhysicalDpiX: return dpiX_;
      case PdmDpiY:
      case PdmPhysicalDpiY: return dpiY_;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  mutable TwinEngine engine_;
  QSize size_;
  int dpiX_;
  int dpiY_;
};

// Which widget's paint event is running: paint events reach the widgets one
// after the other, each drawn before the next begins.
class PaintWatch : public QObject {
 public:
  const QWidget* painting = nullptr;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && o->isWidgetType()) painting = static_cast<QWidget*>(o);
    return false;
  }
};

}  // namespace

WindowRender RenderWindow(QWidget* window) {
  WindowRender out;
  const QSize size = window->size();
  out.withText = QImage(size, QImage::Format_ARGB32_Premultiplied);
  out.withText.fill(Qt::transparent);
  // Shares its pixels until a painter opens either image, when Qt separates them. withText must
  // have its size before TwinDevice reads it.
  out.bare = out.withText;
  PaintWatch watch;
  qApp->installEventFilter(&watch);
  {
    // Leaving the scope ends the painter, and through TwinEngine::end both inner painters, before
    // the images are returned. The device is declared first so that it outlives its painter.
    TwinDevice device(&out, window, &watch.painting);
    QPainter p(&device);
    window->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  qApp->removeEventFilter(&watch);
  return out;
}

// The pen is opaque black and the run's clip and colour are ignored, so the alpha kept by the
// final conversion is pure glyph coverage: half-transparent text can still reach 255.
QImage RunCoverage(const TextRun& run, QSize window) {
  QImage img(window, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setTransform(run.transform);
  p.setFont(run.font);
  p.setPen(Qt::black);
  p.drawText(run.origin, run.text);
  p.end();
  return img.convertToFormat(QImage::Format_Alpha8);
}

// Counts rounds in a row with the window exposed and its geometry unchanged; a change starts again
// at 0. The first round has nothing to compare with, so a window at rest returns after the fourth.
// A hidden window counts as shown, null gets one round of events, and after 3 seconds the wait
// ends without a message.
void SettleShown(QWidget* w) {
  QWidget* top = w ? w->window() : nullptr;
  QElapsedTimer t;
  t.start();
  QRect last;
  int steady = 0;
  while (t.elapsed() < 3000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!top) return;
    const bool shown = !top->isVisible() || (top->windowHandle() && top->windowHandle()->isExposed());
    steady = shown && top->geometry() == last ? steady + 1 : 0;
    last = top->geometry();
    if (steady >= 3) return;
    QThread::msleep(10);
  }
}

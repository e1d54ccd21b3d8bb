/*
 * Measures how readable the text of rendered Qt windows is and returns each shortfall as a
 * finding. A window is rendered with its text and without it, along with a record of each piece of
 * text drawn, and the glyph pixels of each piece are compared between the two pictures to find
 * text that is cut off, covered, shortened or low in contrast. Controls that are off, tick marks,
 * combo lists and tool tips are then checked by changing the live widgets for a moment, grabbing
 * them and putting them back. The widgets must therefore stay alive and be left alone while an
 * audit runs, and the order of changing, drawing and restoring matters.
 */
#include "look_audit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "look_render.h"

namespace {

// Undoes the sRGB curve of one 0 to 255 channel, giving linear light from 0 to 1. The middle value
// 128 becomes about 0.22, not 0.5, so channels have to pass through here before they are weighted
// and added.
double Channel(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored, so a translucent
// colour has to be blended first.
double Luminance(QRgb c) {
  return 0.2126 * Channel(qRed(c)) + 0.7152 * Channel(qGreen(c)) + 0.0722 * Channel(qBlue(c));
}

// A pixel of a rendered window as the screen shows it: what is not opaque
// lies over black (the video area, the desktop of the pictures).
QRgb Opaque(QRgb premultiplied) {
  // Premultiplied channels are already scaled by their alpha, so dropping the alpha equals
  // blending over black: white at half opacity is stored as about 128 per channel and comes out as
  // that grey.
  return qRgb(qRed(premultiplied), qGreen(premultiplied), qBlue(premultiplied));
}

// Blends a text colour over an opaque pixel by the colour's own alpha. Black at alpha 0.25 over
// white gives 255 * 0.75 = 191.25, rounded to 191. The alpha of `under` is not used.
QRgb Over(const QColor& top, QRgb under) {
  const double a = top.alphaF();
  auto mix = [a](int t, int u) { return int(std::lround(t * a + u * (1 - a))); };
  return qRgb(mix(top.red(), qRed(under)), mix(top.green(), qGreen(under)), mix(top.blue(), qBlue(under)));
}

// The largest difference in a single channel, not a sum: #102030 against #132020 differs by 3, 0
// and 16, so the distance is 16. The thresholds further down are on this 0 to 255 scale.
int Distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                   std::abs(qAlpha(a) - qAlpha(b))});
}

QString Hex(QRgb c) { return QColor(c).name().toUpper(); }

QString Name(const QWidget* w) {
  if (!w) return QStringLiteral("?");
  QString name = QString::fromLatin1(w->metaObject()->className());
  // Names starting with qt_ are ones Qt gives its own inner widgets; they would not help a reader
  // find the place.
  if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
    name += QLatin1Char('#') + w->objectName();
  return name;
}

// The widget and, when it has no name of its own, the nearest ancestor
// that has one, so a row of the table says where to look.
QAbstractItemView* ViewOf(QWidget* w);

QString Describe(QWidget* w, const QWidget* window) {
  // Rows are drawn on a view's viewport, an inner widget, so the view itself is named instead.
  if (QAbstractItemView* view = ViewOf(w)) w = view;
  QString out = Name(w);
  // With a null widget `up` starts out null, so the condition never reaches w->objectName().
  for (const QWidget* up = w ? w->parentWidget() : nullptr; up && w->objectName().isEmpty(); up = up->parentWidget()) {
    if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_"))) {
      out = Name(up) + QStringLiteral(" > ") + out;
      break;
    }
    // Tested after the name, so the window itself can still serve as the named ancestor.
    if (up == window) break;
  }
  return out;
}

QString DescribeWindow(const QWidget* w) {
  QString out = Name(w);
  if (!w->windowTitle().isEmpty()) out += QStringLiteral(" \"") + w->windowTitle() + QLatin1Char('"');
  return out;
}

// Keeps a text on one table row of at most 40 characters: 40 pass unchanged, while 41 become the
// first 39 and an ellipsis.
QString Shown(QString text) {
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.size() > 40 ? text.left(39) + QChar(0x2026) : text;
}

// The item view whose viewport w is, if any.
QAbstractItemView* ViewOf(QWidget* w) {
  // The nearest view above decides. Only its viewport itself counts, so a widget placed inside a
  // row, or the view's own frame, gives null.
  for (QWidget* up = w; up; up = up->parentWidget()) {
    if (auto* view = qobject_cast<QAbstractItemView*>(up)) return w == view->viewport() ? view : nullptr;
  }
  return nullptr;
}

// The text a widget means to show at a point of the window, when known.
std::optional<QString> DeclaredText(QWidget* w, QWidget* window, QPoint at) {
  // `at` is in window coordinates, so w has to be the window or lie inside it for mapFrom. Nullopt
  // means the text is unknown, which differs from a known empty text.
  if (!w) return std::nullopt;
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (QAbstractItemView* view = ViewOf(w)) {
    const QModelIndex i = view->indexAt(w->mapFrom(window, at));
    if (i.isValid()) return i.data(Qt::DisplayRole).toString();
  }
  return std::nullopt;
}

// An enabled menu or list can still hold an entry that is off, so the action or row under the
// point is asked as well as the widget.
bool IsOff(QWidget* w, QWidget* window, QPoint at) {
  if (!w) return false;
  if (!w->isEnabled()) return true;
  if (auto* menu = qobject_cast<QMenu*>(w)) {
    QAction* a = menu->actionAt(menu->mapFrom(window, at));
    return a && !a->isEnabled();
  }
  if (QAbstractItemView* view = ViewOf(w)) {
    const QModelIndex i = view->indexAt(w->mapFrom(window, at));
    return i.isValid() && !(i.flags() & Qt::ItemIsEnabled);
  }
  return false;
}

// What became of one text run's glyph pixels. A pixel counted in `ink` lands in at most one of
// `cut`, `covered` and `contrasts`; one that lies outside this run's clip but inside another
// drawing's clip lands in none of them.
struct Measure {
  QRect box;              // the glyphs' pixels, in the window
  int ink = 0;            // pixels the glyphs cover at least half
  int cut = 0;            // of them, outside the visible area
  int covered = 0;        // hidden under later drawing
  bool scrolled = false;  // cut only by a list's viewport, above or below
  std::vector<std::pair<double, QRgb>> contrasts;  // per visible pixel, and what lies behind
};

// shown: where the same text, drawn more than once at one place under
// different clips (a progress bar's text over the bar and beside it), shows
// at all; nullopt when nothing clips it.
Measure MeasureRun(const WindowRender& r, const TextRun& run, QWidget* window, const std::optional<QRegion>& shown) {
  // Draws the run alone into a small image that serves as a mask of its glyphs, then looks at
  // those same pixels in the window's pictures with and without text.
  Measure m;
  const QFontMetricsF fm(run.font, window);
  // The two extra units on each side leave room for glyph edges that reach past the font's
  // bounding box; ink outside the mask would not be counted.
  const QRectF logical = fm.boundingRect(run.text).translated(run.origin).adjusted(-2, -2, 2, 2);
  m.box = run.transform.mapRect(logical).toAlignedRect();
  if (m.box.isEmpty()) return m;
  QImage cov(m.box.size(), QImage::Format_ARGB32_Premultiplied);
  cov.fill(Qt::transparent);
  {
    QPainter p(&cov);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The left factor applies first: text goes to window coordinates, then the box's corner moves
    // to 0,0. Mask pixel x,y is thus window pixel box.x + x, box.y + y.
    p.setTransform(run.transform * QTransform::fromTranslate(-m.box.x(), -m.box.y()));
    p.setFont(run.font);
    p.setPen(Qt::black);
    p.drawText(run.origin, run.text);
  }
  const QRect bounds(QPoint(0, 0), r.withText.size());
  QAbstractItemView* view = ViewOf(run.widget);
  const QRect viewport = view ? QRect(view->viewport()->mapTo(window, QPoint(0, 0)), view->viewport()->size()) : QRect();
  bool cutSideways = false;
  for (int y = 0; y < cov.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(cov.constScanLine(y));
    for (int x = 0; x < cov.width(); ++x) {
      // Faint antialiased edge pixels are left out, so only pixels at least half covered are
      // judged.
      if (qAlpha(line[x]) < 128) continue;
      const QPoint q(m.box.x() + x, m.box.y() + y);
      ++m.ink;
      // Outside the picture, or outside every clip under which this text was drawn.
      if (!bounds.contains(q) || (shown && !shown->contains(q))) {
        ++m.cut;
        // A row partly scrolled past the top or bottom of a list is normal. A cut pixel level with
        // the viewport means the text is cut at the side, and outside a list any cut counts.
        if (!view || (q.y() >= viewport.top() && q.y() <= viewport.bottom())) cutSideways = true;
        continue;
      }
      if (run.clipped && !run.clip.contains(q)) continue;  // another drawing of it shows it there
      const QRgb behind = Opaque(r.bare.pixel(q));
      const QRgb shown = Opaque(r.withText.pixel(q));
      // The contrast uses the colour the text was drawn in, not the rendered pixel, which
      // antialiasing may have blended towards the background.
      const QRgb meant = Over(run.colour, behind);
      // A pixel unchanged by the text is either hidden or was drawn in nearly the background's
      // colour. If the intended colour is within 6 of what lies behind, it goes to the contrasts,
      // where its low ratio shows the real problem; otherwise it counts as covered.
      if (Distance(shown, behind) > 0 || Distance(meant, behind) <= 6)
        m.contrasts.emplace_back(ContrastRatio(meant, behind), behind);
      else
        ++m.covered;
    }
  }
  m.scrolled = view && m.cut > 0 && !cutSideways;
  return m;
}

// Whether two grabs differ where a user would see it.
bool VisiblyDifferent(const QImage& a, const QImage& b, const QRect& in = QRect()) {
  // Pictures of different size always count as different. Otherwise it takes at least four pixels
  // that differ by more than 40 in some channel, so stray antialiasing does not pass as a visible
  // change. A null `in` compares the whole picture.
  if (a.size() != b.size()) return true;
  const QRect area = in.isNull() ? a.rect() : in.intersected(a.rect());
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (Distance(Opaque(a.pixel(x, y)), Opaque(b.pixel(x, y))) > 40 && ++n >= 4) return true;
  return false;
}

bool IsCheckMark(const QAbstractButton* b) {
  // Custom buttons need not derive from Qt's check box or radio button, so the class name is
  // searched as well.
  const QString cls = QString::fromLatin1(b->metaObject()->className());
  return b->inherits("QCheckBox") || b->inherits("QRadioButton") || cls.contains(QLatin1String("Radio")) ||
         cls.contains(QLatin1String("CheckBox"));
}

// The button drawn in the other state, without telling anyone.
QImage GrabToggled(QAbstractButton* b) {
  // Keeps the flips below from emitting toggled signals to the program.
  const QSignalBlocker block(b);
  // A button without a checked state is drawn pressed instead, the only other state it has here.
  if (!b->isCheckable()) {
    b->setDown(!b->isDown());
    const QImage img = b->grab().toImage();
    b->setDown(!b->isDown());
    return img;
  }
  QButtonGroup* group = b->group();
  const bool groupExclusive = group && group->exclusive();
  const bool autoExclusive = b->autoExclusive();
  // An exclusive group refuses to untick its ticked button and unticks the others when one is
  // ticked. Both kinds of exclusivity stay off until the button has been flipped back; restoring
  // them earlier would block the second flip.
  if (group) group->setExclusive(false);
  b->setAutoExclusive(false);
  b->setChecked(!b->isChecked());
  const QImage img = b->grab().toImage();
  b->setChecked(!b->isChecked());
  b->setAutoExclusive(autoExclusive);
  if (group) group->setExclusive(groupExclusive);
  return img;
}

// The widgets inside a window, not those of the windows it owns.
template <class W = QWidget>
QList<W*> Own(QWidget* window) {
  // The window itself is not among findChildren's results; callers that need it add it themselves.
  QList<W*> out;
  for (W* w : window->findChildren<W*>())
    if (w->window() == window) out.push_back(w);
  return out;
}

void Settle() {
  // Handling one event can post others, such as a repaint after a layout, so a single pass may
  // leave work behind.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Audits one window and, through Popup, the lists and tips it opens. Popup calls Window again on
// the same object, which overwrites window_ and windowName_, and it redirects out_ for a while;
// whoever opens popups must put the first two back.
class Auditor {
 public:
  Auditor(QString scene, std::vector<LookFinding>* out) : scene_(std::move(scene)), out_(out) {}

  // Judges each text run first, then runs the checks that alter widgets, so the first picture
  // shows the window as the user left it.
  void Window(QWidget* window, const QString& name, bool withPopups) {
    window_ = window;
    windowName_ = name;
    const WindowRender r = RenderWindow(window);
    // One text drawn at one place several times: where any drawing shows it.
    std::map<QString, std::optional<QRegion>> shownAt;
    std::set<QString> cutSeen;
    // Drawings share a key when widget, mapped position, font and text all match. Font and text go
    // into one arg call, so a percent sign in the font's key is not taken for a place marker.
    auto key = [](const TextRun& run) {
      const QPointF at = run.transform.map(run.origin);
      return QStringLiteral("%1|%2|%3|%4|%5")
          .arg(quintptr(run.widget.data()))
          .arg(at.x())
          .arg(at.y())
          .arg(run.font.key(), run.text);
    };
    // Joins the clips of equal drawings. A progress text drawn once clipped to 0 to 60 and once to
    // 60 to 100 is visible over 0 to 100, so neither drawing counts as cut. One unclipped drawing
    // sets nullopt, and later clips do not replace it.
    for (const TextRun& run : r.runs) {
      auto [it, first] = shownAt.emplace(key(run), std::nullopt);
      if (!run.clipped)
        it->second = std::nullopt;
      else if (first)
        it->second = run.clip;
      else if (it->second)
        *it->second += run.clip;
    }
    std::vector<const TextRun*> off;
    std::vector<QRect> offBoxes;
    for (const TextRun& run : r.runs) {
      if (run.text.trimmed().isEmpty()) continue;
      const Measure m = MeasureRun(r, run, window, shownAt[key(run)]);
      if (m.ink == 0) continue;
      const QPoint at = m.box.center();
      const QString who = Describe(run.widget, window);
      // Each drawing of the same text would find the same cut, so only the first one reports it.
      if (m.cut > 0 && !m.scrolled && cutSeen.insert(key(run)).second)
        Add(who, run.text, QStringLiteral("cut off: %1 of %2 glyph pixels outside the visible area").arg(m.cut).arg(m.ink));
      // Up to a tenth of the ink may be covered, and three pixels at the least: with 200 pixels of
      // ink, 21 covered ones are reported and 20 are not.
      if (m.covered > std::max(3, m.ink / 10))
        Add(who, run.text, QStringLiteral("hidden: %1 of %2 glyph pixels under other drawing").arg(m.covered).arg(m.ink));
      if (run.text.contains(QChar(0x2026))) {
        // An ellipsis that belongs to the widget's own text is fine. Where the text is unknown,
        // the ellipsis is taken as a sign of shortening.
        const auto meant = DeclaredText(run.widget, window, at);
        if (!meant || !meant->contains(QChar(0x2026)))
          Add(who, meant ? *meant : run.text, QStringLiteral("shortened to \"%1\"").arg(Shown(run.text)));
      }
      // Text that is off is meant to be paler, so it skips the contrast check and is compared with
      // its enabled look later. `off` and `offBoxes` are filled together and share their indexes.
      if (IsOff(run.widget, window, at)) {
        off.push_back(&run);
        offBoxes.push_back(m.box);
        continue;
      }
      if (m.contrasts.empty()) continue;
      auto sorted = m.contrasts;
      std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
      // The worst tenth of the pixels behind the text decides.
      const auto& low = sorted[sorted.size() / 10];
      if (low.first < LookAudit::kMinContrast)
        Add(who, run.text,
            QStringLiteral("contrast %1:1 (%2 on %3)")
                .arg(low.first, 0, 'f', 1)
                .arg(Hex(Over(run.colour, low.second)), Hex(low.second)));
    }
    NotShown(r);
    // `off` points into r.runs, so r has to outlive this call.
    if (!off.empty()) CompareWithOn(r, off, offBoxes);
    CheckMarks();
    // Popups are audited with this flag false, which ends the recursion after one level.
    if (withPopups) {
      ComboPopups();
      ToolTips();
    }
  }

 private:
  void Add(const QString& widget, const QString& text, const QString& problem) {
    out_->push_back({scene_, windowName_, widget, Shown(text), problem});
  }

  // Widgets that mean to show a text none of whose letters was drawn: hidden
  // under others, or outside their window.
  void NotShown(const WindowRender& r) {
    // A widget also counts as drawn when a child drew text, as with a combo box whose line edit
    // paints the text for it.
    std::set<const QWidget*> drew;
    for (const TextRun& run : r.runs)
      for (const QWidget* w = run.widget; w && w != window_; w = w->parentWidget()) drew.insert(w);
    for (QWidget* w : Own(window_)) {
      if (!w->isVisible() || drew.count(w)) continue;
      QString text;
      if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
      else if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
      else if (auto* c = qobject_cast<QComboBox*>(w)) text = c->currentText();
      else if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
      // Ampersands mark keyboard shortcuts and are not letters that would be drawn.
      text.remove(QLatin1Char('&'));
      if (!text.trimmed().isEmpty()) Add(Describe(w, window_), text, QStringLiteral("not shown"));
    }
  }

  // Off controls drawn again as on: each must look different.
  void CompareWithOn(const WindowRender& r, const std::vector<const TextRun*>& off, const std::vector<QRect>& boxes) {
    // Collects only widgets disabled in their own right, not those that are off because a parent
    // is. Switching exactly these on and off again brings back the former state, children
    // included.
    std::vector<QWidget*> disabled;
    for (QWidget* w : Own(window_))
      if (w->testAttribute(Qt::WA_ForceDisabled)) disabled.push_back(w);
    if (window_->testAttribute(Qt::WA_ForceDisabled)) disabled.push_back(window_);
    std::vector<QAction*> actions;
    if (auto* menu = qobject_cast<QMenu*>(window_))
      for (QAction* a : menu->actions())
        if (!a->isEnabled()) actions.push_back(a);
    for (QWidget* w : disabled) w->setEnabled(true);
    for (QAction* a : actions) {
      // Keeps the change from reaching whatever listens to the action, both here and when it is
      // undone.
      const QSignalBlocker block(a);
      a->setEnabled(true);
    }
    // The boxes come from the first render and are applied to both pictures; a change in the
    // window's size counts as a visible difference.
    const WindowRender on = RenderWindow(window_);
    for (QAction* a : actions) {
      const QSignalBlocker block(a);
      a->setEnabled(false);
    }
    for (QWidget* w : disabled) w->setEnabled(false);
    for (std::size_t i = 0; i < off.size(); ++i) {
      // A list's row that is off cannot be drawn on: its text colour must
      // differ from the list's own.
      QAbstractItemView* view = ViewOf(off[i]->widget);
      // An off row in an enabled list stayed off in the second render, so comparing pictures would
      // always find it the same. If the whole list was disabled, the second render did switch it
      // on and the pictures can be compared.
      const bool same = view && off[i]->widget->isEnabled()
                            ? Distance(off[i]->colour.rgba(), view->palette().color(QPalette::Active, QPalette::Text).rgba()) <= 24
                            : !VisiblyDifferent(r.withText, on.withText, boxes[i]);
      if (same) Add(Describe(off[i]->widget, window_), off[i]->text, QStringLiteral("looks the same off as on"));
    }
  }

  void CheckMarks() {
    for (QAbstractButton* b : Own<QAbstractButton>(window_)) {
      if (!b->isVisible() || !IsCheckMark(b)) continue;
      const QImage now = b->grab().toImage();
      if (!VisiblyDifferent(now, GrabToggled(b)))
        Add(Describe(b, window_), b->text(), QStringLiteral("ticked and unticked look the same"));
    }
    for (QAbstractItemView* view : Own<QAbstractItemView>(window_)) {
      if (!view->isVisible() || !view->model()) continue;
      // One row stands for the whole list.
      const QModelIndex i = FirstCheckable(view);
      if (!i.isValid()) continue;
      QAbstractItemModel* model = view->model();
      const QVariant was = i.data(Qt::CheckStateRole);
      const QImage now = view->viewport()->grab().toImage();
      const QSignalBlocker blockView(view);
      {
        const QSignalBlocker blockModel(model);
        // A partly checked item becomes checked. With the model's signals blocked neither the view
        // nor the program hears of the change, which is why the viewport is told to repaint by
        // hand.
        model->setData(i, was.toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
      }
      view->viewport()->update();
      const QImage toggled = view->viewport()->grab().toImage();
      {
        const QSignalBlocker blockModel(model);
        // Writes back the exact former value, so a partly checked state survives the test.
        model->setData(i, was, Qt::CheckStateRole);
      }
      view->viewport()->update();
      // visualRect is in viewport coordinates, as are both grabs, so only the toggled cell is
      // compared.
      if (!VisiblyDifferent(now, toggled, view->visualRect(i)))
        Add(Describe(view, window_), i.data().toString(), QStringLiteral("ticked and unticked rows look the same"));
    }
  }

  // Looks only at entries directly under the view's root, and only at those inside the viewport,
  // since the grab cannot show a scrolled-out tick. An invalid index means there is none.
  static QModelIndex FirstCheckable(QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    const QRect area = view->viewport()->rect();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
      for (int col = 0; col < model->columnCount(view->rootIndex()); ++col) {
        const QModelIndex i = model->index(row, col, view->rootIndex());
        if ((i.flags() & Qt::ItemIsUserCheckable) && i.data(Qt::CheckStateRole).isValid() &&
            area.intersects(view->visualRect(i)))
          return i;
      }
    return {};
  }

  void ComboPopups() {
    // Popup replaces window_ and windowName_, so the loop works from these copies and restores the
    // members at the end.
    QWidget* window = window_;
    const QString name = windowName_;
    for (QComboBox* combo : Own<QComboBox>(window)) {
      if (!combo->isVisible() || !combo->isEnabled() || combo->count() == 0) continue;
      combo->showPopup();
      Settle();
      QWidget* popup = combo->view()->window();
      if (popup->isVisible()) Popup(popup, Describe(combo, window) + QStringLiteral(" list"));
      combo->hidePopup();
      Settle();
    }
    window_ = window;
    windowName_ = name;
  }

  void ToolTips() {
    QWidget* window = window_;
    const QString name = windowName_;
    std::set<QString> seen;
    QList<QWidget*> all = Own(window);
    all.prepend(window);
    for (QWidget* w : all) {
      // A tip text shared by several widgets is measured once, at the first visible widget that
      // has it.
      if (!w->isVisible() || w->toolTip().isEmpty() || !seen.insert(w->toolTip()).second) continue;
      QToolTip::showText(w->mapToGlobal(w->rect().center()), w->toolTip(), w);
      Settle();
      // Qt's tip label is a private class without a public accessor, so it is searched for by name
      // among the top-level widgets.
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible()) Popup(top, Describe(w, window) + QStringLiteral(" tool tip"));
      QToolTip::hideText();
      Settle();
    }
    window_ = window;
    windowName_ = name;
  }

  // A popup (a list, a tip) is measured at once, and where that finds a
  // shortfall, again once it is steady on the display: a user reads a popup
  // that has settled. Both measures go to the log, so one that differed
  // shows what changed.
  void Popup(QWidget* popup, const QString& name) {
    std::vector<LookFinding>* const out = out_;
    std::vector<LookFinding> first;
    // Findings go to a local list first, so that those of the second measure can replace them.
    out_ = &first;
    Window(popup, name, false);
    if (!first.empty()) {
      const QSize firstSize = popup->size();
      const QLabel* label = qobject_cast<QLabel*>(popup);
      SettleShown(popup);
      std::vector<LookFinding> steady;
      out_ = &steady;
      Window(popup, name, false);
      std::fprintf(stderr,
                   "look: settled: %s \"%s\" in %s: %dx%d with %zu shortfalls at first, %dx%d with %zu once steady "
                   "(size hint %dx%d)\n",
                   qPrintable(name), qPrintable(label ? label->text() : QString()), qPrintable(popup->font().toString()),
                   firstSize.width(), firstSize.height(), first.size(), popup->width(), popup->height(), steady.size(),
                   popup->sizeHint().width(), popup->sizeHint().height());
      // The steady result wins even when it is empty: two shortfalls at first and none once steady
      // add nothing to the findings and show only in the log.
      first = std::move(steady);
    }
    // out_ must point back to the caller's list before this function returns, since `first` and
    // `steady` end with it.
    out_ = out;
    out_->insert(out_->end(), first.begin(), first.end());
  }

  QString scene_;
  std::vector<LookFinding>* out_;
  QWidget* window_ = nullptr;
  QString windowName_;
};

}  // namespace

// The order of the colours does not matter. Equal colours give 1, and black on white gives 1.05 /
// 0.05 = 21, the largest value possible.
double ContrastRatio(unsigned a, unsigned b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<LookFinding> LookAudit::Window(QWidget* window, const QString& scene) {
  std::vector<LookFinding> out;
  Auditor(scene, &out).Window(window, DescribeWindow(window), true);
  return out;
}

std::vector<LookFinding> LookAudit::Scene(const QString& scene) {
  Settle();
  std::vector<LookFinding> out;
  // The windows are listed before any is audited, because auditing opens popups that are top-level
  // widgets too. Tips and combo lists already open are left out; they are measured through the
  // widgets they belong to.
  QList<QWidget*> windows;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && !top->size().isEmpty() && !top->inherits("QTipLabel") &&
        !top->inherits("QComboBoxPrivateContainer"))
      windows.push_back(top);
  for (QWidget* top : windows) {
    auto found = Window(top, scene);
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

QString FindingsTable(const std::vector<LookFinding>& findings) {
  const QStringList head = {QStringLiteral("scene"), QStringLiteral("window"), QStringLiteral("widget"),
                            QStringLiteral("text"), QStringLiteral("shortfall")};
  std::vector<QStringList> rows{head};
  for (const LookFinding& f : findings) rows.push_back({f.scene, f.window, f.widget, f.text, f.problem});
  // The heading row takes part in the widths, so a column is never narrower than its title; with
  // no findings the table is the heading alone.
  std::vector<qsizetype> width(head.size(), 0);
  for (const QStringList& row : rows)
    for (qsizetype c = 0; c < row.size(); ++c) width[std::size_t(c)] = std::max(width[std::size_t(c)], row[c].size());
  QString out;
  for (const QStringList& row : rows) {
    // Each column but the last is padded to its widest entry plus two spaces: with a longest scene
    // name of 8 characters, the next column starts after 10. The last is left unpadded, so rows
    // carry no trailing blanks.
    for (qsizetype c = 0; c < row.size(); ++c)
      out += c + 1 < row.size() ? row[c].leftJustified(width[std::size_t(c)] + 2) : row[c];
    out += QLatin1Char('\n');
  }
  return out;
}

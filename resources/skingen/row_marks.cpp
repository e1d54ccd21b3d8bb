/*
 * Paints two marks side by side into one 32 by 16 strip and saves it as a single BMP, the star in
 * cell 0 and the screen in cell 1.
 */
#include "row_marks.h"

#include <QtMath>

#include "paint.h"

namespace skin {
namespace {

constexpr int kMark = 16;

// A five-pointed star in the warning amber.
void DrawStar(QPainter& p, const QRectF& box) {
  QPainterPath star;
  // The points reach 7 above the centre but only about 5.7 below it (7 times sin 54°), so the
  // centre sits 0.6 lower to balance the star in its cell.
  const QPointF c = box.center() + QPointF(0, 0.6);
  const double outer = 7.0, inner = 2.9;
  // Odd steps take the inner radius. Y grows downwards, so -90 degrees starts at the top point.
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? inner : outer;
    const double a = qDegreesToRadians(-90.0 + 36.0 * i);
    const QPointF pt = c + QPointF(r * std::cos(a), r * std::sin(a));
    if (i == 0) star.moveTo(pt);
    else star.lineTo(pt);
  }
  star.closeSubpath();
  p.setPen(QPen(kAmber.darker(115), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kAmber);
  p.drawPath(star);
}

// A small screen on its stand in the accent blue.
void DrawScreen(QPainter& p, const QRectF& box) {
  const QRectF screen(box.left() + 2.5, box.top() + 3.5, 11, 8);
  p.setPen(QPen(kAccent, 1.75, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(0xE3, 0xEE, 0xFF));
  p.drawRoundedRect(screen, 1.5, 1.5);
  p.drawLine(QPointF(box.left() + 6, box.top() + 14), QPointF(box.left() + 10, box.top() + 14));
}

}  // namespace

bool WriteRowMarks(const QString& res) {
  QImage strip = NewImage(2 * kMark, kMark, Qt::white);
  {
    // The painter ends with this block, before the strip is converted.
    QPainter p(&strip);
    SetupPainter(p);
    DrawStar(p, QRectF(0, 0, kMark, kMark));
    DrawScreen(p, QRectF(kMark, 0, kMark, kMark));
  }
  return strip.convertToFormat(QImage::Format_RGB888).save(res + "/168.bmp", "BMP");
}

}  // namespace skin

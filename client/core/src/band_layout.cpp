#include "core/band_layout.h"

#include <QFontMetrics>

#include <algorithm>

void DrawControlBand(QPainter& p, const QImage& face, int width, int top) {
  if (face.isNull()) return;
  constexpr int kSourceTop = 395;
  const QRect parts[][2] = {
      {{0, top, 295, kControlBandHeight}, {0, kSourceTop, 295, kControlBandHeight}},
      {{width - 183, top, 184, kControlBandHeight}, {301, kSourceTop, 184, kControlBandHeight}},
      {{295, top, width - 478, kControlBandHeight}, {296, kSourceTop, 5, kControlBandHeight}},
  };
  for (const auto& part : parts)
    if (part[0].width() > 0) p.drawImage(part[0], face, part[1]);
}

QRect BufferLabelRect(int w, int h, const QFont& font, const QString& text) {
  const QFontMetrics fm(font);
  const int lw = std::max(35, fm.horizontalAdvance(text) + 2);
  const int lh = std::max(8, fm.height());
  return QRect(w - 3 - lw, h - 46 - lh / 2, lw, lh);
}

QRect BufferBarRect(int w, int h, const QRect& label) {
  // The skin's width, w - 43, while the label keeps to its 35 px; a wider
  // text takes its room from the bar, which stops a pixel short of it.
  return QRect(4, h - 50, std::max(0, std::min(w - 43, label.left() - 5)), 8);
}

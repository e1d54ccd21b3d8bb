/*
 * Cuts windows to a shape, either a given region or the parts of an image that are not in the key
 * colour.
 */
#include "platform/ui/shape.h"

#include <QBitmap>
#include <QWidget>

void SetWindowRgn(QWidget* window, const QRegion& region) {
  if (!window) return;
  if (region.isEmpty()) {
    window->clearMask();
  } else {
    window->setMask(region);
  }
}

QRegion RegionWithoutColour(const QImage& face, QRgb key) {
  if (face.isNull()) return {};
  // RGB32 pixels compare with full alpha, so a key of 0x00FF00FF becomes 0xFFFF00FF.
  const QImage mask = face.convertToFormat(QImage::Format_RGB32)
                          .createMaskFromColor(key | 0xFF000000u, Qt::MaskInColor);
  return QRegion(QBitmap::fromImage(mask));
}

// A null face gives an empty region, which removes the mask.
void SetColourKey(QWidget* window, const QImage& face, QRgb key) {
  SetWindowRgn(window, RegionWithoutColour(face, key));
}

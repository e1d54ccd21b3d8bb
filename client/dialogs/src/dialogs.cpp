/*
 * Shows the permission notice and turns a picture into a region, row by row, leaving out the
 * near-green pixels.
 */
#include "dialogs/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstring>

#include "core/app.h"
#include "core/lang_text.h"
#include "platform/ui/prompter.h"


LRESULT OnPermissionDenied(QWidget* parent) {
  ShowMessage(parent, LangText("TZ_S_PERMISSION_DENIED"), L"Message", MB_ICONINFORMATION,
              "TZ_S_PERMISSION_DENIED");
  return 0;
}

QRegion BitmapToRegion(const QImage& bitmap) {
  QRegion region;
  if (bitmap.isNull()) return region;
  // This format makes each pixel one QRgb, which the cast of the scan line relies on.
  const QImage img = bitmap.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int x = 0;
    while (x < img.width()) {
      auto isKey = [&](int i) {
        QRgb p = line[i];
        return qBlue(p) <= 17 && qGreen(p) >= 238 && qRed(p) <= 17;
      };
      while (x < img.width() && isKey(x)) ++x;
      // Each run of other pixels becomes a strip one pixel high; a row wholly green adds none.
      int start = x;
      while (x < img.width() && !isKey(x)) ++x;
      if (x > start) region += QRect(start, y, x - start, 1);
    }
  }
  return region;
}

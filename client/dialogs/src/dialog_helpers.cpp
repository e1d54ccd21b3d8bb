/*
 * Small aids for the dialogs: host paths, dragging a window by its body, the permission notice and
 * a window region cut from a picture. The functions stand alone. Only DragByBody leaves something
 * behind, an event filter that the window owns as a child and that goes away with it.
 */
#include "dialogs/dialog_helpers.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstring>

#include "core/app.h"
#include "core/lang_text.h"
#include "platform/base/paths.h"
#include "platform/ui/prompter.h"

std::wstring HostPath(const std::wstring& programPath) {
  return programPath.empty() ? std::wstring() : WideFromPath(ResolvePath(programPath));
}

namespace {

class BodyDrag : public QObject {
 public:
  explicit BodyDrag(QWidget* window) : QObject(window), window_(window) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != window_) return false;
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        dragging_ = m->button() == Qt::LeftButton;
        // The grip is the pointer's distance from the frame's corner, so the window keeps its
        // place under the pointer while it moves.
        from_ = m->globalPosition().toPoint() - window_->frameGeometry().topLeft();
        break;
      }
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (dragging_ && (m->buttons() & Qt::LeftButton))
          window_->move(m->globalPosition().toPoint() - from_);
        break;
      }
      case QEvent::MouseButtonRelease: dragging_ = false; break;
      default: break;
    }
    // The events are only watched, so the window still handles them itself.
    return false;
  }

 private:
  QWidget* window_;
  QPoint from_;
  bool dragging_ = false;
};

}  // namespace

void DragByBody(QWidget* window) {
  if (window) window->installEventFilter(new BodyDrag(window));
}

LRESULT OnPermissionDenied(QWidget* parent) {
  ShowMessage(parent, LangText("TZ_S_PERMISSION_DENIED"), L"Message", MB_ICONINFORMATION,
              "TZ_S_PERMISSION_DENIED");
  return 0;
}

QRegion BitmapToRegion(const QImage& bitmap) {
  QRegion region;
  if (bitmap.isNull()) return region;
  const QImage img = bitmap.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int x = 0;
    while (x < img.width()) {
      // Near-pure green marks the pixels to leave out: red 10, green 250, blue 5 counts, green 230
      // does not.
      auto isKey = [&](int i) {
        QRgb p = line[i];
        return qBlue(p) <= 17 && qGreen(p) >= 238 && qRed(p) <= 17;
      };
      while (x < img.width() && isKey(x)) ++x;
      int start = x;
      while (x < img.width() && !isKey(x)) ++x;
      // A row 10 wide with green at 0-2 and 7-9 adds one strip from x 3, 4 wide. A green end gives
      // start == width and adds nothing.
      if (x > start) region += QRect(start, y, x - start, 1);
    }
  }
  return region;
}

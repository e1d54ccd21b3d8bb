/*
 * Shows a turning arc over its parent between Run(true) and Run(false); a timer advances the step
 * and asks for a repaint, while mouse events pass through to what lies beneath.
 */
#include "core/connecting_spinner.h"

#include <QPainter>

#include <algorithm>

TZ_UI_ConnectingSpinner::TZ_UI_ConnectingSpinner(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Twelve steps of 83 ms make one turn in about a second.
  timer_.setInterval(83);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % 12;
    update();
  });
  hide();
}

void TZ_UI_ConnectingSpinner::Run(bool on) {
  if (on) {
    step_ = 0;
    timer_.start();
    show();
    raise();
  } else {
    timer_.stop();
    hide();
  }
}

void TZ_UI_ConnectingSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Leaves 2 pixels on each side, since half of the 2.5 wide pen falls outside the ring.
  const int side = std::min(width(), height()) - 4;
  const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
  p.setPen(QPen(QColor(0x3A, 0x3F, 0x4A), 2.5));
  p.drawEllipse(ring);
  QPen arc(QColor(0x2F, 0x8C, 0xFF), 2.5);
  arc.setCapStyle(Qt::RoundCap);
  p.setPen(arc);
  // A quarter turn of accent, moved on by a twelfth each step (Qt counts
  // sixteenths of a degree, anticlockwise).
  p.drawArc(ring, (90 - step_ * 30) * 16, -90 * 16);
}

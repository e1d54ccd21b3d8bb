// A window drawn the way the screen shows it, twice at once: once as it is
// and once with every text left out, with a record of each text it drew
// (what, in which font and colour, where, under which clip, by which
// widget). The pixels behind a text are then known exactly, and so is any
// part of a text that the clip or a later drawing hides.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <vector>

struct TextRun {
  QString text;
  QFont font;
  QColor colour;         // the pen's colour, the painter's opacity in its alpha
  QPointF origin;        // the baseline's start, in the painter's coordinates
  QTransform transform;  // painter coordinates to the window's pixels
  bool clipped = false;  // drawn under a clip (else only the window bounds it)
  QRegion clip;          // in the window's pixels, when clipped
  QPointer<QWidget> widget;  // whose paint event drew it
};

struct WindowRender {
  QImage withText;  // ARGB32, the window's size
  QImage bare;      // the same without any text
  std::vector<TextRun> runs;
};

// Draws the window (and its children) as its paint events draw it.
WindowRender RenderWindow(QWidget* window);

// The pixels one run's glyphs cover, without any clip: coverage 0..255 in an
// 8-bit image of the window's size.
QImage RunCoverage(const TextRun& run, QSize window);

// Returns once the display shows the widget's window and its geometry has
// held for a few rounds: on a loaded machine the window manager's placing
// and the first expose can come several event rounds after show().
void SettleShown(QWidget* w);

// A small animated GIF89a writer (palette of up to 256 colours, LZW).
#pragma once

#include <QImage>
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QVector>

// One image of a GIF: placed at (left, top) of the screen, shown delayCs
// hundredths of a second, then disposed of by the method (0-3).
struct GifFrameSpec {
    QImage image;
    int left = 0, top = 0;
    int delayCs = 0;
    int disposal = 0;
    int transparentIndex = -1;  // the palette entry shown as see-through; -1 none
};

// The bytes of a GIF89a of the given screen size that loops forever; every
// pixel is mapped to the nearest palette entry. Empty when the palette is
// empty or holds more than 256 colours.
QByteArray EncodeGif(QSize screen, const QVector<GifFrameSpec>& frames, const QVector<QRgb>& palette);

// Writes frames (all of one size, already reduced to the palette) looping
// forever, each shown delayCs hundredths of a second. Every pixel is mapped to
// the nearest palette entry; with a transparent entry, what is behind the
// picture shows through its pixels and each frame is cleared before the
// next. Returns false when the file cannot be written.
bool WriteAnimatedGif(const QString& path, const QVector<QImage>& frames,
                      const QVector<QRgb>& palette, int delayCs, int transparentIndex = -1);

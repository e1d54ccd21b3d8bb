// A small animated GIF89a writer (palette of up to 256 colours, LZW).
#pragma once

#include <QImage>
#include <QString>
#include <QVector>

// Writes frames (all of one size, already reduced to the palette) looping
// forever, each shown delayCs hundredths of a second. Every pixel is mapped to
// the nearest palette entry. Returns false when the file cannot be written.
bool WriteAnimatedGif(const QString& path, const QVector<QImage>& frames,
                      const QVector<QRgb>& palette, int delayCs);

// Window shapes: a window region, and a colour key that makes one colour of
// a window's face transparent (layered windows with a colour key).
#pragma once

#include <QColor>
#include <QImage>
#include <QRegion>

class QWidget;

// Limits the window to the region (an empty region removes the limit).
void SetWindowRgn(QWidget* window, const QRegion& region);
// The part of `face` that is not exactly `key`.
QRegion RegionWithoutColour(const QImage& face, QRgb key);
// Makes every pixel of `face` (the window's background picture) that has
// colour `key` transparent, by shaping the window.
void SetColourKey(QWidget* window, const QImage& face, QRgb key);

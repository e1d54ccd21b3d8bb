// Transparent key colours of skin pictures.
#pragma once

#include <QImage>
#include <QRgb>

// The picture as ARGB with every pixel of the key colour made clear.
QImage KeyOutColour(const QImage& picture, QRgb key);

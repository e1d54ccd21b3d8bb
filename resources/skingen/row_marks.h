// Bitmap 168: the row marks of the Channel page's list, 16-pixel images on
// white (the list's mask colour): 0 a favourite's star, 1 a channel.
#pragma once

#include <QString>

namespace skin {

// Writes res/168.bmp; false when it cannot be written.
bool WriteRowMarks(const QString& resFolder);

}  // namespace skin

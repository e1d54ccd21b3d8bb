// The setup wizard's bitmaps: its icon, the start page's task pictures, the
// direct-connection picture and the Wi-Fi signal strip.
#pragma once

#include <QString>

namespace skin {

// Writes res/<id>.bmp for each; false when one cannot be written.
bool WriteWizardBitmaps(const QString& resFolder);

}  // namespace skin

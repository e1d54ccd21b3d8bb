// Fonts asked for by cell height, as a font record with a positive height
// asks for them: the largest pixel size whose line height fits.
#pragma once

#include <QFont>
#include <QString>

QFont CellHeightFont(const QString& face, int cellHeight, bool bold);

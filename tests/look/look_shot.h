// The places in a road where a window is worth a picture and a look check.
// The road runs as it always does; the environment says what more it does:
//   CORVANE_SHOTS_OUT      folder to save the pictures in (scripts/shots)
//   CORVANE_LOOK_OUT       file the look check appends its findings to, one
//                          per line, tab-separated (the look check)
//   CORVANE_LOOK_LANGUAGE  the language to run in: the client's language
//                          name (English, Japanese ...) or the wizard's
//                          column (eng, jpn ...); unset: the first one
//   CORVANE_SHOTS_AS       "picture=file ...": only these pictures are
//                          saved, as these files
// Pictures are made in the first language, or in another with
// CORVANE_SHOTS_AS.
#pragma once

#include <QRect>
#include <QString>

class QWidget;

namespace look {

// The language asked for, or the given first one.
QString Language(const QString& first);

// Whether pictures are wanted, and where.
bool Pictures();
QString PictureFile(const QString& name);

// Whether the look check runs.
bool Checking();

// Checks every visible window under the scene's name (when checking).
void Check(const QString& scene);

// A picture of the widget as it draws itself, then the check.
void Shot(QWidget* w, const QString& name);
// A picture of a part of the screen (what the window system shows), then
// the check.
void ScreenShot(const QRect& area, const QString& name);

}  // namespace look

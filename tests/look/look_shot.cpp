/*
 * Turns one point of a test's run into a saved picture, a look check, or both, as environment
 * variables ask. Shot and ScreenShot first let the window settle, then hand the image to
 * SavePicture and the scene's name to Check, which appends the audit's findings to a file. The
 * variables are read afresh at each call, so no state is kept here, and with none set the pictures
 * and the check are skipped.
 */
#include "look_shot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <cstdio>

#include "look_audit.h"
#include "look_render.h"

namespace look {

namespace {

// Tabs separate the columns and newlines the records, so neither may occur inside a field.
QString Clean(QString s) {
  s.replace(QLatin1Char('\t'), QLatin1Char(' '));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return s;
}

// CORVANE_SHOTS_AS: "picture=file ...", the only pictures saved, and their
// files; unset: every picture under its own name.
QString SavedAs(const QString& name) {
  const QString as = qEnvironmentVariable("CORVANE_SHOTS_AS");
  if (as.isEmpty()) return name;
  // With "main=start" in the list, main.png is saved as start; a name not listed falls through to
  // the empty string, which SavePicture takes as "do not save".
  for (const QString& pair : as.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    if (pair.section(QLatin1Char('='), 0, 0) == QFileInfo(name).completeBaseName())
      return pair.section(QLatin1Char('='), 1);
  return {};
}

void SavePicture(const QImage& img, const QString& name) {
  if (!Pictures() || SavedAs(name).isEmpty()) return;
  const QString file = PictureFile(SavedAs(name));
  if (img.isNull() || !img.save(file, "PNG")) std::fprintf(stderr, "shots: could not save %s\n", qPrintable(file));
}

}  // namespace

QString Language(const QString& first) {
  const QString asked = qEnvironmentVariable("CORVANE_LOOK_LANGUAGE");
  return asked.isEmpty() ? first : asked;
}

bool Pictures() {
  return !qEnvironmentVariable("CORVANE_SHOTS_OUT").isEmpty() &&
         (qEnvironmentVariable("CORVANE_LOOK_LANGUAGE").isEmpty() || !qEnvironmentVariable("CORVANE_SHOTS_AS").isEmpty());
}

QString PictureFile(const QString& name) {
  const QString dir = qEnvironmentVariable("CORVANE_SHOTS_OUT");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + (name.endsWith(QLatin1String(".png")) ? name : name + QStringLiteral(".png"));
}

bool Checking() { return !qEnvironmentVariable("CORVANE_LOOK_OUT").isEmpty(); }

void Check(const QString& scene) {
  const QString out = qEnvironmentVariable("CORVANE_LOOK_OUT");
  if (out.isEmpty()) return;
  LookAudit audit;
  const auto found = audit.Scene(scene);
  QFile file(out);
  // Appending keeps the lines of scenes checked before this one.
  if (!file.open(QIODevice::Append | QIODevice::Text)) {
    std::fprintf(stderr, "look: cannot write %s\n", qPrintable(out));
    return;
  }
  // An empty line per scene: the check knows the scene was seen.
  QString lines = QStringLiteral("scene\t") + Clean(scene) + QLatin1Char('\n');
  for (const LookFinding& f : found)
    lines += QStringList{Clean(f.scene), Clean(f.window), Clean(f.widget), Clean(f.text), Clean(f.problem)}.join(
                 QLatin1Char('\t')) +
             QLatin1Char('\n');
  file.write(lines.toUtf8());
  if (!found.empty()) std::fprintf(stderr, "%s", qPrintable(FindingsTable(found)));
}

void Shot(QWidget* w, const QString& name) {
  SettleShown(w);
  SavePicture(w->grab().toImage(), name);
  Check(QFileInfo(name).completeBaseName());
}

void ScreenShot(const QRect& area, const QString& name) {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // Without an active window this passes null, and SettleShown then runs one round of events.
  SettleShown(QApplication::activeWindow());
  if (Pictures()) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the image is null, which SavePicture reports instead of saving.
    SavePicture(screen ? screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage() : QImage(),
                name);
  }
  Check(QFileInfo(name).completeBaseName());
}

}  // namespace look

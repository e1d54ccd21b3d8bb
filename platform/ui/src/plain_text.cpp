// Labels show their text as it is. A QLabel left at Qt's automatic format
// renders anything that looks like markup as rich text: a box's version
// text, a file name from the box or from disk, a network name could draw
// headings, load images from the local disk or read /dev/zero without end.
// None of the program's own texts is markup, so every label in the process
// is switched to plain text before it is first laid out or shown (a label
// is polished before either; message boxes and tool tips draw their text
// with labels too).
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>

namespace {

class PlainTextLabels : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish)
      if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() != Qt::PlainText)
        label->setTextFormat(Qt::PlainText);
    return false;
  }
};

// Runs whenever an application object is made in a process that loads this
// library, the program's and every test's alike.
void InstallPlainTextLabels() {
  QCoreApplication* app = QCoreApplication::instance();
  app->installEventFilter(new PlainTextLabels(app));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallPlainTextLabels)

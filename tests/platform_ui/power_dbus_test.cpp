// The production power control on a private session bus: the screen saver is
// inhibited while asked and released afterwards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <atomic>

#include "platform/ui/power.h"

class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  std::atomic<int> inhibits{0};
  std::atomic<int> releases{0};
  std::atomic<uint> releasedCookie{0};

 public slots:
  uint Inhibit(const QString& app, const QString& reason) {
    // A call with an empty app or reason is not counted, so the expected count of 1 also shows
    // that both were given.
    if (!app.isEmpty() && !reason.isEmpty()) ++inhibits;
    return 4711;
  }
  void UnInhibit(uint cookie) {
    // Stored before the count goes up: whoever sees releases at 1 also sees the cookie.
    releasedCookie = cookie;
    ++releases;
  }
};

namespace {

TEST(SystemPower, InhibitsTheScreenSaverOnThePrivateSessionBus) {
  if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
    GTEST_SKIP() << "no dbus-daemon";
  }
  int argc = 1;
  char name[] = "power_dbus";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  QProcess daemon;
  daemon.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address")});
  ASSERT_TRUE(daemon.waitForStarted(10000));
  QByteArray address;
  while (!address.contains('\n') && daemon.waitForReadyRead(10000)) address += daemon.readAll();
  address = address.trimmed();
  ASSERT_FALSE(address.isEmpty());
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);

  // The service answers from a thread of its own, so the production code's
  // blocking calls get their replies.
  QThread serviceThread;
  FakeScreenSaver saver;
  saver.moveToThread(&serviceThread);
  serviceThread.start();
  bool registered = false;
  // Runs on the service thread, where saver lives. Blocking keeps the captured locals valid and
  // has the name registered before the first inhibit call.
  QMetaObject::invokeMethod(
      &saver,
      [&] {
        QDBusConnection c = QDBusConnection::connectToBus(QString::fromUtf8(address),
                                                          QStringLiteral("fake-screensaver"));
        registered = c.registerService(QStringLiteral("org.freedesktop.ScreenSaver")) &&
                     c.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                      QDBusConnection::ExportAllSlots);
      },
      Qt::BlockingQueuedConnection);
  ASSERT_TRUE(registered);

  CurrentPower().SetScreenSaverActive(false);
  EXPECT_EQ(saver.inhibits.load(), 1);
  CurrentPower().SetScreenSaverActive(false);  // already held: no second inhibit
  EXPECT_EQ(saver.inhibits.load(), 1);
  CurrentPower().SetScreenSaverActive(true);
  // The release may arrive after the call returns, so poll for up to 100 × 20 ms = 2 s.
  for (int i = 0; i < 100 && saver.releases.load() == 0; ++i) QThread::msleep(20);
  EXPECT_EQ(saver.releases.load(), 1);
  EXPECT_EQ(saver.releasedCookie.load(), 4711u);

  // Done while the service thread still runs its event loop; after quit() a blocking call would
  // never return.
  QMetaObject::invokeMethod(
      &saver, [] { QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver")); },
      Qt::BlockingQueuedConnection);
  serviceThread.quit();
  serviceThread.wait();
  daemon.terminate();
  daemon.waitForFinished(10000);
}

}  // namespace

#include "power_dbus_test.moc"

/*
 * Holds off the screen saver and power management over the session D-Bus, and powers the machine
 * off through systemctl. Turning the screen saver off takes up to two inhibits, and turning it on
 * gives them back with the cookies the services returned. Callers reach it through CurrentPower(),
 * which prefers an object set with SetPower() to the built-in one. Built without
 * CORVANE_HAVE_DBUS, the inhibit calls do nothing.
 */
#include "platform/ui/power.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#ifdef CORVANE_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#endif

namespace {

class SystemPower : public Power {
 public:
  ~SystemPower() override { Release(); }

  void SetScreenSaverActive(bool active) override {
    if (active) {
      Release();
    } else {
      Inhibit();
    }
  }

  void KeepAwake() override {}  // the inhibit holds while it is taken

  // True means that systemctl was started, not that the machine will go down.
  bool Shutdown() override {
    // Fixed program and arguments; nothing from outside reaches the command.
    return QProcess::startDetached(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
  }

 private:
  void Inhibit() {
#ifdef CORVANE_HAVE_DBUS
    // A second round would overwrite the cookies, and the first inhibits could then not be given
    // back.
    if (inhibited_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    const QString app = QStringLiteral("Duvuriz 2012");
    const QString why = QStringLiteral("Watching TV");
    QDBusInterface ss(QStringLiteral("org.freedesktop.ScreenSaver"),
                      QStringLiteral("/org/freedesktop/ScreenSaver"),
                      QStringLiteral("org.freedesktop.ScreenSaver"), bus);
    if (ss.isValid()) {
      QDBusReply<uint> r = ss.call(QStringLiteral("Inhibit"), app, why);
      if (r.isValid()) screenCookie_ = r.value(), haveScreen_ = true;
    }
    QDBusInterface pm(QStringLiteral("org.freedesktop.PowerManagement"),
                      QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                      QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), bus);
    if (pm.isValid()) {
      QDBusReply<uint> r = pm.call(QStringLiteral("Inhibit"), app, why);
      if (r.isValid()) powerCookie_ = r.value(), havePower_ = true;
    }
    // Set even when neither service answered, so they are not asked again until Release(). Without
    // a bus connection the early return leaves it false, and the next call tries again.
    inhibited_ = true;
#endif
  }

  void Release() {
#ifdef CORVANE_HAVE_DBUS
    if (!inhibited_) return;
    inhibited_ = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (haveScreen_) {
      QDBusInterface ss(QStringLiteral("org.freedesktop.ScreenSaver"),
                        QStringLiteral("/org/freedesktop/ScreenSaver"),
                        QStringLiteral("org.freedesktop.ScreenSaver"), bus);
      ss.call(QStringLiteral("UnInhibit"), screenCookie_);
      haveScreen_ = false;
    }
    if (havePower_) {
      QDBusInterface pm(QStringLiteral("org.freedesktop.PowerManagement"),
                        QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                        QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), bus);
      pm.call(QStringLiteral("UnInhibit"), powerCookie_);
      havePower_ = false;
    }
#endif
  }

  bool inhibited_ = false;
  bool haveScreen_ = false;
  bool havePower_ = false;
  // The cookies count only while their have flags are true; the value 0 alone does not mean
  // "none".
  unsigned screenCookie_ = 0;
  unsigned powerCookie_ = 0;
};

Power* g_power = nullptr;

}  // namespace

Power& CurrentPower() {
  static SystemPower system;
  return g_power ? *g_power : system;
}

// The object stays the caller's and must outlive its use here; null brings the built-in one back.
void SetPower(Power* power) { g_power = power; }

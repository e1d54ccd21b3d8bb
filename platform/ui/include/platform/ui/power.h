// Screen saver, sleep and shut-down. Production inhibits the screen saver and
// sleep through D-Bus while asked to, when a session bus exists (else it does
// nothing); shut-down happens only through Shutdown(). Tests install
// FakePower, so nothing in a test can power the machine off.
#pragma once

class Power {
 public:
  virtual ~Power() = default;
  // false: keep the screen on and the PC awake until set true again.
  virtual void SetScreenSaverActive(bool active) = 0;
  // Called every second while the program wants the PC awake.
  virtual void KeepAwake() = 0;
  // Forced shut-down of the PC; true when it was requested.
  virtual bool Shutdown() = 0;
};

Power& CurrentPower();
void SetPower(Power* power);  // nullptr restores production

class FakePower : public Power {
 public:
  void SetScreenSaverActive(bool active) override {
    screenSaverActive = active;
    ++changes;
  }
  void KeepAwake() override { ++keepAwakeCalls; }
  bool Shutdown() override {
    ++shutdowns;
    return shutdownResult;
  }

  bool screenSaverActive = true;
  int changes = 0;
  int keepAwakeCalls = 0;
  int shutdowns = 0;
  bool shutdownResult = true;
};

// What the task dialogs' tests share: a Qt application, scripted prompts, a
// virtual timer service and a fixed clock in UTC, and a block as the box
// sends it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "box_task_maker.h"
#include "core/app.h"
#include "core/event_bridge.h"
#include "core/receivers.h"
#include "dialogs/box_rec_records.h"
#include "platform/ui/clock.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"

inline void EnsureQtApp() {
  static int argc = 1;
  static char arg0[] = "dialogs_test";
  static char* argv[] = {arg0, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Seconds since 1970 of a UTC calendar time.
inline std::int64_t Utc(int y, int mo, int d, int h, int mi, int s = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return static_cast<std::int64_t>(::timegm(&tm));
}

inline BoxRecInfo MakeBlock(const char* clock, std::int32_t freeMb = 20000) {
  BoxRecInfo b{};
  b.marker = kBoxRecInfoMarker;
  std::memcpy(b.clockText, clock, std::strlen(clock));
  b.timeZoneIndex = 14;
  b.storageCount = 1;
  b.storages[0].storageId = 1;
  std::memcpy(b.storages[0].storageName, "USB-DISK", 8);
  b.storages[0].freeMB = freeMb;
  return b;
}

class DialogEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EnsureQtApp();
    SetPrompter(&prompter_);
    SetTimerService(&timers_);
    SetClock(&clock_);
    theApp.m_pNetManager = nullptr;
    theApp.m_config.m_nBoxKind = 0;
    theApp.m_config.m_Language = 0;
    theApp.m_config.m_arrChannels.clear();
    g_boxRecInfo = BoxRecInfo{};
  }
  void TearDown() override {
    QCoreApplication::processEvents();
    SetClock(nullptr);
    SetTimerService(nullptr);
    SetPrompter(nullptr);
    g_boxRecInfo = BoxRecInfo{};
    ClearAllReceivers();
  }
  // The text keys of the message boxes shown so far.
  std::vector<std::string> Keys() const {
    std::vector<std::string> out;
    for (const PromptRecord& r : prompter_.messages()) out.push_back(r.key);
    return out;
  }
  bool Shown(const std::string& key) const {
    for (const std::string& k : Keys())
      if (k == key) return true;
    return false;
  }

  ScriptedPrompter prompter_;
  VirtualTimerService timers_;
  FixedClock clock_{0};
};

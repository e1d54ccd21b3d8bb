/*
 * Holds the test program's single QApplication: App makes it on the first call and returns the
 * same one afterwards, and a global gtest environment deletes it after the last test.
 */
#include "qt_app.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {
QApplication* g_app = nullptr;

class QtEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete g_app;
    g_app = nullptr;
  }
};
// gtest owns the registered environment and deletes it itself, so nothing here may.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

QApplication* App() {
  // QApplication keeps referring to argc and argv for its whole life, so they are static and not
  // locals.
  static int argc = 1;
  static char name[] = "platform_media_tests";
  static char* argv[] = {name, nullptr};
  if (!g_app) g_app = new QApplication(argc, argv);
  return g_app;
}

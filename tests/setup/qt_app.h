// The one QApplication of a test program that drives the wizard's widgets.
#pragma once

#include <QApplication>

inline QApplication& TestQtApp() {
  static int argc = 1;
  static char name[] = "setup_app_test";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

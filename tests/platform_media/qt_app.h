// One Qt application for the test program, made on first use and deleted
// when the tests end.
#pragma once

class QApplication;
QApplication* App();

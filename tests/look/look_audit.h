// What a user sees, measured: every window on screen is drawn as its paint
// events draw it, and every text in it is checked for
//   - contrast: its colour against the pixels behind it reaches 4.5:1; a
//     control that is off may go lower, but must look different from the
//     same control when on;
//   - fit: none of its glyphs is cut off by the widget or hidden under other
//     drawing, and no list row is shortened with an ellipsis;
// and every check box and radio must look different ticked and unticked.
// Combo boxes are opened and tool tips shown, and their popups checked too.
#pragma once

#include <QString>

#include <vector>

class QWidget;

struct LookFinding {
  QString scene;
  QString window;
  QString widget;
  QString text;
  QString problem;
};

class LookAudit {
 public:
  // Checks every visible window now; returns the findings of this scene.
  std::vector<LookFinding> Scene(const QString& scene);
  // Checks one window (and its combo popups, tool tips and check marks).
  std::vector<LookFinding> Window(QWidget* window, const QString& scene);

  // Lower bound of the contrast of an enabled control's text.
  static constexpr double kMinContrast = 4.5;
};

// WCAG contrast ratio of two opaque colours, 1 to 21.
double ContrastRatio(unsigned rgbA, unsigned rgbB);

// A table of findings, one per line, columns aligned.
QString FindingsTable(const std::vector<LookFinding>& findings);

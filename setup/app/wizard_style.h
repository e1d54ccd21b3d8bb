// The wizard's own look, set once at start: Qt's Fusion style with its light
// palette whatever the desktop's theme, so the white pages, the cyan
// information fields and their dark texts read as the wizard draws them.
#pragma once

class QApplication;

void ApplyWizardStyle(QApplication& app);

// One application style for everything the program shows beyond its skinned
// windows: message boxes, tool tips, popup menus, input fields and dialogs
// take the skin's dark palette, and message-box icons are drawn in the skin's
// line style.
#pragma once

class QApplication;

void ApplyAppStyle(QApplication& app);

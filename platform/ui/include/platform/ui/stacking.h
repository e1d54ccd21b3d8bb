// Where a top-level window of the program lies among the windows of the
// screen.
#pragma once

class QWidget;

// Puts `window` (shown) directly above `owner` in the screen's stacking
// order, so that it stays under every window of another program that lies
// over `owner`. A window being mapped is put on top of everything by the
// window system: a small window that floats over its owner is put back in
// its place this way. Through the window manager where one runs
// (_NET_RESTACK_WINDOW), else directly; nothing on displays without X.
void StackJustAbove(QWidget* window, const QWidget* owner);

// Gives the core (core/dialog_openers.h) the real dialogs of this library.
#pragma once

// Sets every opener of DialogOpeners() to this library's window. The
// program calls it once at start-up, before the application object runs.
void InstallDialogs();

// Linked into a program (a test) that wants the real dialogs without
// calling InstallDialogs() itself.
#include "dialogs/install.h"

namespace {
const bool g_installed = (InstallDialogs(), true);
}  // namespace

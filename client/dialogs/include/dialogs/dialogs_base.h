// The base of the dialogs that run modally through the Prompter (the core
// keeps it: the windows it owns for the whole run derive from it).
#pragma once

#include "core/modal_dialog.h"

// The side panes the application object creates at start-up. Their windows
// are created by the main window.
#pragma once

#include <QDialog>

#include "core/dvbt_pad.h"
#include "core/full_screen_pane.h"
#include "core/login_dialog.h"
#include "core/osd.h"
#include "core/play_list.h"
#include "core/right_panel.h"

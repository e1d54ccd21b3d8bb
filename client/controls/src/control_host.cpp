/*
 * Serves the host last set, which isn't owned here; null restores the default.
 */
#include "controls/control_host.h"

namespace {
TZ_UI_ControlHost g_defaultHost;
TZ_UI_ControlHost* g_host = nullptr;
}  // namespace

TZ_UI_ControlHost& ControlHost()
{
    return g_host ? *g_host : g_defaultHost;
}

void SetControlHost(TZ_UI_ControlHost* host)
{
    g_host = host;
}

// The relay client's settings live with the library's (TZ_NET_Settings::relay).
#pragma once

#include "net/settings.h"

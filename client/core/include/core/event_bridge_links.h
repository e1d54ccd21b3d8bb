// The bridge's names for the one interface to the two libraries
// (core/libraries.h), kept while event_bridge.cpp still spells them so.
#pragma once

#include "core/libraries.h"

using TZ_UI_NetLink = TZ_UI_Libraries;
using TZ_UI_PlayerLink = TZ_UI_Libraries;
inline TZ_UI_Libraries& NetLink() { return Libraries(); }
inline TZ_UI_Libraries& PlayerLink() { return Libraries(); }

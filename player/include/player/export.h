// What the player library exports. The library builds with hidden
// visibility; only declarations marked here are seen by its callers.
#pragma once

#define CORVANE_PLAYER_API __attribute__((visibility("default")))

// What the network library exports. The library builds with hidden
// visibility; only declarations marked here are seen by its callers.
#pragma once

#define CORVANE_NET_API __attribute__((visibility("default")))

// "Is the PC online": injectable so tests on loopback behave like a PC on a
// LAN. The default answers from the local interfaces (one that is up and not
// loopback, with an address), sending nothing.
#pragma once

#include <functional>

using OnlineCheck = std::function<bool()>;

bool IsPcOnline();
void SetOnlineCheck(OnlineCheck check);  // empty restores the default

// Tuning a channel of the channel table by its id: the one command every
// pane (keypad, channel lists, main window) sends.
#pragma once

#include <string>

// Sends the tune command for the channel whose id this is. On a relay-ID
// link the relay's mapping gives the box's own id, which the table holds
// (the asked-for id is kept as the pending channel). False, and nothing
// sent, for an id the table lacks, an id the relay does not map, or a
// mapped id the table lacks.
bool SendChannelCommand(int id);

// The box ID of the current login (its UserData folder and history.ini).
std::wstring CurrentBoxId();
// [Last Channel] channel of the current box's history.ini: the channel the
// box last confirmed.
void WriteLastChannel(int id);

// The player's trace log: Message.log in the current directory, the same
// file (and the same writer) as the program's own log lines.
#pragma once

// Appends the formatted text unchanged (the text carries its own line end).
// The first write of the process, the player's or the program's, deletes the
// previous run's file.
void TZ_AV_Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

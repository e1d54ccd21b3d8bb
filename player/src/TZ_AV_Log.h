// The player's trace log: Message.log in the current directory.
#pragma once

// Appends the formatted text unchanged (the text carries its own line end).
// The first call of the process deletes the previous run's file.
void TZ_AV_Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Trace lines of the client program in Message.log in the current directory.
#pragma once

// Appends text unchanged (callers end it with "\n"); the run's first write to
// Message.log, this or the player library's, deletes the old file first. A
// file that cannot be opened is skipped.
void WriteLogLine(const char* text);

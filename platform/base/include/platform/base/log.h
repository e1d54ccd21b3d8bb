// Debug lines of the libraries: printf-style, to standard output, silenced
// when the environment sets CORVANE_QUIET=1. They carry no behaviour.
#pragma once

// Prints one line (a newline is added when the text lacks one).
void TraceLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// True when traces are printed.
bool TraceEnabled();

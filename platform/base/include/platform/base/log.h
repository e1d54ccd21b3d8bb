// Debug lines of the libraries: printf-style, to standard output, only when
// the environment sets CORVANE_TRACE=1 (the debug channel is off otherwise,
// as a debugger's output is unseen without a debugger). They carry no
// behaviour; what a program must count, it counts elsewhere.
#pragma once

// Prints one line (a newline is added when the text lacks one).
void TraceLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// True when traces are printed.
bool TraceEnabled();

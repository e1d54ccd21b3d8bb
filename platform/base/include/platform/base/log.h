// Debug lines of the libraries: printf-style, to standard output, only when
// the environment sets CORVANE_TRACE=1 (the debug channel is off otherwise,
// as a debugger's output is unseen without a debugger). They carry no
// behaviour; what a program must count, it counts elsewhere.
#pragma once

#include <mutex>

// Prints one line (a newline is added when the text lacks one).
void TraceLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// True when traces are printed.
bool TraceEnabled();

// A plain-text log file in the current folder that each run starts afresh:
// the first write of the run deletes the old file, every write appends its
// text unchanged (no line end added). A file that cannot be opened is
// skipped, and one that takes nothing (a full disk) is not left empty.
// Writes from several threads keep their texts whole.
class RunLog {
 public:
  explicit RunLog(const char* fileName) : fileName_(fileName) {}
  void Write(const char* text);
  // Tests: the next write is the first of a run again.
  void Restart();
  // The file may be another run's that goes on beside this one: this run
  // adds to it and deletes nothing.
  void Continue();

 private:
  const char* fileName_;
  std::mutex lock_;
  bool first_ = true;
};

// Message.log: one per process, written by the program and by the player
// library alike, so that only the run's very first write empties it.
RunLog& MessageLog();

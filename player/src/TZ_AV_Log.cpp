#include "TZ_AV_Log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/base/log.h"

void TZ_AV_Log(const char* fmt, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  // The program's own lines go to the same file: one log, one first write.
  MessageLog().Write(text);
}

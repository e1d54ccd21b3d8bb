// Waits, tries and the stream path of the RTSP exchange, with the box's
// values as defaults. Each program that links to a box keeps them in its own
// settings record.
#pragma once

#include <string>

struct TZ_NET_RtspSettings {
  int connectPauseMs = 100;      // before the connection is opened
  int connectTries = 2;
  int connectTimeoutMs = 5000;   // each try
  int replyTimeoutMs = 4000;     // each reply
  std::string path = "jp2.mp4";
};

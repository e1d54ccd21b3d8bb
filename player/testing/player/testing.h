// What tests and benchmarks reach inside a TZ_AV_Manager: the graphs it
// holds. Not part of the library's face; the graphs' own headers are the
// player's private ones (player/src).
#pragma once

#include "player/TZ_AV_Manager.h"

struct TZ_AV_Testing {
  static TZ_AV_NetGraph* NetGraph(const TZ_AV_Manager& m) { return m.m_pNetGraph.get(); }
  static TZ_AV_FileGraph* FileGraph(const TZ_AV_Manager& m) { return m.m_pFileGraph.get(); }
};

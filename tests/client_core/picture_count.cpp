// The live graph's picture count, read through the player's private header.
#include "TZ_AV_NetGraph.h"
#include "player/TZ_AV_Manager.h"
#include "player/testing.h"

unsigned LivePicturesShown(TZ_AV_Manager& player) {
  TZ_AV_NetGraph* g = TZ_AV_Testing::NetGraph(player);
  return g ? g->FramesPlayed() : 0;
}

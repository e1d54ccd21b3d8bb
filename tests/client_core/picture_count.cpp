// The live graph's picture count, in a unit of its own: the player's private
// headers and the client's message table both name the player's messages.
#include "TZ_AV_NetGraph.h"
#include "player/TZ_AV_Manager.h"

unsigned LivePicturesShown(TZ_AV_Manager& player) {
  TZ_AV_NetGraph* g = player.NetGraph();
  return g ? g->FramesPlayed() : 0;
}

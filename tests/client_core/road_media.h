// What the simulated box streams on the roads: the generated test pictures
// (the 720 x 576 clip unless another is named) with the generated sound.
#pragma once

#include "sim/box_sim.h"
#include "testmedia/testmedia.h"

inline boxsim::AvMedia RoadMedia(const char* video = testmedia::kVideo720) {
  boxsim::AvMedia media;
  media.video = testmedia::AccessUnitsOf(testmedia::MediaPath(video));
  media.audio = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
  return media;
}

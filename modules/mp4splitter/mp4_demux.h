// "MP4 DeMux Filter": reads an MP4 file with libavformat and puts out its
// first H.264 track as avc1 (NAL units with 4-byte big-endian lengths, the
// parameter sets repeated in front of every key frame, as the decoder filter
// expects) and its first AAC track as raw AAC frames (configuration in the
// wave format's extra bytes). Seeking restarts both streams at the position
// (at the key frame before it with key-frame seeking).
//
// A reader thread parses the file into one bounded queue per pin (about
// three seconds of media each), and each pin delivers its queue on a thread
// of its own: a picture that waits for its time never holds back the sound,
// whose play position is the graph's clock. A full queue holds back only
// the reader.
#pragma once

#include "platform/media/filter.h"

inline constexpr CLSID CLSID_MP4DeMux = MakeGuid("EA584D5E-79CF-4FA7-9EF5-8BEA0E4A2D4D");

CUnknown* CreateMP4DeMux(IUnknown* outer, HRESULT* phr);

// "TZ Audio Decode": raw AAC frames (configuration in the wave format's extra
// bytes, or taken from the first frame when there is none) to interleaved
// 16-bit PCM with faad2. A frame that does not decode is dropped.
#pragma once

#include "platform/media/transform.h"

inline constexpr CLSID CLSID_TZAudioDecode = MakeGuid("982594E4-ACBB-400B-A067-6BB9DDAC7E32");

CUnknown* CreateTZAudioDecode(IUnknown* outer, HRESULT* phr);

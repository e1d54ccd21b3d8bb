#include "platform/media/renderers.h"
HRESULT CreatePulseAudioRenderer(IUnknown* outer, REFIID riid, void** ppv) { return CreateNullAudioRenderer(outer, riid, ppv); }

#include "platform/media/renderers.h"
HRESULT CreateQtVideoRenderer(VideoRendererFlavour, IUnknown* outer, REFIID riid, void** ppv) { return CreateNullRenderer(outer, riid, ppv); }

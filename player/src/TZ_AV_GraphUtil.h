// Small graph helpers shared by every graph of the library.
#pragma once

#include "platform/media/interfaces.h"

// Creates the class in-process and adds it to the graph under `name`.
HRESULT AddFilterByCLSID(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name,
                         IBaseFilter** added = nullptr);
// The filter whose name is exactly `name`; E_FAIL when none.
HRESULT FindFilterByName(IGraphBuilder* graph, const wchar_t* name, IBaseFilter** filter);
// The filter's first pin of the direction; E_FAIL when none.
HRESULT GetFirstPin(IBaseFilter* filter, PIN_DIRECTION dir, IPin** pin);
HRESULT GetPinOfFilter(IGraphBuilder* graph, const wchar_t* name, PIN_DIRECTION dir, IPin** pin);
// ConnectDirect without a media type; E_FAIL when it fails or a pin is null.
HRESULT ConnectPinsDirect(IGraphBuilder* graph, IPin* out, IPin* in);
// Removes every filter; 0.
HRESULT RemoveAllFilters(IGraphBuilder* graph);
// The first filter of the graph that answers `iid`.
HRESULT FindGraphInterface(IGraphBuilder* graph, REFIID iid, void** ppv);

/*
 * Wraps the COM steps for adding, finding, connecting and removing filters, with the reference
 * counting kept in one place. The finders walk an enumerator, release what does not match and hand
 * the matching reference to the caller, who has to release it.
 */
#include "TZ_AV_GraphUtil.h"

#include <cwchar>

#include "platform/base/log.h"
#include "platform/com/com.h"

// When `added` is given, Detach passes this function's own reference to the caller; the graph
// holds another. It is null after any failure.
HRESULT AddFilterByCLSID(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name, IBaseFilter** added) {
  if (added) *added = nullptr;
  if (!graph) return E_FAIL;
  ComPtr<IBaseFilter> filter;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&filter))) ||
      !filter)
    return E_FAIL;
  if (FAILED(graph->AddFilter(filter.Get(), name))) return E_FAIL;
  if (added) *added = filter.Detach();
  return S_OK;
}

HRESULT FindFilterByName(IGraphBuilder* graph, const wchar_t* name, IBaseFilter** filter) {
  if (!graph || !name || !filter) return E_POINTER;
  *filter = nullptr;
  ComPtr<IEnumFilters> e;
  if (FAILED(graph->EnumFilters(&e)) || !e) return E_FAIL;
  IBaseFilter* f = nullptr;
  while (e->Next(1, &f, nullptr) == S_OK) {
    FILTER_INFO info{};
    bool match = false;
    if (SUCCEEDED(f->QueryFilterInfo(&info))) {
      match = std::wcscmp(info.achName, name) == 0;
      // QueryFilterInfo adds a reference to the graph it reports; keeping it would stop the graph
      // from ever being freed.
      if (info.pGraph) info.pGraph->Release();
    }
    if (match) {
      *filter = f;
      // No Release here: the reference from Next now belongs to the caller.
      return S_OK;
    }
    f->Release();
  }
  return E_FAIL;
}

// Takes the first pin in enumeration order, whether or not it is already connected.
HRESULT GetFirstPin(IBaseFilter* filter, PIN_DIRECTION dir, IPin** pin) {
  if (!filter || !pin) return E_POINTER;
  *pin = nullptr;
  ComPtr<IEnumPins> e;
  if (FAILED(filter->EnumPins(&e)) || !e) return E_FAIL;
  IPin* p = nullptr;
  while (e->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (SUCCEEDED(p->QueryDirection(&d)) && d == dir) {
      *pin = p;
      return S_OK;
    }
    p->Release();
  }
  return E_FAIL;
}

HRESULT GetPinOfFilter(IGraphBuilder* graph, const wchar_t* name, PIN_DIRECTION dir, IPin** pin) {
  ComPtr<IBaseFilter> f;
  HRESULT hr = FindFilterByName(graph, name, &f);
  if (FAILED(hr)) return hr;
  return GetFirstPin(f.Get(), dir, pin);
}

HRESULT ConnectPinsDirect(IGraphBuilder* graph, IPin* out, IPin* in) {
  if (!graph || !out || !in) return E_FAIL;
  HRESULT hr = graph->ConnectDirect(out, in, nullptr);
  TraceLine("&&&&&&&&&&&&&GetErrorCode:%x", static_cast<unsigned>(hr));
  // Failures are reduced to E_FAIL, the exact code being in the trace alone; success codes pass
  // unchanged.
  return FAILED(hr) ? E_FAIL : hr;
}

HRESULT RemoveAllFilters(IGraphBuilder* graph) {
  if (!graph) return 0;
  // Removing a filter puts an existing enumerator out of step with the graph, so each round makes
  // a new one and takes its first filter.
  for (;;) {
    ComPtr<IEnumFilters> e;
    if (FAILED(graph->EnumFilters(&e)) || !e) break;
    ComPtr<IBaseFilter> f;
    if (e->Next(1, &f, nullptr) != S_OK) break;
    if (FAILED(graph->RemoveFilter(f.Get()))) break;  // never loop on a filter that stays
  }
  return 0;
}

HRESULT FindGraphInterface(IGraphBuilder* graph, REFIID iid, void** ppv) {
  if (!graph || !ppv) return E_POINTER;
  *ppv = nullptr;
  ComPtr<IEnumFilters> e;
  if (FAILED(graph->EnumFilters(&e)) || !e) return E_FAIL;
  IBaseFilter* f = nullptr;
  while (e->Next(1, &f, nullptr) == S_OK) {
    HRESULT hr = f->QueryInterface(iid, ppv);
    // The interface just obtained holds its own reference, so the filter's can go on success too.
    f->Release();
    if (SUCCEEDED(hr) && *ppv) return S_OK;
  }
  return E_FAIL;
}

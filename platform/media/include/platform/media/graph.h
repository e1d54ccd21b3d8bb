// The filter graph manager (class CLSID_FilterGraph).
//
// Filters are kept in the order they were added. Run, Pause and Stop may be
// called from any thread; they act on the renderers first and the sources
// last, so a stop never leaves a streaming thread blocked downstream. Render
// and RenderFile use filters already in the graph first, then registered
// filters by merit (never those at MERIT_DO_NOT_USE or below). Every queued
// event is announced by posting the notify message to the notify window;
// EC_COMPLETE is queued once, when every renderer that was streaming finished.
#pragma once

#include "platform/media/interfaces.h"

inline constexpr CLSID CLSID_FilterGraph = MakeGuid("E436EBB3-524F-11CE-9F53-0020AF0BA770");
inline constexpr CLSID CLSID_SystemClock = MakeGuid("296D106B-FC1B-4C11-A841-CDB1629E056F");

constexpr LONG AM_MEDIAEVENT_NONOTIFY = 1;

// Creates a graph manager (what CoCreateInstance(CLSID_FilterGraph) does).
HRESULT CreateFilterGraph(IUnknown* outer, REFIID riid, void** ppv);

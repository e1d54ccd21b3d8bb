// The time-format half of IMediaSeeking for objects that seek in media time
// (100 ns units) only: the graph manager and the file source share it.
#pragma once

#include "platform/media/interfaces.h"

class CMediaTimeSeeking : public IMediaSeeking {
 public:
  HRESULT CheckCapabilities(DWORD* caps) override {
    if (!caps) return E_POINTER;
    DWORD have = 0;
    GetCapabilities(&have);
    DWORD want = *caps;
    *caps &= have;
    return *caps == want ? S_OK : (*caps ? S_FALSE : E_FAIL);
  }
  HRESULT IsFormatSupported(const GUID* f) override {
    if (!f) return E_POINTER;
    return *f == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
  }
  HRESULT QueryPreferredFormat(GUID* f) override {
    if (!f) return E_POINTER;
    *f = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
  }
  HRESULT GetTimeFormat(GUID* f) override { return QueryPreferredFormat(f); }
  HRESULT IsUsingTimeFormat(const GUID* f) override { return IsFormatSupported(f); }
  HRESULT SetTimeFormat(const GUID* f) override {
    if (!f) return E_POINTER;
    return *f == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
  }
};

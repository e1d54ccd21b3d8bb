// The platform's renderers and their class ids.
//
// Render modes (AV_RenderMode) and what stands behind each class id here:
//
//   mode                  filter name(s)                  our renderer
//   0 AV_RENDER_VMR7      "Video Mixing Renderer 7"       Qt video renderer, windowless (IVMRFilterConfig,
//                                                         IVMRWindowlessControl)
//   1 AV_RENDER_VMR9      "Video Mixing Renderer 9"       Qt video renderer, windowless (IVMRFilterConfig9,
//                                                         IVMRWindowlessControl9)
//   2 AV_RENDER_EVR       "Enhanced Video Renderer"       Qt video renderer, windowless (IEVRFilterConfig,
//                                                         IMFGetService -> IMFVideoDisplayControl)
//   3 AV_RENDER_OVERLAY   "Overlay Mixer Filter" +        pass-through mixer + Qt video renderer in windowed
//                         "Video Renderer Filter"         mode (the graph's IVideoWindow)
//   4 AV_RENDER_NONE      none                            nothing is added; Render/RenderFile may pick the
//                                                         registered "Video Renderer" (the windowed Qt one)
//   audio                 "Default DirectSound Device"    PulseAudio renderer; the device paces it and its
//                                                         play position is the graph clock
//
// Without a window (or without a Qt application) the video renderer keeps the
// latest picture and paces on the clock like a null renderer; without a sound
// server the audio renderer paces on the sample times and plays nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/media/interfaces.h"

inline constexpr CLSID CLSID_VideoMixingRenderer = MakeGuid("B87BEB7B-8D29-423F-AE4D-6582C10175AC");
inline constexpr CLSID CLSID_VideoMixingRenderer9 = MakeGuid("51B4ABF3-748F-4E3B-A276-C828330E926A");
inline constexpr CLSID CLSID_EnhancedVideoRenderer = MakeGuid("FA10746C-9B63-4B6C-BC49-FC300EA5F256");
inline constexpr CLSID CLSID_OverlayMixer = MakeGuid("CD8743A1-3736-11D0-9E69-00C04FD7C15B");
inline constexpr CLSID CLSID_VideoRenderer = MakeGuid("70E102B0-5556-11CE-97C0-00AA0055595A");
inline constexpr CLSID CLSID_DSoundRender = MakeGuid("79376820-07D0-11CF-A24D-0020AFD79767");
// Our own: renderers that only keep time.
inline constexpr CLSID CLSID_NullRenderer = MakeGuid("6B1A7C3E-2D44-4F0A-9E51-0C7A3B9D1E21");
inline constexpr CLSID CLSID_NullAudioRenderer = MakeGuid("6B1A7C3E-2D44-4F0A-9E51-0C7A3B9D1E22");

enum class VideoRendererFlavour { Vmr7, Vmr9, Evr, Windowed };

HRESULT CreateNullRenderer(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateNullAudioRenderer(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateQtVideoRenderer(VideoRendererFlavour flavour, IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateOverlayMixer(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreatePulseAudioRenderer(IUnknown* outer, REFIID riid, void** ppv);

// A picture as the video renderer takes it for display (on the streaming
// thread, at its presentation time). The bytes are valid during the call only.
struct RenderedPicture {
  GUID subtype;
  int width, height;
  int pitch;  // bytes per luma (or packed) line
  const BYTE* data;
  std::size_t size;
  LONGLONG mediaTime;  // the sample's media time (start), -1 when it has none
  REFERENCE_TIME start;  // the sample's stream time, -1 when it has none
};
// Measurements watch the pictures the Qt video renderers take; an empty
// function stops it. Costs nothing while none is set.
using RenderedPictureObserver = std::function<void(const RenderedPicture&)>;
void SetRenderedPictureObserver(RenderedPictureObserver observer);

// Sound the audio renderer handed to the sound server, told once the
// server's own timing says it was heard, with that moment (sound dropped
// unheard, by a flush or a stop, is not told).
struct PlayedSound {
  LONGLONG mediaStart, mediaStop;  // the sample's media times, -1 when it has none
  std::int64_t heardAtNs;          // CLOCK_MONOTONIC, nanoseconds: its first sample
  std::int64_t queuedUs;           // the server's latency after the write
  const std::int16_t* pcm;         // what was written, interleaved; valid during the call only
  std::size_t frames;
  unsigned channels, rate;         // of the server's stream
  bool fresh;                      // the first sound after a start or a flush: nothing heard before plays into it
};
// Measurements watch the sound the PulseAudio renderer plays; an empty
// function stops it. Costs nothing while none is set.
using PlayedSoundObserver = std::function<void(const PlayedSound&)>;
void SetPlayedSoundObserver(PlayedSoundObserver observer);

// Registers the graph manager, the clock and the renderers with the in-process
// registry. Runs by itself when the library is loaded; calling it again is harmless.
void RegisterMediaPlatformClasses();

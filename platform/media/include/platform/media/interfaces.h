// The media graph's interfaces: only the calls the player and the filters use.
#pragma once

#include "platform/media/mediatype.h"

// Result codes.
constexpr HRESULT VFW_S_NO_MORE_ITEMS = MakeHr(0x00040103);
// The VFW_S_ codes have the top bit clear, so SUCCEEDED accepts them; a caller that must tell them
// from S_OK has to compare the exact value.
constexpr HRESULT VFW_S_PARTIAL_RENDER = MakeHr(0x00040242);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = MakeHr(0x00040237);
// The VFW_E_ codes start with 0x8004, which sets the top bit, so a FAILED test catches them.
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeHr(0x80040200);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHr(0x80040207);
constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeHr(0x80040208);
constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHr(0x80040209);
constexpr HRESULT VFW_E_NO_ALLOCATOR = MakeHr(0x8004020A);
constexpr HRESULT VFW_E_NOT_COMMITTED = MakeHr(0x80040211);
constexpr HRESULT VFW_E_SIZENOTSET = MakeHr(0x80040212);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHr(0x80040204);
constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = MakeHr(0x80040215);
constexpr HRESULT VFW_E_NOT_STOPPED = MakeHr(0x80040224);
constexpr HRESULT VFW_E_WRONG_STATE = MakeHr(0x80040227);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHr(0x8004022A);
// Also the normal answer to a no-wait buffer request when no sample is free, so it need not mean
// that streaming has broken.
constexpr HRESULT VFW_E_TIMEOUT = MakeHr(0x8004022E);
constexpr HRESULT VFW_E_CANNOT_RENDER = MakeHr(0x80040218);
constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeHr(0x80040217);
constexpr HRESULT VFW_E_NOT_FOUND = MakeHr(0x80040216);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = MakeHr(0x80040265);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = MakeHr(0x8004022F);
constexpr HRESULT VFW_E_DUPLICATE_NAME = MakeHr(0x8004025A);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = MakeHr(0x8004025F);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeHr(0x80040249);
constexpr HRESULT VFW_E_NO_CLOCK = MakeHr(0x80040213);
constexpr HRESULT VFW_E_RUNTIME_ERROR = MakeHr(0x8004020B);
constexpr HRESULT VFW_E_BUFFER_OVERFLOW = MakeHr(0x8004020D);
constexpr HRESULT VFW_E_BADALIGN = MakeHr(0x8004020E);

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
// Zero is stopped, the state a CBaseFilter starts in. IMediaControl::GetState passes the same
// states as a plain LONG.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
using OAFilterState = LONG;
using OAHWND = std::intptr_t;
using OAEVENT = std::intptr_t;
using LONG_PTR = std::intptr_t;

// The AM_GBF_ values are separate bits of the flags argument of GetBuffer and may be combined.
constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;
constexpr DWORD AM_GBF_NOTASYNCPOINT = 2;
constexpr DWORD AM_GBF_NOWAIT = 4;

// Event codes.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;
constexpr LONG EC_PAUSED = 0x0E;
constexpr LONG EC_CLOCK_CHANGED = 0x0D;

// Seeking.
constexpr DWORD AM_SEEKING_NoPositioning = 0;
// The low two bits are one mode number, not separate flags: 3 means incremental, not absolute plus
// relative. Mask before comparing: flags 5 & 3 gives 1, absolute, and the remaining 4 asks for a
// key frame.
constexpr DWORD AM_SEEKING_AbsolutePositioning = 1;
constexpr DWORD AM_SEEKING_RelativePositioning = 2;
constexpr DWORD AM_SEEKING_IncrementalPositioning = 3;
constexpr DWORD AM_SEEKING_PositioningBitsMask = 3;
constexpr DWORD AM_SEEKING_SeekToKeyFrame = 4;
constexpr DWORD AM_SEEKING_ReturnTime = 8;
// Capability bits reuse the numbers of the positioning flags, so the two sets must not be mixed: 4
// is SeekToKeyFrame in a SetPositions flag but CanSeekBackwards here. Capabilities 0x29 are 0x20 +
// 8 + 1: duration, current position and absolute seeking.
constexpr DWORD AM_SEEKING_CanSeekAbsolute = 1;
constexpr DWORD AM_SEEKING_CanSeekForwards = 2;
constexpr DWORD AM_SEEKING_CanSeekBackwards = 4;
constexpr DWORD AM_SEEKING_CanGetCurrentPos = 8;
constexpr DWORD AM_SEEKING_CanGetStopPos = 0x10;
constexpr DWORD AM_SEEKING_CanGetDuration = 0x20;
// Positions in this format count units of 100 nanoseconds, so 10000000 is one second.
inline constexpr GUID TIME_FORMAT_MEDIA_TIME = MakeGuid("0F9EE7DE-8DF8-4BA8-90F1-47414CA21AEA");
inline constexpr GUID TIME_FORMAT_NONE = GUID_NULL;

constexpr ULONG AM_FILTER_MISC_FLAGS_IS_RENDERER = 1;
constexpr ULONG AM_FILTER_MISC_FLAGS_IS_SOURCE = 2;

// The interfaces name each other in cycles, a filter its pins and a pin its filter; forward
// declarations are enough because the calls pass them by pointer.
struct IBaseFilter;
struct IPin;
struct IFilterGraph;
struct IMediaSample;
struct IMemAllocator;
struct IReferenceClock;

// cBuffers is a count, while the other three are in bytes.
struct ALLOCATOR_PROPERTIES {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;
  // Prefix bytes lie in front of the buffer and come on top of cbBuffer, so they do not reduce the
  // room for data.
  LONG cbPrefix;
};

// Counts wide characters including the terminator, so a name can have at most 127; longer names
// must be cut when they are copied into the array.
constexpr int MAX_PIN_NAME = 128;
constexpr int MAX_FILTER_NAME = 128;
struct PIN_INFO {
  IBaseFilter* pFilter;  // with a reference the caller releases
  PIN_DIRECTION dir;
  wchar_t achName[MAX_PIN_NAME];
};
struct FILTER_INFO {
  wchar_t achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;  // with a reference the caller releases
};

// Ends an interface with a protected destructor, so outside code cannot delete an object through
// the interface pointer and has to call Release. Implementing classes declare their own
// destructor, as CEnumBase does. The closing public label restores normal access for whatever
// follows.
#define CORVANE_IFACE(name) \
 protected:                 \
  ~name() = default;        \
                            \
 public:

inline constexpr IID IID_IReferenceClock = MakeGuid("EAFC5A04-066F-487F-8C6D-422AA6CDC727");
struct IReferenceClock : IUnknown {
  // The value is a point on the clock's own scale, not a stream position. A filter subtracts its
  // start time: clock 50000000 minus start 30000000 is stream time 20000000, or two seconds.
  virtual HRESULT GetTime(REFERENCE_TIME* t) = 0;
  CORVANE_IFACE(IReferenceClock)
};

inline constexpr IID IID_IMediaSample = MakeGuid("9DC00240-9D25-45E4-9D31-92031E1F3EBB");
struct IMediaSample : IUnknown {
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  // The capacity of the buffer; the number of valid bytes in it is GetActualDataLength, which may
  // be smaller.
  virtual LONG GetSize() = 0;
  // A sample need not carry times, so the result has to be checked before start and end are used;
  // VFW_E_SAMPLE_TIME_NOT_SET stands for that case.
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  // The Is calls answer S_OK for yes and S_FALSE for no. Both pass SUCCEEDED, so compare with
  // S_OK.
  virtual HRESULT IsSyncPoint() = 0;
  virtual HRESULT SetSyncPoint(BOOL b) = 0;
  virtual HRESULT IsPreroll() = 0;
  virtual HRESULT SetPreroll(BOOL b) = 0;
  virtual LONG GetActualDataLength() = 0;
  // Must not exceed GetSize; whoever fills the buffer sets it so that the receiver does not read
  // leftover bytes.
  virtual HRESULT SetActualDataLength(LONG len) = 0;
  // S_FALSE and null when the type did not change; the caller frees with DeleteMediaType.
  virtual HRESULT GetMediaType(AM_MEDIA_TYPE** mt) = 0;
  virtual HRESULT SetMediaType(AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT IsDiscontinuity() = 0;
  virtual HRESULT SetDiscontinuity(BOOL b) = 0;
  // Media times are a second pair of numbers, kept apart from the presentation times of GetTime.
  virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
  virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
  CORVANE_IFACE(IMediaSample)
};

inline constexpr IID IID_IMemAllocator = MakeGuid("088397BB-926A-4318-ABEB-E551B92D3B7E");
struct IMemAllocator : IUnknown {
  // The allocator may grant something other than what was requested, so the caller must check
  // actual before relying on the count or size.
  virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
  virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
  // Buffers can be fetched between Commit and Decommit; outside that span GetBuffer fails, for
  // which VFW_E_NOT_COMMITTED exists.
  virtual HRESULT Commit() = 0;
  // Also wakes threads waiting in GetBuffer, which is how a stop gets a blocked streaming thread
  // to return.
  virtual HRESULT Decommit() = 0;
  // Waits for a free sample unless flags contains AM_GBF_NOWAIT. The sample comes with a reference
  // that the caller releases.
  virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) = 0;
  // Meant for the sample itself, when its last reference goes; users of a sample call Release on
  // the sample instead.
  virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
  CORVANE_IFACE(IMemAllocator)
};

inline constexpr IID IID_IEnumMediaTypes = MakeGuid("C7482A53-2F29-4C69-A829-1E8E847FE74C");
struct IEnumMediaTypes : IUnknown {
  // The caller frees the returned types with DeleteMediaType. S_FALSE means fewer than n were
  // delivered, so loops should test for S_OK rather than SUCCEEDED.
  virtual HRESULT Next(ULONG n, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG n) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMediaTypes** e) = 0;
  CORVANE_IFACE(IEnumMediaTypes)
};

inline constexpr IID IID_IPin = MakeGuid("2FDDC90A-1B0F-4D2D-AB95-773910E54E8F");
struct IPin : IUnknown {
  // Called on the output pin, which then calls ReceiveConnection on the input pin. The type is a
  // wish and may be null or partial, leaving the pins to find one both accept.
  virtual HRESULT Connect(IPin* receive, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) = 0;
  // Breaks this pin's side of the connection, so both pins have to be disconnected to undo a
  // Connect.
  virtual HRESULT Disconnect() = 0;
  // A connected pin hands back its peer with a reference that the caller releases.
  virtual HRESULT ConnectedTo(IPin** pin) = 0;
  // Fills the caller's structure; the format block inside it is then the caller's to free.
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
  // The caller frees the string with CoTaskMemFree. The id is what IBaseFilter::FindPin takes to
  // find the pin again.
  virtual HRESULT QueryId(wchar_t** id) = 0;
  // A refusal is S_FALSE, which passes SUCCEEDED, so compare with S_OK.
  virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT EnumMediaTypes(IEnumMediaTypes** e) = 0;
  // Travels downstream after the last sample and must stay in order with the samples.
  // CBaseOutputPin answers this and the two flush calls with E_UNEXPECTED because they are meant
  // for input pins.
  virtual HRESULT EndOfStream() = 0;
  // Must be able to overtake samples, since its purpose is to free a thread blocked in Receive; it
  // is therefore not queued behind them. EndFlush has to follow before samples are accepted again.
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
  CORVANE_IFACE(IPin)
};

inline constexpr IID IID_IMemInputPin = MakeGuid("E0D57FC7-C8E8-4BD9-AC3D-756B07D48781");
struct IMemInputPin : IUnknown {
  // The input pin offers an allocator here; the output pin makes the choice and reports it through
  // NotifyAllocator, which may name a different one.
  virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
  virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
  // A pin with no wishes may answer E_NOTIMPL, as CBaseInputPin does, so a failure here need not
  // end the connection attempt.
  virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;
  // The sender releases its reference after the call, so a receiver that keeps the sample longer
  // must AddRef it. S_FALSE, as during a flush, tells the sender to stop sending.
  virtual HRESULT Receive(IMediaSample* sample) = 0;
  // S_OK means Receive may block and S_FALSE that it will not; both are success codes.
  virtual HRESULT ReceiveCanBlock() = 0;
  CORVANE_IFACE(IMemInputPin)
};

inline constexpr IID IID_IEnumPins = MakeGuid("A0EEB033-CD74-48E8-85C1-808CFC14D10B");
struct IEnumPins : IUnknown {
  virtual HRESULT Next(ULONG n, IPin** pins, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG n) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumPins** e) = 0;
  CORVANE_IFACE(IEnumPins)
};

inline constexpr IID IID_IMediaFilter = MakeGuid("F294E911-F989-41B1-81E4-9F350FD09A3D");
struct IMediaFilter : IPersist {
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  // start is the clock time at which stream time is zero, not a position in the media.
  virtual HRESULT Run(REFERENCE_TIME start) = 0;
  // May return VFW_S_STATE_INTERMEDIATE while a change of state is still under way; being a
  // success code, it needs an explicit comparison.
  virtual HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) = 0;
  virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
  virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
  CORVANE_IFACE(IMediaFilter)
};

inline constexpr IID IID_IBaseFilter = MakeGuid("916D78C3-3301-445B-A9BC-F933374B28AC");
struct IBaseFilter : IMediaFilter {
  virtual HRESULT EnumPins(IEnumPins** e) = 0;
  virtual HRESULT FindPin(const wchar_t* id, IPin** pin) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
  // A null graph means the filter is leaving. CBaseFilter holds the graph without a reference
  // because the graph owns the filter, so this call is what keeps its pointer from dangling.
  virtual HRESULT JoinFilterGraph(IFilterGraph* graph, const wchar_t* name) = 0;
  virtual HRESULT QueryVendorInfo(wchar_t** info) = 0;
  CORVANE_IFACE(IBaseFilter)
};

inline constexpr IID IID_IAMFilterMiscFlags = MakeGuid("73FA610E-5066-4956-9C3F-FC49A2C2C265");
struct IAMFilterMiscFlags : IUnknown {
  // Returns the AM_FILTER_MISC_FLAGS_ bits directly rather than an HRESULT, so test it with &, not
  // with SUCCEEDED.
  virtual ULONG GetMiscFlags() = 0;
  CORVANE_IFACE(IAMFilterMiscFlags)
};

inline constexpr IID IID_IAMovieSetup = MakeGuid("BC04D044-9CB8-4E2C-B114-0334E5494A70");
struct IAMovieSetup : IUnknown {
  virtual HRESULT Register() = 0;
  virtual HRESULT Unregister() = 0;
  CORVANE_IFACE(IAMovieSetup)
};

inline constexpr IID IID_IFileSourceFilter = MakeGuid("D6CF8612-2F81-408E-9DA3-6989370CE72E");
struct IFileSourceFilter : IUnknown {
  virtual HRESULT Load(const wchar_t* fileName, const AM_MEDIA_TYPE* mt) = 0;
  // The caller owns the returned string and frees it with CoTaskMemFree.
  virtual HRESULT GetCurFile(wchar_t** fileName, AM_MEDIA_TYPE* mt) = 0;
  CORVANE_IFACE(IFileSourceFilter)
};

inline constexpr IID IID_IEnumFilters = MakeGuid("E9AFE54E-0DCB-4703-8B28-B41CA5C391AC");
struct IEnumFilters : IUnknown {
  virtual HRESULT Next(ULONG n, IBaseFilter** filters, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG n) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFilters** e) = 0;
  CORVANE_IFACE(IEnumFilters)
};

inline constexpr IID IID_IFilterGraph = MakeGuid("60D5A17E-DE3B-43B4-B54E-47D44DCCC5EB");
struct IFilterGraph : IUnknown {
  virtual HRESULT AddFilter(IBaseFilter* filter, const wchar_t* name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
  virtual HRESULT EnumFilters(IEnumFilters** e) = 0;
  virtual HRESULT FindFilterByName(const wchar_t* name, IBaseFilter** filter) = 0;
  // Joins the two pins without placing filters between them, unlike IGraphBuilder::Connect, which
  // may add some to bridge differing types.
  virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT Reconnect(IPin* pin) = 0;
  virtual HRESULT Disconnect(IPin* pin) = 0;
  virtual HRESULT SetDefaultSyncSource() = 0;
  CORVANE_IFACE(IFilterGraph)
};

inline constexpr IID IID_IGraphBuilder = MakeGuid("9C04A4EA-B01F-4AE1-ACC8-CF17352925E9");
struct IGraphBuilder : IFilterGraph {
  virtual HRESULT Connect(IPin* out, IPin* in) = 0;
  // Builds the chain from this output pin down to a renderer. VFW_S_PARTIAL_RENDER is a success
  // code, so check for it where missing streams matter.
  virtual HRESULT Render(IPin* out) = 0;
  virtual HRESULT RenderFile(const wchar_t* file, const wchar_t* playList) = 0;
  virtual HRESULT AddSourceFilter(const wchar_t* file, const wchar_t* name, IBaseFilter** filter) = 0;
  virtual HRESULT SetLogFile(std::uintptr_t file) = 0;
  virtual HRESULT Abort() = 0;
  virtual HRESULT ShouldOperationContinue() = 0;
  CORVANE_IFACE(IGraphBuilder)
};

inline constexpr IID IID_IMediaControl = MakeGuid("2C5DB43A-2C74-4353-9ED1-94575615DB62");
struct IMediaControl : IUnknown {
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // Waits up to msTimeout milliseconds for a pending change of state, and may still report
  // VFW_S_STATE_INTERMEDIATE.
  virtual HRESULT GetState(LONG msTimeout, OAFilterState* state) = 0;
  virtual HRESULT RenderFile(const wchar_t* file) = 0;
  virtual HRESULT StopWhenReady() = 0;
  CORVANE_IFACE(IMediaControl)
};

inline constexpr IID IID_IMediaSeeking = MakeGuid("823E1755-B3A0-462C-B9FE-B0B5334563BC");
struct IMediaSeeking : IUnknown {
  virtual HRESULT GetCapabilities(DWORD* caps) = 0;
  // caps goes both ways: the caller sets the bits it asks about and gets back those that are
  // present. S_FALSE means some were missing.
  virtual HRESULT CheckCapabilities(DWORD* caps) = 0;
  virtual HRESULT IsFormatSupported(const GUID* format) = 0;
  virtual HRESULT QueryPreferredFormat(GUID* format) = 0;
  virtual HRESULT GetTimeFormat(GUID* format) = 0;
  // S_FALSE, a success code, means another format is in use.
  virtual HRESULT IsUsingTimeFormat(const GUID* format) = 0;
  virtual HRESULT SetTimeFormat(const GUID* format) = 0;
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
  // Each position has its own mode in its flags, so one can move while the other stays with
  // NoPositioning. With AM_SEEKING_ReturnTime the value is written back, so the variables passed
  // may change.
  virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
  virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
  virtual HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
  virtual HRESULT SetRate(double rate) = 0;
  virtual HRESULT GetRate(double* rate) = 0;
  CORVANE_IFACE(IMediaSeeking)
};

inline constexpr IID IID_IMediaEventSink = MakeGuid("CA86F987-C28D-4EE3-B669-2033675F2B3E");
struct IMediaEventSink : IUnknown {
  virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
  CORVANE_IFACE(IMediaEventSink)
};

inline constexpr IID IID_IMediaEvent = MakeGuid("BC2350F8-4319-42BB-8ABC-3E0B1FD53C47");
// Both ids belong to the one struct below, as this header declares no separate IMediaEvent type.
inline constexpr IID IID_IMediaEventEx = MakeGuid("5995E435-5C18-4D8C-B1D3-C0B9240B1334");
struct IMediaEventEx : IUnknown {
  virtual HRESULT GetEventHandle(OAEVENT* handle) = 0;
  // E_ABORT when no event came within msTimeout.
  virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) = 0;
  // A timeout returns E_ABORT as GetEvent does; otherwise code tells whether playback completed or
  // was aborted.
  virtual HRESULT WaitForCompletion(LONG msTimeout, LONG* code) = 0;
  // Call it after each successful GetEvent with the same three values, since some events carry
  // strings or references in their parameters.
  virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
  // Each queued event posts (msg, instanceData, 0) to the window.
  virtual HRESULT SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instanceData) = 0;
  // AM_MEDIAEVENT_NONOTIFY turns the notifications off.
  virtual HRESULT SetNotifyFlags(LONG flags) = 0;
  virtual HRESULT GetNotifyFlags(LONG* flags) = 0;
  CORVANE_IFACE(IMediaEventEx)
};

// A sound renderer fed by a live source. Its device may begin to play well
// after it holds its start amount; sound that comes meanwhile is dropped
// rather than queued behind it as delay for good (a file's sound, by
// contrast, is all played). LateStarts counts the times the device began
// to take the sound at its own pace only after sound had been dropped for
// it, so that what was placed on the sound's time line meanwhile can be
// placed on it again from there.
//
// SetAhead tells the renderer that its sound comes well ahead of its time
// (a file read ahead), so the device may be given the time to take back
// the silence an idle sink has already played before the sound starts.
inline constexpr IID IID_ILiveSound = MakeGuid("C737450A-06D6-424B-82BD-443CD59C01DB");
struct ILiveSound : IUnknown {
  virtual HRESULT SetLive(BOOL live) = 0;
  // Returns the running count itself, not an HRESULT. Keep the last value seen and compare: a
  // change from 1 to 2 means sound placed since then has to be placed anew.
  virtual LONG LateStarts() = 0;
  virtual HRESULT SetAhead(BOOL ahead) = 0;
  CORVANE_IFACE(ILiveSound)
};

inline constexpr IID IID_IBasicAudio = MakeGuid("0ED15E6D-A0DC-48C9-BCFF-B32B9CA2AF3C");
struct IBasicAudio : IUnknown {
  // Hundredths of a decibel, -10000 (silence) .. 0 (full).
  virtual HRESULT put_Volume(LONG volume) = 0;
  virtual HRESULT get_Volume(LONG* volume) = 0;
  // Runs from -10000 to 10000 with 0 in the middle, again in hundredths of a decibel.
  virtual HRESULT put_Balance(LONG balance) = 0;
  virtual HRESULT get_Balance(LONG* balance) = 0;
  CORVANE_IFACE(IBasicAudio)
};

// True is -1 here, not 1, so test these values against OAFALSE rather than comparing them with 1.
constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;
// Window styles are bits to be combined with |; all three together give 0x46000000, which still
// fits a positive LONG.
constexpr LONG WS_CHILD = 0x40000000;
constexpr LONG WS_CLIPSIBLINGS = 0x04000000;
constexpr LONG WS_CLIPCHILDREN = 0x02000000;

inline constexpr IID IID_IVideoWindow = MakeGuid("B112AEA9-B899-4C13-B4D2-3C9FA31941E0");
struct IVideoWindow : IUnknown {
  virtual HRESULT put_Visible(LONG visible) = 0;
  virtual HRESULT get_Visible(LONG* visible) = 0;
  virtual HRESULT put_Owner(OAHWND owner) = 0;
  virtual HRESULT get_Owner(OAHWND* owner) = 0;
  virtual HRESULT put_Left(LONG v) = 0;
  virtual HRESULT put_Top(LONG v) = 0;
  virtual HRESULT put_Width(LONG v) = 0;
  virtual HRESULT put_Height(LONG v) = 0;
  virtual HRESULT put_WindowStyle(LONG style) = 0;
  // The drain window receives the mouse and keyboard messages of the video window, which would
  // otherwise not reach the owner.
  virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
  CORVANE_IFACE(IVideoWindow)
};

// Windowless renderer control.
constexpr DWORD VMRMode_Windowed = 1;
// Has to be chosen before the renderer's pins are connected; the windowless control is usable in
// this mode.
constexpr DWORD VMRMode_Windowless = 2;
constexpr DWORD VMR_ARMODE_NONE = 0;
constexpr DWORD VMR_ARMODE_LETTER_BOX = 1;
using COLORREF = DWORD;
using HDC = void*;
using HWNDHandle = OAHWND;

inline constexpr IID IID_IVMRFilterConfig = MakeGuid("2C9DC5BF-56E0-454E-BCBA-C1C4897CB9EC");
struct IVMRFilterConfig : IUnknown {
  virtual HRESULT SetNumberOfStreams(DWORD n) = 0;
  virtual HRESULT GetNumberOfStreams(DWORD* n) = 0;
  virtual HRESULT SetRenderingMode(DWORD mode) = 0;
  virtual HRESULT GetRenderingMode(DWORD* mode) = 0;
  CORVANE_IFACE(IVMRFilterConfig)
};
inline constexpr IID IID_IVMRFilterConfig9 = MakeGuid("2EFB0408-1731-41FB-A6CF-15675CC93D38");
// Has the same calls as IVMRFilterConfig but is an unrelated type, so a pointer must be queried
// with the id that matches the struct it is stored in.
struct IVMRFilterConfig9 : IUnknown {
  virtual HRESULT SetNumberOfStreams(DWORD n) = 0;
  virtual HRESULT GetNumberOfStreams(DWORD* n) = 0;
  virtual HRESULT SetRenderingMode(DWORD mode) = 0;
  virtual HRESULT GetRenderingMode(DWORD* mode) = 0;
  CORVANE_IFACE(IVMRFilterConfig9)
};

// The windowless controls of the two mixing renderers share one shape.
struct IWindowlessControlBase : IUnknown {
  // Two separate pairs: the size in pixels and the display ratio. A 720 x 576 picture may report
  // 16 and 9, so the shape on screen must come from the second pair.
  virtual HRESULT GetNativeVideoSize(LONG* width, LONG* height, LONG* arWidth, LONG* arHeight) = 0;
  virtual HRESULT SetVideoPosition(const RECT* source, const RECT* dest) = 0;
  virtual HRESULT GetVideoPosition(RECT* source, RECT* dest) = 0;
  virtual HRESULT SetAspectRatioMode(DWORD mode) = 0;
  virtual HRESULT SetVideoClippingWindow(OAHWND hwnd) = 0;
  // Called when the clipping window has to be painted, because the renderer has no window of its
  // own that would get the paint message.
  virtual HRESULT RepaintVideo(OAHWND hwnd, HDC hdc) = 0;
  // One block: a BITMAPINFOHEADER then the pixels; free with CoTaskMemFree.
  virtual HRESULT GetCurrentImage(BYTE** dib) = 0;
  // A COLORREF holds red in the low byte: 0x000000FF is pure red and 0x00FF0000 pure blue.
  virtual HRESULT SetBorderColor(COLORREF c) = 0;
  CORVANE_IFACE(IWindowlessControlBase)
};
inline constexpr IID IID_IVMRWindowlessControl = MakeGuid("5D481B9C-5309-4C42-8282-18DF01EF287D");
// Adds no calls to the shared base; the distinct type and id keep the two renderers apart in
// QueryInterface, while common code can work through IWindowlessControlBase.
struct IVMRWindowlessControl : IWindowlessControlBase {
  CORVANE_IFACE(IVMRWindowlessControl)
};
inline constexpr IID IID_IVMRWindowlessControl9 = MakeGuid("A2D35ABA-9722-4E9E-8387-CC67A7B95E9F");
struct IVMRWindowlessControl9 : IWindowlessControlBase {
  CORVANE_IFACE(IVMRWindowlessControl9)
};

// Edges are fractions of the picture from 0 to 1, not pixels: left 0.25 and right 0.75 of a 720
// pixel wide picture select columns 180 to 540.
struct MFVideoNormalizedRect {
  float left, top, right, bottom;
};
constexpr DWORD MFVideoARMode_None = 0;
constexpr DWORD MFVideoRenderPrefs_DoNotRenderBorder = 1;
inline constexpr IID IID_IEVRFilterConfig = MakeGuid("4D43F3A8-3AAB-4BA4-A646-69C24301C2CB");
struct IEVRFilterConfig : IUnknown {
  virtual HRESULT SetNumberOfStreams(DWORD n) = 0;
  virtual HRESULT GetNumberOfStreams(DWORD* n) = 0;
  CORVANE_IFACE(IEVRFilterConfig)
};
inline constexpr GUID MR_VIDEO_RENDER_SERVICE = MakeGuid("3D2C6885-961E-48DB-BEF7-7D42BEB99C00");
inline constexpr IID IID_IMFGetService = MakeGuid("5AB3F0CE-1732-40BA-A26F-6575CA16C5EF");
struct IMFGetService : IUnknown {
  // Takes a service id as well as an interface id; the display control is asked for with
  // MR_VIDEO_RENDER_SERVICE and IID_IMFVideoDisplayControl. The result carries a reference for the
  // caller to release.
  virtual HRESULT GetService(const GUID& service, REFIID riid, void** ppv) = 0;
  CORVANE_IFACE(IMFGetService)
};
inline constexpr IID IID_IMFVideoDisplayControl = MakeGuid("9B511A0A-A429-4BF8-AE4F-27BAEE60B0DC");
struct IMFVideoDisplayControl : IUnknown {
  virtual HRESULT GetNativeVideoSize(SIZE* video, SIZE* aspect) = 0;
  // The two rectangles use different units: source is in fractions of the picture, dest in pixels
  // of the video window.
  virtual HRESULT SetVideoPosition(const MFVideoNormalizedRect* source, const RECT* dest) = 0;
  virtual HRESULT GetVideoPosition(MFVideoNormalizedRect* source, RECT* dest) = 0;
  virtual HRESULT SetAspectRatioMode(DWORD mode) = 0;
  virtual HRESULT SetVideoWindow(OAHWND hwnd) = 0;
  // Takes no window or device context, unlike the windowless controls above, so SetVideoWindow has
  // to come first.
  virtual HRESULT RepaintVideo() = 0;
  // The header (biSize must be 40 on entry) and a separate pixel block freed
  // with CoTaskMemFree.
  virtual HRESULT GetCurrentImage(BITMAPINFOHEADER* header, BYTE** dib, DWORD* dibSize, LONGLONG* timeStamp) = 0;
  virtual HRESULT SetBorderColor(COLORREF c) = 0;
  virtual HRESULT SetRenderingPrefs(DWORD prefs) = 0;
  CORVANE_IFACE(IMFVideoDisplayControl)
};

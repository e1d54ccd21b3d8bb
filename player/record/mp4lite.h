// A small MP4 writer with the calls of the mp4v2 library that the recorder
// uses, written over libavformat's MP4 muxer.
//
// libavformat needs every stream before it writes the file header, while
// mp4v2 lets tracks and their decoder configuration arrive while samples are
// already written. So samples are queued until every track that exists is
// configured and an audio track is among them; a file without audio starts
// once the queued video covers the video-only wait (2 s by default) or the
// queue grows past its byte limit. A track added after the header is
// refused (MP4_INVALID_TRACK_ID).
//
// What is written reaches the drive every two seconds of the recording's
// time (and the file's own name in its folder at the start), so a power cut
// loses at most that much; the layout stays one media data box with the
// index at its end.
//
// Time stamps are the running sum of the sample durations, one time scale per
// track (90 kHz video, the sampling rate for audio), unless a sample is
// placed later (MP4SetNextSampleTime); rendering offsets are 0.
//
// The index names only what the drive holds: each sample is written to the
// drive before the muxer is given it, and one the drive does not take whole
// ends the writing there (a full drive, a file that may grow no further).
#pragma once

#include <cstdint>
#include <string>

struct MP4LiteFile;
using MP4FileHandle = MP4LiteFile*;
using MP4TrackId = std::uint32_t;
using MP4Duration = std::uint64_t;
using MP4Timestamp = std::uint64_t;

constexpr MP4FileHandle MP4_INVALID_FILE_HANDLE = nullptr;
constexpr MP4TrackId MP4_INVALID_TRACK_ID = 0;
constexpr MP4Duration MP4_INVALID_DURATION = ~0ull;
constexpr std::uint32_t MP4_DETAILS_ERROR = 0x00000001;

inline constexpr const char* MP4_VIDEO_TRACK_TYPE = "vide";
inline constexpr const char* MP4_AUDIO_TRACK_TYPE = "soun";

// Creates the file, new: under a hidden working name beside `path`, locked
// while written, named `path` at MP4Close. A name that is taken (a file or
// a link there, or a recording being written under it) gives the first free
// numbered name instead (NumberedName). MP4_INVALID_FILE_HANDLE when it
// cannot be made.
MP4FileHandle MP4Create(const char* path, std::uint32_t verbosity, std::uint32_t flags);
bool MP4SetTimeScale(MP4FileHandle h, std::uint32_t timeScale);
std::uint32_t MP4GetTimeScale(MP4FileHandle h);
void MP4SetVerbosity(MP4FileHandle h, std::uint32_t verbosity);
std::uint32_t MP4GetVerbosity(MP4FileHandle h);

MP4TrackId MP4AddH264VideoTrack(MP4FileHandle h, std::uint32_t timeScale, MP4Duration sampleDuration,
                                std::uint16_t width, std::uint16_t height, std::uint8_t profile,
                                std::uint8_t profileCompat, std::uint8_t level,
                                std::uint8_t sampleLenFieldSizeMinusOne);
void MP4SetVideoProfileLevel(MP4FileHandle h, std::uint8_t value);
// Each distinct parameter set is kept once.
void MP4AddH264SequenceParameterSet(MP4FileHandle h, MP4TrackId track, const std::uint8_t* nal,
                                    std::uint16_t len);
void MP4AddH264PictureParameterSet(MP4FileHandle h, MP4TrackId track, const std::uint8_t* nal,
                                   std::uint16_t len);

MP4TrackId MP4AddAudioTrack(MP4FileHandle h, std::uint32_t timeScale, MP4Duration sampleDuration,
                            std::uint8_t audioType);
void MP4SetAudioProfileLevel(MP4FileHandle h, std::uint8_t value);
bool MP4SetTrackESConfiguration(MP4FileHandle h, MP4TrackId track, const std::uint8_t* config,
                                std::uint32_t len);

// Tracks of a type ("vide", "soun"), or all tracks for a null type.
std::uint32_t MP4GetNumberOfTracks(MP4FileHandle h, const char* type = nullptr,
                                   std::uint8_t subType = 0);
// Null for an unknown or deleted track.
const char* MP4GetTrackType(MP4FileHandle h, MP4TrackId track);
// Only "mdia.minf.stbl.stsd.*.esds.decConfigDescr.objectTypeId" is known.
bool MP4GetTrackIntegerProperty(MP4FileHandle h, MP4TrackId track, const char* name,
                                std::uint64_t* value);

// False when the sample cannot be queued or written (write error, unknown or
// deleted track, a track left out of the header).
bool MP4WriteSample(MP4FileHandle h, MP4TrackId track, const std::uint8_t* bytes,
                    std::uint32_t numBytes, MP4Duration duration = MP4_INVALID_DURATION,
                    MP4Duration renderingOffset = 0, bool isSyncSample = true);
// Later samples to a deleted track fail.
bool MP4DeleteTrack(MP4FileHandle h, MP4TrackId track);

// *value receives a malloc'd copy (free it) or null when the file has none.
bool MP4GetMetadataTool(MP4FileHandle h, char** value);
bool MP4SetMetadataTool(MP4FileHandle h, const char* value);

// Writes what is queued, the index and the tool text, closes the file and
// frees the handle. False when any write failed; the file then ends with the
// index of the samples written before. A file whose beginning never reached
// the drive is removed.
bool MP4Close(MP4FileHandle h);
// Not in mp4v2: MP4Close that says where the file is. `given`: the name it
// has now (its own, a free numbered one when another file took its own
// meanwhile, or its hidden working name when none could be given); empty
// when no file is left. `nameError`: why it has no name of its own (an errno
// value), else 0.
bool MP4CloseNamed(MP4FileHandle h, std::string* given, int* nameError);
// Not in mp4v2: the name the file gets at its close (the asked one or the
// free one taken instead).
const char* MP4FinalName(MP4FileHandle h);

// Not in mp4v2: how much video (in the video track's ticks) may be queued
// before a file without an audio track starts.
void MP4SetVideoOnlyWait(MP4FileHandle h, MP4Duration ticks);
// Not in mp4v2: true once a write to the file failed.
bool MP4HasWriteError(MP4FileHandle h);
// Not in mp4v2: the track's next sample begins at `when` (in the track's
// time scale) instead of where the one before it ends; the time between is
// left empty: a gap in the sound, or a track that begins after the file
// does. False for an unknown track or a time before the end of its last
// sample.
bool MP4SetNextSampleTime(MP4FileHandle h, MP4TrackId track, MP4Timestamp when);

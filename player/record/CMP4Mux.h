// Writes one MP4 file of a recording: an H.264 track (90 kHz, length-prefixed
// NAL units, parameter sets in the decoder configuration) fed with whole
// Annex B access units, and an AAC track fed with whole ADTS frames.
//
// A video sample is written one call late: the access unit stays assembled
// until the next call's first NAL unit shows that a new one began, and it is
// written with the duration given to that later call. The unit still
// assembled when the file closes is not written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "h264parse.h"
#include "mp4lite.h"

// The fixed fields of an ADTS header (ISO/IEC 13818-7).
struct AdtsHeader {
  int id = 0;  // 0 MPEG-4, 1 MPEG-2
  int profile = 0;
  int samplingIndex = 0;
  int channels = 0;
  int frameLength = 0;  // header included
  int headerLength = 0;  // 7, or 9 with CRC
};
// Finds the header at the start of an ADTS frame (a scan that stays within
// len); false when none.
bool ParseAdtsHeader(const std::uint8_t* frame, std::size_t len, AdtsHeader& out, std::size_t* offset = nullptr);

class CMP4Mux {
 public:
  CMP4Mux();
  ~CMP4Mux();
  CMP4Mux(const CMP4Mux&) = delete;
  CMP4Mux& operator=(const CMP4Mux&) = delete;

  // Creates the file (a Windows-style path, relative names from the program
  // folder); 0 or E_FAIL.
  int Open(const wchar_t* path, int height, int width);
  // Creates the video track from an access unit holding an SPS; 0 or E_FAIL.
  int H264Creator(const std::uint8_t* au, int len);
  // 1, or 0 after a failed write (the video track is then deleted).
  int WriteH264(MP4FileHandle file, const std::uint8_t* au, int len, MP4Duration duration,
                MP4Duration* outDuration);
  // Not in the original writer: the next WriteH264 begins a new access unit
  // whatever its slices say. A picture after a pause or lost pictures may
  // carry the frame_num and picture order count of the last one written,
  // and would otherwise be joined to it, taking its time.
  void NewAccessUnit() { m_newUnit = true; }
  // The audio track id, 0 on failure.
  MP4TrackId AddAACTrack(MP4FileHandle file, const std::uint8_t* frame, int len);
  // 2 when written, 0 after a failed write (the audio track is then deleted).
  int WriteAAC(MP4FileHandle file, const std::uint8_t* frame, int len);
  // Not in the original writer: the next AAC frame begins at `when`, in the
  // audio track's samples, rather than where the sound written ends (a gap,
  // or sound that begins after the first picture); false when that lies
  // before the end of the sound written or there is no audio track.
  bool PlaceNextAAC(MP4Timestamp when);
  // The audio track's sampling rate (its time scale); 0 without the track.
  std::uint32_t AudioRate() const { return m_audioTrack ? m_audioRate : 0; }
  // Writes the index and the tool text and closes the file; 0, or E_FAIL
  // when a write to the file failed.
  int Close();

  MP4FileHandle File() const { return m_file; }
  MP4TrackId VideoTrack() const { return m_videoTrack; }
  MP4TrackId AudioTrack() const { return m_audioTrack; }
  unsigned SamplesWritten() const { return m_samplesWritten; }
  // Not in the original writer: a write to the file failed.
  bool WriteFailed() const { return m_writeFailed; }
  // Not in the original writer: the name the file gets at Close (a free one
  // when the asked one was taken); empty before Open.
  std::filesystem::path FinalName() const { return m_file ? std::filesystem::path(MP4FinalName(m_file)) : m_givenName; }
  // After Close: the name the file has (its hidden working name when it
  // could not be given its own; empty when no file was kept), and why it
  // has no name of its own (an errno value, 0 when it has).
  const std::filesystem::path& GivenName() const { return m_givenName; }
  int NameError() const { return m_nameError; }

  // Set by the recorder after the first successful H264Creator / AddAACTrack.
  int m_bVideoTrackCreated = 0;
  int m_bAudioTrackCreated = 0;

 private:
  void FinishTrack(MP4TrackId track);

  MP4FileHandle m_file = MP4_INVALID_FILE_HANDLE;
  MP4TrackId m_audioTrack = MP4_INVALID_TRACK_ID;
  MP4TrackId m_videoTrack = MP4_INVALID_TRACK_ID;
  std::uint32_t m_verbosity = 13;
  h264_stream_state m_state;
  std::vector<std::uint8_t> m_sample;
  std::vector<std::uint8_t> m_sei;
  int m_firstUnit = 1;
  int m_syncSample = 0;
  unsigned m_samplesWritten = 0;
  bool m_writeFailed = false;
  std::filesystem::path m_givenName;
  int m_nameError = 0;
  bool m_haveAdts = false;
  std::uint8_t m_adts[9] = {};
  int m_height = 0, m_width = 0;
  std::uint32_t m_audioRate = 0;
  bool m_newUnit = false;
};

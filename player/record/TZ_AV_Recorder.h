// Records the live stream as MP4 files. The live graph copies frame records
// (u32 time stamp in ms, then the frame bytes) into the two rings; the record
// thread interleaves them by time stamp, places each picture and each sound
// frame where its stamp puts it on the file's time line (pictures and sound
// are stamped on the box's one clock), and writes them through CMP4Mux. A recording is split by size into numbered pieces (name_000.mp4,
// name_001.mp4, ...), each cut at an SPS so that no picture is lost between
// them; low disk space is reported once, and so is a write that fails
// (after which nothing more is written and Stop still closes the file), a
// close that fails included. A piece that does not end under its planned
// name (taken meanwhile: it gets the next free one; or refused its name: it
// stays under its hidden working name) is reported with both names
// (TZ_UI_MSG_RECORD_FILE_NAMED).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "CMP4Mux.h"
#include "Cv_GraphDelegate.h"
#include "TZ_AV_RingBuffer.h"
#include "platform/base/sync.h"
#include "platform/base/wintypes.h"

struct TZ_AV_RecorderSettings {
  // Frame bytes per file before the next piece starts (3950 MiB).
  std::uint64_t splitBytes = 0xF6E00000ull;
  // A due split waits for the next SPS; a stream that brings none is cut
  // anyway this far past the split size (a default piece stays under 4 GiB).
  std::uint64_t splitSlackBytes = 0x4000000ull;
  // Free bytes on the recording drive below which the program is warned.
  std::uint64_t lowDiskBytes = 0x3200000ull;
  // With no audio for this long, video is written alone until audio returns.
  unsigned audioWaitMs = 1000;
  // Video (90-kHz ticks) a file without audio queues before it starts.
  std::uint64_t videoOnlyWaitTicks = 180000;
};

class TZ_AV_Recorder {
 public:
  TZ_AV_Recorder(Cv_GraphDelegate* delegate, void* notifyWnd, int is625, int height, int width,
                 const TZ_AV_RecorderSettings& settings = {});
  ~TZ_AV_Recorder();
  TZ_AV_Recorder(const TZ_AV_Recorder&) = delete;
  TZ_AV_Recorder& operator=(const TZ_AV_Recorder&) = delete;

  // Opens the first file (the path itself) and starts the record thread;
  // 0 or E_FAIL. The split flag and minutes are kept; splitting is by size.
  int Start(const wchar_t* path, int split, unsigned minutes);
  // Ends the thread and closes the file; records still queued are dropped.
  int Stop();

  int NextRecordFile();
  // Bytes the program may still write on the recording drive (what its
  // administrator keeps back is not counted); 0 or E_FAIL.
  int GetFreeSpace(std::uint64_t& freeBytes) const;
  // The name of piece k of a recording started on base.
  static std::wstring PieceName(const std::wstring& base, int k);

  void SetPause(int pause) { m_pause.store(pause); }
  TZ_AV_RingBuffer* VideoRing() { return m_videoRing.get(); }
  TZ_AV_RingBuffer* AudioRing() { return m_audioRing.get(); }
  int FileCounter() const { return m_fileCounter.load(); }
  // True after a write or a new piece failed; nothing more is written.
  bool Failed() const { return m_failed.load(); }

 private:
  int InitMP4File(const std::wstring& path);
  void MP4RecordThread();
  void Report();
  bool TakeVideo(unsigned& ts, unsigned& len);
  bool TakeAudio(unsigned& ts, unsigned& len);
  bool PeekAudio(unsigned& ts) const;
  // Whether the sound frame stamped `stamp` is written, and where: placed by
  // its stamp against the last picture's (stamp v, at V ticks) and the end
  // of the sound written (A samples, moved on); `anew` places it by its
  // stamp alone (cleared once one is).
  bool PlaceSound(unsigned stamp, unsigned v, std::int64_t V, std::int64_t& A, bool& anew);
  void Fail();
  // Closes the current file and reports how it ended.
  void CloseFile();

  Cv_GraphDelegate* m_delegate;
  void* m_notifyWnd;
  std::unique_ptr<CMP4Mux> m_mux;
  int m_b625;
  std::atomic<int> m_pause{0};
  std::unique_ptr<Event> m_exitEvent;
  std::wstring m_basePath;
  std::atomic<int> m_fileCounter{0};
  int m_lowDiskReported = 0;
  int m_timeSplit = 0;
  unsigned m_splitMinutes = 1;
  std::unique_ptr<TZ_AV_RingBuffer> m_audioRing;
  std::unique_ptr<TZ_AV_RingBuffer> m_videoRing;
  std::atomic<int> m_run{0};
  int m_height, m_width;

  TZ_AV_RecorderSettings m_settings;
  std::thread m_thread;
  std::atomic<bool> m_failed{false};
  std::unique_ptr<std::uint8_t[]> m_videoBuf;
  std::unique_ptr<std::uint8_t[]> m_audioBuf;
};

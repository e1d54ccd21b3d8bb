// Simulated box: its recording tasks, clock and time zone, the recorded
// files on its disk, their transfer to the PC and their playback over the
// A/V connection. The command server's script hands it the requests of the
// recording-task, box-file and playback families (BoxFirmware does).
//
// Transfers and playback run on a job thread of their own, so the command
// connection keeps answering (seek and stop arrive while a file plays).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/box_records.h"
#include "sim/av_server.h"
#include "sim/cmd_server.h"

namespace boxsim {

struct BoxPiece {
  std::string name;                 // up to 32 characters
  std::uint16_t fileId = 0;
  std::uint8_t flag = 0;
  std::vector<std::uint8_t> bytes;  // what a download sends
};

struct BoxRecording {
  std::vector<BoxPiece> pieces;
};

using BoxTask = std::array<std::uint8_t, BOX_TASK_RECORD_SIZE>;

struct BoxPlayOptions {
  bool realTime = false;            // pace frames by their time stamps
  std::uint32_t videoPieceBytes = 16384;
  int loops = 1;                    // the media played this many times in a row
  // What the answer to a playback request tells of the piece.
  std::uint32_t width = 720, height = 576;
};

// The playing time a piece reports: the media's video played `loops` times.
std::uint32_t BoxPlayDurationMs(const AvMedia& media, const BoxPlayOptions& options);

// The DUD_DL_LIST payload for these recordings (the first piece of each
// carries the recording's piece count).
std::vector<std::uint8_t> BuildFileListPayload(const std::vector<BoxRecording>& recordings);

// One storage device (USB disk) of the box.
struct BoxStorageDevice {
  std::uint8_t id = 1;
  std::string name;        // up to 16 characters
  std::int32_t freeMb = 0;
};
// The one disk a fresh box has.
std::vector<BoxStorageDevice> DefaultStorages();

// A BoxRecInfo block (1,792 bytes): marker, clock, zone, storages (at most
// 8), tasks (at most 18).
std::vector<std::uint8_t> BuildRecInfo(const std::string& clock, std::uint8_t zone,
                                       const std::vector<BoxTask>& tasks,
                                       const std::vector<BoxStorageDevice>& storages = DefaultStorages());

// Sends the unasked recording warning (the task first in its body) on the
// newest command connection.
bool PushRecordingWarning(CmdServer& cmd, const BoxTask& task);

class BoxStore {
 public:
  static constexpr std::size_t kMaxTasks = 18;

  BoxStore() = default;
  ~BoxStore();
  BoxStore(const BoxStore&) = delete;
  BoxStore& operator=(const BoxStore&) = delete;

  // Stops a running job; back to the default clock, zone, no tasks, no
  // recordings, no media.
  void Reset();

  void SetRecordings(std::vector<BoxRecording> recordings);
  std::vector<BoxRecording> Recordings() const;
  // What a played piece streams (every piece plays the same media).
  void SetPlayMedia(AvMedia media, BoxPlayOptions options = {});
  // While set, a file request (download or playback) without flag 2 is
  // refused with reason 1; a request with flag 2 stops the recording.
  void SetRecordingNow(bool on);
  void SetTransferPieceBytes(std::uint32_t bytes);
  // Called on the transfer's thread after each block of a download is sent,
  // with the piece's name and the bytes sent of it: the transfer waits
  // while it runs.
  void SetTransferPace(std::function<void(const std::string& piece, std::size_t sent)> pace);

  // Storage devices (none, or several) the task table reports.
  void SetStorages(std::vector<BoxStorageDevice> storages);
  void SetTasks(std::vector<BoxTask> tasks);
  void SetClock(std::string clock);
  // While set, the task table is answered with exactly these bytes.
  void SetRecInfoBytes(std::optional<std::vector<std::uint8_t>> bytes);

  std::string Clock() const;
  std::uint32_t Zone() const;
  std::string ZoneText() const;
  std::vector<BoxTask> Tasks() const;
  std::vector<std::uint32_t> WarningAnswers() const;
  std::vector<std::uint32_t> Seeks() const;
  // Playback stops asked for (stop and move-to-next both count).
  int PlaybackStops() const;
  bool JobRunning() const { return jobActive_.load(); }
  // Waits for the running job to end; false on time-out.
  bool WaitJobDone(int timeoutMs) const;

  // The replies to a request of families 0x05 to 0x07; empty optional for
  // other families.
  std::optional<std::vector<SimReply>> Answer(const SimFrame& f, AvServer* av);

 private:
  std::vector<SimReply> AnswerRC(const SimFrame& f);
  std::vector<SimReply> AnswerDL(const SimFrame& f, AvServer* av);
  std::vector<SimReply> AnswerPB(const SimFrame& f, AvServer* av);
  const BoxPiece* FindPiece(const BOX_FILE_ENTRY& e) const;
  void StartJob(std::function<void()> fn);
  void StopJob();
  void TransferJob(AvServer* av, BoxPiece piece, std::uint32_t pieceBytes,
                   const std::function<void(const std::string&, std::size_t)>& pace);
  void PlayJob(AvServer* av, AvMedia media, BoxPlayOptions options);

  mutable std::mutex m_;
  std::string clock_ = "2026:12:14:08:30";
  std::uint32_t zone_ = 14;
  std::string zoneText_ = "GMT+00:00";
  std::vector<BoxTask> tasks_;
  std::vector<BoxStorageDevice> storages_ = DefaultStorages();
  std::optional<std::vector<std::uint8_t>> recInfoBytes_;
  std::vector<BoxRecording> recordings_;
  AvMedia media_;
  BoxPlayOptions playOptions_;
  bool recordingNow_ = false;
  std::uint32_t transferPieceBytes_ = 8192;
  std::function<void(const std::string&, std::size_t)> transferPace_;
  std::optional<BOX_FILE_ENTRY> requested_;   // DUD_DL_REQUEST
  std::optional<BOX_FILE_ENTRY> playFile_;    // DUD_PB_REQUEST_FILE
  std::vector<std::uint32_t> answers_, seeks_;
  int stops_ = 0;

  std::mutex jobMutex_;                       // StartJob / StopJob
  std::thread job_;
  std::atomic<bool> jobStop_{false}, jobActive_{false};
  std::atomic<std::int64_t> seekTo_{-1};      // ms, taken by the play job
};

}  // namespace boxsim

// How the recording-task windows meet the event bridge and the network
// library: the one place that reads the bridge's deliveries of the task
// family, takes a receiver and sends an rc_cmd.
#pragma once

#include <optional>

#include "core/receivers.h"
#include "dialogs/box_rec_records.h"
#include "net/box_records.h"
#include "platform/ui/window.h"

struct TZ_UI_BoxBody;
struct NET_CLOCK_REPLY;

// Makes a window the receiver (it lets go when the window goes).
void TakeTaskReceiver(TZ_UI_Receiver receiver, QObject* window);
// Where the next task-table reply goes (TZ_UI_ReplyTarget::kTaskSchedulePage
// or kTaskEditor).
void SetTaskInfoTarget(int target);

// The task table a TZ_UI_MSG_RC_TASK_INFO carries, copied into out whole; a
// short block is zero past its end. False with no data.
bool TakeBoxRecInfo(const TZ_UI_BoxBody* body, BoxRecInfo& out);
// A task table reply read aside and kept as g_boxRecInfo only when it
// carries its marker (counts bounded by the block's room, clock text
// normalised); a bad block leaves g_boxRecInfo as it was.
enum class TaskInfoReply { NoData, Bad, Kept };
TaskInfoReply KeepBoxRecInfo(const TZ_UI_BoxBody* body);
// The box's clock text that TZ_UI_MSG_RC_SET_CLOCK_OK carries.
std::optional<BoxDateTime> TakeClockReply(const NET_CLOCK_REPLY* reply);
// The task id of an add or delete reply (it travels in lParam).
int ReplyTaskId(WPARAM wParam, LPARAM lParam);
// The task a recording warning carries: none for a body under 86 bytes.
std::optional<BoxRecTask> TakeWarningTask(const TZ_UI_BoxBody* body);

// Sends through the program's network manager; false when there is none or
// it refuses.
bool SendRcCmd(rc_cmd& cmd);

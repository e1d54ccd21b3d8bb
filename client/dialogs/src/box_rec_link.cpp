/*
 * Unpacks the box's reply bodies for the dialogs. A full block is read into a local copy, and
 * g_boxRecInfo is replaced only once the marker matches, so an absent or bad body leaves the kept
 * block as it was. Clock and single-task replies come back as an empty optional when they cannot
 * be read.
 */
#include "dialogs/box_rec_link.h"

#include <algorithm>
#include <cstring>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "net/event_records.h"

void TakeTaskReceiver(TZ_UI_Receiver receiver, QObject* window) { RegisterReceiver(receiver, window); }

void SetTaskInfoTarget(int target) { theApp.m_nTaskInfoTarget.store(target); }

bool TakeBoxRecInfo(const TZ_UI_BoxBody* body, BoxRecInfo& out) {
  if (!body) return false;
  StoreBoxRecInfo(out, body->bytes.data(), body->bytes.size());
  return true;
}

TaskInfoReply KeepBoxRecInfo(const TZ_UI_BoxBody* body) {
  BoxRecInfo block{};
  if (!TakeBoxRecInfo(body, block)) return TaskInfoReply::NoData;
  if (block.marker != kBoxRecInfoMarker) return TaskInfoReply::Bad;
  g_boxRecInfo = block;
  // Nothing past the block's room is read, now or by a later append.
  g_boxRecInfo.storageCount = static_cast<std::uint8_t>(BoxStorageCount(g_boxRecInfo));
  g_boxRecInfo.taskCount = static_cast<std::uint8_t>(BoxTaskCount(g_boxRecInfo));
  // Rewrites the clock text inside the kept block; the returned copy is not needed here.
  NormalizeBoxClockText(g_boxRecInfo);
  return TaskInfoReply::Kept;
}

std::optional<BoxDateTime> TakeClockReply(const NET_CLOCK_REPLY* reply) {
  if (!reply) return std::nullopt;
  // At most 19 bytes are copied in, so the text stays terminated however long the reply is.
  char field[20] = {};
  std::memcpy(field, reply->text.data(), std::min<std::size_t>(reply->text.size(), sizeof field - 1));
  BoxDateTime t;
  if (!ReadBoxTimeText(field, t)) return std::nullopt;
  return t;
}

int ReplyTaskId(WPARAM, LPARAM lParam) { return static_cast<int>(lParam); }

std::optional<BoxRecTask> TakeWarningTask(const TZ_UI_BoxBody* body) {
  BoxRecTask t;
  if (!body || !ReadBoxRecTask(body->bytes.data(), body->bytes.size(), t)) return std::nullopt;
  return t;
}

bool SendRcCmd(rc_cmd& cmd) { return Libraries().NetSndRCCmd(cmd); }

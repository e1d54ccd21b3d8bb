#include "dialogs/box_rec_link.h"

#include <algorithm>
#include <cstring>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "net/event_records.h"

void TakeTaskReceiver(TZ_UI_Receiver receiver, QObject* window) { RegisterReceiver(receiver, window); }

void SetTaskInfoTarget(int target) { theApp.m_nTaskInfoTarget.store(target); }

bool TakeBoxRecInfo(WPARAM wParam, BoxRecInfo& out) {
  const auto data = TakeMsgData(static_cast<std::uintptr_t>(wParam));
  if (!data) return false;
  StoreBoxRecInfo(out, data->data(), data->size());
  return true;
}

TaskInfoReply KeepBoxRecInfo(WPARAM wParam) {
  BoxRecInfo block{};
  if (!TakeBoxRecInfo(wParam, block)) return TaskInfoReply::NoData;
  if (block.marker != kBoxRecInfoMarker) return TaskInfoReply::Bad;
  g_boxRecInfo = block;
  // Nothing past the block's room is read, now or by a later append.
  g_boxRecInfo.storageCount = static_cast<std::uint8_t>(BoxStorageCount(g_boxRecInfo));
  g_boxRecInfo.taskCount = static_cast<std::uint8_t>(BoxTaskCount(g_boxRecInfo));
  NormalizeBoxClockText(g_boxRecInfo);
  return TaskInfoReply::Kept;
}

std::optional<BoxDateTime> TakeClockReply(LPARAM lParam) {
  const auto data = TakeMsgData(static_cast<std::uintptr_t>(lParam));
  NET_CLOCK_REPLY reply;
  if (!data || !data->Read(reply)) return std::nullopt;
  char field[20] = {};
  std::memcpy(field, reply.text.data(), std::min<std::size_t>(reply.text.size(), sizeof field - 1));
  BoxDateTime t;
  if (!ReadBoxTimeText(field, t)) return std::nullopt;
  return t;
}

int ReplyTaskId(WPARAM, LPARAM lParam) { return static_cast<int>(lParam); }

std::optional<BoxRecTask> TakeWarningTask(WPARAM wParam) {
  const auto data = TakeMsgData(static_cast<std::uintptr_t>(wParam));
  BoxRecTask t;
  if (!data || !ReadBoxRecTask(data->data(), data->size(), t)) return std::nullopt;
  return t;
}

bool SendRcCmd(rc_cmd& cmd) { return Libraries().NetSndRCCmd(cmd); }

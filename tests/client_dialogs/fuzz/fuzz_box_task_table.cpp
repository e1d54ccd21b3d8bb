// The box's task table: any bytes as the block, then everything the page and
// the editor do with it (normalise, list, size, check, remove).
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

#include "dialogs/box_rec_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BoxRecInfo info;
  StoreBoxRecInfo(info, data, size);
  NormalizeBoxClockText(info);
  GetBoxRecText16(info);
  for (int i = 0; i < BoxStorageCount(info); ++i) {
    GetBoxRecText16(info.storages[i]);
    FormatStorageFreeSpace(info, info.storages[i]);
    GetStorageSpaceText(info.storages[i].storageId, info);
  }
  SortBoxTasks(info);
  for (int i = 0; i < BoxTaskCount(info); ++i) {
    BoxRecTask t = info.tasks[i];
    GetTaskName(t);
    GetTaskSourceText(t, 3);
    SplitTaskStart(t);
    FormatTaskSize(t);
    GetTaskDurationText(t);
    IsTaskTimeFree(info, t);
  }
  // The bytes past the block, when there are any, as a new task.
  BoxRecTask extra{};
  if (size > sizeof info) std::memcpy(&extra, data + sizeof info, std::min(size - sizeof info, sizeof extra));
  IsTaskTimeFree(info, extra);
  if (BoxTaskCount(info) > 0) RemoveBoxTask(info, info.tasks[0].taskId);
  AppendBoxTask(info, extra);
  return 0;
}

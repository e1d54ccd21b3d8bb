// Local recording, snapshots and the PC schedule of the main window: the
// file names they write.
#pragma once

#include <filesystem>
#include <string>

#include "platform/ui/clock.h"

// The name of a local recording started at t in a UI state: "C05-120131-
// 203005_000.mp4" for TV on channel 5, "AV-…", "SV-…", "CAM-…"; states
// without a source give the time alone.
std::wstring LocalRecordingName(int state, int lastChannel, const LocalTime& t);
// "SNAP20120131203005" plus ".jpg" for format 1, else ".bmp".
std::wstring SnapshotFileName(const LocalTime& t, int snapFormat);
// The record and snapshot folders, ending with a backslash: the setting, or
// ".\record\" and ".\snap\" when it is empty.
std::wstring RecordFolder();
std::wstring SnapFolder();
// The host path of folder + name, created folder included; a name already
// taken gets "-1", "-2", … before its tail (the last tailLength characters,
// "_000.mp4" for a recording) so nothing is overwritten.
std::filesystem::path UniqueFilePath(const std::wstring& folder, const std::wstring& name,
                                     std::size_t tailLength);

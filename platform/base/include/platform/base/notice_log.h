// What a program could not tell its user because a signal ended it with no
// window to tell it over, kept for its next start, which shows it and then
// forgets it. Kept in Setup/<name> beside the settings or, where the program
// folder takes nothing (a full disk), in the user's run-time folder under a
// name of the program folder's own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Where the notices under `name` ("unsaved.log") are kept, in the order
// they are tried.
std::vector<std::filesystem::path> NoticeLogs(std::string_view name);

// Adds `text` (UTF-8) to the first of those that takes it.
void KeepNoticeForNextStart(std::string_view name, std::string_view text);

// What the last run kept under `name`, one text without its last line
// ends (empty when nothing); `read` gets the logs it came from, for
// ForgetNotices once it is shown.
std::string NoticesOfLastRun(std::string_view name, std::vector<std::filesystem::path>* read);
void ForgetNotices(const std::vector<std::filesystem::path>& logs);

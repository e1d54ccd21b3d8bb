// Starting another program of the program folder, shown normally, without
// waiting for it. No shell is involved: the path and arguments are passed
// as they are.
#pragma once

#include <string>
#include <vector>

// The path is Windows-style and relative to the program folder (or
// absolute). True when the program was started.
bool StartProgram(const std::string& path, const std::vector<std::string>& args = {});

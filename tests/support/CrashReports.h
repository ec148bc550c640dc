#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport {

// The text of every crash report in the crash folder of the user data folder under dataHome (what
// XDG_DATA_HOME named), in file-name order; none when the folder does not exist.
std::vector<std::string> readCrashReports(const std::filesystem::path& dataHome);

} // namespace TestSupport

/*
 * Reads each entry of the crash folder into a string, after collecting and sorting the paths.
 */
#include "support/CrashReports.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace TestSupport {

std::vector<std::string> readCrashReports(const std::filesystem::path& dataHome)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With an error code, a missing folder gives an empty range instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dataHome / "pimlox" / "crashes", error)) {
        files.push_back(entry.path());
    }
    // Directory iteration has no specified order, so sorting keeps the result stable.
    std::sort(files.begin(), files.end());
    std::vector<std::string> reports;
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file);
        std::ostringstream text;
        text << in.rdbuf();
        reports.push_back(text.str());
    }
    return reports;
}

} // namespace TestSupport

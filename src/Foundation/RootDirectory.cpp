#include "Foundation/RootDirectory.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace {

std::mutex rootMutex;
// Empty until the first call or setRootDirectory.
std::string rootDirectory;

std::string workingDirectoryUrl()
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string("file:.") : "file:" + folder.string();
}

} // namespace

std::string getRootDirectory()
{
    std::lock_guard<std::mutex> lock(rootMutex);
    if (rootDirectory.empty()) {
        rootDirectory = workingDirectoryUrl();
    }
    return rootDirectory;
}

void setRootDirectory(std::string url)
{
    std::lock_guard<std::mutex> lock(rootMutex);
    rootDirectory = std::move(url);
}

/*
 * Keeps the root directory URL behind a mutex and works out which folder the program should start
 * on. Choosing a folder stores nothing: the result takes effect only once it is passed to
 * setRootDirectory.
 */
#include "Foundation/RootDirectory.h"

#include <cstdlib>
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
    // When the working directory cannot be read, the URL stays relative.
    return error ? std::string("file:.") : "file:" + folder.string();
}

} // namespace

std::string getRootDirectory()
{
    std::lock_guard<std::mutex> lock(rootMutex);
    // The answer is stored, so a later change of working directory does not move the root.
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

std::string chooseRootDirectory(const char* environmentRoot, const std::string& executablePath)
{
    std::error_code error;
    std::filesystem::path folder;
    if (environmentRoot != nullptr && environmentRoot[0] != '\0') {
        folder = environmentRoot;
    } else {
        // An empty executable path leaves just "data", which is then taken from the working
        // directory.
        folder = std::filesystem::path(executablePath).parent_path() / "data";
    }
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    // Normalising is purely textual: "/opt/game/../data" becomes "file:/opt/data".
    return "file:" + (error ? folder : absolute).lexically_normal().string();
}

std::string getDefaultRootDirectory()
{
    std::error_code error;
    // The link names the executable itself, whatever folder or name the process was started by.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return chooseRootDirectory(std::getenv(kRootVariable), error ? std::string() : executable.string());
}

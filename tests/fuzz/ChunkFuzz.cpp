/*
 * Keeps the temporary folder's path in a file-level string, because the exit handler that deletes
 * the folder takes no arguments and mkdtemp rewrites the path in place.
 */
#include "ChunkFuzz.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::string userData;

void removeUserData()
{
    std::error_code error;
    std::filesystem::remove_all(userData, error);
}

} // namespace

void useFuzzUserData(const char* stem)
{
    userData = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (mkdtemp(userData.data()) == nullptr) {
        std::abort();
    }
    std::atexit(removeUserData);
    setenv("XDG_DATA_HOME", userData.c_str(), 1);
}

#include "net/ReplaceFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace Platform {

namespace {

// Makes a rename inside folder durable; a folder that cannot be opened or synced only loses that.
void syncFolder(const std::filesystem::path& folder)
{
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

} // namespace

int replaceFile(const std::filesystem::path& file, const uint8_t* bytes, size_t count, bool durable)
{
    std::string temporary = (file.parent_path() / ".write-").string() + "XXXXXX";
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        return errno;
    }
    // The lock tells a sweep of unfinished writes that this one is still going; it goes with the
    // descriptor, also when the process is killed.
    ::flock(descriptor, LOCK_EX);
    FILE* out = ::fdopen(descriptor, "wb");
    if (out == nullptr) {
        int failure = errno;
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return failure;
    }
    int failure = count == 0 || std::fwrite(bytes, 1, count, out) == count ? 0 : (errno != 0 ? errno : EIO);
    // A durable file's bytes reach the disk before the rename makes them the file, so a power loss
    // leaves the old copy or the new one, never an empty file under the old name.
    if (durable && failure == 0 && (std::fflush(out) != 0 || ::fsync(descriptor) != 0)) {
        failure = errno != 0 ? errno : EIO;
    }
    if (std::fclose(out) != 0 && failure == 0) {
        failure = errno != 0 ? errno : EIO;
    }
    if (failure == 0 && ::rename(temporary.c_str(), file.c_str()) == 0) {
        if (durable) {
            syncFolder(file.parent_path());
        }
        return 0;
    }
    failure = failure != 0 ? failure : errno;
    ::unlink(temporary.c_str());
    return failure != 0 ? failure : EIO;
}

} // namespace Platform

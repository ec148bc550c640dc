#include "net/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace Platform {

int replaceFile(const std::filesystem::path& file, const uint8_t* bytes, size_t count)
{
    std::string temporary = (file.parent_path() / ".write-").string() + "XXXXXX";
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        return errno;
    }
    FILE* out = ::fdopen(descriptor, "wb");
    if (out == nullptr) {
        int failure = errno;
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return failure;
    }
    int failure = count == 0 || std::fwrite(bytes, 1, count, out) == count ? 0 : (errno != 0 ? errno : EIO);
    if (std::fclose(out) != 0 && failure == 0) {
        failure = errno != 0 ? errno : EIO;
    }
    if (failure == 0 && ::rename(temporary.c_str(), file.c_str()) == 0) {
        return 0;
    }
    failure = failure != 0 ? failure : errno;
    ::unlink(temporary.c_str());
    return failure != 0 ? failure : EIO;
}

} // namespace Platform

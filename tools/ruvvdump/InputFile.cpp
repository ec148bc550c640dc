/*
 * Gives the caller one pointer and length for an input, however the bytes were obtained. A
 * non-empty regular file is mapped, a directory is refused, and other kinds of input go through
 * readStream into a vector owned by the object. An empty regular file succeeds with a null pointer
 * and a length of 0. The pointer is valid only while the object lives, as the destructor unmaps or
 * frees what lies behind it.
 */
#include "ruvvdump/InputFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace RuvvDump {

namespace {

// Bytes enough to tell the forms apart: "RUVV", "<?xml" or a byte-order mark and "<?xml".
constexpr size_t kMagicSize = 8;

bool hasDatabaseMagic(const uint8_t* bytes, size_t size)
{
    return (size >= 4 && std::memcmp(bytes, "RUVV", 4) == 0) ||
           (size >= 5 && std::memcmp(bytes, "<?xml", 5) == 0) ||
           (size >= 8 && std::memcmp(bytes, "\xEF\xBB\xBF<?xml", 8) == 0);
}

} // namespace

InputFile::~InputFile()
{
    if (mapping != nullptr) {
        munmap(mapping, mappingSize);
    }
}

bool InputFile::open(const char* path, std::string& error)
{
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info;
    bool ok = fstat(descriptor, &info) == 0;
    if (!ok) {
        error = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        error = "a folder, not a file";
        ok = false;
    } else if (S_ISREG(info.st_mode) && info.st_size > 0) {
        mappingSize = static_cast<size_t>(info.st_size);
        mapping = mmap(nullptr, mappingSize, PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (mapping == MAP_FAILED) {
            // MAP_FAILED is not null, so without this reset the destructor would pass it to
            // munmap.
            mapping = nullptr;
            error = std::strerror(errno);
            ok = false;
        } else {
            bytes = static_cast<const uint8_t*>(mapping);
            count = mappingSize;
        }
    } else if (!S_ISREG(info.st_mode)) {
        ok = readStream(descriptor, error);
    }
    ::close(descriptor);
    return ok;
}

bool InputFile::readStream(int descriptor, std::string& error)
{
    uint8_t block[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, block, sizeof(block));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (got == 0) {
            break;
        }
        read.insert(read.end(), block, block + got);
        // Bytes of no database form are shown as such from their start; the rest is not needed.
        if (read.size() >= kMagicSize && !hasDatabaseMagic(read.data(), read.size())) {
            break;
        }
        // Tested after the block is appended, so the vector can pass the limit by up to one block
        // before the input is refused.
        if (read.size() > kMaximumReadSize) {
            error = "more than " + std::to_string(kMaximumReadSize) + " bytes";
            return false;
        }
    }
    // Taken only after the last insert, since growing the vector may move its storage.
    bytes = read.data();
    count = read.size();
    return true;
}

} // namespace RuvvDump

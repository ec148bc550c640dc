#include "core/PFileStream.h"

#include "base/PMemory.h"
#include "base/PPlatform.h"
#include "base/PPrint.h"
#include "core/PStreamOpener.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace Ruviv {

namespace {

constexpr uint32_t kLargestBufferSize = 65536;
constexpr int kTemporaryNameTries = 16;
// A temporary file nobody holds that is older than this is left over even when its process id is
// in use again.
constexpr time_t kStaleTemporaryAge = 60;

std::atomic<uint32_t> gTemporaryCounter{0};

// A failed read, write or close has no result code of its own: the stream's caller sees a short
// count or false, and the reason goes to the print callback.
void reportFailure(const char* message, int errorNumber)
{
    static_cast<void>(reportPlatformError(message, errorNumber));
}

// Copies text only when all of it fits; otherwise leaves the buffer empty.
bool copyPath(char* buffer, size_t size, const char* text)
{
    size_t length = std::strlen(text);
    if (length >= size) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return false;
    }
    std::memcpy(buffer, text, length + 1);
    return true;
}

char* duplicateOnHeap(const char* text)
{
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(PMemory::allocate(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

bool exists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

char foldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const char* name, const char* component, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == '\0' || foldCase(name[i]) != foldCase(component[i])) {
            return false;
        }
    }
    return name[length] == '\0';
}

// The entry of `folder` whose name equals the component without regard to ASCII letter case; of
// several, the first in byte order, so the choice does not depend on the directory's order.
bool findEntryIgnoringCase(const char* folder, const char* component, size_t length, char* match, size_t size)
{
    DIR* directory = opendir(folder);
    if (directory == nullptr) {
        return false;
    }
    bool found = false;
    while (dirent* entry = readdir(directory)) {
        if (!equalsIgnoringCase(entry->d_name, component, length)) {
            continue;
        }
        if (!found || std::strcmp(entry->d_name, match) < 0) {
            found = copyPath(match, size, entry->d_name);
        }
    }
    closedir(directory);
    return found;
}

// Rebuilds a '/'-separated path component by component: a component that exists as written is
// kept, any other is replaced by the entry of its folder that matches it case-insensitively.
bool resolveIgnoringCase(const char* path, char* out, size_t size)
{
    size_t length = 0;
    const char* p = path;
    if (*p == '/') {
        out[length++] = '/';
        while (*p == '/') {
            ++p;
        }
    }
    out[length] = '\0';
    char match[NAME_MAX + 1];
    while (*p != '\0') {
        const char* end = std::strchr(p, '/');
        size_t componentLength = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        size_t separator = length > 0 && out[length - 1] != '/' ? 1 : 0;
        if (length + separator + componentLength >= size) {
            return false;
        }
        char* candidate = out + length;
        if (separator != 0) {
            *candidate++ = '/';
        }
        std::memcpy(candidate, p, componentLength);
        candidate[componentLength] = '\0';
        size_t appended = componentLength;
        if (!exists(out)) {
            out[length] = '\0';
            if (!findEntryIgnoringCase(length > 0 ? out : ".", p, componentLength, match, sizeof(match))) {
                return false;
            }
            appended = std::strlen(match);
            if (length + separator + appended >= size) {
                return false;
            }
            candidate = out + length;
            if (separator != 0) {
                *candidate++ = '/';
            }
            std::memcpy(candidate, match, appended + 1);
        }
        length += separator + appended;
        p += componentLength;
        while (*p == '/') {
            ++p;
        }
    }
    return true;
}

// Opens a file (anything but a folder) for reading.
int openExistingForReading(const char* path)
{
    int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    struct stat info;
    if (fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(descriptor);
        errno = EISDIR;
        return -1;
    }
    posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return descriptor;
}

// Drawn once per process, so this process's temporary names differ from those left behind by an
// earlier process that had the same id.
uint32_t processNonce()
{
    static const uint32_t nonce = [] {
        uint32_t value = 0;
        if (getrandom(&value, sizeof(value), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(value))) {
            value = static_cast<uint32_t>(time(nullptr)) ^ (static_cast<uint32_t>(getpid()) << 16) ^
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&value));
        }
        return value;
    }();
    return nonce;
}

bool isProcessAlive(long id)
{
    return id > 0 && id <= INT_MAX && (kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM);
}

// Whether an entry of the target's folder is a temporary file of a save of the target (the name
// the save gives it: "<target>.<process id>.<nonce>.<counter>.tmp"), with the process and nonce.
bool parseTemporaryName(const char* entry, const char* targetName, long& process, unsigned& nonce)
{
    const size_t length = std::strlen(targetName);
    if (std::strncmp(entry, targetName, length) != 0 || entry[length] != '.') {
        return false;
    }
    unsigned counter = 0;
    int consumed = 0;
    return std::sscanf(entry + length, ".%ld.%8x.%u.tmp%n", &process, &nonce, &counter, &consumed) == 3 &&
           entry[length + static_cast<size_t>(consumed)] == '\0';
}

// The folder of a path into `folder` ("." for a bare name) and the name after it.
const char* splitFolder(const char* path, char* folder, size_t size)
{
    const char* separator = std::strrchr(path, '/');
    if (separator == nullptr) {
        copyPath(folder, size, ".");
        return path;
    }
    const size_t length = separator == path ? 1 : static_cast<size_t>(separator - path);
    if (length >= size) {
        folder[0] = '\0';
    } else {
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    return separator + 1;
}

// Removes the temporary files that saves of `target` left behind: those no live stream holds (a
// stream holds its file locked while it writes), of a process that is gone, or of this process id
// before it was reused, or old. A file whose process still lives may be one that process has only
// just made and not locked yet, so it stays until it is old.
void removeStaleTemporaries(const char* target)
{
    char folder[PFileStream::kMaximumPathSize];
    const char* targetName = splitFolder(target, folder, sizeof(folder));
    DIR* directory = opendir(folder);
    if (directory == nullptr) {
        return;
    }
    const int folderDescriptor = dirfd(directory);
    while (dirent* entry = readdir(directory)) {
        long process = 0;
        unsigned nonce = 0;
        if (!parseTemporaryName(entry->d_name, targetName, process, nonce)) {
            continue;
        }
        const int file = openat(folderDescriptor, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (file < 0) {
            continue;
        }
        struct stat info;
        if (flock(file, LOCK_EX | LOCK_NB) == 0 && fstat(file, &info) == 0 && S_ISREG(info.st_mode)) {
            const bool reused = process == static_cast<long>(getpid()) && nonce != processNonce();
            const bool old = time(nullptr) - info.st_mtime > kStaleTemporaryAge;
            if (reused || old || !isProcessAlive(process)) {
                unlinkat(folderDescriptor, entry->d_name, 0);
            }
        }
        ::close(file);
    }
    closedir(directory);
}

// Makes a rename in the folder of `path` durable.
void syncFolderOf(const char* path)
{
    char folder[PFileStream::kMaximumPathSize];
    (void)splitFolder(path, folder, sizeof(folder));
    const int descriptor = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    if (fsync(descriptor) != 0 && errno != EINVAL) {
        reportFailure("PFileStream::closeRaw : cannot flush the folder of the file", errno);
    }
    ::close(descriptor);
}

PStream* openFileStream(const char* fileName, const char* directory, bool read)
{
    return new PFileStream(fileName, directory, read);
}

PStreamOpener gFileOpener("file", &openFileStream);

} // namespace

PClassDescriptor PFileStream::classDescriptor(&PStream::classDescriptor);

PFileStream::PFileStream(const char* fileName, const char* directory, bool read)
    : PStream(fileName, directory, read ? kReadBufferSize : getBufferSizeHint(fileName, directory), 0)
{
    if (fileName != nullptr) {
        open(fileName, directory, read);
    }
}

PFileStream::~PFileStream()
{
    discard();
}

PStreamOpener* PFileStream::getFileOpener()
{
    return &gFileOpener;
}

bool PFileStream::buildPath(const char* fileName, const char* directory, char* path, size_t size)
{
    if (path == nullptr || size == 0) {
        return false;
    }
    path[0] = '\0';
    if (fileName == nullptr) {
        return false;
    }
    if (directory == nullptr) {
        return copyPath(path, size, fileName);
    }
    // A POSIX path may hold ':' anywhere, so there is no drive letter to look for after the scheme.
    if (std::strncmp(directory, "file:", 5) == 0) {
        directory += 5;
    }
    if (std::strncmp(directory, "//", 2) == 0) {
        directory += 2;
    }
    int length = std::snprintf(path, size, "%s/%s", directory, fileName);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        path[0] = '\0';
        return false;
    }
    return true;
}

uint32_t PFileStream::getBufferSizeHint(const char* fileName, const char* directory)
{
    char path[kMaximumPathSize];
    struct stat info;
    bool known = buildPath(fileName, directory, path, sizeof(path)) && stat(path, &info) == 0;
    if (!known && path[0] != '\0') {
        char* separator = std::strrchr(path, '/');
        if (separator != nullptr) {
            separator[separator == path ? 1 : 0] = '\0';
            known = stat(path, &info) == 0;
        } else {
            known = stat(".", &info) == 0;
        }
    }
    if (!known || info.st_blksize <= 0) {
        return kMinimumBufferSize;
    }
    uint32_t size = kMinimumBufferSize;
    while (size < kLargestBufferSize && size * 2 <= static_cast<uint64_t>(info.st_blksize)) {
        size *= 2;
    }
    return size;
}

bool PFileStream::resolveExistingPath(const char* path, char* resolved, size_t size)
{
    if (path == nullptr || resolved == nullptr || size == 0) {
        return false;
    }
    resolved[0] = '\0';
    if (exists(path)) {
        return copyPath(resolved, size, path);
    }
    char converted[kMaximumPathSize];
    if (!copyPath(converted, sizeof(converted), path)) {
        return false;
    }
    bool hadBackslash = false;
    for (char* c = converted; *c != '\0'; ++c) {
        if (*c == '\\') {
            *c = '/';
            hadBackslash = true;
        }
    }
    if (hadBackslash && exists(converted)) {
        return copyPath(resolved, size, converted);
    }
    if (!resolveIgnoringCase(converted, resolved, size)) {
        resolved[0] = '\0';
        return false;
    }
    return true;
}

bool PFileStream::open(const char* fileName, const char* directory, bool read)
{
    discard();
    resetBuffer();
    if (fileName == nullptr) {
        setStatus(PE_RESULT_NULL_POINTER_ARGUMENT);
        return false;
    }
    if (!hasBuffer()) {
        setStatus(PE_RESULT_OUT_OF_MEMORY);
        return false;
    }
    setStatus(PE_RESULT_FILE_NOT_FOUND);
    char path[kMaximumPathSize];
    if (!buildPath(fileName, directory, path, sizeof(path))) {
        return false;
    }
    return read ? openForReading(path) : openForWriting(path);
}

bool PFileStream::openForReading(const char* path)
{
    descriptor = openExistingForReading(path);
    if (descriptor < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        char resolved[kMaximumPathSize];
        if (resolveExistingPath(path, resolved, sizeof(resolved))) {
            descriptor = openExistingForReading(resolved);
        }
    }
    if (descriptor < 0) {
        return false;
    }
    setStatus(PE_RESULT_NO_ERROR);
    return true;
}

bool PFileStream::openForWriting(const char* path)
{
    char converted[kMaximumPathSize];
    char target[kMaximumPathSize];
    copyPath(converted, sizeof(converted), path);
    for (char* c = converted; *c != '\0'; ++c) {
        if (*c == '\\') {
            *c = '/';
        }
    }
    // The file keeps the spelling it already has on disk; a new file goes into the folder the path
    // names, found as for reading.
    if (!resolveExistingPath(converted, target, sizeof(target))) {
        char* separator = std::strrchr(converted, '/');
        if (separator == nullptr) {
            copyPath(target, sizeof(target), converted);
        } else {
            const char* name = separator + 1;
            if (separator == converted) {
                copyPath(target, sizeof(target), "/");
            } else {
                *separator = '\0';
                if (!resolveExistingPath(converted, target, sizeof(target))) {
                    return false;
                }
            }
            size_t length = std::strlen(target);
            int written = std::snprintf(target + length, sizeof(target) - length, "%s%s",
                                        length > 0 && target[length - 1] == '/' ? "" : "/", name);
            if (written < 0 || static_cast<size_t>(written) >= sizeof(target) - length) {
                return false;
            }
        }
    }
    // Replacing a symbolic link would cut it; the data goes to the file it points to.
    struct stat info;
    char linked[PATH_MAX];
    if (lstat(target, &info) == 0 && S_ISLNK(info.st_mode) && realpath(target, linked) != nullptr) {
        copyPath(target, sizeof(target), linked);
    }
    bool existed = stat(target, &info) == 0;
    if (existed && S_ISDIR(info.st_mode)) {
        return false;
    }
    if (existed && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) {
        int readable = openExistingForReading(target);
        if (readable >= 0) {
            ::close(readable);
            setStatus(PE_RESULT_WRITE_PROTECTED);
        }
        return false;
    }

    removeStaleTemporaries(target);
    char temporary[kMaximumPathSize];
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryNameTries && fd < 0; ++attempt) {
        int length =
            std::snprintf(temporary, sizeof(temporary), "%s.%ld.%08x.%u.tmp", target,
                          static_cast<long>(getpid()), processNonce(), gTemporaryCounter.fetch_add(1));
        if (length < 0 || static_cast<size_t>(length) >= sizeof(temporary)) {
            return false;
        }
        fd = ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    // Held while the stream writes, so another save of the target does not take the file for left over.
    if (fd >= 0) {
        (void)flock(fd, LOCK_EX | LOCK_NB);
    }
    if (fd < 0) {
        if (existed && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            setStatus(PE_RESULT_WRITE_PROTECTED);
        }
        return false;
    }
    if (existed) {
        fchmod(fd, info.st_mode & 07777);
    }
    targetPath = duplicateOnHeap(target);
    temporaryPath = duplicateOnHeap(temporary);
    descriptor = fd;
    writing = true;
    writeFailed = false;
    if (targetPath == nullptr || temporaryPath == nullptr) {
        ::close(fd);
        unlink(temporary);
        descriptor = -1;
        discard();
        setStatus(PE_RESULT_OUT_OF_MEMORY);
        return false;
    }
    setStatus(PE_RESULT_NO_ERROR);
    return true;
}

size_t PFileStream::readRaw(void* buffer, size_t n)
{
    if (descriptor < 0 || writing) {
        return 0;
    }
    for (;;) {
        ssize_t count = ::read(descriptor, buffer, n);
        if (count >= 0) {
            return static_cast<size_t>(count);
        }
        if (errno != EINTR) {
            reportFailure("PFileStream::readRaw : cannot read the file", errno);
            return 0;
        }
    }
}

bool PFileStream::getRemainingRawSize(uint64_t& count) const
{
    count = 0;
    struct stat info;
    if (descriptor < 0 || writing || fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const off_t current = lseek(descriptor, 0, SEEK_CUR);
    if (current < 0) {
        return false;
    }
    count = info.st_size > current ? static_cast<uint64_t>(info.st_size - current) : 0;
    return true;
}

bool PFileStream::skipRaw(size_t n)
{
    if (descriptor < 0 || writing || n > static_cast<size_t>(INT64_MAX)) {
        return false;
    }
    off_t current = lseek(descriptor, 0, SEEK_CUR);
    struct stat info;
    if (current < 0 || fstat(descriptor, &info) != 0) {
        return false;
    }
    // A seek may pass the end of a file; a skip must not, so it stops at the end and fails.
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(n) > static_cast<uint64_t>(info.st_size - current)) {
        lseek(descriptor, 0, SEEK_END);
        return false;
    }
    return lseek(descriptor, static_cast<off_t>(n), SEEK_CUR) >= 0;
}

bool PFileStream::writeRaw(const void* buffer, size_t n)
{
    if (descriptor < 0 || !writing) {
        return false;
    }
    const char* in = static_cast<const char*>(buffer);
    while (n != 0) {
        ssize_t count = ::write(descriptor, in, n);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            reportFailure("PFileStream::writeRaw : cannot write the file", errno);
            writeFailed = true;
            return false;
        }
        in += count;
        n -= static_cast<size_t>(count);
    }
    return true;
}

bool PFileStream::closeRaw()
{
    if (descriptor < 0) {
        return true;
    }
    if (!writing) {
        ::close(descriptor);
        descriptor = -1;
        return true;
    }
    bool ok = !writeFailed;
    if (ok && fdatasync(descriptor) != 0 && errno != EINVAL) {
        reportFailure("PFileStream::closeRaw : cannot flush the file", errno);
        ok = false;
    }
    if (::close(descriptor) != 0 && ok) {
        reportFailure("PFileStream::closeRaw : cannot close the file", errno);
        ok = false;
    }
    descriptor = -1;
    if (ok && rename(temporaryPath, targetPath) != 0) {
        reportFailure("PFileStream::closeRaw : cannot replace the file", errno);
        ok = false;
    }
    if (ok) {
        syncFolderOf(targetPath);
    }
    if (!ok) {
        unlink(temporaryPath);
    }
    discard();
    return ok;
}

void PFileStream::discard()
{
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
        if (writing && temporaryPath != nullptr) {
            unlink(temporaryPath);
        }
    }
    PMemory::freeAligned(targetPath);
    PMemory::freeAligned(temporaryPath);
    targetPath = nullptr;
    temporaryPath = nullptr;
    writing = false;
    writeFailed = false;
}

} // namespace Ruviv

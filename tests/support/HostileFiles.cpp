/*
 * Builds, in one folder, paths that hold no readable database, and lists them with a description
 * and their disk use. Headers are assembled in a string as big-endian words and written at the
 * front of a file, which is then stretched to its full size. A path has to exist before it is
 * listed, because its disk use is measured at that moment.
 */
#include "support/HostileFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace TestSupport {

namespace {

constexpr uint64_t kSparseSize = uint64_t{2} << 30;

void putWord(std::string& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xFF);
    }
}

// "RUVV", the length of what follows that word, the attribute table size and the class count.
std::string binaryHeader(uint32_t length, uint32_t tableSize, uint32_t classCount)
{
    std::string bytes = "RUVV";
    putWord(bytes, length);
    putWord(bytes, tableSize);
    putWord(bytes, classCount);
    return bytes;
}

// A file of `head`, then zeros up to `size` bytes that take no disk.
void writeFile(const std::string& path, const std::string& head, uint64_t size)
{
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // With `size` equal to the head's length, as for the empty file, the write alone is enough and
    // ftruncate is skipped.
    if (descriptor < 0 || write(descriptor, head.data(), head.size()) != static_cast<ssize_t>(head.size()) ||
        (size > head.size() && ftruncate(descriptor, static_cast<off_t>(size)) != 0)) {
        throw std::runtime_error("cannot make " + path);
    }
    close(descriptor);
}

uint64_t diskBytesOf(const std::string& path)
{
    struct stat info;
    // st_blocks counts allocated 512-byte units, so holes add nothing; a path that stat cannot
    // find gives 0.
    return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_blocks) * 512 : 0;
}

} // namespace

std::vector<HostileFile> makeHostileFiles(const TempDir& folder)
{
    std::vector<HostileFile> files;
    auto add = [&](const std::string& what, const std::string& name) {
        files.push_back({what, name, diskBytesOf(folder.file(name))});
    };
    std::filesystem::create_directory(folder.file("folder.ruvv"));
    add("a folder", "folder.ruvv");
    add("a missing path", "missing.ruvv");
    writeFile(folder.file("empty.ruvv"), "", 0);
    add("an empty file", "empty.ruvv");
    writeFile(folder.file("zeros.ruvv"), "", kSparseSize);
    add("a 2 GB sparse file of zeros", "zeros.ruvv");
    // The length leaves out the magic and itself: 2147483648 - 8 = 2147483640. Divided by 8 and 12
    // that gives a table size of 268435455 and 178956970 classes.
    const auto stated = static_cast<uint32_t>(kSparseSize - 8);
    writeFile(folder.file("classes.ruvv"), binaryHeader(stated, stated / 8, stated / 12), kSparseSize);
    add("a 2 GB sparse file claiming the most classes", "classes.ruvv");
    writeFile(folder.file("counts.ruvv"), binaryHeader(8, 1000000, 1000000), 16);
    add("a header whose counts claim more than the file", "counts.ruvv");
    // The file has 16 + 40 = 56 bytes, so 48 follow the length field that states 4096.
    writeFile(folder.file("short.ruvv"), binaryHeader(4096, 1, 0) + std::string(40, '\0'), 56);
    add("a length field longer than the file", "short.ruvv");
    return files;
}

} // namespace TestSupport

/*
 * Both overloads let a stream allocate a buffer, copy it into the vector and release it. The first
 * judges success by the pointer alone, the second by the stream's result code. Content is emptied
 * before the read, so a false return leaves no bytes of an earlier file behind.
 */
#include "Foundation/FileContent.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PFileStream.h"

bool readFileContent(const std::string& path, const std::string& directoryUrl, std::vector<uint8_t>& content)
{
    content.clear();
    Ruviv::PFileStream stream(path.c_str(), directoryUrl.c_str(), true);
    size_t size = 0;
    uint8_t* bytes = static_cast<uint8_t*>(stream.readAll(&size, true));
    stream.close();
    if (bytes == nullptr) {
        return false;
    }
    // The vector takes its own copy, because the stream's buffer has to go back through
    // freeAligned.
    content.assign(bytes, bytes + size);
    Ruviv::PMemory::freeAligned(bytes);
    return true;
}

bool readFileContent(const std::string& path, const std::string& directoryUrl, std::vector<uint8_t>& content,
                     size_t limit)
{
    content.clear();
    Ruviv::PFileStream stream(path.c_str(), directoryUrl.c_str(), true);
    void* bytes = nullptr;
    size_t size = 0;
    const Ruviv::PResult result = stream.readAllAtMost(limit, true, bytes, size);
    stream.close();
    // Running out of memory is sorted out first, since each other failure below ends in true with
    // a single zero byte.
    if (result == Ruviv::PE_RESULT_OUT_OF_MEMORY) {
        return false;
    }
    if (result != Ruviv::PE_RESULT_NO_ERROR || bytes == nullptr) {
        if (result == Ruviv::PE_RESULT_OUT_OF_RANGE) {
            Ruviv::printf("%s: the file holds more than the %zu bytes it may; it is not read\n", path.c_str(),
                          limit);
        } else {
            Ruviv::printf("%s: the file cannot be read (error %d); it is not read\n", path.c_str(),
                          static_cast<int>(result));
        }
        Ruviv::PMemory::freeAligned(bytes);
        content.assign(1, 0);
        return true;
    }
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    content.assign(first, first + size);
    Ruviv::PMemory::freeAligned(bytes);
    return true;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace RuvvDump {

// The bytes of one file named on the command line. A regular file is mapped, so its pages are read
// only as far as the dump walks them (a file of no database form costs its first bytes); anything
// else (a pipe, a device) is read, at most kMaximumReadSize bytes, and refused only after its first
// bytes show a database form.
class InputFile
{
public:
    static constexpr size_t kMaximumReadSize = size_t{256} << 20;

    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False with the reason in `error` (a folder, a file that cannot be opened or read).
    bool open(const char* path, std::string& error);

    const uint8_t* data() const { return bytes; }
    size_t size() const { return count; }

private:
    bool readStream(int descriptor, std::string& error);

    const uint8_t* bytes = nullptr;
    size_t count = 0;
    void* mapping = nullptr;
    size_t mappingSize = 0;
    std::vector<uint8_t> read;
};

} // namespace RuvvDump

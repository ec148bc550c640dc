#pragma once

#include "core/PStream.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PStreamOpener;

// The stream over a local file, made by the "file" opener for directory URLs "file:<directory>".
//
// Reading finds content authored on other systems: the path is tried as given, then with every
// '\' turned into '/', then by matching each path component without regard to letter case.
// Writing never touches the old file while the data is written: the bytes go into a temporary file
// beside it, which replaces the old file only when every write and the close succeeded, so a
// failed save keeps the good data. Deleting a stream opened for writing without close discards
// what was written. The temporary file is named "<file>.<process id>.<nonce>.<counter>.tmp", the
// nonce drawn once per process, and is held locked while written; a save first removes the
// temporary files of its file that no stream holds and whose process is gone (a killed save), and
// syncs the folder after the rename so the new file survives a crash. One thread uses a stream at
// a time.
class PFileStream : public PStream
{
public:
    static PClassDescriptor classDescriptor;

    // Longest path a file stream opens, terminator included.
    static constexpr size_t kMaximumPathSize = 4096;

    // Buffer size of a stream made for reading: files are read in large pieces, since a read call
    // per file-system block costs more than copying the block.
    static constexpr uint32_t kReadBufferSize = 65536;

    // A stream made for reading gets a buffer of kReadBufferSize bytes, one for writing a buffer
    // sized for the file's file system (getBufferSizeHint); opens at once when a file name is given.
    PFileStream(const char* fileName, const char* directory, bool read);
    // Closes the file; an unfinished write is discarded.
    ~PFileStream() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Reads and writes of a local file take any address and length.
    bool takesAnyTransfer() const override { return true; }
    size_t readRaw(void* buffer, size_t n) override;
    bool skipRaw(size_t n) override;
    bool writeRaw(const void* buffer, size_t n) override;
    bool closeRaw() override;
    bool isOpen() const override { return descriptor >= 0; }
    // Known for a regular file being read: its size less the position.
    bool getRemainingRawSize(uint64_t& count) const override;
    // Status PE_RESULT_NULL_POINTER_ARGUMENT without a file name; PE_RESULT_FILE_NOT_FOUND when the file
    // cannot be found or opened (for writing: its folder does not exist or takes no new file);
    // PE_RESULT_WRITE_PROTECTED when it exists but may only be read; PE_RESULT_OUT_OF_MEMORY without memory;
    // PE_RESULT_NO_ERROR when open. An open stream is closed first (an unfinished write discarded).
    bool open(const char* fileName, const char* directory, bool read) override;

    // The file-system path of fileName in a directory URL: the directory without its "file:"
    // prefix and a following "//", a '/', and the file name; the file name alone without directory.
    // False when the path does not fit in size bytes (the buffer is then empty).
    static bool buildPath(const char* fileName, const char* directory, char* path, size_t size);
    // The preferred transfer size of the file system that holds the file (or its folder), a power of
    // two from 2048 to 65536; 2048 when it cannot be found out.
    static uint32_t getBufferSizeHint(const char* fileName, const char* directory);
    // Finds the existing file or folder a path names, tried as given, with '\' turned into '/', and
    // case-insensitively component by component (of several matches the one first in byte order).
    // False when none exists or the result does not fit (the buffer is then empty). Any thread.
    static bool resolveExistingPath(const char* path, char* resolved, size_t size);

    // The "file" opener that engine initialise registers.
    static PStreamOpener* getFileOpener();

private:
    bool openForReading(const char* path);
    bool openForWriting(const char* path);
    // Closes the descriptor; a file being written is removed and the old file kept.
    void discard();

    int descriptor = -1;
    bool writing = false;
    bool writeFailed = false;
    // While writing: the file to replace and the temporary file the data goes to (engine heap).
    char* targetPath = nullptr;
    char* temporaryPath = nullptr;
};

} // namespace Ruviv

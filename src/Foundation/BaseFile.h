#pragma once

#include "Foundation/Vector2.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whether a file was opened for reading or for writing.
enum class FileMode : int32_t {
    Read = 0,
    Write = 1,
};

// A typed binary file opened either for reading or for writing. Record readers and writers are written
// against this interface only, so they work unchanged on a local file and on a cloud copy. Failure is a
// sticky flag: the first failing operation sets it, after which every read returns the zero value of
// its kind and every write does nothing. Nothing throws. Owned by whoever opened it; one thread at a
// time.
class BaseFile
{
public:
    explicit BaseFile(FileMode mode) : mode(mode) {}
    virtual ~BaseFile() = default;
    BaseFile(const BaseFile&) = delete;
    BaseFile& operator=(const BaseFile&) = delete;

    // Unsigned 32-bit length, then the bytes.
    virtual std::string readString() = 0;
    virtual void writeString(const std::string& text) = 0;
    // One length byte (at most 127), then the bytes.
    virtual std::string readShortString() = 0;
    virtual void writeShortString(const std::string& text) = 0;
    virtual int32_t readInt() = 0;
    virtual void writeInt(int32_t value) = 0;
    virtual float readFloat() = 0;
    virtual void writeFloat(float value) = 0;
    // Any non-zero byte reads as true; the writer stores 0 or 1.
    virtual bool readBool() = 0;
    virtual void writeBool(bool value) = 0;
    virtual int8_t readChar() = 0;
    virtual void writeChar(int8_t value) = 0;
    virtual int16_t readShort() = 0;
    virtual void writeShort(int16_t value) = 0;
    // x, then y; (0, 0) when either is missing. There is no writer of a float vector.
    virtual Vector2 readVector2() = 0;
    virtual Vector2i readVector2i() = 0;
    virtual void writeVector2i(const Vector2i& value) = 0;
    // Completes a written file; writers call it once the last value is written and check hasFailed
    // afterwards to learn whether the whole file reached its destination.
    virtual void finish() {}

    bool hasFailed() const { return failed; }
    // Bytes a reader may still decode (0 for a writer or after a failure), so counts read from the
    // file can be checked against what the file holds.
    size_t bytesLeft() const { return failed || readableSize < cursor ? 0 : readableSize - cursor; }
    FileMode getMode() const { return mode; }

protected:
    // Makes buffer the read buffer; only its first readableSize bytes may be decoded.
    void setReadBuffer(std::vector<uint8_t> buffer, size_t readableSize);

    FileMode mode;
    // The read buffer (empty in write mode) and the next byte to decode in it.
    std::vector<uint8_t> data;
    size_t readableSize = 0;
    size_t cursor = 0;
    bool failed = false;
};

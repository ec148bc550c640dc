#pragma once

#include "Foundation/BaseFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ruviv {
class PStream;
}

// Destination of the bytes of a BinaryFile opened for writing (the engine file stream for a file on
// disk). Used by one thread at a time.
class ByteSink
{
public:
    virtual ~ByteSink() = default;
    // Appends count bytes; false when not all of them could be written.
    virtual bool write(const uint8_t* bytes, size_t count) = 0;
    // Writes out anything held back and closes the destination, which then ends after the last byte
    // written; false when that failed. Called once, last, unless discard is.
    virtual bool close() = 0;
    // Gives up the destination without keeping what was written: a file keeps its old content.
    // Called once, last, instead of close.
    virtual void discard() = 0;
};

// A sink that appends the written bytes to a vector in memory; a discarded write leaves the vector as
// it was before.
class MemorySink final : public ByteSink
{
public:
    explicit MemorySink(std::vector<uint8_t>& bytes) : bytes(bytes), start(bytes.size()) {}
    bool write(const uint8_t* data, size_t count) override
    {
        bytes.insert(bytes.end(), data, data + count);
        return true;
    }
    bool close() override { return true; }
    void discard() override { bytes.resize(start); }

private:
    std::vector<uint8_t>& bytes;
    size_t start;
};

// A BaseFile over the little-endian encodings of the game's binary files (every multi-byte value
// little-endian, no padding, no tags). A file opened for reading is decoded from one buffer holding the
// whole file; a file opened for writing gathers the encoded bytes in a buffer that goes to its sink
// whenever it holds kWriteBufferSize bytes or more, and at finish. One thread at a time.
class BinaryFile : public BaseFile
{
public:
    static constexpr size_t kWriteBufferSize = 4096;

    // Opens path in a directory: the game's root directory when directory is empty, otherwise "file:"
    // followed by directory. Read: the whole file is loaded at once; a file that cannot be opened
    // reads as empty content, so its first read fails. Write: the bytes go through the engine's file
    // stream and replace the old file only when finish succeeds; a file that cannot be opened for
    // writing fails at once. An empty path opens nothing and does not fail: the base of a file whose
    // content comes from elsewhere. Any other mode opens nothing and fails.
    BinaryFile(const std::string& path, FileMode mode, const std::string& directory);
    // True when path can be opened for reading in directory (the same directory rule).
    static bool exists(const std::string& path, const std::string& directory);
    // Read mode over the whole content of a file. One zero byte is appended after the file's bytes: it
    // is part of the buffer (see copyData) but never decoded.
    explicit BinaryFile(std::vector<uint8_t> fileBytes);
    // Write mode into output. A null output stands for a file that could not be opened for writing:
    // the file is failed from the start.
    explicit BinaryFile(std::unique_ptr<ByteSink> output);
    // Finishes a written file that was not finished; the outcome is then lost, so writers call finish.
    ~BinaryFile() override;

    std::string readString() override;
    // Fails for a text of more than 2^31 - 1 bytes, which the reader could not take back.
    void writeString(const std::string& text) override;
    std::string readShortString() override;
    // Fails, writing nothing, for a text of more than 127 bytes: its length byte would read back as an
    // empty string and the rest of the file would be decoded from the wrong place.
    void writeShortString(const std::string& text) override;
    int32_t readInt() override;
    void writeInt(int32_t value) override;
    float readFloat() override;
    void writeFloat(float value) override;
    bool readBool() override;
    void writeBool(bool value) override;
    int8_t readChar() override;
    void writeChar(int8_t value) override;
    int16_t readShort() override;
    void writeShort(int16_t value) override;
    Vector2 readVector2() override;
    Vector2i readVector2i() override;
    void writeVector2i(const Vector2i& value) override;
    // Write mode: hands the buffered bytes to the sink and closes it; a failed write or close marks the
    // file failed. A file that has already failed discards its sink instead, so an incomplete file
    // never replaces an old one. Later writes fail. Does nothing in read mode and when already
    // finished.
    void finish() override;

    // A copy of the whole read buffer, the appended zero byte included; empty in write mode.
    std::vector<uint8_t> copyData() const { return data; }

private:
    void openForReading(const std::string& path, const std::string& directoryUrl);
    void openForWriting(const std::string& path, const std::string& directoryUrl);

    template <class Value> Value decode(bool (*decoder)(const uint8_t*&, const uint8_t*, Value&));
    // Writes value in its writeValue encoding, which for every kind passed here is sizeof(Value) bytes.
    template <class Value> void writeEncoded(const Value& value);
    void writeBytes(const uint8_t* bytes, size_t count);

    std::unique_ptr<ByteSink> output;
    std::vector<uint8_t> writeBuffer;
};

// Memory codecs: the same encodings at a memory cursor, for byte blocks built or parsed in memory.
// Each decodes or stores one value between cursor and end and advances cursor past it. A value that
// does not fit before end is not read or written: the result is false, cursor stays and a read value
// is the zero value of its kind.
[[nodiscard]] bool readValue(const uint8_t*& cursor, const uint8_t* end, uint8_t& value);
[[nodiscard]] bool readValue(const uint8_t*& cursor, const uint8_t* end, bool& value);
[[nodiscard]] bool readValue(const uint8_t*& cursor, const uint8_t* end, int16_t& value);
[[nodiscard]] bool readValue(const uint8_t*& cursor, const uint8_t* end, int32_t& value);
[[nodiscard]] bool readValue(const uint8_t*& cursor, const uint8_t* end, float& value);
// x, then y, each a 32-bit integer.
[[nodiscard]] bool readValue(const uint8_t*& cursor, const uint8_t* end, Vector2i& value);
// A negative length reads as an empty string and consumes only the four length bytes.
[[nodiscard]] bool readValue(const uint8_t*& cursor, const uint8_t* end, std::string& value);
// A length byte of 128 or more reads as an empty string and consumes only the length byte.
[[nodiscard]] bool readShortStringValue(const uint8_t*& cursor, const uint8_t* end, std::string& value);
// The next count bytes.
[[nodiscard]] bool readBytes(const uint8_t*& cursor, const uint8_t* end, size_t count,
                             std::vector<uint8_t>& bytes);

[[nodiscard]] bool writeValue(uint8_t*& cursor, const uint8_t* end, uint8_t value);
[[nodiscard]] bool writeValue(uint8_t*& cursor, const uint8_t* end, int16_t value);
[[nodiscard]] bool writeValue(uint8_t*& cursor, const uint8_t* end, int32_t value);
// The float's IEEE 754 bit pattern.
[[nodiscard]] bool writeValue(uint8_t*& cursor, const uint8_t* end, float value);
// Both components or, when they do not both fit, neither.
[[nodiscard]] bool writeValue(uint8_t*& cursor, const uint8_t* end, const Vector2i& value);
// Fails for a text of more than 2^31 - 1 bytes.
[[nodiscard]] bool writeValue(uint8_t*& cursor, const uint8_t* end, const std::string& value);
// Fails for a text of more than 127 bytes.
[[nodiscard]] bool writeShortStringValue(uint8_t*& cursor, const uint8_t* end, const std::string& value);

// The same encodings written to an engine stream through its buffered write; true when the stream
// took every byte.
[[nodiscard]] bool writeValue(Ruviv::PStream& stream, uint8_t value);
[[nodiscard]] bool writeValue(Ruviv::PStream& stream, int16_t value);
[[nodiscard]] bool writeValue(Ruviv::PStream& stream, int32_t value);
[[nodiscard]] bool writeValue(Ruviv::PStream& stream, float value);
[[nodiscard]] bool writeValue(Ruviv::PStream& stream, const Vector2i& value);
[[nodiscard]] bool writeValue(Ruviv::PStream& stream, const std::string& value);
[[nodiscard]] bool writeShortStringValue(Ruviv::PStream& stream, const std::string& value);

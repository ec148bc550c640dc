#pragma once

#include "Foundation/Vector2.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// The byte buffer every message is written to and read from: a two-byte little-endian header holding
// the payload length, then the payload, values back to back in little-endian order. Bytes from a peer
// are never trusted: writes stop at the capacity, reads at the end of the payload, and a refused write
// or read sets a failed flag that stays set; after it writes add nothing and reads give zero values.
// Main thread only; never shared.
class NetworkBuffer
{
public:
    static constexpr uint16_t HEADER_SIZE = 2;
    // Longest string a buffer carries: narrow in characters, wide in UTF-16 units.
    static constexpr uint32_t kMaxStringLength = 255;
    static constexpr uint32_t kMaxWideStringUnits = 127;

    // An empty buffer that owns capacity bytes; the header reads 0 until the first write. A capacity
    // below the header's two bytes still gets them, and every write fails.
    explicit NetworkBuffer(uint16_t capacity);
    // A buffer over count bytes received from a peer, not copied; with owns set it frees them with
    // delete[]. A header length above count − 2 (or fewer than two bytes) leaves it empty and failed.
    // It cannot be written to. The bytes must outlive the buffer.
    NetworkBuffer(const uint8_t* bytes, size_t count, bool owns);
    ~NetworkBuffer();
    NetworkBuffer(const NetworkBuffer&) = delete;
    NetworkBuffer& operator=(const NetworkBuffer&) = delete;

    void writeUInt8(uint8_t value) { put(&value, 1); }
    void writeBool(bool value) { writeUInt8(value ? 1 : 0); }
    // Also for signed 32-bit values, as their two's-complement bits.
    void writeUInt32(uint32_t value) { put(&value, 4); }
    void writeFloat(float value) { put(&value, 4); }
    void writeDouble(double value) { put(&value, 8); }
    void writeVector2(const Vector2& value);
    void writeVector2i(const Vector2i& value);
    // The 32-bit count, then the characters; more than kMaxStringLength fails and writes nothing.
    void writeString(std::string_view value);
    // Code points in memory, UTF-16 on the wire: the 32-bit count of units, then the units (two for a
    // code point above U+FFFF). More than kMaxWideStringUnits units fails and writes nothing; a value
    // that is no code point (a surrogate, above U+10FFFF) goes as U+FFFD.
    void writeWideString(const std::wstring& value);
    // The other buffer's header and payload as they stand; a failed other buffer fails this one.
    void writeBuffer(const NetworkBuffer& other);
    // n bytes as they stand, all or none, with the bounds check of every write: for a message that
    // forms its fields itself and writes them in one piece.
    void writeBytes(const void* bytes, size_t n) { put(bytes, n); }
    // Whether n more bytes would be written: the buffer has not failed and the write stays within the
    // capacity. Changes nothing.
    bool hasRoomFor(size_t n) const { return !failed && position + n <= capacity && size() + n <= capacity; }
    // For a message that forms its fields in place: where the next n bytes go when hasRoomFor(n), else
    // null (and nothing changes). commitWrite(n) then makes the n bytes written there part of the
    // payload, as writeBytes would.
    uint8_t* reserveForWrite(size_t n) { return hasRoomFor(n) ? storage + position : nullptr; }
    void commitWrite(size_t n)
    {
        position += uint32_t(n);
        length = uint16_t(length + n);
        std::memcpy(storage, &length, HEADER_SIZE);
    }

    uint8_t readUInt8() { return load<uint8_t>(); }
    // A byte other than 0 or 1 fails (no writer sends one).
    bool readBool();
    uint16_t readUInt16() { return load<uint16_t>(); }
    uint32_t readUInt32() { return load<uint32_t>(); }
    // A NaN or an infinity fails (no writer sends one).
    float readFloat();
    Vector2 readVector2();
    Vector2i readVector2i();
    // A count above kMaxStringLength or past the end fails.
    std::string readString();
    // A count above kMaxWideStringUnits or past the end fails; an unpaired surrogate reads as U+FFFD.
    std::wstring readWideString();
    // A nested buffer: a new owning copy of its header and payload, or null when its length runs past
    // the end (the buffer then fails). The caller owns the result.
    std::unique_ptr<NetworkBuffer> readBuffer();
    // The next n bytes, not read past yet, or null when fewer are left or the buffer has failed: for a
    // message that checks and takes its fields in one piece. Changes nothing.
    const uint8_t* peek(size_t n) const;
    // Reads past n bytes that peek gave.
    void skip(size_t n) { position += uint32_t(n); }

    // The bytes to send: header and payload.
    uint32_t size() const { return uint32_t(length) + HEADER_SIZE; }
    const uint8_t* getData() const { return data; }
    // Offset of the next byte to read or write, header included.
    uint32_t getPosition() const { return position; }
    void setPosition(uint32_t offset) { position = offset; }
    bool hasFailed() const { return failed; }
    // For readers that find a value no writer makes (an index past its table).
    void markFailed() { failed = true; }
    // Empties an owning buffer for the next message and clears its failed flag.
    void clear();

private:
    // Room for n more bytes at position and in the payload; sets failed when there is none.
    bool canWrite(size_t n);
    // Copies n bytes in at position when they fit, else fails.
    void put(const void* bytes, size_t n);
    void append(const void* bytes, size_t n);
    // The n bytes at position, advanced past, or null (and failed) when fewer are left.
    const uint8_t* take(size_t n);
    // The value in the next sizeof(T) bytes, or zero (and failed) when fewer are left.
    template <typename T> T load();

    bool owns;
    const uint8_t* data;
    // The owning constructor's allocation, the only writable bytes; null for a wrapping buffer.
    uint8_t* storage = nullptr;
    uint32_t position = HEADER_SIZE;
    uint16_t capacity = 0;
    uint16_t length = 0;
    bool failed = false;
};

// The fixed-size values are written and read here, inline, with one bounds check each: every field of
// every message passes through them. Values go in the machine's byte order, which is little-endian on
// every machine this builds for (NetworkBuffer.cpp checks it).

inline bool NetworkBuffer::canWrite(size_t n)
{
    // Both bounds: the write lands inside the allocation, and size() never reaches past it either
    // (the payload length thereby also stays within 16 bits). A wrapping buffer has no capacity.
    if (failed || position + n > capacity || size() + n > capacity) {
        failed = true;
        return false;
    }
    return true;
}

inline void NetworkBuffer::append(const void* bytes, size_t n)
{
    std::memcpy(storage + position, bytes, n);
    position += uint32_t(n);
    length = uint16_t(length + n);
    std::memcpy(storage, &length, HEADER_SIZE);
}

inline void NetworkBuffer::put(const void* bytes, size_t n)
{
    if (canWrite(n)) {
        append(bytes, n);
    }
}

inline const uint8_t* NetworkBuffer::take(size_t n)
{
    const uint32_t end = size();
    if (failed || position > end || n > end - position) {
        failed = true;
        return nullptr;
    }
    const uint8_t* bytes = data + position;
    position += uint32_t(n);
    return bytes;
}

inline const uint8_t* NetworkBuffer::peek(size_t n) const
{
    const uint32_t end = size();
    if (failed || position > end || n > end - position) {
        return nullptr;
    }
    return data + position;
}

template <typename T> inline T NetworkBuffer::load()
{
    T value{};
    if (const uint8_t* bytes = take(sizeof(T))) {
        std::memcpy(&value, bytes, sizeof(T));
    }
    return value;
}

inline bool NetworkBuffer::readBool()
{
    const uint8_t value = readUInt8();
    if (value > 1) {
        failed = true;
        return false;
    }
    return value == 1;
}

inline float NetworkBuffer::readFloat()
{
    const float value = load<float>();
    if (!std::isfinite(value)) {
        failed = true;
        return 0.0f;
    }
    return value;
}

inline Vector2 NetworkBuffer::readVector2()
{
    const float x = readFloat();
    const float y = readFloat();
    return failed ? Vector2() : Vector2(x, y);
}

inline Vector2i NetworkBuffer::readVector2i()
{
    const int32_t x = int32_t(readUInt32());
    const int32_t y = int32_t(readUInt32());
    return failed ? Vector2i() : Vector2i(x, y);
}

inline void NetworkBuffer::writeVector2(const Vector2& value)
{
    if (canWrite(8)) {
        append(&value.x, 4);
        append(&value.y, 4);
    }
}

inline void NetworkBuffer::writeVector2i(const Vector2i& value)
{
    if (canWrite(8)) {
        append(&value.x, 4);
        append(&value.y, 4);
    }
}

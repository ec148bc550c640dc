/*
 * Builds message buffers and carries their variable-length values: strings, wide strings and
 * nested buffers. It rests on the header's inline canWrite, append and take, which share position,
 * length and the failed flag. Writers check room for a whole value before its first byte, so a
 * refused one leaves no stray count behind. Readers judge the count before taking the bytes it
 * announces.
 */
#include "Networking/NetworkBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

// append and load copy values as they lie in memory, while the helpers below put the low byte
// first; the two agree only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "message values are copied in little-endian order");

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

void storeLittleEndian16(uint8_t* out, uint16_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

uint16_t loadLittleEndian16(const uint8_t* in)
{
    return uint16_t(in[0] | (in[1] << 8));
}

bool isSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// The UTF-16 units of a string of code points; values that are no code point become U+FFFD.
std::u16string toUtf16(const std::wstring& text)
{
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t c : text) {
        uint32_t point = uint32_t(c);
        if (isSurrogate(point) || point > 0x10FFFF) {
            point = kReplacementCharacter;
        }
        if (point > 0xFFFF) {
            // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give 0xD83D and its low ten,
            // 0x200, give 0xDE00.
            point -= 0x10000;
            units.push_back(char16_t(0xD800 + (point >> 10)));
            units.push_back(char16_t(0xDC00 + (point & 0x3FF)));
        } else {
            units.push_back(char16_t(point));
        }
    }
    return units;
}

} // namespace

NetworkBuffer::NetworkBuffer(uint16_t capacity)
    : owns(true), storage(new uint8_t[std::max<uint16_t>(capacity, HEADER_SIZE)]), capacity(capacity)
{
    // The header is zeroed at once so a buffer sent before any write carries no stale bytes.
    data = storage;
    storeLittleEndian16(storage, 0);
}

NetworkBuffer::NetworkBuffer(const uint8_t* bytes, size_t count, bool owns) : owns(owns), data(bytes)
{
    // The destructor still frees bytes when owns is set, so a refused packet changes owner like
    // any other.
    if (bytes == nullptr || count < HEADER_SIZE) {
        failed = true;
        return;
    }
    const uint16_t header = loadLittleEndian16(bytes);
    // The count is at least two here, so the subtraction cannot wrap. Of 10 bytes, a header of 9
    // is refused; 8 or less is accepted, and reads ignore what lies past it.
    if (header > count - HEADER_SIZE) {
        failed = true;
        return;
    }
    length = header;
}

NetworkBuffer::~NetworkBuffer()
{
    if (owns) {
        delete[] data;
    }
}

void NetworkBuffer::clear()
{
    position = HEADER_SIZE;
    length = 0;
    failed = false;
    // A wrapping buffer has no storage; clearing it leaves its bytes alone and only makes them
    // unreadable through a zero length.
    if (storage != nullptr) {
        storeLittleEndian16(storage, 0);
    }
}

void NetworkBuffer::writeString(std::string_view value)
{
    if (value.size() > kMaxStringLength) {
        failed = true;
        return;
    }
    // Count and characters are checked as one: five characters need nine bytes, and with eight
    // free nothing is written.
    if (canWrite(4 + value.size())) {
        writeUInt32(uint32_t(value.size()));
        append(value.data(), value.size());
    }
}

void NetworkBuffer::writeWideString(const std::wstring& value)
{
    const std::u16string units = toUtf16(value);
    if (units.size() > kMaxWideStringUnits) {
        failed = true;
        return;
    }
    if (canWrite(4 + 2 * units.size())) {
        writeUInt32(uint32_t(units.size()));
        for (char16_t unit : units) {
            const uint8_t bytes[2] = {uint8_t(unit), uint8_t(unit >> 8)};
            append(bytes, 2);
        }
    }
}

void NetworkBuffer::writeBuffer(const NetworkBuffer& other)
{
    if (other.failed) {
        failed = true;
        return;
    }
    if (canWrite(other.size())) {
        append(other.data, other.size());
    }
}

std::string NetworkBuffer::readString()
{
    const uint32_t count = readUInt32();
    if (count > kMaxStringLength) {
        failed = true;
    }
    // A count that could not be read or is too large never reaches take, so no string is built
    // from it.
    const uint8_t* bytes = failed ? nullptr : take(count);
    return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), count) : std::string();
}

std::wstring NetworkBuffer::readWideString()
{
    const uint32_t count = readUInt32();
    if (count > kMaxWideStringUnits) {
        failed = true;
    }
    const uint8_t* bytes = failed ? nullptr : take(2 * size_t(count));
    if (bytes == nullptr) {
        return std::wstring();
    }
    std::wstring text;
    text.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t unit = loadLittleEndian16(bytes + 2 * i);
        // The last unit has no successor, and 0 is no low surrogate, so a high surrogate at the
        // end becomes U+FFFD.
        const uint32_t next = i + 1 < count ? loadLittleEndian16(bytes + 2 * (i + 1)) : 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of i then
            // passes over the second half.
            text.push_back(wchar_t(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
            ++i;
        } else {
            text.push_back(wchar_t(isSurrogate(unit) ? kReplacementCharacter : unit));
        }
    }
    return text;
}

std::unique_ptr<NetworkBuffer> NetworkBuffer::readBuffer()
{
    const uint32_t start = position;
    const uint16_t nestedLength = readUInt16();
    // Steps back over the length so that take covers header and payload as one block, which is the
    // form the wrapping constructor expects.
    position = start;
    const uint8_t* bytes = failed ? nullptr : take(size_t(nestedLength) + HEADER_SIZE);
    if (bytes == nullptr) {
        return nullptr;
    }
    uint8_t* copy = new uint8_t[size_t(nestedLength) + HEADER_SIZE];
    std::memcpy(copy, bytes, size_t(nestedLength) + HEADER_SIZE);
    return std::make_unique<NetworkBuffer>(copy, size_t(nestedLength) + HEADER_SIZE, true);
}

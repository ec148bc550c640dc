/*
 * Converts text between UTF-8 and UTF-16, stopping at the first character that cannot be converted
 * and leaving the output before it in place. For UTF-8 input, decode checks the form of one
 * sequence and utf8ToUtf16 then checks the value's range and writes the units. The other direction
 * reads raw bytes in the given byte order and builds the UTF-8 bytes itself. No state is kept
 * between calls.
 */
#include "base/PUtf.h"

namespace Ruviv {

namespace {

struct Decoded
{
    uint32_t value = 0;
    // Bytes the character took; 0 when the sequence is malformed.
    int32_t length = 0;
};

// Lead bytes below 0xC0 stand for themselves; longer leads announce 1 to 5 continuation bytes of
// 6 payload bits each. Every continuation byte must have the form 10xxxxxx: the check stops at a
// terminator inside a sequence, so the decoder never reads past the end of the text. A value that
// a shorter sequence could have carried is rejected, so no character (the terminator or a path
// separator above all) has a second spelling.
Decoded decode(const unsigned char* text)
{
    // A row applies to leads below limit; mask keeps the lead's payload bits, and minimum is the
    // smallest value that needs this many bytes.
    struct Lead
    {
        unsigned char limit;
        unsigned char mask;
        int32_t continuations;
        uint32_t minimum;
    };
    // The first matching row wins, so limits must ascend; the last row's 0 means no upper limit.
    static constexpr Lead kLeads[] = {
        {0xE0, 0x1F, 1, 0x80},     {0xF0, 0x0F, 2, 0x800},     {0xF8, 0x07, 3, 0x10000},
        {0xFC, 0x03, 4, 0x200000}, {0x00, 0x01, 5, 0x4000000},
    };
    unsigned char lead = text[0];
    if (lead < 0xC0) {
        return {lead, 1};
    }
    for (const Lead& entry : kLeads) {
        if (entry.limit != 0 && lead >= entry.limit) {
            continue;
        }
        // For E2 82 AC the lead gives 2, the next byte 0x82 and the last 0x20AC, with a length of
        // 3.
        uint32_t value = lead & entry.mask;
        for (int32_t i = 1; i <= entry.continuations; ++i) {
            if ((text[i] & 0xC0) != 0x80) {
                return {};
            }
            value = (value << 6) | (text[i] & 0x3F);
        }
        // C0 80, for example, decodes to 0, which is below 0x80, and is refused.
        if (value < entry.minimum) {
            return {};
        }
        return {value, entry.continuations + 1};
    }
    return {};
}

} // namespace

int32_t utf8ToUtf16(const char* source, char16_t* destination, char16_t* destinationEnd)
{
    if (source == nullptr || destination == nullptr || destinationEnd == nullptr ||
        destinationEnd < destination) {
        return 0;
    }
    const unsigned char* in = reinterpret_cast<const unsigned char*>(source);
    char16_t* out = destination;
    bool failed = false;
    while (*in != 0 && out < destinationEnd) {
        Decoded character = decode(in);
        // decode checks only form and length, so ED A0 80 arrives here as 0xD800 and is refused.
        if (character.length == 0 || (character.value >= 0xD800 && character.value <= 0xDFFF) ||
            character.value >= 0x110000) {
            failed = true;
            break;
        }
        if (character.value <= 0xFFFF) {
            *out++ = static_cast<char16_t>(character.value);
        } else {
            // A pair is written whole or not at all. 0x1F600 has offset 0xF600 and becomes D83D
            // DE00.
            if (destinationEnd - out < 2) {
                failed = true;
                break;
            }
            uint32_t offset = character.value - 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (offset >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
        in += character.length;
    }
    // A failure leaves at least one unit free, so the terminator is written then too and the
    // negated count is never 0.
    if (out < destinationEnd) {
        *out++ = 0;
    }
    int32_t written = static_cast<int32_t>(out - destination);
    return failed ? -written : written;
}

int64_t utf16ToUtf8(const uint8_t* bytes, size_t size, bool bigEndian, std::string& out)
{
    // Reads two bytes, so the caller must first check that at + 1 is below size.
    const auto unitAt = [bytes, bigEndian](size_t at) {
        return static_cast<uint32_t>(bigEndian ? bytes[at] << 8 | bytes[at + 1]
                                               : bytes[at + 1] << 8 | bytes[at]);
    };
    size_t at = 0;
    // The mark is recognised only in the order given by bigEndian; it does not select the order.
    if (size >= 2 && unitAt(0) == 0xFEFF) {
        at = 2;
    }
    // Reserves 1.5 bytes per unit as an estimate; the string still grows when the text needs more.
    out.reserve(out.size() + size / 2 * 3 / 2);
    while (at < size) {
        if (at + 1 >= size) {
            return static_cast<int64_t>(at);
        }
        uint32_t value = unitAt(at);
        size_t length = 2;
        if (value >= 0xD800 && value <= 0xDBFF) {
            // Without a complete second unit, low becomes 0 and fails the range test below, so a
            // high surrogate at the end counts as unpaired.
            const uint32_t low = at + 3 < size ? unitAt(at + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF) {
                return static_cast<int64_t>(at);
            }
            value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
            length = 4;
        } else if (value >= 0xDC00 && value <= 0xDFFF) {
            return static_cast<int64_t>(at);
        }
        if (value < 0x80) {
            out += static_cast<char>(value);
        } else if (value < 0x800) {
            // Shifts bind tighter than & and |, so 0xE9 becomes C3 A9.
            out += static_cast<char>(0xC0 | value >> 6);
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            out += static_cast<char>(0xE0 | value >> 12);
            out += static_cast<char>(0x80 | (value >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | value >> 18);
            out += static_cast<char>(0x80 | (value >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (value >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        }
        // Advances only after the character is written, so an error return gives the offset of the
        // failing unit.
        at += length;
    }
    return -1;
}

} // namespace Ruviv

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
    struct Lead
    {
        unsigned char limit;
        unsigned char mask;
        int32_t continuations;
        uint32_t minimum;
    };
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
        uint32_t value = lead & entry.mask;
        for (int32_t i = 1; i <= entry.continuations; ++i) {
            if ((text[i] & 0xC0) != 0x80) {
                return {};
            }
            value = (value << 6) | (text[i] & 0x3F);
        }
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
        if (character.length == 0 || (character.value >= 0xD800 && character.value <= 0xDFFF) ||
            character.value >= 0x110000) {
            failed = true;
            break;
        }
        if (character.value <= 0xFFFF) {
            *out++ = static_cast<char16_t>(character.value);
        } else {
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
    if (out < destinationEnd) {
        *out++ = 0;
    }
    int32_t written = static_cast<int32_t>(out - destination);
    return failed ? -written : written;
}

} // namespace Ruviv

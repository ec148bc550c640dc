#include "Foundation/Base64.h"

#include "Foundation/StringUtils.h"

#include <cstdint>

void decodeBase64(std::istream& input, std::ostream& output)
{
    uint32_t group = 0;
    int count = 0;
    for (int c = input.get(); c != std::istream::traits_type::eof() && c != '='; c = input.get()) {
        const char character = static_cast<char>(c);
        if (!isBase64Character(character)) {
            continue;
        }
        group = (group << 6) | static_cast<uint32_t>(base64Index(character));
        if (++count == 4) {
            const char bytes[3] = {static_cast<char>(group >> 16), static_cast<char>(group >> 8),
                                   static_cast<char>(group)};
            output.write(bytes, 3);
            group = 0;
            count = 0;
        }
    }
    // The k characters of a final group hold k - 1 whole bytes at the top of their 6k bits.
    if (count >= 2) {
        group <<= 6 * (4 - count);
        const char bytes[2] = {static_cast<char>(group >> 16), static_cast<char>(group >> 8)};
        output.write(bytes, count - 1);
    }
}

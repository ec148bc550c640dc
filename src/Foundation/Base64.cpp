#include "Foundation/Base64.h"

#include "Foundation/StringUtils.h"

#include <array>
#include <cstdint>
#include <streambuf>

namespace {

constexpr int8_t kNotInAlphabet = -1;

// Value of each byte in the alphabet, or kNotInAlphabet.
constexpr std::array<int8_t, 256> makeValues()
{
    std::array<int8_t, 256> values{};
    values.fill(kNotInAlphabet);
    for (int i = 0; i < 64; ++i) {
        values[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    }
    return values;
}

constexpr std::array<int8_t, 256> kValues = makeValues();

} // namespace

void decodeBase64(std::istream& input, std::ostream& output)
{
    // Characters come straight from the stream buffer and bytes leave in blocks: layer data runs to
    // hundreds of kilobytes.
    std::streambuf* source = input.rdbuf();
    char block[3 * 1024];
    size_t used = 0;
    uint32_t group = 0;
    int count = 0;
    for (int c = source != nullptr ? source->sbumpc() : std::char_traits<char>::eof();
         c != std::char_traits<char>::eof() && c != '='; c = source->sbumpc()) {
        const int8_t value = kValues[static_cast<uint8_t>(c)];
        if (value == kNotInAlphabet) {
            continue;
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            block[used++] = static_cast<char>(group >> 16);
            block[used++] = static_cast<char>(group >> 8);
            block[used++] = static_cast<char>(group);
            group = 0;
            count = 0;
            if (used == sizeof block) {
                output.write(block, static_cast<std::streamsize>(used));
                used = 0;
            }
        }
    }
    // The k characters of a final group hold k - 1 whole bytes at the top of their 6k bits.
    if (count >= 2) {
        group <<= 6 * (4 - count);
        block[used++] = static_cast<char>(group >> 16);
        if (count == 3) {
            block[used++] = static_cast<char>(group >> 8);
        }
    }
    output.write(block, static_cast<std::streamsize>(used));
}

#include "Foundation/Color.h"

#include "core/PPrint.h"

#include <cmath>

namespace {

// The value of one hexadecimal digit, or −1 for any other character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

uint8_t channelFromUnit(float value)
{
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value > 1.0f) {
        return 255;
    }
    return static_cast<uint8_t>(std::floor(value * 255.0f));
}

} // namespace

Color::Color(std::string_view text, uint8_t alpha) : a(alpha)
{
    int digits[6];
    for (size_t i = 0; i < 6; ++i) {
        digits[i] = i < text.size() ? hexDigit(text[i]) : -1;
        if (digits[i] < 0) {
            // Reading fewer than six digits would take bytes that are not there; black is the
            // defined result for a colour text the content got wrong.
            const int shown = static_cast<int>(text.size() < 64 ? text.size() : 64);
            Ruviv::printf("Color: \"%.*s\" is not a hexadecimal RRGGBB colour; using black\n", shown,
                          text.empty() ? "" : text.data());
            return;
        }
    }
    r = static_cast<uint8_t>(digits[0] * 16 + digits[1]);
    g = static_cast<uint8_t>(digits[2] * 16 + digits[3]);
    b = static_cast<uint8_t>(digits[4] * 16 + digits[5]);
}

Color::Color(float red, float green, float blue, float alpha)
    : r(channelFromUnit(red)), g(channelFromUnit(green)), b(channelFromUnit(blue)), a(channelFromUnit(alpha))
{
}

/*
 * Builds colours from hexadecimal text or from unit floats.
 */
#include "Foundation/Color.h"

#include "Foundation/StringUtils.h"

#include <cmath>

namespace {

uint8_t channelFromUnit(float value)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value > 1.0f) {
        return 255;
    }
    // Rounds down: 0.5 becomes 127.5 and then 127.
    return static_cast<uint8_t>(std::floor(value * 255.0f));
}

} // namespace

Color::Color(std::string_view text, uint8_t alpha) : a(alpha)
{
    if (const std::optional<std::array<uint8_t, 3>> rgb = hexToRgb(text)) {
        r = (*rgb)[0];
        g = (*rgb)[1];
        b = (*rgb)[2];
    }
}

Color::Color(float red, float green, float blue, float alpha)
    : r(channelFromUnit(red)), g(channelFromUnit(green)), b(channelFromUnit(blue)), a(channelFromUnit(alpha))
{
}

#pragma once

#include <cstdint>
#include <string_view>

// A colour of four bytes: red, green, blue and alpha. A plain value.
class Color
{
public:
    // Opaque black (0, 0, 0, 255).
    Color() = default;
    // Red, green and blue from the first six characters of the text, read as hexadecimal RRGGBB in
    // either letter case; alpha as given. Text that does not start with six hexadecimal digits
    // gives black with the given alpha and prints a diagnostic.
    Color(std::string_view text, uint8_t alpha);
    // Each channel floor(clamp(value, 0, 1) · 255); NaN counts as 0.
    Color(float red, float green, float blue, float alpha);

    uint8_t& red() { return r; }
    uint8_t& green() { return g; }
    uint8_t& blue() { return b; }
    uint8_t& alpha() { return a; }
    uint8_t red() const { return r; }
    uint8_t green() const { return g; }
    uint8_t blue() const { return b; }
    uint8_t alpha() const { return a; }

    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

private:
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

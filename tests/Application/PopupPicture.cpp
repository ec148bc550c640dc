/*
 * Measures regions of a rendered picture so that a popup's look can be judged in numbers. A box in
 * units of half the picture's height is first turned into a clipped pixel range, which the
 * counting, contrast and cropping functions then walk row by row. Colours are compared by
 * straight-line distance in RGB, while contrast goes through linear luminance.
 */
#include "PopupPicture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace ApplicationTest {

namespace {

const std::vector<Rgb> kTextColours = {{0xf4, 0xec, 0xdc}, {0x9a, 0x94, 0xa8}, {0xff, 0xc1, 0x5e}};

// How far a colour lies from every blend of the panel with a text colour.
double distanceFromTextOnPanel(const Rgb& colour)
{
    double nearest = 1e9;
    for (const Rgb& text : kTextColours) {
        const Rgb span = {text.r - kPanel.r, text.g - kPanel.g, text.b - kPanel.b};
        const double length = span.r * span.r + span.g * span.g + span.b * span.b;
        // Projects the colour onto the line from panel to text; length is the squared length, so t
        // is 0 at the panel and 1 at the text colour. Clamping keeps the nearest point on the
        // blends between them.
        const double t = std::clamp(((colour.r - kPanel.r) * span.r + (colour.g - kPanel.g) * span.g +
                                     (colour.b - kPanel.b) * span.b) /
                                        length,
                                    0.0, 1.0);
        nearest = std::min(nearest, distance(colour, {kPanel.r + t * span.r, kPanel.g + t * span.g,
                                                      kPanel.b + t * span.b}));
    }
    return nearest;
}

// The box's pixel columns and rows, clipped to the picture.
struct Span
{
    uint32_t left;
    uint32_t top;
    uint32_t right;
    uint32_t bottom;
};

Span spanOf(const GLTest::RgbImage& picture, const Box& box)
{
    // The origin is the picture's centre and both axes share this unit: at 1280 x 720 a left of
    // -0.5 becomes column 640 - 180 = 460.
    const double unit = picture.height / 2.0;
    const auto clip = [](double at, uint32_t size) {
        return static_cast<uint32_t>(std::clamp(at, 0.0, static_cast<double>(size)));
    };
    return {clip(picture.width / 2.0 + box.left * unit, picture.width),
            clip(picture.height / 2.0 + box.top * unit, picture.height),
            clip(picture.width / 2.0 + box.right * unit, picture.width),
            clip(picture.height / 2.0 + box.bottom * unit, picture.height)};
}

} // namespace

Rgb pixelAt(const GLTest::RgbImage& picture, uint32_t x, uint32_t y)
{
    // Three bytes per pixel; widening before the multiplication keeps the offset from wrapping in
    // 32 bits. The caller must keep x and y inside the picture.
    const size_t at = (static_cast<size_t>(y) * picture.width + x) * 3;
    return {static_cast<double>(picture.pixels[at]), static_cast<double>(picture.pixels[at + 1]),
            static_cast<double>(picture.pixels[at + 2])};
}

double distance(const Rgb& a, const Rgb& b)
{
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

double luminance(const Rgb& colour)
{
    // Undoes the sRGB curve, because the weights below hold for linear light only; the result runs
    // from 0 for black to 1 for white.
    const auto linear = [](double channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
}

size_t foreignPixels(const GLTest::RgbImage& picture, const Box& box)
{
    const Span span = spanOf(picture, box);
    size_t count = 0;
    for (uint32_t y = span.top; y < span.bottom; ++y) {
        for (uint32_t x = span.left; x < span.right; ++x) {
            // The tolerance of 20 lets slightly rounded blends pass as text or panel.
            count += distanceFromTextOnPanel(pixelAt(picture, x, y)) > 20.0 ? 1 : 0;
        }
    }
    return count;
}

double textContrast(const GLTest::RgbImage& picture, const Box& box, Rgb& background)
{
    const Span span = spanOf(picture, box);
    std::map<uint32_t, size_t> counts;
    for (uint32_t y = span.top; y < span.bottom; ++y) {
        for (uint32_t x = span.left; x < span.right; ++x) {
            const Rgb c = pixelAt(picture, x, y);
            ++counts[(static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) |
                     static_cast<uint32_t>(c.b)];
        }
    }
    // A box without pixels gives 0, below the 1 that equal colours give, and leaves background
    // untouched.
    if (counts.empty()) {
        return 0.0;
    }
    // The most frequent colour is taken as the background, and the colour farthest from it as the
    // text, so antialiased edge pixels in between do not lower the result.
    const auto commonest = std::max_element(counts.begin(), counts.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    const auto toRgb = [](uint32_t key) {
        return Rgb{static_cast<double>(key >> 16), static_cast<double>((key >> 8) & 0xff),
                   static_cast<double>(key & 0xff)};
    };
    background = toRgb(commonest->first);
    Rgb text = background;
    for (const auto& [key, count] : counts) {
        if (distance(toRgb(key), background) > distance(text, background)) {
            text = toRgb(key);
        }
    }
    const double lighter = std::max(luminance(text), luminance(background));
    const double darker = std::min(luminance(text), luminance(background));
    // Ranges from 1 for a single colour to 1.05 / 0.05 = 21 for black and white.
    return (lighter + 0.05) / (darker + 0.05);
}

GLTest::RgbImage crop(const GLTest::RgbImage& picture, const Box& box)
{
    const Span span = spanOf(picture, box);
    GLTest::RgbImage part;
    // The subtraction is unsigned, so the box's edges must be in order.
    part.width = span.right - span.left;
    part.height = span.bottom - span.top;
    for (uint32_t y = span.top; y < span.bottom; ++y) {
        const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>((static_cast<size_t>(y) * picture.width + span.left) * 3);
        part.pixels.insert(part.pixels.end(), row, row + static_cast<std::ptrdiff_t>(part.width) * 3);
    }
    return part;
}

} // namespace ApplicationTest

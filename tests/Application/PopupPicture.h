#pragma once

#include "engine/render/gl/GoldenImage.h"

#include <cstddef>
#include <cstdint>

namespace ApplicationTest {

struct Rgb
{
    double r;
    double g;
    double b;
};

// The colours the popups' layouts give: the panel's face and the texts drawn on it (plain, second and
// highlight colour).
constexpr Rgb kPanel = {0x2a, 0x24, 0x46};

// A rectangle of the picture in pixels, from its layout place: x and y in the layout's units (the
// window's height is 2 of them, y down from the centre).
struct Box
{
    const char* name;
    double left;
    double top;
    double right;
    double bottom;
};

// The message's two lines and the answers of a dialog, and the inside of its panel within the
// border, in layout units.
constexpr Box kDialogMessage = {"message", -1.2, -0.33, 1.2, -0.17};
constexpr Box kDialogAnswers = {"answers", -1.2, 0.24, 1.2, 0.36};
constexpr Box kDialogPanel = {"panel", -1.15, -0.42, 1.15, 0.6};

Rgb pixelAt(const GLTest::RgbImage& picture, uint32_t x, uint32_t y);
double distance(const Rgb& a, const Rgb& b);
// The relative luminance of a colour (WCAG's).
double luminance(const Rgb& colour);
// The pixels of the box that are no blend of the panel and a text colour: text drawn on the panel
// gives only such blends, while a pixel of what lies beneath gives something else.
size_t foreignPixels(const GLTest::RgbImage& picture, const Box& box);
// The contrast of the text in the box against what it is drawn on: the commonest colour of the box
// is the background (given back), and the colour farthest from it the text's own (its glyphs' solid
// middle).
double textContrast(const GLTest::RgbImage& picture, const Box& box, Rgb& background);
// The box's pixels as an image of their own.
GLTest::RgbImage crop(const GLTest::RgbImage& picture, const Box& box);

} // namespace ApplicationTest

/*
 * Checks how colours are built from hex text and from unit floats, and that bad text gives black
 * plus a printed line quoting it.
 */
#include "Foundation/Color.h"

#include "support/PrintCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct ColorCase
{
    const char* name;
    Color color;
    int red;
    int green;
    int blue;
    int alpha;
};

TEST(Color, ChannelsFromTextAndFromUnitFloats)
{
    // Floats are clamped to 0..1, multiplied by 255 and cut off, not rounded: 0.5 gives 127.5 and
    // so 127, 0.999 gives 254. Text past the sixth digit is ignored.
    const ColorCase cases[] = {
        {"default", Color(), 0, 0, 0, 255},
        {"upper case", Color("FF0080", 10), 255, 0, 128, 10},
        {"lower case", Color("ff0080", 10), 255, 0, 128, 10},
        {"longer text", Color("12aBcD99", 3), 0x12, 0xAB, 0xCD, 3},
        {"clamped floats", Color(1.2f, 0.5f, -1.0f, 1.0f), 255, 127, 0, 255},
        {"NaN as 0", Color(NAN, 0.999f, 0.25f, 0.0f), 0, 254, 63, 0},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.color.red(), c.red);
        EXPECT_EQ(c.color.green(), c.green);
        EXPECT_EQ(c.color.blue(), c.blue);
        EXPECT_EQ(c.color.alpha(), c.alpha);
    }
}

TEST(Color, TextWithoutSixHexDigitsGivesBlackAndSaysSo)
{
    // A leading space or sign is here because number parsers such as strtol accept them; the
    // percent text must come out as data, not as a format.
    const char* texts[] = {"", "FF00", "FF008", "FF00G0", " FF0080", "#FF0080", "+f0080", "%s%n%s%n"};
    for (const char* text : texts) {
        SCOPED_TRACE(testing::Message() << "text '" << text << "'");
        TestSupport::PrintCapture capture;
        const Color color(text, 7);
        EXPECT_EQ(color.red(), 0);
        EXPECT_EQ(color.green(), 0);
        EXPECT_EQ(color.blue(), 0);
        EXPECT_EQ(color.alpha(), 7);
        EXPECT_NE(capture.text().find(std::string("\"") + text + "\""), std::string::npos) << capture.text();
    }
}

TEST(Color, ChannelsAreModifiable)
{
    Color color;
    color.red() = 1;
    color.green() = 2;
    color.blue() = 3;
    color.alpha() = 4;
    EXPECT_TRUE(color == Color("010203", 4));
}

} // namespace

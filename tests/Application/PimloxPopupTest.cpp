#include "ScreenshotBmp.h"
#include "StagedProgram.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using ApplicationTest::frames;
using ApplicationTest::press;
using ApplicationTest::readText;

struct Rgb
{
    double r;
    double g;
    double b;
};

// The colours the popups' layouts give: the panel's face and the texts drawn on it (plain, second and
// highlight colour).
constexpr Rgb kPanel = {0x2a, 0x24, 0x46};
const std::vector<Rgb> kTextColours = {{0xf4, 0xec, 0xdc}, {0x9a, 0x94, 0xa8}, {0xff, 0xc1, 0x5e}};

Rgb pixelAt(const GLTest::RgbImage& picture, uint32_t x, uint32_t y)
{
    const size_t at = (static_cast<size_t>(y) * picture.width + x) * 3;
    return {static_cast<double>(picture.pixels[at]), static_cast<double>(picture.pixels[at + 1]),
            static_cast<double>(picture.pixels[at + 2])};
}

double distance(const Rgb& a, const Rgb& b)
{
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

// How far a colour lies from every blend of the panel with a text colour: text drawn on the panel
// gives only such blends, while a pixel of the level beneath gives something else.
double distanceFromTextOnPanel(const Rgb& colour)
{
    double nearest = 1e9;
    for (const Rgb& text : kTextColours) {
        const Rgb span = {text.r - kPanel.r, text.g - kPanel.g, text.b - kPanel.b};
        const double length = span.r * span.r + span.g * span.g + span.b * span.b;
        const double t = std::clamp(((colour.r - kPanel.r) * span.r + (colour.g - kPanel.g) * span.g +
                                     (colour.b - kPanel.b) * span.b) /
                                        length,
                                    0.0, 1.0);
        nearest = std::min(nearest, distance(colour, {kPanel.r + t * span.r, kPanel.g + t * span.g,
                                                      kPanel.b + t * span.b}));
    }
    return nearest;
}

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

// The pixels of the box that are no blend of the panel and a text colour.
size_t foreignPixels(const GLTest::RgbImage& picture, const Box& box)
{
    const double unit = picture.height / 2.0;
    const auto column = [&](double x) { return static_cast<uint32_t>(picture.width / 2.0 + x * unit); };
    const auto row = [&](double y) { return static_cast<uint32_t>(picture.height / 2.0 + y * unit); };
    size_t count = 0;
    for (uint32_t y = row(box.top); y < row(box.bottom); ++y) {
        for (uint32_t x = column(box.left); x < column(box.right); ++x) {
            count += distanceFromTextOnPanel(pixelAt(picture, x, y)) > 20.0 ? 1 : 0;
        }
    }
    return count;
}

double luminance(const Rgb& colour)
{
    const auto linear = [](double channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
}

// The contrast of the text in the box against what it is drawn on: the commonest colour of the box
// is the background, and the colour farthest from it the text's own (its glyphs' solid middle).
double textContrast(const GLTest::RgbImage& picture, const Box& box, Rgb& background)
{
    const double unit = picture.height / 2.0;
    const auto column = [&](double x) { return static_cast<uint32_t>(picture.width / 2.0 + x * unit); };
    const auto row = [&](double y) { return static_cast<uint32_t>(picture.height / 2.0 + y * unit); };
    std::map<uint32_t, size_t> counts;
    for (uint32_t y = row(box.top); y < row(box.bottom); ++y) {
        for (uint32_t x = column(box.left); x < column(box.right); ++x) {
            const Rgb c = pixelAt(picture, x, y);
            ++counts[(static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) |
                     static_cast<uint32_t>(c.b)];
        }
    }
    if (counts.empty()) {
        return 0.0;
    }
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
    return (lighter + 0.05) / (darker + 0.05);
}

// The game as shipped on a copy of the staged root, but with the debug tools on and the splash
// screens skipped: the changed constants make the data check tell the player at once, in the dialog,
// over the main menu.
class PimloxPopups : public ApplicationTest::StagedProgram
{
protected:
    PimloxPopups()
    {
        writeConstants(ApplicationTest::shippedConstantsWith(
            {{"bool disable_all_debug_stuff = ", "false"}, {"bool skip_splash_screens = ", "true"}}));
    }

    std::string shot(const std::string& name) { return "RenderFrame(" + folder.file(name + ".bmp") + ")\n"; }

    GLTest::RgbImage picture(const std::string& name)
    {
        GLTest::RgbImage image;
        EXPECT_TRUE(ApplicationTest::readBmp(folder.file(name + ".bmp"), image)) << name;
        return image;
    }
};

// The message's two lines and the answers of a dialog, in layout units.
const Box kDialogMessage = {"message", -1.2, -0.33, 1.2, -0.17};
const Box kDialogAnswers = {"answers", -1.2, 0.24, 1.2, 0.36};

// Pausing w1_1 shows the pause menu over the level on its panel, with every entry's text whole: no
// pixel of the level is left in an entry's rectangle, though the same rectangles of the frame before
// the pause hold the level. The two questions of the pause menu and the data check's message over
// the main menu come on the dialog's panel, over a dimmed screen, their texts at a contrast of at
// least 4.5 : 1 against the panel, which is the same panel over the menus and over the game.
TEST_F(PimloxPopups, ThePauseMenuAndEveryDialogAreDrawnOverWhatTheyCoverOnTheirPanels)
{
    std::string script = frames(14) + shot("datacheck") + press("return") + frames(30) + press("return") +
                         frames(5) + press("return");
    script += "AwaitLoading(60)\n" + frames(200) + shot("unpaused") + press("escape") + frames(30) + shot("paused");
    for (int step = 0; step < 5; ++step) {
        script += press("down");
    }
    script += press("return") + frames(30) + shot("exitmainmenu") + press("escape") + frames(10);
    script += press("up") + press("return") + frames(30) + shot("restartlimbo") + "Quit()\n";
    const TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    ASSERT_NE(log.find("GameState: loading \"w1_1.txt\""), std::string::npos) << log;

    const GLTest::RgbImage unpaused = picture("unpaused");
    const GLTest::RgbImage paused = picture("paused");
    // Each entry's row, from its left on the panel to the right edge of the right-aligned captions;
    // the title and the names are centred.
    const Box entries[] = {{"Paused", -0.35, -0.8, 0.35, -0.68},
                           {"Back to the game", -0.95, -0.28, -0.12, -0.2},
                           {"Rumble", -0.95, -0.15, -0.12, -0.07},
                           {"Music", -0.95, 0.11, -0.12, 0.19},
                           {"Sound effects", -0.95, 0.24, -0.12, 0.32},
                           {"Level select", -0.95, 0.37, -0.12, 0.45},
                           {"Main menu", -0.95, 0.5, -0.12, 0.58}};
    for (const Box& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(foreignPixels(paused, entry), 0u);
        EXPECT_GT(foreignPixels(unpaused, entry), 100u) << "the level is beneath the entry";
    }

    const char* dialogs[] = {"datacheck", "exitmainmenu", "restartlimbo"};
    for (const char* name : dialogs) {
        SCOPED_TRACE(name);
        const GLTest::RgbImage dialog = picture(name);
        for (const Box& box : {kDialogMessage, kDialogAnswers}) {
            SCOPED_TRACE(box.name);
            EXPECT_EQ(foreignPixels(dialog, box), 0u);
            Rgb background{};
            EXPECT_GE(textContrast(dialog, box, background), 4.5);
            EXPECT_LT(distance(background, kPanel), 3.0);
        }
        // Outside the panel the screen is dimmed: the corners are darker than before.
        EXPECT_LT(luminance(pixelAt(dialog, 4, dialog.height - 4)), 0.15);
        EXPECT_EQ(GLTest::compareWithGolden(std::string("popup_") + name, dialog, 8), "");
    }
    EXPECT_EQ(GLTest::compareWithGolden("popup_paused", paused, 8), "");
}

// From the main menu: the settings menu's reset question comes as a localised text on the dialog's
// panel, readable over the settings menu; the credits and the two-player set-up show their texts
// whole, nothing over them.
TEST_F(PimloxPopups, TheResetQuestionTheCreditsAndTheTwoPlayerSetUpAreReadable)
{
    std::string script = frames(14) + press("return") + frames(30);
    for (int step = 0; step < 4; ++step) {
        script += press("down");
    }
    script += press("return") + frames(60);
    for (int step = 0; step < 4; ++step) {
        script += press("down");
    }
    script += press("return") + frames(30) + shot("resetprogress") + press("escape") + frames(10) +
              press("escape") + frames(60);
    script += press("up") + press("up") + press("return") + frames(90) + shot("credits") + press("escape") +
              frames(60);
    script += press("up") + press("return") + frames(90) + shot("twoplayers") + "Quit()\n";
    const TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_EQ(log.find("localization: no text for the key \"Settings_ResetQuestion\""), std::string::npos)
        << log;

    const GLTest::RgbImage reset = picture("resetprogress");
    for (const Box& box : {kDialogMessage, kDialogAnswers}) {
        SCOPED_TRACE(box.name);
        EXPECT_EQ(foreignPixels(reset, box), 0u);
        Rgb background{};
        EXPECT_GE(textContrast(reset, box, background), 4.5);
        EXPECT_LT(distance(background, kPanel), 3.0);
    }
    EXPECT_EQ(GLTest::compareWithGolden("popup_resetprogress", reset, 8), "");
    EXPECT_EQ(GLTest::compareWithGolden("popup_credits", picture("credits"), 8), "");
    EXPECT_EQ(GLTest::compareWithGolden("popup_twoplayers", picture("twoplayers"), 8), "");
}

} // namespace

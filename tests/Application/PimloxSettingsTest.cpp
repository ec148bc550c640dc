#include "ScreenshotBmp.h"
#include "StagedProgram.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ApplicationTest::frames;
using ApplicationTest::press;
using ApplicationTest::readText;

// The window a report describes: what SDL says of its place and size and of its monitor, and the
// samples per pixel OpenGL gives its draw buffer.
struct ShownWindow
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int displayX = 0;
    int displayY = 0;
    int displayWidth = 0;
    int displayHeight = 0;
    int samples = -1;

    // Borderless over the monitor: at its corner and as tall as it (the game keeps its picture 16:9,
    // so the width follows the height).
    bool coversTheMonitor() const { return x == displayX && y == displayY && height == displayHeight; }
};

std::optional<ShownWindow> readWindow(const std::string& report)
{
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word != "window") {
            continue;
        }
        ShownWindow window;
        std::string borderless;
        std::string resizable;
        std::string at;
        std::string size;
        std::string display;
        std::string samples;
        int flag = 0;
        fields >> borderless >> flag >> resizable >> flag >> at >> window.x >> window.y >> size >> window.width >>
            window.height >> display >> window.displayX >> window.displayY >> window.displayWidth >>
            window.displayHeight >> samples >> window.samples;
        if (fields.fail() || at != "at" || size != "size" || display != "display" || samples != "samples") {
            return std::nullopt;
        }
        return window;
    }
    return std::nullopt;
}

// The program on a copy of the staged root with the splash screens skipped, its settings file in its
// own user data folder.
class PimloxSettings : public ApplicationTest::StagedProgram
{
protected:
    PimloxSettings()
    {
        writeConstants(ApplicationTest::shippedConstantsWith({{"bool disable_all_debug_stuff = ", "false"},
                                                              {"bool skip_splash_screens = ", "true"}}));
    }

    std::string settingsFile() { return folder.file("user/pimlox/usersettings.bin"); }

    void writeSettings(const std::string& bytes)
    {
        std::filesystem::create_directories(folder.file("user/pimlox"));
        std::ofstream(settingsFile(), std::ios::binary | std::ios::trunc) << bytes;
    }

    // The constants are not as shipped, so the set-up ends on the data check's message, which the
    // script answers; then the main menu.
    static std::string toMainMenu() { return frames(14) + press("return") + frames(30); }

    // Starts the program on the settings as they are and reports the window it opened (a report adds to
    // its file: each name is for one run).
    std::optional<ShownWindow> startAndReport(const std::string& name)
    {
        const std::string report = folder.file(name + ".txt");
        const TestSupport::ChildOutcome outcome = runScript(toMainMenu() + "Report(" + report + ")\nQuit()\n");
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
        return readWindow(readText(report));
    }
};

// For each option of the display toggles: chosen in the settings menu as a player does (the arrow
// keys on the toggle's row), the file it leaves, and the window the program opens on the next start.
TEST_F(PimloxSettings, EachOptionGivesTheWindowItsLabelNames)
{
    const struct
    {
        const char* option;
        // The settings before (no file when empty).
        const char* before;
        std::string keys;
        std::string stored;
        bool fullScreen;
        bool multisampled;
    } cases[] = {
        {"Display: Full screen", "\x01\x01", press("left"), std::string("\x00\x01\x00", 3), true, false},
        {"Display: Window", "", press("right"), std::string("\x01\x00\x00", 3), false, true},
        {"Antialiasing: On", "\x01\x01", press("down") + press("left"), std::string("\x01\x00\x00", 3), false,
         true},
        {"Antialiasing: Off", "", press("down") + press("right"), std::string("\x00\x01\x00", 3), true, false},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ++run;
        std::filesystem::remove(settingsFile());
        if (c.before[0] != '\0') {
            writeSettings(c.before);
        }
        std::string script = toMainMenu();
        for (int step = 0; step < 4; ++step) {
            script += press("down");
        }
        script += press("return") + frames(60) + c.keys + frames(10) + "Quit()\n";
        const TestSupport::ChildOutcome outcome = runScript(script);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
        EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
        EXPECT_EQ(readText(settingsFile()), c.stored);

        const std::optional<ShownWindow> window = startAndReport("window" + std::to_string(run));
        ASSERT_TRUE(window.has_value());
        EXPECT_EQ(window->coversTheMonitor(), c.fullScreen)
            << window->x << "," << window->y << " " << window->width << "x" << window->height << " on "
            << window->displayWidth << "x" << window->displayHeight;
        if (!c.fullScreen) {
            EXPECT_EQ(window->width, 1280);
            EXPECT_EQ(window->height, 720);
        }
        EXPECT_EQ(window->samples > 0, c.multisampled) << window->samples;
    }
}

// Without a settings file the game opens as the file's zero bytes say: full screen, multisampled.
TEST_F(PimloxSettings, WithoutAFileTheWindowCoversTheMonitorMultisampled)
{
    const std::optional<ShownWindow> window = startAndReport("window");
    ASSERT_TRUE(window.has_value());
    EXPECT_TRUE(window->coversTheMonitor());
    EXPECT_GT(window->samples, 0);
}


// How far the text of a row of menu entries reaches: the leftmost and rightmost columns between 160
// and 1120 whose pixels in the rows top to bottom are a text's dark or highlight colour and not the
// light backdrop; (-1, -1) when no text is there.
std::pair<int, int> textExtent(const GLTest::RgbImage& picture, uint32_t top, uint32_t bottom)
{
    std::pair<int, int> extent(-1, -1);
    for (uint32_t y = top; y < bottom && y < picture.height; ++y) {
        for (uint32_t x = 160; x < 1120 && x < picture.width; ++x) {
            const uint8_t* pixel = &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * 3];
            const int darkness = 3 * 255 - pixel[0] - pixel[1] - pixel[2];
            if (darkness > 400) {
                extent.first = extent.first < 0 ? static_cast<int>(x) : std::min(extent.first, static_cast<int>(x));
                extent.second = std::max(extent.second, static_cast<int>(x));
            }
        }
    }
    return extent;
}

// A click whose press and release reach the game in one frame's window events, as a click shorter
// than a frame does, on a main menu entry opens that entry's menu: "Play" the play-mode menu, whose
// second entry "Two players on this computer" is wider than any of the main menu's and which ends
// after its fifth entry (this platform has no friends overlay, so "Friends" is not offered), and
// "Credits" the credits with their title above where the main menu's entries begin. A click beside
// the entries opens nothing.
TEST_F(PimloxSettings, AClickWithinOneFrameOpensTheEntryItLandsOn)
{
    // The main menu's entries in the 1280 x 720 window: the menu is 2 units high, its entries start
    // 0.42 above the middle, one every 0.13 (the play-mode menu's too).
    const auto row = [](int entry) { return 360 - static_cast<int>((0.42 - 0.13 * entry) * 360); };
    const auto rowBand = [&](int entry) {
        return std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(row(entry) - 16),
                                             static_cast<uint32_t>(row(entry) + 16));
    };
    enum class Opens { PlayMode, Credits, Nothing };
    struct Case
    {
        const char* what;
        int x;
        int y;
        Opens opens;
    };
    const Case cases[] = {
        {"play", 640, row(0), Opens::PlayMode},
        {"credits", 640, row(2), Opens::Credits},
        {"beside the entries", 200, 60, Opens::Nothing},
    };
    // In a window of 1280 x 720, without multisampling.
    writeSettings("\x01\x01");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string report = folder.file(std::string(c.what) + ".txt");
        const std::string before = folder.file(std::string(c.what) + "-before.bmp");
        const std::string after = folder.file(std::string(c.what) + "-after.bmp");
        const TestSupport::ChildOutcome outcome =
            runScript(toMainMenu() + "Report(" + report + ")\nRenderFrame(" + before + ")\nClick(" +
                      std::to_string(c.x) + " " + std::to_string(c.y) + ")\n" + frames(60) + "RenderFrame(" +
                      after + ")\nQuit()\n");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
        EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
        const std::optional<ShownWindow> window = readWindow(readText(report));
        ASSERT_TRUE(window.has_value());
        ASSERT_EQ(window->width, 1280);
        ASSERT_EQ(window->height, 720);
        GLTest::RgbImage menu;
        GLTest::RgbImage shown;
        ASSERT_TRUE(ApplicationTest::readBmp(before, menu));
        ASSERT_TRUE(ApplicationTest::readBmp(after, shown));

        // The main menu before the click: six entries, none as wide as the play-mode menu's second,
        // nothing above the first.
        const auto [secondLeft, secondRight] = rowBand(1);
        const auto [sixthTop, sixthBottom] = rowBand(5);
        const std::pair<int, int> mainSecond = textExtent(menu, secondLeft, secondRight);
        ASSERT_GT(mainSecond.first, 400);
        ASSERT_GE(textExtent(menu, sixthTop, sixthBottom).first, 0) << "the main menu's last entry";
        ASSERT_LT(textExtent(menu, 70, 130).first, 0);

        const std::pair<int, int> second = textExtent(shown, secondLeft, secondRight);
        switch (c.opens) {
        case Opens::PlayMode:
            EXPECT_LT(second.first, 400) << "\"Two players on this computer\"";
            EXPECT_GT(second.second, 880);
            EXPECT_LT(textExtent(shown, sixthTop, sixthBottom).first, 0) << "no sixth entry";
            break;
        case Opens::Credits:
            EXPECT_GE(textExtent(shown, 70, 130).first, 0) << "the credits' title";
            break;
        case Opens::Nothing:
            EXPECT_EQ(second, mainSecond);
            EXPECT_GE(textExtent(shown, sixthTop, sixthBottom).first, 0);
            EXPECT_LT(textExtent(shown, 70, 130).first, 0);
            break;
        }
    }
}

} // namespace

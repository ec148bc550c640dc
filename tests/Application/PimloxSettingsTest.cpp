#include "StagedProgram.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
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

} // namespace

/*
 * Tests the application script from its text to its effects. Parsing is checked alone, with the
 * engine initialised and no application; the running tests put an "@" path in argv, build an
 * application and then a memory window from it, and call runLoop, which takes one script command
 * per frame. Small recording applications note what the hooks see, and the records are compared
 * with the expected ones. The input back end, the time source and the registered commands are
 * global, so the fixture or the test puts them back.
 */
#include "ApplicationTestSupport.h"

#include "framework/FWInputDevice.h"
#include "framework/FWInputRegistry.h"
#include "framework/FWTimer.h"
#include "framework/PApplicationScript.h"

#include "base/PFrameAllocator.h"
#include "core/PRuviv.h"
#include "support/PrintCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using FrameworkTest::MemoryWindow;
using FrameworkTest::RecordingApplication;

// Binary mode keeps "\r\n" in a script as written, and the temporary stream closes at the end of
// its statement, so the text is complete before a script opens the file.
std::string writeFile(const TestSupport::TempDir& folder, const std::string& name, const std::string& text)
{
    std::string path = folder.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads little-endian. The top byte is widened to unsigned first, since a byte of 128 or more
// shifted left by 24 does not fit a signed int. The caller must make sure that at + 3 lies inside
// the vector.
uint32_t read32(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

struct ParseCase
{
    const char* text;
    // The commands parsed before the script ends, as "name|arguments".
    std::vector<std::string> commands;
    // Part of what is printed, or empty for silence.
    const char* message;
};

// Commands must be set apart by white space: in "RenderFrame()Animate(0.5) Quit()" the text joined
// to the first closing bracket is skipped, and parsing goes on with Quit. An unclosed or missing
// bracket ends the script silently, whereas an empty name or a closing bracket before the opening
// one is reported and ends it, so the Quit() behind it is not returned.
const ParseCase kParseCases[] = {
    {"animate(0.5)", {"animate|0.5"}, ""},
    {"RenderFrame(a.bmp)\nAnimate(0.25)\r\n\tQuit()", {"RenderFrame|a.bmp", "Animate|0.25", "Quit|"}, ""},
    {"RenderFrame()Animate(0.5) Quit()", {"RenderFrame|", "Quit|"}, ""},
    {"   \n\t  ", {}, ""},
    {"Quit", {}, ""},
    {"Quit(", {}, ""},
    {"(x) Quit()", {}, "Badly formed command (x)"},
    {"Keypress)q( Quit()", {}, "Badly formed command Keypress)q("},
    {"Mousepress(1,2) trailing", {"Mousepress|1,2"}, ""},
};

// The script reads its file through the engine's file stream, so the engine runs.
class PApplicationScriptTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR); }
    void TearDown() override { Ruviv::terminate(); }
};

TEST_F(PApplicationScriptTest, ParsesCommandsAndStopsAtMalformedOnes)
{
    TestSupport::TempDir folder;
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(testing::Message() << "text='" << c.text << "'");
        TestSupport::PrintCapture capture;
        Ruviv::PApplicationScript script(nullptr, writeFile(folder, "script.txt", c.text).c_str());
        ASSERT_TRUE(script.hasText());
        std::vector<std::string> commands;
        char* name = nullptr;
        char* arguments = nullptr;
        while (script.parseCommand(name, arguments)) {
            commands.push_back(std::string(name) + "|" + arguments);
        }
        EXPECT_EQ(commands, c.commands);
        // An empty message needs its own branch, because a search for an empty string succeeds
        // whatever was printed.
        if (c.message[0] == '\0') {
            EXPECT_EQ(capture.text(), "");
        } else {
            EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
        }
    }
}

TEST_F(PApplicationScriptTest, AMissingOrEmptyFileHasNoText)
{
    TestSupport::TempDir folder;
    Ruviv::PApplicationScriptProxy missing(nullptr, folder.file("none.txt").c_str());
    EXPECT_FALSE(missing.hasText());
    EXPECT_FALSE(missing.runNextCommand());
    // A file of zero bytes counts as having no text, unlike the case of white space alone in
    // kParseCases, which has text but yields no command.
    Ruviv::PApplicationScriptProxy empty(nullptr, writeFile(folder, "empty.txt", "").c_str());
    EXPECT_FALSE(empty.hasText());
}

// Counts HandleInput calls and what the latched states held during them.
class KeyWatchingApplication final : public RecordingApplication
{
public:
    bool HandleInput() override
    {
        // The latches are noted before the base class runs. 113 is the character code of 'q', the
        // key the script presses; 255 marks a missing keyboard, and -1 that HandleInput was never
        // called.
        latchedDuring = keyboards[0] != nullptr ? keyboards[0]->keyLatched[113] : 255;
        mouseLatchedDuring = mouseLeftLatched;
        return RecordingApplication::HandleInput();
    }
    int latchedDuring = -1;
    bool mouseLatchedDuring = false;
};

class PApplicationScriptRun : public testing::Test
{
protected:
    void SetUp() override
    {
        Ruviv::setInputBackEnd(&input);
        FrameworkTest::useFakeClock();
    }
    // Runs before the fixture's members are destroyed, so the global back end pointer is cleared
    // while input still exists.
    void TearDown() override
    {
        Ruviv::setInputBackEnd(nullptr);
        Ruviv::setTimeSource(nullptr, 0);
    }
    Platform::HeadlessInputBackEnd input;
    TestSupport::TempDir folder;
};

TEST_F(PApplicationScriptRun, CommandsDriveTheHooksOnePerFrameAndQuitEndsTheRun)
{
    std::string shot = folder.file("shot.bmp");
    std::string path =
        writeFile(folder, "run.txt",
                  "animate(0.5)\nKeypress(q)\nMousepress(7,9)\nStartFrame()\nCollectProfile()\n"
                  "RenderFrame(" +
                      shot + ")\nQuit()\nAnimate(1)\n");
    // argv points into word, so the string has to stay alive and unchanged while the window uses
    // the arguments.
    std::string word = "@" + path;
    char* argv[] = {word.data()};
    KeyWatchingApplication application;
    MemoryWindow window(1, argv, application.getDisplayInfo(), application.getStartupInfo());
    ASSERT_TRUE(application.hasScript());
    application.calls.clear();
    window.runLoop(1);
    EXPECT_EQ(application.joined(), "Resize Animate");
    EXPECT_NEAR(application.elapsedTime, 0.5, 1e-9);
    EXPECT_NEAR(application.frameTime, 0.5, 1e-9);
    window.runLoop(1);
    // The latch is set while HandleInput runs and clear again once the frame is over, so a
    // Keypress acts for one frame only. Mousepress is checked the same way, but the pointer
    // position stays.
    EXPECT_EQ(application.latchedDuring, 1);
    EXPECT_EQ(application.keyboards[0]->keyLatched[113], 0);
    window.runLoop(1);
    EXPECT_TRUE(application.mouseLatchedDuring);
    EXPECT_FALSE(application.mouseLeftLatched);
    EXPECT_EQ(application.mouseX, 7);
    EXPECT_EQ(application.mouseY, 9);
    application.calls.clear();
    // StartFrame, CollectProfile, RenderFrame, Quit, then the loop ends before Animate(1).
    EXPECT_EQ(window.runLoop(20), 6);
    EXPECT_EQ(application.joined(), "Render ExitScene ExitApplication");
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_NEAR(application.elapsedTime, 0.5, 1e-9);
}

TEST_F(PApplicationScriptRun, AnUnknownCommandIsReportedAndEndsTheRun)
{
    TestSupport::PrintCapture capture;
    std::string word = "@" + writeFile(folder, "run.txt", "Jump(high) Quit()");
    char* argv[] = {word.data()};
    RecordingApplication application;
    MemoryWindow window(1, argv, application.getDisplayInfo(), application.getStartupInfo());
    // The expected count is two above the commands run: one command here gives 3, as four give 6
    // and three give 5 in the neighbouring tests.
    EXPECT_EQ(window.runLoop(20), 3);
    EXPECT_NE(capture.text().find("Unrecognised command Jump(high)"), std::string::npos);
}

// A game's command: records its arguments and steps the game by their seconds; "stop" ends the run.
std::vector<std::string> registeredCalls;

// The argument is recorded before the decision, so "stop" shows up in the list too. For "stop" the
// comparison is false and advance is not called; the false result ends the run.
bool stepCommand(Ruviv::PApplication& application, const char* arguments)
{
    registeredCalls.emplace_back(arguments);
    return std::strcmp(arguments, "stop") != 0 &&
           Ruviv::PApplicationScriptProxy::advance(application, static_cast<float>(std::atof(arguments)));
}

bool claimsQuit(Ruviv::PApplication&, const char*)
{
    registeredCalls.emplace_back("claimed");
    return true;
}

TEST_F(PApplicationScriptRun, RegisteredCommandsJoinEveryScriptAfterTheBuiltInOnes)
{
    registeredCalls.clear();
    // The registered commands outlive a single application, so they are cleared here and again at
    // the end; otherwise they would reach the scripts of other tests.
    Ruviv::PApplicationScriptProxy::clearRegisteredCommands();
    EXPECT_FALSE(Ruviv::PApplicationScriptProxy::registerCommand(nullptr, "Step"));
    EXPECT_FALSE(Ruviv::PApplicationScriptProxy::registerCommand(stepCommand, nullptr));
    ASSERT_TRUE(Ruviv::PApplicationScriptProxy::registerCommand(stepCommand, "Step"));
    // A built-in name stays the built-in command.
    ASSERT_TRUE(Ruviv::PApplicationScriptProxy::registerCommand(claimsQuit, "Quit"));
    // Counting starts at 2 because Step and Quit already hold two places. After the loop the table
    // is full, so one more registration has to fail. The repeated "Spare" shows that a name may be
    // registered more than once.
    for (uint32_t i = 2; i < Ruviv::PApplicationScriptProxy::kMaximumRegisteredCommands; ++i) {
        EXPECT_TRUE(Ruviv::PApplicationScriptProxy::registerCommand(claimsQuit, "Spare"));
    }
    EXPECT_FALSE(Ruviv::PApplicationScriptProxy::registerCommand(stepCommand, "OneTooMany"));

    // The mixed spelling checks that the case of letters does not matter in names. The elapsed
    // time becomes 0.25 + 0.5 = 0.75, while frameTime keeps the last step, 0.5.
    std::string word = "@" + writeFile(folder, "run.txt", "step(0.25) STEP(0.5) Step(stop) Animate(1)");
    char* argv[] = {word.data()};
    RecordingApplication application;
    MemoryWindow window(1, argv, application.getDisplayInfo(), application.getStartupInfo());
    application.calls.clear();
    // Step(stop) ends the run on the third frame, before Animate(1).
    EXPECT_EQ(window.runLoop(20), 5);
    EXPECT_EQ(registeredCalls, (std::vector<std::string>{"0.25", "0.5", "stop"}));
    EXPECT_NEAR(application.elapsedTime, 0.75, 1e-9);
    EXPECT_NEAR(application.frameTime, 0.5, 1e-9);
    EXPECT_EQ(application.joined(), "Resize Animate Animate ExitScene ExitApplication");

    registeredCalls.clear();
    std::string quit = "@" + writeFile(folder, "quit.txt", "Quit() Animate(1)");
    char* quitArgv[] = {quit.data()};
    RecordingApplication quitting;
    MemoryWindow quitWindow(1, quitArgv, quitting.getDisplayInfo(), quitting.getStartupInfo());
    quitWindow.runLoop(20);
    EXPECT_TRUE(registeredCalls.empty());
    EXPECT_NEAR(quitting.elapsedTime, 0.0, 1e-9);
    Ruviv::PApplicationScriptProxy::clearRegisteredCommands();
}

// Records, in every Animate tick, whether keyboard 0 holds the watched key ('1' or '0'); consuming
// clears the latch the way a reader of single presses does.
class TickWatchingApplication final : public RecordingApplication
{
public:
    bool Animate() override
    {
        const bool down = consume ? consumeKey(watched) : isKeyDown(watched);
        seen += down ? '1' : '0';
        return RecordingApplication::Animate();
    }
    int watched = 0;
    bool consume = false;
    std::string seen;
};

TEST_F(PApplicationScriptRun, KeyDownHoldsAKeyForTheTicksUntilKeyUp)
{
    // Five Animate ticks run, with KeyDown after the first and KeyUp after the fourth, so a held
    // key is seen as 01110. With consume set, the first reading clears the latch and the later
    // ticks find it clear: 01000. The code is the value that the key's name must map to, in
    // capitals as well.
    const struct
    {
        const char* name;
        int code;
        bool consume;
        const char* seen;
    } cases[] = {
        {"down", 31, false, "01110"},     {"up", 30, false, "01110"},     {"left", 29, false, "01110"},
        {"right", 28, false, "01110"},    {"return", 13, false, "01110"}, {"escape", 27, false, "01110"},
        {"backspace", 8, false, "01110"}, {"space", 32, false, "01110"},  {"a", 'a', false, "01110"},
        {"RETURN", 13, false, "01110"},   {"down", 31, true, "01000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        std::string word = "@" + writeFile(folder, "keys.txt",
                                           "Animate(0.1) KeyDown(" + name +
                                               ") Animate(0.1) Animate(0.1) Animate(0.1) KeyUp(" + name +
                                               ") Animate(0.1) Quit()");
        char* argv[] = {word.data()};
        TickWatchingApplication application;
        application.watched = c.code;
        application.consume = c.consume;
        MemoryWindow window(1, argv, application.getDisplayInfo(), application.getStartupInfo());
        window.runLoop(20);
        EXPECT_EQ(application.seen, c.seen);
    }
}

// Takes per-frame memory in every Animate tick, as the animation networks' packets do, and fills it.
class FrameMemoryApplication final : public RecordingApplication
{
public:
    bool Animate() override
    {
        void* packet = Ruviv::perFrameAllocate(kBytes);
        if (packet == nullptr) {
            return false;
        }
        std::memset(packet, 0x5a, kBytes);
        mostHeld = std::max(mostHeld, Ruviv::getFrameAllocatorTotalSize());
        return RecordingApplication::Animate();
    }
    static constexpr size_t kBytes = 10000;
    size_t mostHeld = 0;
};

// A script that only steps the game, drawing nothing, hands its per-frame memory out again: 600
// steps of 10 kB each hold a few chunks, not one a step.
TEST_F(PApplicationScriptRun, StepsThatDrawNothingStillReuseTheirPerFrameMemory)
{
    // Without reuse the 600 packets would need 6,000,000 bytes; the limit checked below is 8 *
    // 16384 = 131,072.
    ASSERT_EQ(Ruviv::initialiseFrameAllocator(16384), Ruviv::PE_RESULT_NO_ERROR);
    std::string text;
    for (int step = 0; step < 600; ++step) {
        text += "Animate(0.016)\n";
    }
    std::string word = "@" + writeFile(folder, "steps.txt", text + "Quit()");
    char* argv[] = {word.data()};
    FrameMemoryApplication application;
    MemoryWindow window(1, argv, application.getDisplayInfo(), application.getStartupInfo());
    window.runLoop(1000);
    // All 600 steps must have run, as a run cut short by a failed allocation would keep the peak
    // low as well.
    EXPECT_EQ(std::count(application.calls.begin(), application.calls.end(), "Animate"), 600);
    EXPECT_LE(application.mostHeld, 8u * 16384u);
}

TEST_F(PApplicationScriptRun, AKeyOfNoKnownNameIsABadlyFormedCommandAndEndsTheRun)
{
    for (const char* command : {"KeyDown(banana)", "KeyUp(pageup)", "KeyDown()"}) {
        TestSupport::PrintCapture capture;
        std::string word = "@" + writeFile(folder, "bad.txt", std::string(command) + " Animate(1) Quit()");
        char* argv[] = {word.data()};
        TickWatchingApplication application;
        MemoryWindow window(1, argv, application.getDisplayInfo(), application.getStartupInfo());
        window.runLoop(20);
        EXPECT_NE(capture.text().find(std::string("Badly formed command ") + command), std::string::npos)
            << capture.text();
        EXPECT_EQ(application.seen, "");
    }
}

struct PitchCase
{
    uint32_t width;
    uint32_t height;
    uint32_t pitch;
};

// Each pitch is three bytes a pixel rounded up to a multiple of 4: 101 * 3 = 303 gives 304 and 1 *
// 3 = 3 gives 4, while 4 * 3 = 12 and 1280 * 3 = 3840 need no padding.
constexpr PitchCase kPitchCases[] = {{101, 3, 304}, {1, 2, 4}, {4, 1, 12}, {1280, 720, 3840}};

TEST_F(PApplicationScriptRun, ScreenshotsAreBottomUpBgrBmpsWithPaddedRows)
{
    for (const PitchCase& c : kPitchCases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        RecordingApplication application;
        application.getDisplayInfo().mode = 0;
        application.getDisplayInfo().width = c.width;
        application.getDisplayInfo().height = c.height;
        MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
        ASSERT_TRUE(application.Render());
        std::string path = folder.file("shot.bmp");
        ASSERT_EQ(application.saveScreenshot(path.c_str()), Ruviv::PE_RESULT_NO_ERROR);
        std::vector<uint8_t> file = readFile(path);
        ASSERT_EQ(file.size(), 54 + c.pitch * c.height);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        struct Field
        {
            size_t offset;
            uint32_t value;
        };
        // Offset 26 holds two 16-bit fields read as one: 1 plane in the low half and 24 bits per
        // pixel in the high half. The pixels start at 54, after 14 bytes of file header and 40 of
        // info header. The file size at 2 and the image size at 34 are expected to be zero.
        const Field fields[] = {
            {2, 0},  {6, 0},  {10, 54}, {14, 40}, {18, c.width}, {22, c.height}, {26, 1 | 24 << 16},
            {30, 0}, {34, 0}, {38, 0},  {42, 0},  {46, 0},       {50, 0}};
        for (const Field& field : fields) {
            EXPECT_EQ(read32(file, field.offset), field.value) << "offset " << field.offset;
        }
        // The clear colour (51, 102, 153) in blue, green, red order; the memory window puts the
        // row number (0 = bottom) into green, and its padding bytes are 0xEE.
        for (uint32_t row = 0; row < c.height; ++row) {
            size_t line = 54 + static_cast<size_t>(row) * c.pitch;
            // Rows wider than 8 pixels are sampled: width 101 steps by 14, visiting 0, 14 and so
            // on up to 98. Narrow rows are checked in full.
            for (uint32_t x = 0; x<c.width; x += c.width> 8 ? c.width / 7 : 1) {
                EXPECT_EQ(file[line + 3 * x], 153);
                // Green is one byte, so the row number wraps: row 300 of 720 is expected as 44.
                EXPECT_EQ(file[line + 3 * x + 1], static_cast<uint8_t>(row));
                EXPECT_EQ(file[line + 3 * x + 2], 51);
            }
            for (uint32_t pad = 3 * c.width; pad < c.pitch; ++pad) {
                EXPECT_EQ(file[line + pad], 0xEE);
            }
        }
        window.close();
    }
}

TEST_F(PApplicationScriptRun, FailedScreenshotsLeaveNoFile)
{
    RecordingApplication application;
    EXPECT_EQ(application.saveScreenshot(folder.file("a.bmp").c_str()), Ruviv::PE_RESULT_NOT_INITIALIZED);
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    EXPECT_EQ(application.saveScreenshot(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(application.saveScreenshot(""), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    window.failRead = true;
    EXPECT_EQ(application.saveScreenshot(folder.file("b.bmp").c_str()), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    EXPECT_FALSE(std::filesystem::exists(folder.file("b.bmp")));
    // Reading works again from here, so the next failure comes from the path, whose folder does
    // not exist and must not be created.
    window.failRead = false;
    EXPECT_EQ(application.saveScreenshot(folder.file("missing/c.bmp").c_str()),
              Ruviv::PE_RESULT_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
    window.close();
}

} // namespace

/*
 * Checks what a window passes on to its application: wheel motion, mouse state per frame, and the
 * command line, which an arguments file can replace. Each test creates the application first,
 * because the window is built from its display and startup info, then feeds reports to an
 * in-memory window and reads the results back from the application or the window. Input back end
 * and time source are process-wide, so the fixture installs them before each test and clears them
 * afterwards.
 */
#include "ApplicationTestSupport.h"

#include "framework/FWApplication.h"
#include "framework/FWInputRegistry.h"
#include "framework/FWTimer.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A bare framework application that records the notches it is told.
class WheelApplication final : public Ruviv::FWApplication
{
public:
    void onIdle() override {}
    void onSize(const Ruviv::FWDisplayInfo&) override {}
    // Stores one entry per call and not a sum, so tests can tell one report of 2 from two reports
    // of 1.
    void onMouseWheel(int notches) override { notchesSeen.push_back(notches); }
    std::vector<int> notchesSeen;
};

class FWWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Ruviv::setInputBackEnd(&input);
        FrameworkTest::useFakeClock();
    }
    void TearDown() override
    {
        Ruviv::setInputBackEnd(nullptr);
        Ruviv::setTimeSource(nullptr, 0);
    }
    Platform::HeadlessInputBackEnd input;
};

// A notch is 120 units and the remainder is kept with its sign: 300 reports 2 and leaves 60, which
// the next 60 completes to 1. The deltas -60, 30, -90 run through -60 and -30 to -120, one report
// of -1. Under a whole notch there is no call, so 100 and -100 leave the list empty.
struct WheelCase
{
    std::vector<int> deltas;
    std::vector<int> notches;
};

const WheelCase kWheelCases[] = {
    {{60, 60}, {1}},     {{-240}, {-2}},         {{119, 1, -120}, {1, -1}},
    {{300, 60}, {2, 1}}, {{-60, 30, -90}, {-1}}, {{100, -100}, {}},
};

TEST_F(FWWindowTest, WheelMotionIsReportedInWholeNotches)
{
    for (const WheelCase& c : kWheelCases) {
        // Application and window are new for each case, so motion left over from one does not
        // count towards the next.
        WheelApplication application;
        FrameworkTest::MemoryWindow window(0, nullptr, application.getDisplayInfo(),
                                           application.getStartupInfo());
        for (int delta : c.deltas) {
            window.mouseWheel(delta);
        }
        EXPECT_EQ(application.notchesSeen, c.notches);
        window.close();
    }
}

TEST_F(FWWindowTest, MouseAccessorsFollowTheWindowsReportsPerFrame)
{
    WheelApplication application;
    FrameworkTest::MemoryWindow window(0, nullptr, application.getDisplayInfo(),
                                       application.getStartupInfo());
    application.beginInputFrame();
    window.mouseMove(12, 34);
    window.mouseButton(0, true);
    window.mouseWheel(240);
    int x = 0;
    int y = 0;
    application.getMousePosition(x, y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    EXPECT_TRUE(application.isMouseButtonDown());
    EXPECT_TRUE(application.isMouseButtonClicked());
    EXPECT_EQ(application.getMouseWheel(), 2);
    // A new frame clears the click and the wheel count, which are events, but keeps the button
    // down, which is a state.
    application.beginInputFrame();
    EXPECT_TRUE(application.isMouseButtonDown());
    EXPECT_FALSE(application.isMouseButtonClicked());
    EXPECT_EQ(application.getMouseWheel(), 0);
    // Releasing another button must not end the hold of button 0.
    window.mouseButton(2, false);
    EXPECT_TRUE(application.isMouseButtonDown());
    window.close();
}

// Spaces and line ends separate words and quotes hold one together. A carriage return is dropped
// at the end of a line but kept inside a word, and an empty file leaves no arguments at all.
struct ArgumentsCase
{
    std::string file;
    std::vector<std::string> words;
};

// A file over the length limit is not taken: the command line stays.
const ArgumentsCase kArgumentsCases[] = {
    {"alpha beta \"gamma delta\"", {"alpha", "beta", "gamma delta"}},
    {"one\ntwo\nthree", {"one", "two", "three"}},
    {"", {}},
    {"one\r\ntwo\r\n\"three four\"\r\n", {"one", "two", "three four"}},
    {"cr\rinside\r", {"cr\rinside"}},
    {std::string(Ruviv::kMaximumArgumentsFileBytes, 'a'),
     {std::string(Ruviv::kMaximumArgumentsFileBytes, 'a')}},
    {std::string(Ruviv::kMaximumArgumentsFileBytes + 1, 'a'), {"ignored"}},
};

TEST_F(FWWindowTest, AnArgumentsFileReplacesTheCommandLine)
{
    TestSupport::TempDir folder;
    for (const ArgumentsCase& c : kArgumentsCases) {
        SCOPED_TRACE(testing::Message() << "file='" << c.file.substr(0, 40) << "' of " << c.file.size());
        std::string path = folder.file("args.txt");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the window reads it. Binary mode keeps the line ends as written.
        std::ofstream(path, std::ios::binary) << c.file;
        WheelApplication application;
        // The path must be in place before the window is constructed, since its arguments are read
        // back straight afterwards.
        std::snprintf(application.getStartupInfo().argumentsFile, Ruviv::FWStartupInfo::kTextSize, "%s",
                      path.c_str());
        char command[] = "ignored";
        char* commandArgv[] = {command};
        FrameworkTest::MemoryWindow window(1, commandArgv, application.getDisplayInfo(),
                                           application.getStartupInfo());
        std::vector<std::string> words(window.getArgv(), window.getArgv() + window.getArgc());
        EXPECT_EQ(words, c.words);
        window.close();
    }
}

TEST_F(FWWindowTest, WithoutAnArgumentsFileTheCommandLineStays)
{
    WheelApplication application;
    std::snprintf(application.getStartupInfo().argumentsFile, Ruviv::FWStartupInfo::kTextSize, "%s",
                  "/nonexistent/fwArgs.txt");
    // The space shows that arguments kept from the command line are not split again.
    char first[] = "first";
    char second[] = "second word";
    char* commandArgv[] = {first, second};
    FrameworkTest::MemoryWindow window(2, commandArgv, application.getDisplayInfo(),
                                       application.getStartupInfo());
    // Stops the test here on a wrong count, before index 1 is read.
    ASSERT_EQ(window.getArgc(), 2);
    EXPECT_STREQ(window.getArgv()[1], "second word");
    window.close();
}

} // namespace

/*
 * Checks two pieces of start-up code with tables of cases: splitting a command line into words,
 * and turning the application's display settings into those the window uses. Each loop adds a
 * scoped trace, so a failure names the case that caused it.
 */
#include "framework/FWCommandLine.h"
#include "framework/FWDisplayInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase
{
    const char* text;
    std::vector<std::string> words;
};

// The less obvious cases: a quote inside a word ends that word and starts another, an unclosed
// quote runs to the end, a pair of quotes gives an empty word, and a carriage return stays in the
// word because it does not separate.
const SplitCase kSplitCases[] = {
    {"", {}},
    {"   \t\n", {}},
    {"one", {"one"}},
    {"one two three", {"one", "two", "three"}},
    {"one \"two words\" three", {"one", "two words", "three"}},
    {"a\tb\tc\td", {"a", "b", "c", "d"}},
    {"first\nsecond\nthird\n", {"first", "second", "third"}},
    {"crlf\r\nline\r\n", {"crlf\r", "line\r"}},
    {"ab\"  cd ef\" gh", {"ab", "cd ef", "gh"}},
    {"\"open to the end", {"open to the end"}},
    {"\"\" x", {"", "x"}},
    {"  lead  trail  ", {"lead", "trail"}},
};

TEST(FWCommandLine, SplitsWordsQuotesAndSeparators)
{
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(testing::Message() << "text='" << c.text << "'");
        // The splitter takes writable text, so each case works on its own copy, which must outlive
        // the use of argv.
        std::string text = c.text;
        int argc = -1;
        char** argv = Ruviv::splitCommandLine(text.data(), argc);
        ASSERT_NE(argv, nullptr);
        // The words are copied out before the array is freed. Blank input must still give a
        // non-null array, with argc set to 0.
        std::vector<std::string> words(argv, argv + argc);
        EXPECT_EQ(words, c.words);
        delete[] argv;
    }
}

struct ModeCase
{
    uint32_t mode;
    uint32_t width;
    uint32_t height;
};

// Mode 0 and undefined modes keep the application's own size (800 x 600 here).
constexpr ModeCase kModeCases[] = {
    {0, 800, 600},    {1, 720, 480},   {2, 720, 480},   {3, 720, 576},   {4, 720, 576},
    {5, 1280, 720},   {6, 1920, 1080}, {7, 1920, 1080}, {8, 1280, 720},  {9, 1280, 720},
    {10, 1920, 1080}, {11, 1280, 720}, {12, 800, 600},  {999, 800, 600},
};

TEST(FWDisplayInfo, ModesGiveTheWindowItsClientSize)
{
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        Ruviv::FWDisplayInfo application;
        application.mode = c.mode;
        application.width = 800;
        application.height = 600;
        Ruviv::FWDisplayInfo window = Ruviv::makeWindowDisplayInfo(application);
        EXPECT_EQ(window.width, c.width);
        EXPECT_EQ(window.height, c.height);
        // The result carries mode 5 whichever mode was asked for; only the width and height
        // reflect the request.
        EXPECT_EQ(window.mode, 5u);
    }
}

TEST(FWDisplayInfo, TheWindowTakesOnlyTheFieldsItUses)
{
    Ruviv::FWDisplayInfo defaults;
    EXPECT_EQ(defaults.width, 1280u);
    EXPECT_EQ(defaults.height, 720u);
    Ruviv::FWDisplayInfo application;
    // The expected 0x20 shows that the bit above the low byte is dropped.
    application.colourBits = 0x120;
    application.stencilBits = 4;
    application.multisample = true;
    application.fullScreen = true;
    application.resizable = false;
    // Stereo, displayParam0 and the icon are given values that differ from the expected results,
    // so copying them across by mistake would fail the checks below.
    application.stereo = true;
    application.displayParam0 = 1.5f;
    application.iconResourceId = 7;
    Ruviv::FWDisplayInfo window = Ruviv::makeWindowDisplayInfo(application);
    EXPECT_EQ(window.colourBits, 0x20u);
    EXPECT_EQ(window.stencilBits, 4u);
    EXPECT_TRUE(window.multisample);
    EXPECT_TRUE(window.fullScreen);
    EXPECT_FALSE(window.resizable);
    EXPECT_FALSE(window.stereo);
    EXPECT_EQ(window.displayParam0, 100.0f);
    EXPECT_EQ(window.iconResourceId, 0u);
}

} // namespace

/*
 * Drives the debug font and console with a fake clock and a renderer that stores what it is given,
 * so drawn output can be compared as numbers. Text reaches the renderer as runs, one for each
 * begin, holding batches of four vertices a character, and the tests read those runs back. Font,
 * console and clock are shared by the whole process, so the fixture sets them up afresh before
 * each test.
 */
#include "ApplicationTestSupport.h"

#include "framework/FWDebugConsole.h"
#include "framework/FWDebugFont.h"
#include "framework/FWTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what the font hands to it.
class RecordingFontRenderer final : public Ruviv::FWDebugFontRenderer
{
public:
    struct Run
    {
        float alpha = 0.0f;
        std::vector<int> batchVertices;
        std::vector<float> firstColour;
    };

    void initialise() override {}
    void release() override {}
    // Opens the run that draw then adds to through runs.back(), so begin has to come before draw.
    void begin(float, float, float, float a) override { runs.push_back(Run{a, {}, {}}); }
    void draw(const float*, const float*, const float* colours, int vertexCount) override
    {
        runs.back().batchVertices.push_back(vertexCount);
        // Keeps the first vertex's four colour floats from the first batch that has vertices; an
        // empty batch is counted but its colours are not read.
        if (vertexCount > 0 && runs.back().firstColour.empty()) {
            runs.back().firstColour.assign(colours, colours + 4);
        }
    }
    void end() override {}

    std::vector<Run> runs;
};

class FWDebugConsoleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FrameworkTest::useFakeClock();
        Ruviv::fontInitialise();
        // Wide enough for the longest text here: 400 characters at 9 pixels each take 3600.
        Ruviv::setFontViewport(4000, 480);
        Ruviv::consoleInitialise();
        Ruviv::consoleResize(4000, 480);
    }
    void TearDown() override
    {
        Ruviv::fontRelease();
        Ruviv::setTimeSource(nullptr, 0);
    }
    RecordingFontRenderer renderer;
};

TEST_F(FWDebugConsoleTest, LongTextIsDrawnInBatchesOf256Characters)
{
    std::string text(300, 'x');
    Ruviv::setCursor(0, 0);
    Ruviv::drawText(text.data(), text.size());
    ASSERT_EQ(renderer.runs.size(), 1u);
    EXPECT_EQ(renderer.runs[0].batchVertices, (std::vector<int>{256 * 4, 44 * 4}));
}

TEST_F(FWDebugConsoleTest, ColourCodesSetTheColourAndDrawNothing)
{
    Ruviv::setColour(1.0f, 1.0f, 1.0f, 1.0f);
    // The white set above must give way to the red of code 130; code 140 follows the last glyph,
    // so it may not add vertices.
    const char text[] = {static_cast<char>(130), 'a', static_cast<char>(140), 0};
    Ruviv::drawString(text);
    ASSERT_EQ(renderer.runs.size(), 1u);
    EXPECT_EQ(renderer.runs[0].batchVertices, (std::vector<int>{4}));
    EXPECT_EQ(renderer.runs[0].firstColour, (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
}

struct MeasureCase
{
    const char* text;
    int maxWidth;
    int width;
    int height;
};

// Margins are 40 on each side, so a width of 200 wraps at 120 pixels.
const MeasureCase kMeasureCases[] = {
    {"", 1000, 0, 0},
    {"\n\n", 1000, 0, 0},
    {"abc", 1000, 27, 10},
    {"ab\ncd", 1000, 18, 20},
    {"a\tb", 1000, 54, 10},
    {"\x82"
     "ab",
     1000, 18, 10},
    {"aaaaaaaaaaaaaaaaaaaa", 200, 117, 20},
};

TEST_F(FWDebugConsoleTest, MeasuresWrappedText)
{
    for (const MeasureCase& c : kMeasureCases) {
        SCOPED_TRACE(testing::Message() << "text='" << c.text << "'");
        int width = -1;
        int height = -1;
        Ruviv::measureText(c.text, c.maxWidth, width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST_F(FWDebugConsoleTest, The129thLineOverwritesTheFirst)
{
    for (int i = 0; i < 129; ++i) {
        Ruviv::consolePrintf("line %d", i);
    }
    EXPECT_EQ(Ruviv::consoleGetWriteIndex(), 1);
    EXPECT_STREQ(Ruviv::consoleGetLine(0).text, "line 128");
    EXPECT_STREQ(Ruviv::consoleGetLine(1).text, "line 1");
}

TEST_F(FWDebugConsoleTest, LinesFadeOverFiveSecondsAndExpire)
{
    Ruviv::consolePrint("old");
    FrameworkTest::setFakeTicks(2500);
    // The new ticks are sampled before printing, so "new" is stamped at 2.5 seconds and not at
    // zero.
    Ruviv::timerSample();
    Ruviv::consolePrint("new");
    Ruviv::consolePrint("");
    EXPECT_EQ(Ruviv::consoleGetLine(2).height, 0);
    FrameworkTest::setFakeTicks(5000);
    Ruviv::timerSample();
    Ruviv::consoleExpire();
    EXPECT_FALSE(Ruviv::consoleGetLine(0).active);
    EXPECT_TRUE(Ruviv::consoleGetLine(1).active);
    renderer.runs.clear();
    Ruviv::consoleDraw();
    // The empty line and "new", both 2.5 seconds old; "old" has expired.
    ASSERT_EQ(renderer.runs.size(), 2u);
    // Newest lines come first, and alpha falls linearly with age: 1 - 2.5 / 5 = 0.5.
    EXPECT_FLOAT_EQ(renderer.runs[0].alpha, 0.5f);
    EXPECT_EQ(renderer.runs[0].batchVertices, (std::vector<int>{0}));
    EXPECT_EQ(renderer.runs[1].batchVertices, (std::vector<int>{12}));
    int x = -1;
    int y = -1;
    Ruviv::getCursor(x, y);
    // The empty line has height 0, so just the 10 pixels of "new" are taken off 400.
    EXPECT_EQ(y, 480 - 80 - 10);
}

TEST_F(FWDebugConsoleTest, LongLinesKeep254Characters)
{
    std::string text(400, 'y');
    Ruviv::consolePrint(text.c_str());
    EXPECT_EQ(Ruviv::consoleGetLine(0).length, 254);
}

} // namespace

/*
 * Checks the leaderboard screen by running the staged program against a generated 40-player board
 * and comparing two screenshots with golden pictures. The fixture's constructor puts the constants
 * and the board files in place before the test body runs. The test then builds one script of key
 * presses and frame waits, and the child process saves both pictures under the fixture's folder.
 * Every board value follows from the rank alone, so each run writes the same data.
 */
#include "ScreenshotBmp.h"
#include "StagedProgram.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using ApplicationTest::frames;
using ApplicationTest::press;
using ApplicationTest::readBmp;
using ApplicationTest::readText;

// Ten first names times four last names cover exactly 40 players; a larger board would index past
// the end of the last names.
constexpr int kBoardSize = 40;

void appendInt(std::string& bytes, int32_t value)
{
    // Shifting the unsigned bits keeps negative values well defined; 300 comes out as the bytes 2C
    // 01 00 00.
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes += static_cast<char>((bits >> shift) & 0xFF);
    }
}

template <typename Value> void appendArray(std::string& bytes, const std::vector<Value>& values)
{
    appendInt(bytes, static_cast<int32_t>(values.size()));
    for (Value value : values) {
        // Bools take one byte each while the count still takes four, so {true, false} becomes 02
        // 00 00 00 01 00.
        if constexpr (std::is_same_v<Value, bool>) {
            bytes += static_cast<char>(value ? 1 : 0);
        } else {
            appendInt(bytes, value);
        }
    }
}

// The attachment of the player of a rank: two normal levels and one secret level, fewer of them
// complete further down the board. Five arrays, each its 32-bit little-endian count and elements.
std::string attachmentOf(int rank)
{
    std::string bytes;
    appendArray(bytes, std::vector<bool>{true, rank % 4 != 3});
    appendArray(bytes, std::vector<bool>{rank % 3 != 2});
    appendArray(bytes, std::vector<bool>{rank % 2 == 1});
    // These values never exceed the 40 and 30 of the last array: rank 1 gives 40 and 29, rank 10
    // gives 39 and 27.
    appendArray(bytes, std::vector<int32_t>{rank < 3 ? 40 : 40 - rank % 9, 30 - rank % 7});
    appendArray(bytes, std::vector<int32_t>{40, 30});
    return bytes;
}

// The program on a copy of the staged root, in English, with the debug tools on, the splash screens
// skipped, and the Steam stand-in's board "main" holding 40 players with their attachments.
class PimloxLeaderboards : public ApplicationTest::StagedProgram
{
protected:
    PimloxLeaderboards()
    {
        writeConstants(ApplicationTest::shippedConstantsWith(
            {{"bool disable_all_debug_stuff = ", "false"}, {"bool skip_splash_screens = ", "true"}}));
        writeBoard();
    }

    void writeBoard()
    {
        const char* first[] = {"Marisol", "Tobias",     "\xc3\x85sa",  "Kenji", "Ifeoma",
                               "Lukas",   "Zo\xc3\xab", "Ra\xc3\xbal", "Noor",  "Henrik"};
        const char* last[] = {"B.", "K.", "M.", "T."};
        const std::string stats = folder.file("user/pimlox/stats");
        std::filesystem::create_directories(stats + "/ugc");
        std::string board;
        for (int rank = 1; rank <= kBoardSize; ++rank) {
            const int handle = 5000 + rank;
            // Tab-separated rank, score, name and handle: rank 1 is 4103, Marisol B., 5001, and
            // rank 40 is 320, Henrik T., 5040.
            board += std::to_string(rank) + "\t" + std::to_string(4200 - 97 * rank) + "\t" +
                     first[(rank - 1) % 10] + " " + last[(rank - 1) / 10] + "\t" + std::to_string(handle) +
                     "\n";
            // The handle in the row is also the attachment's file name. The temporary stream
            // closes at the end of the statement, so the file is complete before the program
            // starts.
            std::ofstream(stats + "/ugc/" + std::to_string(handle), std::ios::binary) << attachmentOf(rank);
        }
        std::ofstream(stats + "/board_main", std::ios::binary) << board;
    }
};

TEST_F(PimloxLeaderboards, TheMenuShowsTheBoardAndLoadsItsSecondPageWhileThePlayerScrolls)
{
    // The changed constants bring the data check's message first: return answers it.
    std::string script = frames(14) + press("return") + frames(60);
    for (int step = 0; step < 3; ++step) {
        script += press("down");
    }
    script += press("return") + frames(150);
    script += "RenderFrame(" + folder.file("first.bmp") + ")\n";
    for (int step = 0; step < 12; ++step) {
        script += press("down");
    }
    script += frames(60) + "RenderFrame(" + folder.file("scrolled.bmp") + ")\n";
    script += press("backspace") + frames(10) + "Quit()\n";
    TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::pair<const char*, const char*> pictures[] = {
        {"first.bmp", "leaderboards_program_first_page"},
        {"scrolled.bmp", "leaderboards_program_second_page"}};
    for (const auto& [file, golden] : pictures) {
        GLTest::RgbImage picture;
        // Stops here on an unreadable picture, since the comparison needs its pixels.
        ASSERT_TRUE(readBmp(folder.file(file), picture)) << file;
        EXPECT_EQ(GLTest::compareWithGolden(golden, picture, 8), "") << file;
    }
}

} // namespace

/*
 * Runs the chunk compiler as a child process and checks what a caller sees of it: exit codes,
 * messages and the files left in the folder. Each test works in its own temporary folder, writes
 * its maps there and passes the paths on the command line. The format of the result is not judged
 * here, since the expected bytes come from calling compileChunkMap directly on the same map. Exit
 * code 0 stands for success or help, 1 for a map or output that failed and 2 for a wrong command
 * line.
 */
#include "CompanionFile.h"

#include "levelchunkcompiler/ChunkCompanion.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace ChunkCompilerTest;
using TestSupport::runProgram;

// A good map of 3 x 2 cells. Its split layer holds 601,601,601 over 604,0,0 and its regions layer
// 0,0,0 over 0,608,608.
const std::string kMap = mapText(3, 2, 601, csv({"111", "4.."}, 601), csv({"...", ".88"}, 601));

// The names of the files in the folder.
std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before they are compared
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LevelChunkCompilerProgram, WritesTheCompanionAndReplacesAnOldOneWholeThroughARename)
{
    TestSupport::TempDir folder;
    // The space in the name shows that a path reaches the program as one argument.
    writeBytes(folder.file("a map.tmx"), kMap);
    writeBytes(folder.file("a map.bin"), "old companion");
    const TestSupport::ChildOutcome run =
        runProgram({LEVELCHUNKCOMPILER_PROGRAM, folder.file("a map.tmx"), "-o", folder.file("a map.bin")});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.errors.empty()) << run.errors;

    std::vector<uint8_t> expected;
    std::string error;
    ASSERT_TRUE(LevelChunkCompiler::compileChunkMap(readBytes(folder.file("a map.tmx")), expected, error));
    EXPECT_EQ(readBytes(folder.file("a map.bin")), expected);
    // No temporary file is left beside it.
    EXPECT_EQ(filesIn(folder.path()), (std::vector<std::string>{"a map.bin", "a map.tmx"}));
    // The replaced file must still be readable by its owner, whatever permissions it was first
    // created with.
    EXPECT_EQ(std::filesystem::status(folder.file("a map.bin")).permissions() &
                  std::filesystem::perms::owner_read,
              std::filesystem::perms::owner_read);
}

TEST(LevelChunkCompilerProgram, AFailedMapLeavesTheOldCompanionAndSaysWhy)
{
    // Marks every second cell of every second row: 8 rows of 16 cells make 128 cells that do not
    // touch even at a corner, so each is a region of its own. That is one more than the 127 named
    // in the expected message.
    std::vector<std::string> manyRegions(16, std::string(32, '.'));
    for (size_t y = 0; y < 16; y += 2) {
        for (size_t x = 0; x < 32; x += 2) {
            manyRegions[y][x] = '8';
        }
    }
    const struct
    {
        const char* label;
        const char* map;
        std::string text;
        // A fragment the message must contain. For the unused tile, gid 602 with the tileset at
        // 601 is tile 2.
        const char* reason;
    } cases[] = {
        {"missing map", "none.tmx", "", "none.tmx"},
        {"not XML", "bad.tmx", "<map", "XML"},
        {"unused tile", "unused.tmx", mapText(1, 1, 601, "602", ""), "tile 2"},
        {"128 regions", "regions.tmx", mapText(32, 16, 601, "", csv(manyRegions, 601)), "127"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestSupport::TempDir folder;
        // The missing map has no text, so its file is never created.
        if (!c.text.empty()) {
            writeBytes(folder.file(c.map), c.text);
        }
        writeBytes(folder.file("out.bin"), "old companion");
        const TestSupport::ChildOutcome run =
            runProgram({LEVELCHUNKCOMPILER_PROGRAM, folder.file(c.map), "-o", folder.file("out.bin")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
        const std::vector<uint8_t> old = readBytes(folder.file("out.bin"));
        EXPECT_EQ(std::string(old.begin(), old.end()), "old companion");
    }

    // A companion that cannot be written: its folder is missing.
    TestSupport::TempDir folder;
    writeBytes(folder.file("map.tmx"), kMap);
    const TestSupport::ChildOutcome run =
        runProgram({LEVELCHUNKCOMPILER_PROGRAM, folder.file("map.tmx"), "-o", folder.file("none/map.bin")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("none/map.bin"), std::string::npos) << run.errors;
}

TEST(LevelChunkCompilerProgram, AnswersHelpAndRefusesAWrongCommandLine)
{
    TestSupport::TempDir folder;
    writeBytes(folder.file("map.tmx"), kMap);
    const std::string map = folder.file("map.tmx");
    const std::string out = folder.file("map.bin");
    const struct
    {
        // The arguments after the program's name. Help wins even beside a complete command, and an
        // empty output path counts as a wrong command line.
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {{"--help"}, 0},
        {{map, "-o", out, "--help"}, 0},
        {{}, 2},
        {{map}, 2},
        {{map, "-o"}, 2},
        {{"-o", out}, 2},
        {{map, out}, 2},
        {{map, "-o", out, "-o", out}, 2},
        {{map, "-x", "-o", out}, 2},
        {{map, "-o", ""}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = {LEVELCHUNKCOMPILER_PROGRAM};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const TestSupport::ChildOutcome run = runProgram(command);
        EXPECT_EQ(run.exitCode, c.exitCode) << command.size();
        // Help prints the usage to standard output, while a refusal prints it to the error stream.
        EXPECT_NE((c.exitCode == 0 ? run.output : run.errors).find("usage: levelchunkcompiler"),
                  std::string::npos);
        // The cases share one output path, so this also holds for the help case that names a valid
        // map and output.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // The map may come after the output.
    EXPECT_EQ(runProgram({LEVELCHUNKCOMPILER_PROGRAM, "-o", out, map}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(out));
}

} // namespace

/*
 * Checks which lines the log puts into its file and where that file lies. The log asks a play mode
 * source when it is built, to decide whether to empty the file, and again at a line, to decide
 * whether to append it. The tests steer the answer through one global variable that the fixture
 * resets. Contents are compared straight after writeLine, so a line has to reach the file at once.
 * A death test at the end covers prints made during process exit.
 */
#include "Foundation/Log.h"

#include "Foundation/ContentPaths.h"

#include "support/TempDir.h"

#include "base/PPrint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

// The source handed to the log takes no argument, so a test passes its mode through this variable.
PlayMode currentMode;

PlayMode answerCurrentMode()
{
    return currentMode;
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps line feeds as they are. A file that cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    // The stream is a temporary and closes at the end of this statement, so the text is in the
    // file before a log opens it.
    std::ofstream(path, std::ios::binary) << text;
}

class LogTest : public testing::Test
{
protected:
    void SetUp() override { Log::setPlayModeSource(answerCurrentMode); }
    void TearDown() override
    {
        // The source and the mode both outlive a test, so they are reset for the tests that
        // follow.
        Log::setPlayModeSource(nullptr);
        currentMode = PlayMode{};
    }

    TestSupport::TempDir temp;
};

TEST_F(LogTest, OnlyTheHostOfAnOnlineGameLeavesTheFileAlone)
{
    struct Case
    {
        const char* name;
        PlayMode mode;
        bool written;
    };
    const Case cases[] = {
        {"local play", {0, false}, true},
        {"online guest", {1, true}, true},
        {"online host", {1, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp.file("pimloxlog.txt");
        writeFile(path, "old run\n");
        // Set before the log is built, because the constructor already asks: it empties the old
        // run's file in local play and as a guest, and leaves it alone as the host.
        currentMode = c.mode;
        Log log(path);
        EXPECT_EQ(readFile(path), c.written ? "" : "old run\n");
        log.writeLine("first");
        log.writeLine("second");
        EXPECT_EQ(readFile(path), c.written ? "first\nsecond\n" : "old run\n");
    }
}

TEST_F(LogTest, ThePlayModeIsAskedAtEveryLine)
{
    const std::string path = temp.file("log.txt");
    Log log(path);
    log.writeLine("local");
    currentMode = {1, false};
    log.writeLine("as host");
    currentMode = {1, true};
    log.writeLine("as guest");
    // The host's line is dropped, not held back, and writing again as a guest appends instead of
    // starting the file afresh.
    EXPECT_EQ(readFile(path), "local\nas guest\n");
}

TEST_F(LogTest, AnEmptyTextAppendsALineFeed)
{
    const std::string path = temp.file("log.txt");
    Log log(path);
    log.writeLine("");
    log.writeLine("x");
    EXPECT_EQ(readFile(path), "\nx\n");
}

TEST_F(LogTest, AFileThatCannotBeOpenedLosesTheLineSilently)
{
    const std::string path = temp.file("missing-folder/log.txt");
    Log log(path);
    log.writeLine("lost");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LogTest, TheGameLogLiesInTheUserDataFolder)
{
    EXPECT_EQ(Log::getInstance().getPath(), getUserDataFilePath("pimloxlog.txt"));
    Log::write("through the instance");
    // The file may hold earlier lines of this process, so just its end is compared.
    EXPECT_TRUE(readFile(Log::getInstance().getPath()).ends_with("through the instance\n"));
}

// Prints a line when it is destroyed, as the engine's registries do at process exit.
struct PrintsAtExit
{
    ~PrintsAtExit() { Ruviv::printf("a line printed after the log has gone\n"); }
};

// A static built before the log is destroyed after it: what it prints then reaches stderr alone, and
// no file is written wherever the destroyed log's name pointed. The child is a fresh run of this
// test, so the log is built there after the printer; it works in the folder the first run made.
TEST(LogDeathTest, ALinePrintedAfterTheLogHasGoneWritesNoFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr char kFolderVariable[] = "PIMLOX_TEST_LATE_PRINT_FOLDER";
    const char* given = std::getenv(kFolderVariable);
    std::optional<TestSupport::TempDir> temp;
    std::filesystem::path folder;
    // The child finds the variable set and works in the parent's folder. Its own temp stays empty,
    // so it does not remove a folder that the parent still has to check.
    if (given != nullptr) {
        folder = given;
    } else {
        temp.emplace();
        folder = temp->path();
        ::setenv(kFolderVariable, folder.c_str(), 1);
    }
    // exit() destroys statics in the reverse order of their construction: first the log, then the
    // printer, whose destructor prints through the engine. The empty pattern accepts whatever
    // reaches stderr.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder);
            static PrintsAtExit printer;
            Log::takeEnginePrints();
            Log::write("the log is made after the printer");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    ::unsetenv(kFolderVariable);
    // The child worked in this folder, so a file opened under a bare relative name would lie here.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

} // namespace

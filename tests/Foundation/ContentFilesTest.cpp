/*
 * Writes small files through the engine fixture and reads them back with TextFileReader, covering
 * line ends, CSV fields, zero bytes and absent files. It also checks when opening a file adds its
 * name to the log, how a directory becomes an engine search path URL, and what the root directory
 * starts as. The debug switches, search paths and root directory outlive a single test, so the
 * tests that change them set them back or remove their entries before they end.
 */
#include "Foundation/ContentPaths.h"
#include "Foundation/DebugSwitches.h"
#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/TextFileReader.h"

#include "EngineFilesFixture.h"

#include "base/PPointerList.h"
#include "core/PSearchPath.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using FoundationTest::EngineFilesTest;

// Copies the entries into strings, so the result stays usable after a path is removed from the
// engine's list.
std::vector<std::string> normalSearchPaths()
{
    std::vector<std::string> entries;
    const Ruviv::PPointerList* list =
        Ruviv::PSearchPath::getSearchPathList(Ruviv::PSearchPath::kNormalPriority);
    for (Ruviv::PPointerList::Iterator it(*list); it.isValid(); it.next()) {
        // The list holds untyped pointers; the cast is right only because the entries of this list
        // are C strings.
        entries.push_back(static_cast<const char*>(it.get()));
    }
    return entries;
}

// Reads the log with a plain ifstream instead of TextFileReader, because opening it through the
// reader could itself add a line to the log being compared.
std::string logText()
{
    std::ifstream in(Log::getInstance().getPath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Collects lines until the end of the text. The limit of 100 turns a reader that never reports its
// end into a failed comparison instead of a hang.
std::vector<std::string> readLines(TextFileReader& reader)
{
    std::vector<std::string> lines;
    while (lines.size() < 100) {
        std::string line = reader.readLine();
        // An empty result at the end is the end itself, not a line. A last line without a newline
        // arrives with text while isEof() is already true, so it is kept and the second check
        // stops the loop.
        if (reader.isEof() && line.empty()) {
            break;
        }
        lines.push_back(line);
        if (reader.isEof()) {
            break;
        }
    }
    return lines;
}

class ContentFiles : public EngineFilesTest
{
protected:
    // Writes the characters as raw bytes, so "\r\n" reaches the reader unchanged.
    void writeText(const std::string& name, const std::string& text) const
    {
        writeBytes(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

// The carriage return is dropped with the line end. In the CSV line the quotes go, the empty field
// between "bat" and 2 stays, and the empty fields at the end are cut, leaving four.
TEST_F(ContentFiles, TextFilesOpenRelativeToTheRootDirectory)
{
    writeText(getLevelTextPath("level1-1"), "Tiles 3\r\nEnemies,\"bat\",,2,,\n");
    TextFileReader reader(getLevelTextPath("level1-1"));
    EXPECT_EQ(reader.readLine(), "Tiles 3");
    EXPECT_EQ(reader.readCsvLine(), (std::vector<std::string>{"Enemies", "bat", "", "2"}));
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_TRUE(reader.isEof());
}

TEST_F(ContentFiles, ATextEndsAtItsFirstZeroByte)
{
    writeBytes("zero.txt", {'a', '\n', 'b', 0, 'c', '\n'});
    TextFileReader reader("zero.txt");
    EXPECT_EQ(readLines(reader), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ContentFiles, AMissingTextFileReadsAsEmpty)
{
    TextFileReader reader("constants/absent.txt");
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_TRUE(reader.isEof());
    EXPECT_TRUE(reader.readCsvLine().empty());
}

// Logging needs logAccess on and disableAll off; disableAll wins when both are set. The name is
// logged as it was passed in, not as a full path.
TEST_F(ContentFiles, FileAccessIsLoggedOnlyWhileDebuggingIsEnabled)
{
    struct Case
    {
        bool disableAll;
        bool logAccess;
        bool logged;
    };
    const Case cases[] = {
        {true, false, false},
        {true, true, false},
        {false, false, false},
        {false, true, true},
    };
    writeText("logged.txt", "x\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "disableAll=" << c.disableAll << " logAccess=" << c.logAccess);
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF = c.disableAll;
        DEBUGGING_LOG_FILE_ACCESS = c.logAccess;
        // The log keeps growing over the cases, so it is compared with its content just before the
        // open.
        std::string before = logText();
        TextFileReader reader("logged.txt");
        EXPECT_EQ(reader.readLine(), "x");
        EXPECT_EQ(logText(), c.logged ? before + "logged.txt\n" : before);
    }
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = true;
    DEBUGGING_LOG_FILE_ACCESS = false;
}

TEST_F(ContentFiles, EngineSearchPathsAreFileUrlsWithOneLeadingSeparatorDropped)
{
    struct Case
    {
        std::string directory;
        std::string url;
    };
    const Case cases[] = {
        {"content/models", "file:/content/models"},
        {"/srv/pimlox/content", "file:/srv/pimlox/content"},
        {"\\content\\textures", "file:/content\\textures"},
        {"", "file:/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        // Has to stop the test on failure: back() below is undefined on an empty vector.
        ASSERT_EQ(addEngineSearchPath(c.directory), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(normalSearchPaths().back(), c.url);
        // Removing by the expected URL proves the entry is registered under that text and leaves
        // the list empty for the final check.
        EXPECT_EQ(Ruviv::PSearchPath::removeSearchPath(c.url.c_str()), Ruviv::PE_RESULT_NO_ERROR);
    }
    EXPECT_TRUE(normalSearchPaths().empty());
}

// The first check holds only while nothing earlier in the process has changed the root or the
// working directory. The "file:" prefix is part of the value, both when read and when set.
TEST(RootDirectory, StartsAsTheWorkingDirectoryAndFollowsTheGameContext)
{
    std::string initial = getRootDirectory();
    EXPECT_EQ(initial, "file:" + std::filesystem::current_path().string());
    setRootDirectory("file:/srv/pimlox");
    EXPECT_EQ(getRootDirectory(), "file:/srv/pimlox");
    setRootDirectory(initial);
}

} // namespace

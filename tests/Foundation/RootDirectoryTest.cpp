/*
 * Checks which folder becomes the game root, first by calling chooseRootDirectory with made-up
 * paths, then by running a small probe program that prints the root it picked and a constant
 * loaded from there. A separate test compares the staged data folder with the committed one. The
 * probe test changes an environment variable of this process and puts it back before it checks any
 * result.
 */
#include "Foundation/RootDirectory.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

struct RootCase
{
    const char* environment;
    const char* executable;
    const char* root;
};

// An empty variable counts as unset. Dot segments are resolved in both inputs: /srv/other/../root
// becomes /srv/root, and /opt/game/bin/../pimlox lies in /opt/game, which gives /opt/game/data.
constexpr RootCase kRootCases[] = {
    {nullptr, "/opt/game/pimlox", "file:/opt/game/data"},
    {"", "/opt/game/pimlox", "file:/opt/game/data"},
    {"/srv/other", "/opt/game/pimlox", "file:/srv/other"},
    {"/srv/other/../root", "/opt/game/pimlox", "file:/srv/root"},
    {nullptr, "/opt/game/bin/../pimlox", "file:/opt/game/data"},
};

TEST(RootDirectory, TheEnvironmentRootWinsOverTheDataFolderBesideTheProgram)
{
    for (const RootCase& c : kRootCases) {
        SCOPED_TRACE(testing::Message()
                     << "env=" << (c.environment ? c.environment : "(unset)") << " exe=" << c.executable);
        EXPECT_EQ(chooseRootDirectory(c.environment, c.executable), c.root);
    }
}

TEST(RootDirectory, ARelativeEnvironmentRootIsTakenFromTheWorkingDirectory)
{
    EXPECT_EQ(chooseRootDirectory("elsewhere", "/opt/game/pimlox"),
              "file:" + (fs::current_path() / "elsewhere").string());
}

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string, not an error.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The staged root of this build tree holds every committed file of data/ with the same bytes.
TEST(StagedRoot, HoldsEveryCommittedFileByteForByte)
{
    const fs::path source = PIMLOX_DATA_DIR;
    const fs::path staged = PIMLOX_STAGED_ROOT;
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const fs::path relative = fs::relative(entry.path(), source);
        SCOPED_TRACE(relative.string());
        // Has to come before the comparison: a missing staged file reads as empty and would match
        // an empty committed one.
        ASSERT_TRUE(fs::is_regular_file(staged / relative));
        EXPECT_EQ(readBytes(staged / relative), readBytes(entry.path()));
        ++files;
    }
    // Keeps the test from passing when the walk found next to nothing to compare.
    EXPECT_GT(files, 1u);
}

void writeConstants(const fs::path& root, const std::string& modelsFolder)
{
    fs::create_directories(root / "constants");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a child reads it.
    std::ofstream(root / "constants" / "constants.txt", std::ios::binary)
        << "> paths\nstring models = \"" << modelsFolder << "\"\n";
}

// A program started from a folder reads its constants from "data" beside it, and from the folder
// PIMLOX_ROOT names when it is set.
TEST(RootDirectory, AProgramReadsItsConstantsBesideItOrUnderTheEnvironmentRoot)
{
    TestSupport::TempDir folder;
    const fs::path program = folder.path() / "game" / "probe";
    fs::create_directories(program.parent_path());
    // The probe is copied because its default root depends on where the program lies; the two
    // constants files name different folders, so the output tells which one was read.
    fs::copy_file(PIMLOX_ROOT_PROBE, program);
    writeConstants(folder.path() / "game" / "data", "besidemodels");
    writeConstants(folder.path() / "other", "othermodels");

    const char* saved = std::getenv(kRootVariable);
    // Copied now, since the calls below may invalidate the text getenv returned; later the old
    // pointer is only tested for null, which keeps unset apart from empty.
    const std::string savedValue = saved != nullptr ? saved : "";
    unsetenv(kRootVariable);
    const TestSupport::ChildOutcome beside = TestSupport::runProgram({program.string()});
    setenv(kRootVariable, (folder.path() / "other").c_str(), 1);
    const TestSupport::ChildOutcome other = TestSupport::runProgram({program.string()});
    if (saved != nullptr) {
        setenv(kRootVariable, savedValue.c_str(), 1);
    } else {
        unsetenv(kRootVariable);
    }

    // The variable is already restored here, as a failing ASSERT leaves the test at once.
    ASSERT_EQ(beside.exitCode, 0) << beside.errors;
    EXPECT_EQ(beside.output, "file:" + (folder.path() / "game" / "data").string() + "\nbesidemodels\n");
    ASSERT_EQ(other.exitCode, 0) << other.errors;
    EXPECT_EQ(other.output, "file:" + (folder.path() / "other").string() + "\nothermodels\n");
}

} // namespace

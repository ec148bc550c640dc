/*
 * Tests running an outside program that turns a map file into a companion file, and the choice of
 * that program. The first test uses a fake program whose behaviour follows the text of the map, so
 * return value, written file and log line can be checked one by one. Later tests use a program
 * that does not exist and the real compiler. The last one covers how the program's path is chosen.
 */
#include "Levels/ProcessChunkCompiler.h"

#include "Foundation/Log.h"

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, not as an error.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // any program is started.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ProcessChunkCompiler, RunsTheProgramWithTheMapAndCompanionVerbatimAndChecksItsExitStatus)
{
    const struct
    {
        const char* map;
        bool compiled;
        bool written;
        const char* logged;
    } cases[] = {
        {"write", true, true, nullptr},
        // Success is the program's word; the caller compares the digest of what it finds.
        {"silent", true, false, nullptr},
        {"fail", false, false, "exit status 1"},
        {"term", false, false, "signal 15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        TestSupport::TempDir folder;
        // Paths a shell would split, chain or expand.
        const fs::path mapFolder = folder.path() / "chunks; touch x" / "a b";
        fs::create_directories(mapFolder);
        const fs::path map = mapFolder / "$(w0) 'limbo'.tmx";
        writeFile(map, c.map);
        // The companion's folders do not exist yet.
        const fs::path companion = folder.path() / "user data" / "levels;x" / "w0 \"limbo\".bin";

        ProcessChunkCompiler compiler(FAKE_CHUNK_COMPILER);
        EXPECT_EQ(compiler.compile(map.string(), companion.string()), c.compiled);
        EXPECT_EQ(fs::exists(companion), c.written);
        if (c.written) {
            // The fake writes each argument it got with a NUL after it. An argument cannot contain
            // a NUL, so a path split at a blank would show as an extra one. The NULs are added as
            // single characters because a C string literal would end at them.
            const std::string expected = map.string() + '\0' + "-o" + '\0' + companion.string() + '\0';
            EXPECT_EQ(readFile(companion), expected);
        }
        if (c.logged != nullptr) {
            const std::string log = readFile(Log::getInstance().getPath());
            const std::string line = std::string("The level-chunk compiler ") + FAKE_CHUNK_COMPILER;
            EXPECT_NE(log.find(line), std::string::npos) << log;
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
    }
}

TEST(ProcessChunkCompiler, FailsAndLogsWhenTheProgramIsMissing)
{
    TestSupport::TempDir folder;
    writeFile(folder.path() / "map.tmx", "write");
    // Nothing was put at this path, so starting the program is what fails; the map itself exists.
    ProcessChunkCompiler compiler((folder.path() / "levelchunkcompiler").string());
    EXPECT_FALSE(compiler.compile(folder.file("map.tmx"), folder.file("map.bin")));
    EXPECT_FALSE(fs::exists(folder.file("map.bin")));
    EXPECT_NE(readFile(Log::getInstance().getPath()).find("could not be run"), std::string::npos);
}

TEST(ProcessChunkCompiler, CompilesADemoMapWithTheRealCompiler)
{
    TestSupport::TempDir folder;
    const fs::path staged = fs::path(PIMLOX_STAGED_ROOT) / "content/levels/chunks";
    const fs::path companion = folder.path() / "pimlox/content/levels/chunks/w0_limbo.bin";
    ProcessChunkCompiler compiler(LEVELCHUNKCOMPILER_PROGRAM);
    ASSERT_TRUE(compiler.compile((staged / "w0_limbo.tmx").string(), companion.string()));
    EXPECT_EQ(readFile(companion), readFile(staged / "w0_limbo.bin"));
}

TEST(ChunkCompilerTool, IsTheEnvironmentsChoiceElseTheProgramBesideTheExecutable)
{
    const struct
    {
        const char* environment;
        const char* executable;
        const char* tool;
    } cases[] = {
        {nullptr, "/opt/pimlox/pimlox", "/opt/pimlox/levelchunkcompiler"},
        {"", "/opt/pimlox/pimlox", "/opt/pimlox/levelchunkcompiler"},
        {"/usr/local/bin/compile chunks", "/opt/pimlox/pimlox", "/usr/local/bin/compile chunks"},
        {"tools/compiler", "/opt/pimlox/pimlox", "tools/compiler"},
    };
    // A path from the environment is used as it stands: blanks are kept and a relative path stays
    // relative.
    for (const auto& c : cases) {
        EXPECT_EQ(chooseChunkCompilerTool(c.environment, c.executable), c.tool);
    }

    {
        // The inner block ends this setting before the next one is made, so the two do not
        // overlap.
        TestSupport::ScopedEnvironment environment(kChunkCompilerVariable, "/elsewhere/compiler");
        EXPECT_EQ(getDefaultChunkCompilerTool(), "/elsewhere/compiler");
    }
    TestSupport::ScopedEnvironment environment(kChunkCompilerVariable, nullptr);
    // /proc/self/exe links to the running test program, so its folder is where the default is
    // expected.
    EXPECT_EQ(getDefaultChunkCompilerTool(),
              (fs::read_symlink("/proc/self/exe").parent_path() / "levelchunkcompiler").string());
}

} // namespace

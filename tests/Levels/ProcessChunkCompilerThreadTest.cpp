#include "Levels/ProcessChunkCompiler.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Chunks load on threads of their own, so one compiler runs the program for several maps at once, each
// run into a folder that the runs make side by side.
TEST(ProcessChunkCompilerThreads, CompileSeveralMapsAtOnce)
{
    const fs::path staged = fs::path(PIMLOX_STAGED_ROOT) / "content/levels/chunks";
    const std::vector<std::string> maps = {"w0_limbo", "w0_playground", "w1_1_a", "w1_1_b", "w1_2_a", "s1_a"};
    TestSupport::TempDir folder;
    ProcessChunkCompiler compiler(LEVELCHUNKCOMPILER_PROGRAM);
    std::vector<int> compiled(maps.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < maps.size(); ++i) {
        threads.emplace_back([&, i] {
            const fs::path companion = folder.path() / "pimlox/content/levels/chunks" / (maps[i] + ".bin");
            compiled[i] = compiler.compile((staged / (maps[i] + ".tmx")).string(), companion.string()) ? 1 : 0;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < maps.size(); ++i) {
        SCOPED_TRACE(maps[i]);
        EXPECT_EQ(compiled[i], 1);
        EXPECT_EQ(readFile(folder.path() / "pimlox/content/levels/chunks" / (maps[i] + ".bin")),
                  readFile(staged / (maps[i] + ".bin")));
    }
}

} // namespace

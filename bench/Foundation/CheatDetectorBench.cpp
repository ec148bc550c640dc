#include "Foundation/CheatDetector.h"
#include "Foundation/RootDirectory.h"

#include "core/PRuviv.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The engine initialised and the root directory on the staged content for one benchmark.
class StagedRoot
{
public:
    StagedRoot() : previousRoot(getRootDirectory())
    {
        ready = Ruviv::initialise() == Ruviv::PE_RESULT_NO_ERROR;
        setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
        for (const IntegrityRow& row : shippedIntegrityTable()) {
            std::error_code code;
            bytes += static_cast<int64_t>(std::filesystem::file_size(std::string(PIMLOX_STAGED_ROOT) + "/" + std::string(row.path), code));
        }
    }
    ~StagedRoot()
    {
        setRootDirectory(previousRoot);
        Ruviv::terminate();
    }
    StagedRoot(const StagedRoot&) = delete;
    StagedRoot& operator=(const StagedRoot&) = delete;

    bool ready = false;
    // The bytes of every file of the table.
    int64_t bytes = 0;

private:
    std::string previousRoot;
};

// The background check's body over the shipped table: read and digest every file.
void BM_CheckAllShippedFiles(benchmark::State& state)
{
    StagedRoot root;
    if (!root.ready || root.bytes == 0) {
        state.SkipWithError("the staged root cannot be read");
        return;
    }
    for (auto _ : state) {
        CheatDetector detector(shippedIntegrityTable());
        detector.checkAllFiles();
        benchmark::DoNotOptimize(detector.isDataModified());
    }
    state.SetBytesProcessed(state.iterations() * root.bytes);
}
BENCHMARK(BM_CheckAllShippedFiles);

// The peer: only reading the same files, in the same order, with the C library.
void BM_ReadAllShippedFiles(benchmark::State& state)
{
    StagedRoot root;
    if (!root.ready || root.bytes == 0) {
        state.SkipWithError("the staged root cannot be read");
        return;
    }
    static char buffer[65536];
    for (auto _ : state) {
        size_t total = 0;
        for (const IntegrityRow& row : shippedIntegrityTable()) {
            std::string path = std::string(PIMLOX_STAGED_ROOT) + "/" + std::string(row.path);
            if (FILE* file = std::fopen(path.c_str(), "rb")) {
                size_t count = 0;
                while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
                    total += count;
                }
                std::fclose(file);
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * root.bytes);
}
BENCHMARK(BM_ReadAllShippedFiles);

} // namespace

#include "Foundation/ConstantKeyTable.h"
#include "Foundation/ConstantsFile.h"
#include "Foundation/FileContent.h"
#include "Foundation/RootDirectory.h"

#include "core/PRuviv.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The engine initialised and the root directory on the shipped content for one benchmark.
class ContentSession
{
public:
    ContentSession() : previousRoot(getRootDirectory())
    {
        ready = Ruviv::initialise() == Ruviv::PE_RESULT_NO_ERROR;
        setRootDirectory("file:" PIMLOX_CONTENT_DIR);
    }
    ~ContentSession()
    {
        floatConstants.clear();
        intConstants.clear();
        boolConstants.clear();
        stringConstants.clear();
        bindConstants(MissingConstant::Quiet);
        setRootDirectory(previousRoot);
        Ruviv::terminate();
    }
    ContentSession(const ContentSession&) = delete;
    ContentSession& operator=(const ContentSession&) = delete;

    // The shipped constants file's bytes (with the reader's terminating zero), empty when unreadable.
    std::vector<uint8_t> fileBytes() const
    {
        std::vector<uint8_t> bytes;
        if (!ready || !readFileContent(kConstantsFileName, getRootDirectory(), bytes) || bytes.size() < 2) {
            bytes.clear();
        }
        return bytes;
    }

    bool ready = false;

private:
    std::string previousRoot;
};

void reportRates(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    int64_t lines = std::count(bytes.begin(), bytes.end(), '\n');
    double iterations = static_cast<double>(state.iterations());
    state.counters["lines/s"] =
        benchmark::Counter(iterations * static_cast<double>(lines), benchmark::Counter::kIsRate);
    state.counters["keys/s"] = benchmark::Counter(iterations * static_cast<double>(getConstantKeys().size()),
                                                  benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// What start-up and every debug reload do: read the shipped file, store every line, bind every key.
void BM_LoadAndBindConstants(benchmark::State& state)
{
    ContentSession session;
    std::vector<uint8_t> bytes = session.fileBytes();
    if (bytes.empty()) {
        state.SkipWithError("the shipped constants file cannot be read");
        return;
    }
    for (auto _ : state) {
        loadConstants();
        benchmark::DoNotOptimize(floatConstants.size());
    }
    reportRates(state, bytes);
}
BENCHMARK(BM_LoadAndBindConstants)->Unit(benchmark::kMillisecond);

// The floor: reading the same file's bytes through the engine's file stream.
void BM_ReadConstantsFileRaw(benchmark::State& state)
{
    ContentSession session;
    std::vector<uint8_t> bytes = session.fileBytes();
    if (bytes.empty()) {
        state.SkipWithError("the shipped constants file cannot be read");
        return;
    }
    std::string root = getRootDirectory();
    std::vector<uint8_t> content;
    for (auto _ : state) {
        bool read = readFileContent(kConstantsFileName, root, content);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(content.data());
    }
    reportRates(state, bytes);
}
BENCHMARK(BM_ReadConstantsFileRaw)->Unit(benchmark::kMillisecond);

// Binding alone, from tables that already hold every key.
void BM_BindConstants(benchmark::State& state)
{
    ContentSession session;
    std::vector<uint8_t> bytes = session.fileBytes();
    if (bytes.empty()) {
        state.SkipWithError("the shipped constants file cannot be read");
        return;
    }
    loadConstants();
    for (auto _ : state) {
        bindConstants();
    }
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                      static_cast<double>(getConstantKeys().size()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BindConstants)->Unit(benchmark::kMillisecond);

} // namespace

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

// The engine initialised and the root directory on the shipped content for one benchmark; the
// constants go back to their built-in values at the end.
class ContentSession
{
public:
    explicit ContentSession(benchmark::State& state) : previousRoot(getRootDirectory())
    {
        bool ready = Ruviv::initialise() == Ruviv::PE_RESULT_NO_ERROR;
        setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
        if (!ready || !readFileContent(kConstantsFileName, getRootDirectory(), bytes) || bytes.size() < 2) {
            bytes.clear();
            state.SkipWithError("the shipped constants file cannot be read");
        }
    }
    ~ContentSession()
    {
        clearConstantTables();
        bindConstants(MissingConstant::Quiet);
        setRootDirectory(previousRoot);
        Ruviv::terminate();
    }
    ContentSession(const ContentSession&) = delete;
    ContentSession& operator=(const ContentSession&) = delete;

    // False when the benchmark was skipped.
    bool ready() const { return !bytes.empty(); }

    // Counters of a run that handled the whole file once per iteration.
    void reportRates(benchmark::State& state) const
    {
        double iterations = static_cast<double>(state.iterations());
        double lines = static_cast<double>(std::count(bytes.begin(), bytes.end(), '\n'));
        double keys = static_cast<double>(getConstantKeys().size());
        state.counters["lines/s"] = benchmark::Counter(iterations * lines, benchmark::Counter::kIsRate);
        state.counters["keys/s"] = benchmark::Counter(iterations * keys, benchmark::Counter::kIsRate);
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    }

private:
    std::string previousRoot;
    // The file's bytes with the reader's terminating zero.
    std::vector<uint8_t> bytes;
};

// What start-up and every debug reload do: read the shipped file, store every line, bind every key.
void BM_LoadAndBindConstants(benchmark::State& state)
{
    ContentSession session(state);
    if (!session.ready()) {
        return;
    }
    for (auto _ : state) {
        loadConstants();
        benchmark::DoNotOptimize(floatConstants.size());
    }
    session.reportRates(state);
}
BENCHMARK(BM_LoadAndBindConstants)->Unit(benchmark::kMillisecond);

// The floor: reading the same file's bytes through the engine's file stream.
void BM_ReadConstantsFileRaw(benchmark::State& state)
{
    ContentSession session(state);
    if (!session.ready()) {
        return;
    }
    std::string root = getRootDirectory();
    std::vector<uint8_t> content;
    for (auto _ : state) {
        bool read = readFileContent(kConstantsFileName, root, content);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(content.data());
    }
    session.reportRates(state);
}
BENCHMARK(BM_ReadConstantsFileRaw)->Unit(benchmark::kMillisecond);

// Binding alone, from tables that already hold every key.
void BM_BindConstants(benchmark::State& state)
{
    ContentSession session(state);
    if (!session.ready()) {
        return;
    }
    loadConstants();
    for (auto _ : state) {
        bindConstants();
    }
    state.counters["keys/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * getConstantKeys().size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BindConstants)->Unit(benchmark::kMillisecond);

} // namespace

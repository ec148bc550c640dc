#include "BenchSupport.h"

#include "base/PMemory.h"
#include "core/PBinaryObject.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PUserAttribute.h"
#include "scene/PCameraNode.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Ruviv::PDatabase;
using Ruviv::PE_RESULT_NO_ERROR;

// The generated database: binary objects of 0 to 255 bytes, user attribute lists of four records
// (an integer, a float, a short text and a vector, half of them with a semantic) and camera nodes.
constexpr uint32_t kBinaryObjects = 25000;
constexpr uint32_t kAttributeLists = 15000;
constexpr uint32_t kCameras = 10000;
constexpr uint32_t kObjects = kBinaryObjects + kAttributeLists + kCameras;

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double peakResidentMegabytes()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Fills a new database with the generated objects; the engine must be running.
PDatabase* buildDatabase()
{
    uint32_t id = 0;
    if (PDatabase::createDatabase("generated", nullptr, id) != PE_RESULT_NO_ERROR) {
        std::abort();
    }
    PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    uint32_t state = 1;
    auto next = [&state] { return (state = state * 214013u + 2531011u) >> 16 & 0x7FFF; };
    for (uint32_t i = 0; i < kBinaryObjects; ++i) {
        Ruviv::PBinaryObject* object = nullptr;
        (void)database->createObject(("blob" + std::to_string(i)).c_str(), object);
        const uint32_t size = next() % 256;
        (void)object->setData(size, nullptr, false);
        for (uint32_t b = 0; b < size; ++b) {
            object->getData()[b] = static_cast<uint8_t>(next());
        }
    }
    for (uint32_t i = 0; i < kAttributeLists; ++i) {
        Ruviv::PUserAttributeList* list = nullptr;
        (void)database->createObject(("attributes" + std::to_string(i)).c_str(), list);
        (void)list->setCount(4);
        list->getAttribute(0).setInt(static_cast<int32_t>(next()));
        list->getAttribute(1).setFloat(static_cast<float>(next()) / 3.0f);
        (void)list->getAttribute(2).setString("textures/stone.png");
        list->getAttribute(3).setVector(Vectormath::Aos::Vector4(1.0f, 2.0f, 3.0f, 4.0f));
        if (i % 2 == 0) {
            list->getAttribute(2).setSemantic(Ruviv::PUserAttributeSemantic::find("TextureFileName"));
        }
    }
    for (uint32_t i = 0; i < kCameras; ++i) {
        Ruviv::PCameraNode* camera = nullptr;
        (void)database->createObject(("camera" + std::to_string(i)).c_str(), camera);
    }
    return database;
}

std::vector<uint8_t> save(PDatabase* database, bool binaryForm)
{
    Bench::MemoryStream stream(nullptr);
    if (database->saveToStream(&stream, binaryForm) != PE_RESULT_NO_ERROR || !stream.close()) {
        std::abort();
    }
    return stream.written;
}

// The generated database's two files, made once by an engine started for that alone; the bytes
// outlive it, so the benchmarks that read them start their own engine.
struct Files
{
    std::vector<uint8_t> binary;
    std::vector<uint8_t> xml;

    Files()
    {
        Bench::ScopedEngine engine;
        PDatabase* database = buildDatabase();
        binary = save(database, true);
        xml = save(database, false);
    }
};

const Files& getFiles()
{
    static const Files files;
    return files;
}

void reportRates(benchmark::State& state, size_t fileSize)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjects);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
    state.counters["fileMB"] = static_cast<double>(fileSize) / (1024.0 * 1024.0);
    state.counters["peakRSSMB"] = peakResidentMegabytes();
}

// Loads the file into a new database; false when the load failed. heldMB is the heap the loaded
// database keeps and `seconds` the time of the load alone. Untimed in `state` only when one is given.
bool loadOnce(const std::vector<uint8_t>& file, benchmark::State* state, double& held, double& seconds)
{
    uint32_t id = 0;
    (void)PDatabase::createDatabase("loaded", nullptr, id);
    PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    Bench::MemoryStream stream(&file);
    const size_t before = heapInUse();
    if (state != nullptr) {
        state->ResumeTiming();
    }
    bool loaded = false;
    seconds = Bench::secondsOf([&] { loaded = database->loadFromStream(&stream) == PE_RESULT_NO_ERROR; });
    if (state != nullptr) {
        state->PauseTiming();
    }
    held = static_cast<double>(heapInUse() - before) / (1024.0 * 1024.0);
    (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
    return loaded;
}

// Loads the file into a new database per iteration, after one untimed load: every benchmark of this
// file measures a heap that already holds the pages it needs, as the first round pays the kernel for
// fresh memory at a cost that depends on the machine more than on the engine.
void loadBenchmark(benchmark::State& state, bool binaryForm)
{
    const std::vector<uint8_t>& file = binaryForm ? getFiles().binary : getFiles().xml;
    Bench::ScopedEngine engine;
    double held = 0.0;
    double seconds = 0.0;
    (void)loadOnce(file, nullptr, held, seconds);
    for (auto _ : state) {
        state.PauseTiming();
        if (!loadOnce(file, &state, held, seconds)) {
            state.SkipWithError("the load failed");
        }
        state.ResumeTiming();
    }
    state.counters["heldMB"] = held;
    reportRates(state, file.size());
}

void saveBenchmark(benchmark::State& state, bool binaryForm)
{
    const size_t expected = binaryForm ? getFiles().binary.size() : getFiles().xml.size();
    Bench::ScopedEngine engine;
    PDatabase* database = buildDatabase();
    size_t size = 0;
    for (auto _ : state) {
        Bench::MemoryStream stream(nullptr);
        stream.written.reserve(expected);
        if (database->saveToStream(&stream, binaryForm) != PE_RESULT_NO_ERROR || !stream.close()) {
            state.SkipWithError("the save failed");
        }
        size = stream.written.size();
        benchmark::DoNotOptimize(stream.written.data());
    }
    reportRates(state, size);
}

void BM_LoadBinary(benchmark::State& state)
{
    loadBenchmark(state, true);
}
void BM_LoadXML(benchmark::State& state)
{
    loadBenchmark(state, false);
}
void BM_SaveBinary(benchmark::State& state)
{
    saveBenchmark(state, true);
}
void BM_SaveXML(benchmark::State& state)
{
    saveBenchmark(state, false);
}

// The floor a load stands on: the file's bytes read through an engine stream.
void readThroughStream(const std::vector<uint8_t>& file)
{
    Bench::MemoryStream stream(&file);
    size_t size = 0;
    void* bytes = stream.readAll(&size, false);
    benchmark::DoNotOptimize(std::as_const(bytes));
    Ruviv::PMemory::freeAligned(bytes);
}

// The floor of that read: a copy of the same bytes into a new block of the engine heap.
void copyToHeap(const std::vector<uint8_t>& file)
{
    void* bytes = Ruviv::PMemory::allocate(file.size());
    std::memcpy(bytes, file.data(), file.size());
    benchmark::DoNotOptimize(std::as_const(bytes));
    Ruviv::PMemory::freeAligned(bytes);
}

void readBytesBenchmark(benchmark::State& state, bool binaryForm)
{
    const std::vector<uint8_t>& file = binaryForm ? getFiles().binary : getFiles().xml;
    Bench::ScopedEngine engine;
    readThroughStream(file);
    for (auto _ : state) {
        readThroughStream(file);
    }
    reportRates(state, file.size());
}

void BM_ReadBytesBinary(benchmark::State& state)
{
    readBytesBenchmark(state, true);
}
void BM_ReadBytesXML(benchmark::State& state)
{
    readBytesBenchmark(state, false);
}

void copyBytesBenchmark(benchmark::State& state, bool binaryForm)
{
    const std::vector<uint8_t>& file = binaryForm ? getFiles().binary : getFiles().xml;
    copyToHeap(file);
    for (auto _ : state) {
        copyToHeap(file);
    }
    reportRates(state, file.size());
}

void BM_MemcpyBinary(benchmark::State& state)
{
    copyBytesBenchmark(state, true);
}
void BM_MemcpyXML(benchmark::State& state)
{
    copyBytesBenchmark(state, false);
}

// Reads a line of every 64 bytes of the file, so a step timed after it finds as much of the file in
// the caches as a step repeated on its own does.
void touchBytes(const std::vector<uint8_t>& file)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < file.size(); i += 64) {
        sum = static_cast<uint8_t>(sum + file[i]);
    }
    benchmark::DoNotOptimize(sum);
}

// The loads and their floors side by side: each iteration loads both files and reads and copies the
// binary one. Each load follows a touch of its file's bytes, and the read and the copy an untimed copy
// that also leaves a block of the file's size free on the heap for them, as in their runs on their
// own. So the shares compare steps timed within milliseconds of each other, which holds on a machine
// whose speed drifts from minute to minute. binaryLoadShareOfStreamRead is the binary load's rate as
// a share of the stream read's, streamReadShareOfMemcpy the stream read's as a share of the copy's,
// and xmlLoadOverBinaryLoad the XML load's time over the binary one's.
void BM_LoadShares(benchmark::State& state)
{
    const Files& files = getFiles();
    Bench::ScopedEngine engine;
    double held = 0.0;
    double seconds = 0.0;
    (void)loadOnce(files.binary, nullptr, held, seconds);
    (void)loadOnce(files.xml, nullptr, held, seconds);
    double binaryLoad = 0.0;
    double xmlLoad = 0.0;
    double streamRead = 0.0;
    double copy = 0.0;
    for (auto _ : state) {
        double binary = 0.0;
        double xml = 0.0;
        touchBytes(files.binary);
        const bool binaryLoaded = loadOnce(files.binary, nullptr, held, binary);
        touchBytes(files.xml);
        if (!binaryLoaded || !loadOnce(files.xml, nullptr, held, xml)) {
            state.SkipWithError("a load failed");
            break;
        }
        copyToHeap(files.binary);
        const double read = Bench::secondsOf([&files] { readThroughStream(files.binary); });
        copyToHeap(files.binary);
        const double copied = Bench::secondsOf([&files] { copyToHeap(files.binary); });
        binaryLoad += binary;
        xmlLoad += xml;
        streamRead += read;
        copy += copied;
        state.SetIterationTime(binary + xml + read + copied);
    }
    if (binaryLoad > 0.0 && streamRead > 0.0) {
        state.counters["binaryLoadShareOfStreamRead"] = streamRead / binaryLoad;
        state.counters["streamReadShareOfMemcpy"] = copy / streamRead;
        state.counters["xmlLoadOverBinaryLoad"] = xmlLoad / binaryLoad;
    }
}

BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadXML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveXML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytesBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytesXML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyXML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadShares)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

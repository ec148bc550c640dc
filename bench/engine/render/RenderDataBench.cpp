/*
 * Measures loading a generated database of vertex data and textures, in binary and in XML form,
 * against merely reading the binary file's bytes. Engine builds the database, saves it through
 * WriteStream into a byte vector and removes it, so the timed passes work from memory and touch no
 * disk. The load benchmarks share one routine that makes an empty database for each pass; the two
 * read peers differ only in whether their target memory is reused or newly allocated.
 */
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "core/PStream.h"
#include "render/PDataBlock.h"
#include "render/PRenderModule.h"
#include "render/PRenderType.h"
#include "render/PTexture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Ruviv::PDatabase;
using Ruviv::PE_RESULT_NO_ERROR;

// About 64 MB: 1,000 data blocks of 1,000 vertices (position, normal, texture coordinates and a
// colour: 36 bytes each) and 200 textures of 256 x 128 "u8x4" texels with their mip chain.
constexpr uint32_t kDataBlocks = 1000;
constexpr uint32_t kVertices = 1000;
constexpr uint32_t kTextures = 200;

// Keeps what is written to it.
class WriteStream final : public Ruviv::PStream
{
public:
    WriteStream() : PStream(nullptr, nullptr, 65536, 16) { setStatus(PE_RESULT_NO_ERROR); }
    size_t readRaw(void*, size_t) override { return 0; }
    bool skipRaw(size_t) override { return false; }
    // Appends to what came before, so the vector ends up holding the whole file in the order it
    // was written.
    bool writeRaw(const void* buffer, size_t n) override
    {
        written.insert(written.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
        return true;
    }
    bool closeRaw() override { return true; }
    bool isOpen() const override { return true; }
    bool open(const char*, const char*, bool) override { return false; }

    std::vector<uint8_t> written;
};

// The engine with the generated database saved in one form; terminated when it goes.
struct Engine
{
    std::vector<uint8_t> file;

    // Set-up runs outside the timed loops. The benchmark library may call a benchmark function
    // several times while it settles the iteration count, and each call builds and saves the data
    // anew. The engine stays initialised afterwards, because the loads need it.
    explicit Engine(bool binary)
    {
        if (Ruviv::registerEngineModule(Ruviv::getRenderEngineModule()) != PE_RESULT_NO_ERROR ||
            Ruviv::initialise() != PE_RESULT_NO_ERROR) {
            std::abort();
        }
        uint32_t id = 0;
        (void)PDatabase::createDatabase("generated", nullptr, id);
        PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
        // The five streams take 12 + 12 + 4 + 4 + 4 = 36 bytes a vertex, the second set of
        // coordinates included. The count passed to setStreamsFromTypes has to match this list.
        const Ruviv::PDataBlockStreamType types[] = {{Ruviv::kDataTypeFloat3, &Ruviv::PRenderType::vertex},
                                                     {Ruviv::kDataTypeFloat3, &Ruviv::PRenderType::normal},
                                                     {Ruviv::kDataTypeHalf2, &Ruviv::PRenderType::st},
                                                     {Ruviv::kDataTypeUchar4, &Ruviv::PRenderType::color},
                                                     {Ruviv::kDataTypeUshort2, &Ruviv::PRenderType::lightMapST}};
        for (uint32_t i = 0; i < kDataBlocks; ++i) {
            Ruviv::PDataBlock* block = nullptr;
            (void)database->createObject(("block" + std::to_string(i)).c_str(), block);
            (void)block->setStreamsFromTypes(kVertices, 5, types);
            for (uint32_t b = 0; b < block->getSize(); ++b) {
                // The cast keeps the low eight bits, so the pattern wraps and is shifted from
                // block to block: byte 20 of block 1 is 20 * 13 + 1 = 261, stored as 5.
                block->getData()[b] = static_cast<uint8_t>(b * 13 + i);
            }
        }
        for (uint32_t i = 0; i < kTextures; ++i) {
            Ruviv::PTexture* texture = nullptr;
            (void)database->createObject(("texture" + std::to_string(i)).c_str(), texture);
            (void)texture->initialise2D(256, 128, Ruviv::kTexelFormatU8x4, 7);
            // The index stays below 200 and so fits a byte, giving each texture a fill value of
            // its own. The single fill covers the mip levels too, provided they follow level 0 in
            // memory.
            std::memset(texture->getImageData(0), static_cast<int>(i), static_cast<size_t>(texture->getChainSize()));
        }
        WriteStream stream;
        // The bytes are taken only after close() has succeeded, so anything written while closing
        // is part of the file. A failure aborts, since there would be nothing valid to load.
        if (database->saveToStream(&stream, binary) != PE_RESULT_NO_ERROR || !stream.close()) {
            std::abort();
        }
        // Moving hands over the buffer without copying some 64 MB; the local stream is not used
        // for writing again.
        file = std::move(stream.written);
        (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
    }
    ~Engine() { Ruviv::terminate(); }
};

// Times loadFromStream alone: creating the database and the stream, and removing the database,
// happen while the timer is paused. Each pass gets a fresh stream, so reading starts at the first
// byte again.
void load(benchmark::State& state, bool binary)
{
    Engine engine(binary);
    for (auto _ : state) {
        state.PauseTiming();
        uint32_t id = 0;
        (void)PDatabase::createDatabase("loaded", nullptr, id);
        PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
        Ruviv::PBufferStream stream(engine.file.data(), engine.file.size());
        state.ResumeTiming();
        if (database->loadFromStream(&stream) != PE_RESULT_NO_ERROR) {
            // No early exit here: the pass goes on to the removal below, so a failed load does not
            // leave its database behind.
            state.SkipWithError("the load failed");
        }
        // Removing the database after each pass keeps loaded copies from piling up and lets the
        // next pass use the same name.
        state.PauseTiming();
        (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
        state.ResumeTiming();
    }
    // The rate counts bytes of the saved form, and the two forms differ in size. To compare binary
    // with XML, use the time per pass, or read the rate together with fileMB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * engine.file.size()));
    state.counters["fileMB"] = static_cast<double>(engine.file.size()) / (1024.0 * 1024.0);
}

// The peer: the same file's bytes read through the same stream into one buffer.
void BM_ReadRenderFileBytes(benchmark::State& state)
{
    Engine engine(true);
    // Allocated and zeroed once before the loop, so the passes write to pages that are already
    // mapped.
    std::vector<uint8_t> buffer(engine.file.size());
    for (auto _ : state) {
        Ruviv::PBufferStream stream(engine.file.data(), engine.file.size());
        if (stream.read(buffer.data(), buffer.size()) != buffer.size()) {
            state.SkipWithError("the read failed");
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * engine.file.size()));
}

// The limit a load meets: the same bytes read into memory allocated for each pass (as a load's
// buffers are), so first-touch page faults are counted as they are in the load.
void BM_ReadRenderFileBytesIntoNewMemory(benchmark::State& state)
{
    Engine engine(true);
    for (auto _ : state) {
        // malloc leaves the memory unwritten, so the read below is the first to touch it; a
        // zeroing container would touch it before the read.
        auto* buffer = static_cast<uint8_t*>(std::malloc(engine.file.size()));
        Ruviv::PBufferStream stream(engine.file.data(), engine.file.size());
        // The null test comes first, so a failed allocation never reaches the read, and free
        // accepts null below.
        if (buffer == nullptr || stream.read(buffer, engine.file.size()) != engine.file.size()) {
            state.SkipWithError("the read failed");
        }
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * engine.file.size()));
}

void BM_LoadRenderDataBinary(benchmark::State& state)
{
    load(state, true);
}

void BM_LoadRenderDataXML(benchmark::State& state)
{
    load(state, false);
}

} // namespace

// Registered with the two plain reads first, so their figures stand above the loads they are the
// yardstick for.
BENCHMARK(BM_ReadRenderFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRenderFileBytesIntoNewMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRenderDataBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRenderDataXML)->Unit(benchmark::kMillisecond);

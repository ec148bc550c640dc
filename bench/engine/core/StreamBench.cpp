#include "base/PMemory.h"
#include "base/PSmallBlockPool.h"
#include "core/PBufferStream.h"
#include "core/PFileStream.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// 32 MiB: larger than the caches, small enough to stay in the page cache.
constexpr size_t kFileSize = size_t(32) << 20;
// A loader's first read: a file header before the bulk of the data.
constexpr size_t kHeaderSize = 12;

// A file of kFileSize patterned bytes in a folder of its own, with the bytes kept in memory and the
// small-block pool the streams keep their names in; all of it goes when the benchmark ends.
class StreamFile
{
public:
    StreamFile() : bytes(kFileSize)
    {
        if (Ruviv::PSmallBlockPool::initialise(10240) != Ruviv::PE_RESULT_NO_ERROR) {
            std::abort();
        }
        char pattern[] = "/tmp/pimlox-stream-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        folder = pattern;
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        }
        std::FILE* file = std::fopen(getPath().c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0) {
            std::abort();
        }
    }
    ~StreamFile()
    {
        std::remove(getPath().c_str());
        rmdir(folder.c_str());
        Ruviv::PSmallBlockPool::terminate();
    }
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    std::string getPath() const { return folder + "/data.bin"; }
    std::string getURL() const { return "file:" + folder; }

    std::vector<uint8_t> bytes;

private:
    std::string folder;
};

void countBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// Reads the header and then the rest in pieces of `piece` bytes into `out`; false when bytes are
// missing.
bool readInPieces(Ruviv::PStream& stream, uint8_t* out, size_t piece)
{
    if (stream.read(out, kHeaderSize) != kHeaderSize) {
        return false;
    }
    for (size_t done = kHeaderSize; done < kFileSize;) {
        const size_t want = std::min(piece, kFileSize - done);
        if (stream.read(out + done, want) != want) {
            return false;
        }
        done += want;
    }
    return true;
}

// The peer: the file's bytes copied from memory into memory already touched.
void BM_MemcpyFileBytes(benchmark::State& state)
{
    StreamFile file;
    std::vector<uint8_t> out(kFileSize);
    for (auto _ : state) {
        std::memcpy(out.data(), file.bytes.data(), kFileSize);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    countBytes(state);
}

// The stream that `open` makes for each pass read into memory already touched: its header, then
// the rest in pieces of the argument's size (a loader's small values up to its bulk arrays).
template <typename Open> void readThroughStream(benchmark::State& state, Open open)
{
    StreamFile file;
    std::vector<uint8_t> out(kFileSize);
    const auto piece = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<Ruviv::PStream> stream = open(file);
        if (!readInPieces(*stream, out.data(), piece)) {
            state.SkipWithError("the read came back short");
        }
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state);
}

// The file through a file stream.
void BM_ReadFileThroughStream(benchmark::State& state)
{
    readThroughStream(state, [](const StreamFile& file) {
        return std::make_unique<Ruviv::PFileStream>("data.bin", file.getURL().c_str(), true);
    });
}

// The same bytes in memory through the engine's memory stream.
void BM_ReadMemoryThroughStream(benchmark::State& state)
{
    readThroughStream(state, [](const StreamFile& file) {
        return std::make_unique<Ruviv::PBufferStream>(file.bytes.data(), file.bytes.size());
    });
}

// The peer of readAll: the bytes copied into a block allocated for each pass, so the first touch of
// fresh memory is counted as it is for readAll.
void BM_MemcpyFileBytesIntoNewMemory(benchmark::State& state)
{
    StreamFile file;
    for (auto _ : state) {
        auto* out = static_cast<uint8_t*>(Ruviv::PMemory::allocate(kFileSize));
        if (out == nullptr) {
            state.SkipWithError("no memory");
            break;
        }
        std::memcpy(out, file.bytes.data(), kFileSize);
        benchmark::DoNotOptimize(std::as_const(out));
        Ruviv::PMemory::freeAligned(out);
    }
    countBytes(state);
}

void BM_ReadAllOfFile(benchmark::State& state)
{
    StreamFile file;
    for (auto _ : state) {
        Ruviv::PFileStream stream("data.bin", file.getURL().c_str(), true);
        size_t size = 0;
        void* all = stream.readAll(&size, false);
        if (all == nullptr || size != kFileSize) {
            state.SkipWithError("readAll failed");
        }
        benchmark::DoNotOptimize(std::as_const(all));
        Ruviv::PMemory::freeAligned(all);
    }
    countBytes(state);
}

} // namespace

BENCHMARK(BM_MemcpyFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileThroughStream)->Arg(64)->Arg(4096)->Arg(1 << 20)->Arg(kFileSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMemoryThroughStream)->Arg(64)->Arg(4096)->Arg(1 << 20)->Arg(kFileSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFileBytesIntoNewMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllOfFile)->Unit(benchmark::kMillisecond);

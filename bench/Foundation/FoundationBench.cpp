#include "Foundation/BinaryFile.h"
#include "Foundation/Sha1.h"

#include "core/PRuviv.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr size_t kFileSize = 10 * 1024 * 1024;

std::vector<uint8_t> makeBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = 12345;
    for (uint8_t& b : bytes) {
        state = state * 214013 + 2531011;
        b = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

// kFileSize bytes of the 32-bit integers 0, 1, 2, ...
std::vector<uint8_t> makeIntFile()
{
    std::vector<uint8_t> bytes(kFileSize);
    uint8_t* out = bytes.data();
    for (int32_t i = 0; writeValue(out, bytes.data() + bytes.size(), i); ++i) {
    }
    return bytes;
}

void BM_Sha1Digest(benchmark::State& state)
{
    std::vector<uint8_t> bytes = makeBytes(kFileSize);
    Sha1::Digest digest{};
    for (auto _ : state) {
        Sha1::digest(bytes.data(), bytes.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Sha1Digest)->Unit(benchmark::kMillisecond);

// A 10 MB file of 32-bit integers, read back value by value (the buffer copy that stands for loading
// the file is part of each read).
void BM_BinaryFileReadInts(benchmark::State& state)
{
    std::vector<uint8_t> bytes = makeIntFile();
    for (auto _ : state) {
        BinaryFile file(bytes);
        int64_t sum = 0;
        for (size_t i = 0; i < kFileSize / 4; ++i) {
            sum += file.readInt();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_BinaryFileReadInts)->Unit(benchmark::kMillisecond);

// About 10 MB of save-like records: an int, a float, a bool and a short name each.
void BM_BinaryFileReadRecords(benchmark::State& state)
{
    std::vector<uint8_t> bytes(kFileSize);
    uint8_t* out = bytes.data();
    const uint8_t* end = bytes.data() + bytes.size();
    size_t records = 0;
    size_t used = 0;
    while (writeValue(out, end, static_cast<int32_t>(records)) && writeValue(out, end, 0.5f) &&
           writeValue(out, end, uint8_t{1}) &&
           writeShortStringValue(out, end, "player_" + std::to_string(records % 97))) {
        ++records;
        used = static_cast<size_t>(out - bytes.data());
    }
    for (auto _ : state) {
        BinaryFile file(bytes);
        size_t length = 0;
        for (size_t i = 0; i < records; ++i) {
            benchmark::DoNotOptimize(file.readInt());
            benchmark::DoNotOptimize(file.readFloat());
            benchmark::DoNotOptimize(file.readBool());
            length += file.readShortString().size();
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * used));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
}
BENCHMARK(BM_BinaryFileReadRecords)->Unit(benchmark::kMillisecond);

// The same 10 MB of 32-bit integers as a file on disk, opened through the engine's file stream and
// read back value by value: the whole load (open, read in chunks, join) is part of each iteration.
void BM_BinaryFileReadIntsFromDisk(benchmark::State& state)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pimlox-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        state.SkipWithError("no temporary folder or engine");
        return;
    }
    std::vector<uint8_t> bytes = makeIntFile();
    std::ofstream(pattern + "/ints.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (auto _ : state) {
        BinaryFile file("ints.bin", FileMode::Read, pattern);
        int64_t sum = 0;
        for (size_t i = 0; i < kFileSize / 4; ++i) {
            sum += file.readInt();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
    Ruviv::terminate();
    std::error_code error;
    std::filesystem::remove_all(pattern, error);
}
BENCHMARK(BM_BinaryFileReadIntsFromDisk)->Unit(benchmark::kMillisecond);

} // namespace

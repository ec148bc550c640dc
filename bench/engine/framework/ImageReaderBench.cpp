#include "base/PMemory.h"
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PRuviv.h"
#include "framework/PBMPReader.h"
#include "framework/PFrameworkUtilities.h"
#include "framework/PJPGReader.h"
#include "framework/PTGAReader.h"
#include "render/PTexture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

// Decoding a 4096 x 4096 24-bit TGA, BMP and JPEG into a new texture, each beside its peer in the
// same run: for TGA and BMP, allocating a texture's worth of fresh memory and copying the finished
// texels into it; for JPEG, libjpeg-turbo decoding the same file into fresh memory as RGBA.
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSide = 4096;
constexpr size_t kTexelBytes = size_t{kSide} * kSide * 4;

// Blue, green, red bytes of smooth gradients with a little noise, bottom row first.
Bytes benchPixels()
{
    Bytes pixels(size_t{kSide} * kSide * 3);
    uint32_t noise = 7;
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &pixels[(size_t{y} * kSide + x) * 3];
            p[0] = static_cast<uint8_t>(x / 16);
            p[1] = static_cast<uint8_t>(y / 16);
            p[2] = static_cast<uint8_t>((x + y) / 32 + (noise >> 30));
        }
    }
    return pixels;
}

Bytes benchTGA()
{
    const Bytes pixels = benchPixels();
    Bytes file = {0,
                  0,
                  2,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  uint8_t(kSide),
                  uint8_t(kSide >> 8),
                  uint8_t(kSide),
                  uint8_t(kSide >> 8),
                  24,
                  0};
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

void put32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = uint8_t(value >> (8 * i));
    }
}

Bytes benchBMP()
{
    const Bytes pixels = benchPixels();
    Bytes file(54, 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, static_cast<uint32_t>(54 + pixels.size()));
    put32(file, 10, 54);
    put32(file, 14, 40);
    put32(file, 18, kSide);
    put32(file, 22, kSide);
    file[26] = 1;
    file[28] = 24;
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

Bytes benchJPEG()
{
    const Bytes pixels = benchPixels();
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = kSide;
    info.image_height = kSide;
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < kSide) {
        JSAMPROW row = const_cast<uint8_t*>(&pixels[size_t{info.next_scanline} * kSide * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes file(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return file;
}

// The engine with the framework's utilities and one database, for the length of one benchmark.
class Engine
{
public:
    explicit Engine(benchmark::State& state)
    {
        Ruviv::registerFrameworkUtilities();
        if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR ||
            Ruviv::PDatabase::createDatabase("benchimages", nullptr, id) != Ruviv::PE_RESULT_NO_ERROR) {
            state.SkipWithError("engine initialise failed");
            return;
        }
        database = Ruviv::PDatabaseRegistry::getDatabase(id);
    }
    ~Engine()
    {
        if (database != nullptr) {
            (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
        }
        Ruviv::terminate();
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Ruviv::PDatabase* database = nullptr;

private:
    uint32_t id = 0;
};

using Reader = Ruviv::PObject* (*)(Ruviv::PStream*, Ruviv::PDatabase*);
using Clock = std::chrono::steady_clock;

// The floor of the TGA and BMP readers: fresh memory of the texture's size, as a texture's storage
// is allocated, and the finished texels copied into it.
bool allocateAndCopy(const Bytes& texels)
{
    void* fresh = Ruviv::PMemory::allocateAligned(kTexelBytes, 128);
    if (fresh == nullptr) {
        return false;
    }
    std::memcpy(fresh, texels.data(), kTexelBytes);
    benchmark::DoNotOptimize(fresh);
    Ruviv::PMemory::freeAligned(fresh);
    return true;
}

// The JPEG peer: libjpeg-turbo decoding the file as RGBA into fresh memory of the texture's size.
bool decodeWithLibjpeg(const Bytes& file)
{
    auto* texels = static_cast<uint8_t*>(Ruviv::PMemory::allocateAligned(kTexelBytes, 128));
    if (texels == nullptr) {
        return false;
    }
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = texels + size_t{info.output_scanline} * kSide * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(texels);
    Ruviv::PMemory::freeAligned(texels);
    return true;
}

// Each iteration decodes the file with the reader and runs the peer once, both timed; the time
// reported is the reader's, the counters the peer's time and the reader's over the peer's.
template <typename Peer>
void decodeBesidePeer(benchmark::State& state, const Bytes& file, Reader reader, Peer&& peer)
{
    Engine engine(state);
    double ours = 0.0;
    double theirs = 0.0;
    for (auto _ : state) {
        if (engine.database == nullptr) {
            break;
        }
        const auto start = Clock::now();
        Ruviv::PBufferStream stream(file.data(), file.size());
        Ruviv::PObject* texture = reader(&stream, engine.database);
        if (texture == nullptr) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(static_cast<Ruviv::PTexture*>(texture)->getImageData(0));
        delete texture;
        const auto middle = Clock::now();
        if (!peer()) {
            state.SkipWithError("peer failed");
            break;
        }
        const double mine = std::chrono::duration<double>(middle - start).count();
        ours += mine;
        theirs += std::chrono::duration<double>(Clock::now() - middle).count();
        state.SetIterationTime(mine);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTexelBytes));
    if (theirs > 0.0) {
        state.counters["peer_ms"] = benchmark::Counter(theirs * 1000.0 / double(state.iterations()));
        state.counters["over_peer"] = benchmark::Counter(ours / theirs);
    }
}

void BM_TGADecode4096_BesideAllocateAndCopy(benchmark::State& state)
{
    const Bytes texels(kTexelBytes, 0x5A);
    decodeBesidePeer(state, benchTGA(), &Ruviv::readTGA, [&] { return allocateAndCopy(texels); });
}
BENCHMARK(BM_TGADecode4096_BesideAllocateAndCopy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BMPDecode4096_BesideAllocateAndCopy(benchmark::State& state)
{
    const Bytes texels(kTexelBytes, 0x5A);
    decodeBesidePeer(state, benchBMP(), &Ruviv::readBMP, [&] { return allocateAndCopy(texels); });
}
BENCHMARK(BM_BMPDecode4096_BesideAllocateAndCopy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JPEGDecode4096_BesideLibjpegTurbo(benchmark::State& state)
{
    const Bytes file = benchJPEG();
    decodeBesidePeer(state, file, &Ruviv::readJPG, [&] { return decodeWithLibjpeg(file); });
}
BENCHMARK(BM_JPEGDecode4096_BesideLibjpegTurbo)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

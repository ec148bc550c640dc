/*
 * Times two decoders against library peers on the same generated data: the engine's inflate beside
 * zlib's, and its PNG reader beside libpng's. Input is built from fixed seeds before the timed
 * loop, so both sides of a pair decode identical bytes. The inflate pair shares benchInput and
 * compress, and the PNG pair shares benchPNG, which has libpng write into a vector. Throughput is
 * counted in decoded bytes, not in compressed ones.
 */
#include "core/PBufferStream.h"
#include "framework/InflateDecoder.h"
#include "framework/PPNGReader.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// 16 MB of text-like bytes with stretches of noise: compresses to about a third.
Bytes benchInput(size_t size)
{
    static const char* const kWords[] = {"engine ",  "frame ", "render ", "node ",
                                         "texture ", "pass\n", "glyph "};
    Bytes bytes;
    bytes.reserve(size);
    uint32_t state = 1;
    while (bytes.size() < size) {
        // A linear congruential step whose unsigned overflow wraps modulo 2^32; the constant seed
        // makes the bytes the same in every run.
        state = state * 1664525u + 1013904223u;
        // The top four bits are zero for about one state in sixteen, and that draw becomes a run
        // of 64 noise bytes instead of a word.
        if ((state >> 28) == 0) {
            for (int i = 0; i < 64; ++i) {
                state = state * 1664525u + 1013904223u;
                bytes.push_back(static_cast<uint8_t>(state >> 24));
            }
            continue;
        }
        // The index comes from the upper half of the state because the low bits of such a
        // generator repeat with short periods.
        const char* word = kWords[(state >> 16) % 7];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    // The last word or noise run can pass the end, by up to 63 bytes for noise, so the surplus is
    // cut off here.
    bytes.resize(size);
    return bytes;
}

Bytes compress(const Bytes& input)
{
    // compressBound gives the worst-case length; compress2 reads size as the capacity and
    // overwrites it with the length written, which the resize below relies on.
    uLongf size = compressBound(input.size());
    Bytes output(size);
    compress2(output.data(), &size, input.data(), input.size(), 6);
    output.resize(size);
    return output;
}

struct Whole
{
    const Bytes* data;
    bool given;
};

// The decoder's user pointer must be the Whole given to start. The first call hands over the
// entire stream, and later calls leave the decoder's input as it is.
void refillWhole(Ruviv::InflateDecoder& decoder)
{
    auto* whole = static_cast<Whole*>(decoder.user);
    if (!whole->given) {
        whole->given = true;
        decoder.setInput(whole->data->data(), whole->data->size());
    }
}

void BM_Inflate_Ruviv(benchmark::State& state)
{
    const Bytes plain = benchInput(16 << 20);
    const Bytes packed = compress(plain);
    auto decoder = std::make_unique<Ruviv::InflateDecoder>();
    Bytes output(plain.size());
    for (auto _ : state) {
        // The given flag works once, so each iteration needs a new Whole; it stays in scope until
        // read has returned.
        Whole whole{&packed, false};
        decoder->start(&whole, &refillWhole);
        decoder->setOutput(output.data(), output.size());
        benchmark::DoNotOptimize(decoder->read());
    }
    // Compared after the loop, so the check costs no measured time and sees the output of the last
    // iteration.
    if (output != plain) {
        state.SkipWithError("output differs");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(BM_Inflate_Ruviv)->Unit(benchmark::kMillisecond);

// The peer: zlib's inflate of the same stream into the same buffer.
void BM_Inflate_Zlib(benchmark::State& state)
{
    const Bytes plain = benchInput(16 << 20);
    const Bytes packed = compress(plain);
    Bytes output(plain.size());
    for (auto _ : state) {
        // uncompress takes the capacity in size and replaces it with the decoded length, so it is
        // set again for each iteration.
        uLongf size = output.size();
        benchmark::DoNotOptimize(uncompress(output.data(), &size, packed.data(), packed.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(BM_Inflate_Zlib)->Unit(benchmark::kMillisecond);

void writeToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng falls back to its stdio flush when given a null one, which would treat the vector pointer
// as a FILE; an empty function prevents that.
void flushNothing(png_structp) {}

// A 2048 x 2048 RGBA image of smooth gradients with noise, written by libpng with its default
// filters and compression.
Bytes benchPNG()
{
    constexpr uint32_t kSize = 2048;
    Bytes pixels(size_t{kSize} * kSize * 4);
    uint32_t noise = 3;
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &pixels[(size_t{y} * kSize + x) * 4];
            p[0] = static_cast<uint8_t>(x / 8);
            p[1] = static_cast<uint8_t>(y / 8);
            // The sum can pass 255 and wrap: at x = y = 2047 the gradient is 4094 / 16 = 255, and
            // a noise of 3 gives 258, stored as 2.
            p[2] = static_cast<uint8_t>((x + y) / 16 + (noise >> 30));
            p[3] = 255;
        }
    }
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &file, &writeToVector, &flushNothing);
    png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < kSize; ++y) {
        png_write_row(png, &pixels[size_t{y} * kSize * 4]);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

void BM_PNGDecode2048_Ruviv(benchmark::State& state)
{
    const Bytes file = benchPNG();
    Bytes texels(size_t{2048} * 2048 * 4);
    for (auto _ : state) {
        // Stream and reader are rebuilt per iteration, so parsing the chunks is timed along with
        // decoding the pixels.
        Ruviv::PBufferStream stream(file.data(), file.size());
        Ruviv::PPNGReader reader;
        if (reader.readChunks(&stream) != Ruviv::PE_RESULT_NO_ERROR ||
            reader.decode(texels.data()) != Ruviv::PE_RESULT_NO_ERROR) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(texels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texels.size()));
}
BENCHMARK(BM_PNGDecode2048_Ruviv)->Unit(benchmark::kMillisecond);

// The peer: libpng's simplified reader decoding the same file to RGBA.
void BM_PNGDecode2048_Libpng(benchmark::State& state)
{
    const Bytes file = benchPNG();
    Bytes texels(size_t{2048} * 2048 * 4);
    for (auto _ : state) {
        // libpng requires the structure zeroed and its version set before the read begins.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // Beginning the read fills in the file's own format, so the wanted one has to be set
        // between the two calls.
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, texels.data(), 0, nullptr);
        benchmark::DoNotOptimize(texels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texels.size()));
}
BENCHMARK(BM_PNGDecode2048_Libpng)->Unit(benchmark::kMillisecond);

} // namespace

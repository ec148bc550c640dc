/*
 * Times vertex skinning, triangle culling and float-to-half conversion, with plain loops or memory
 * copies as yardsticks for skinning and conversion. Each benchmark fills its buffers before the
 * timed loop from a generator with a fixed seed or with constants, so runs work on the same data.
 * The engine kernels take arrays of untyped stream pointers, whose order must match what the
 * kernel expects. After each pass the output is marked as used and memory as clobbered, so the
 * compiler cannot drop the work. Item and byte counts are set at the end, so that a kernel and its
 * yardstick can be compared as rates.
 */
#include "animation/PModifier.h"
#include "animation/PModifierConversion.h"
#include "animation/PModifierCullTri.h"
#include "animation/PModifierKernels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The per-frame vertex kernels at a realistic size: skinning 100,000 vertices of four influences
// beside a plain scalar loop over the same data and a memcpy of the bytes the kernel reads and
// writes; culling 100,000 triangles; converting 1,000,000 floats to halves beside a memcpy of the
// floats.
namespace {

constexpr uint32_t kVertices = 100000;
// Must stay at 256 or below, because a joint index is stored in one byte.
constexpr uint32_t kJoints = 32;
constexpr uint32_t kTriangles = 100000;
constexpr uint32_t kHalfValues = 1000000;

// A linear congruential generator that relies on unsigned wraparound and returns bits 16 to 30, a
// value from 0 to 32767. From state 1 the next state is 2745024, which returns 41.
uint32_t nextRandom(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}

// Maps 0 to -1 and 32767 to 1, both ends included. Zero itself cannot come out, since it would
// need the value 16383.5.
float randomUnit(uint32_t& state)
{
    return static_cast<float>(nextRandom(state)) / 32767.0f * 2.0f - 1.0f;
}

// Input and output streams for one skinning pass, tightly packed: three floats per position and
// normal, four weights and four joint indices per vertex, sixteen floats per palette matrix.
struct SkinData
{
    SkinData()
        : positions(3 * kVertices), normals(3 * kVertices), weights(4 * kVertices), indices(4 * kVertices),
          palette(16 * kJoints), outPositions(3 * kVertices), outNormals(3 * kVertices)
    {
        uint32_t state = 1;
        for (float& v : positions) {
            v = randomUnit(state);
        }
        for (float& v : normals) {
            v = randomUnit(state);
        }
        for (uint32_t i = 0; i < kVertices; ++i) {
            float sum = 0;
            for (uint32_t k = 0; k < 4; ++k) {
                weights[4 * i + k] = std::fabs(randomUnit(state));
                sum += weights[4 * i + k];
                indices[4 * i + k] = static_cast<uint8_t>(nextRandom(state) % kJoints);
            }
            // Scales the four weights to a sum of 1, so the blended matrix keeps a bottom row of
            // 0, 0, 0, 1. The sum is above zero because randomUnit gives no zero.
            for (uint32_t k = 0; k < 4; ++k) {
                weights[4 * i + k] /= sum;
            }
        }
        for (uint32_t j = 0; j < kJoints; ++j) {
            const float a = static_cast<float>(j) * 0.1f;
            // Stored column by column: a turn of 0.1 * j radians about z, then a translation of j
            // along x in element 12.
            const float m[16] = {std::cos(a), std::sin(a), 0, 0, -std::sin(a),          std::cos(a), 0, 0,
                                 0,           0,           1, 0, static_cast<float>(j), 0,           0, 1};
            std::memcpy(palette.data() + 16 * j, m, sizeof(m));
        }
    }

    // Per vertex 10 floats are read and 6 written, 64 bytes, plus 4 index bytes: 68 bytes, or
    // 6,800,000 for a pass. The palette is not counted.
    size_t bytesMoved() const { return kVertices * (3 + 3 + 4 + 3 + 3) * sizeof(float) + kVertices * 4; }

    std::vector<float> positions, normals, weights;
    std::vector<uint8_t> indices;
    std::vector<float> palette;
    std::vector<float> outPositions, outNormals;
};

void BM_SkinKernel(benchmark::State& state)
{
    SkinData data;
    // The stream order is fixed: positions, normals, weights, indices in, then positions and
    // normals out.
    const void* inputs[] = {data.positions.data(), data.normals.data(), data.weights.data(),
                            data.indices.data()};
    void* outputs[] = {data.outPositions.data(), data.outNormals.data()};
    for (auto _ : state) {
        Ruviv::skinPositionNormal(data.palette.data(), kVertices, inputs, outputs,
                                  Ruviv::PModifierStreamContext{});
        benchmark::DoNotOptimize(data.outPositions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t{state.iterations()} * kVertices);
    state.SetBytesProcessed(int64_t{state.iterations()} * static_cast<int64_t>(data.bytesMoved()));
}
BENCHMARK(BM_SkinKernel)->Unit(benchmark::kMicrosecond);

// The peer: the textbook loop, a blended matrix per vertex applied to the position and the first
// joint's rotation to the normal.
void BM_SkinPlainScalarLoop(benchmark::State& state)
{
    SkinData data;
    for (auto _ : state) {
        for (uint32_t v = 0; v < kVertices; ++v) {
            // Three rows of four columns; the constant bottom row is left out. Column c starts at
            // 3 * c here but at 4 * c in the palette, so a joint's x translation moves from
            // element 12 to element 9.
            float blended[12] = {};
            for (uint32_t k = 0; k < 4; ++k) {
                const float* m = data.palette.data() + 16 * data.indices[4 * v + k];
                const float w = data.weights[4 * v + k];
                for (uint32_t c = 0; c < 4; ++c) {
                    for (uint32_t r = 0; r < 3; ++r) {
                        blended[3 * c + r] += w * m[4 * c + r];
                    }
                }
            }
            const float* p = data.positions.data() + 3 * v;
            const float* n = data.normals.data() + 3 * v;
            const float* first = data.palette.data() + 16 * data.indices[4 * v];
            for (uint32_t r = 0; r < 3; ++r) {
                // The last column is added unscaled, as a position has an implied fourth component
                // of 1. The normal takes no translation and no weights.
                data.outPositions[3 * v + r] =
                    blended[r] * p[0] + blended[3 + r] * p[1] + blended[6 + r] * p[2] + blended[9 + r];
                data.outNormals[3 * v + r] = first[r] * n[0] + first[4 + r] * n[1] + first[8 + r] * n[2];
            }
        }
        benchmark::DoNotOptimize(data.outPositions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t{state.iterations()} * kVertices);
    state.SetBytesProcessed(int64_t{state.iterations()} * static_cast<int64_t>(data.bytesMoved()));
}
BENCHMARK(BM_SkinPlainScalarLoop)->Unit(benchmark::kMicrosecond);

// The limit: copying as many bytes as the kernel reads and writes.
void BM_SkinBytesMemcpy(benchmark::State& state)
{
    SkinData data;
    // A copy reads and writes each byte, so copying half the total, 3,400,000 bytes, moves the
    // same 6,800,000 as the skinning pass. SkinData is built here just for that figure.
    const size_t bytes = data.bytesMoved() / 2;
    std::vector<uint8_t> from(bytes, 1);
    std::vector<uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t{state.iterations()} * static_cast<int64_t>(data.bytesMoved()));
}
BENCHMARK(BM_SkinBytesMemcpy)->Unit(benchmark::kMicrosecond);

// A grid of triangles in front of a camera at (0, 0, 5) with an identity view-projection: the box
// straddles the frustum, half the triangles face away, some lie outside.
void BM_CullTriangles(benchmark::State& state)
{
    // The grid has 317 * 317 = 100489 vertices and 316 * 316 = 99856 cells. With one triangle per
    // cell, the last 144 of the 100,000 triangles start again at the first row.
    constexpr uint32_t kSide = 317;
    std::vector<float> positions;
    std::vector<float> normals;
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            positions.insert(positions.end(), {static_cast<float>(x) / 100.0f - 2.0f,
                                               static_cast<float>(y) / 100.0f - 2.0f, 0.0f});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
        }
    }
    std::vector<uint16_t> indices;
    uint32_t seed = 7;
    for (uint32_t t = 0; indices.size() < 3 * kTriangles; ++t) {
        const uint32_t x = t % (kSide - 1);
        const uint32_t y = (t / (kSide - 1)) % (kSide - 1);
        // Indices are 16 bits wide, so they wrap: row 206, column 234 gives 206 * 317 + 234 =
        // 65536, which becomes 0. Later cells reuse the first vertices, and triangles at the wrap
        // join both ends of the range.
        const auto i0 = static_cast<uint16_t>((y * kSide + x) % 65536);
        const auto i1 = static_cast<uint16_t>((i0 + 1) % 65536);
        const auto i2 = static_cast<uint16_t>((i0 + kSide) % 65536);
        // A random bit picks the winding. Within a cell, i0, i1, i2 runs counterclockwise seen
        // from the camera on +z, and swapping the last two turns the triangle away.
        if (nextRandom(seed) & 1) {
            indices.insert(indices.end(), {i0, i1, i2});
        } else {
            indices.insert(indices.end(), {i0, i2, i1});
        }
    }
    // No index can exceed 65535, so the vertices past the first 65536 are not handed to the
    // kernel.
    const auto vertexCount = static_cast<uint32_t>(std::min<size_t>(positions.size() / 3, 65536));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    // The box is wider than the grid, whose coordinates run from -2 to 1.16, so it encloses every
    // vertex.
    const float minimum[3] = {-2, -2, 0};
    const float maximum[3] = {2, 2, 0};
    Ruviv::PCullTriParameters block;
    Ruviv::buildCullParametersWorld(camera, identity, identity, minimum, maximum, block);
    const Ruviv::PModifier* cull = Ruviv::getCullTriModifier(4);
    // One count for each input stream, in the order of inputs below: positions, normals, indices.
    const uint32_t counts[3] = {vertexCount, vertexCount, static_cast<uint32_t>(indices.size())};
    uint32_t sizes[3];
    (void)cull->getPacketSizing()(0, counts, sizes);
    // The sizing call above must come first, as it fills in the size of the scratch buffer that
    // the kernel is given through work.
    std::vector<uint8_t> temporary(sizes[2]);
    std::vector<float> outPositions(3 * size_t{vertexCount});
    std::vector<float> outNormals(3 * size_t{vertexCount});
    // As long as the input, so there is room even if every triangle is kept.
    std::vector<uint16_t> outIndices(indices.size());
    const void* inputs[] = {positions.data(), normals.data(), indices.data()};
    void* outputs[] = {outPositions.data(), outNormals.data(), outIndices.data()};
    Ruviv::PModifierPacketWork work;
    work.temporaryBuffer = temporary.data();
    // The result is kept in memory: with DoNotOptimize on a plain local, the read after the loop
    // saw 0 in the sanitizer build.
    std::vector<uint64_t> kept(1);
    for (auto _ : state) {
        kept[0] = cull->getPacketKernel()(&block, counts, inputs, outputs, work);
        benchmark::DoNotOptimize(kept.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t{state.iterations()} * kTriangles);
    // The upper 32 bits of the result are taken as an index count, three to a triangle: 150000
    // there reads as 50000 triangles. The value comes from the last iteration.
    state.counters["keptTriangles"] = static_cast<double>(kept[0] >> 32) / 3.0;
}
BENCHMARK(BM_CullTriangles)->Unit(benchmark::kMicrosecond);

void BM_FloatToHalfKernel(benchmark::State& state)
{
    std::vector<float> in(kHalfValues);
    uint32_t seed = 3;
    for (float& v : in) {
        // Values lie between -1000 and 1000, well inside the half range, whose largest finite
        // value is 65504, so none overflows to infinity.
        v = randomUnit(seed) * 1000.0f;
    }
    std::vector<uint16_t> out(kHalfValues);
    const Ruviv::PModifier* toHalf = Ruviv::getConversionModifier(0);
    const void* inputs[] = {in.data()};
    void* outputs[] = {out.data()};
    for (auto _ : state) {
        toHalf->getStreamKernel()(nullptr, kHalfValues, inputs, outputs, Ruviv::PModifierStreamContext{});
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t{state.iterations()} * kHalfValues);
    // Each value is 4 bytes read and 2 written.
    state.SetBytesProcessed(int64_t{state.iterations()} * kHalfValues * 6);
}
BENCHMARK(BM_FloatToHalfKernel)->Unit(benchmark::kMicrosecond);

// The limit: copying the floats.
void BM_FloatToHalfMemcpyPeer(benchmark::State& state)
{
    // The contents do not matter to a copy, so one constant is enough.
    std::vector<float> in(kHalfValues, 1.0f);
    std::vector<float> out(kHalfValues);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), kHalfValues * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t{state.iterations()} * kHalfValues);
    // Each value is 4 bytes read and 4 written, against 6 in all for the conversion, so the items
    // per second compare more directly than the bytes.
    state.SetBytesProcessed(int64_t{state.iterations()} * kHalfValues * 8);
}
BENCHMARK(BM_FloatToHalfMemcpyPeer)->Unit(benchmark::kMicrosecond);

} // namespace

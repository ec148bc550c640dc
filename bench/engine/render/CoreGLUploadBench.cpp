/*
 * Measures how fast a 2048 x 2048 mipmapped texture and a 16 MB vertex buffer go to GL, with a
 * plain memcpy beside each as the yardstick. The upload benchmarks open a GL session, fill their
 * object once, bind it once untimed, then repeat three steps: mark dirty, bind, glFinish. The
 * memcpy peers need no session. All four report bytes per second, so the two of a pair can be
 * compared directly.
 */
#include "GLBenchSession.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "render/PDataBlock.h"
#include "render/PRenderModule.h"
#include "render/PRenderType.h"
#include "render/PTexture.h"
#include "window/GLWindow.h"

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using GLBench::GLSession;

constexpr uint32_t kTextureSize = 2048;
constexpr uint32_t kTextureMips = 11;
constexpr uint32_t kVertexBytes = 16u << 20;

// Adds up the square levels at four bytes a texel: 16,777,216 for 2048, 4,194,304 for 1024, and so
// on down to 4 for the single texel, 22,369,620 in all. Halving 1 gives 0, which ends the loop.
uint64_t textureChainBytes()
{
    uint64_t bytes = 0;
    for (uint32_t size = kTextureSize; size >= 1; size /= 2) {
        bytes += static_cast<uint64_t>(size) * size * 4;
    }
    return bytes;
}

void BM_TextureUploadU8x4WithMips(benchmark::State& state)
{
    GLSession session(state);
    // A session that failed has already recorded its error in the state and left database null, so
    // returning is enough.
    if (session.database == nullptr) {
        return;
    }
    PTexture* texture = nullptr;
    if (session.database->createObject("texture", texture) != PE_RESULT_NO_ERROR ||
        texture->initialise2D(kTextureSize, kTextureSize, kTexelFormatU8x4, kTextureMips) !=
            PE_RESULT_NO_ERROR) {
        state.SkipWithError("no texture");
        return;
    }
    texture->setAutomipmap(false);
    // One fill from level 0 over the chain's size relies on the levels lying back to back in
    // memory.
    std::memset(texture->getImageData(0), 0x5A, texture->getChainSize());
    (void)texture->bind(*session.renderInterface);
    // The bind before the loop is untimed, so whatever a first bind does extra stays out of the
    // result.
    for (auto _ : state) {
        texture->markBindingsDirty(true, false);
        benchmark::DoNotOptimize(texture->bind(*session.renderInterface));
        // GL calls may return before their work is done; waiting here keeps the transfer inside
        // the timed pass.
        glFinish();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texture->getChainSize()));
}
BENCHMARK(BM_TextureUploadU8x4WithMips)->Unit(benchmark::kMillisecond);

void BM_TextureUploadU8x4WithMipsPeerMemcpy(benchmark::State& state)
{
    const uint64_t bytes = textureChainBytes();
    std::vector<uint8_t> source(bytes, 0x5A);
    // Both vectors are written when constructed, so the first touch of their pages is not timed.
    std::vector<uint8_t> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_TextureUploadU8x4WithMipsPeerMemcpy)->Unit(benchmark::kMillisecond);

void BM_VertexBufferUpload16MB(benchmark::State& state)
{
    GLSession session(state);
    if (session.database == nullptr) {
        return;
    }
    PDataBlock* block = nullptr;
    // A float4 takes 16 bytes, so 16 MB makes 1,048,576 vertices.
    if (session.database->createObject("vertices", block) != PE_RESULT_NO_ERROR ||
        block->initSingleStream(kVertexBytes / 16, getRenderDataType(kDataTypeFloat4),
                                &PRenderType::vertex) != PE_RESULT_NO_ERROR) {
        state.SkipWithError("no data block");
        return;
    }
    std::memset(block->getData(), 0x3C, block->getSize());
    (void)block->bind(*session.renderInterface);
    for (auto _ : state) {
        block->markBindingsDirty(true, false);
        benchmark::DoNotOptimize(block->bind(*session.renderInterface));
        glFinish();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * block->getSize());
}
BENCHMARK(BM_VertexBufferUpload16MB)->Unit(benchmark::kMillisecond);

void BM_VertexBufferUpload16MBPeerMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(kVertexBytes, 0x3C);
    std::vector<uint8_t> target(kVertexBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kVertexBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kVertexBytes);
}
BENCHMARK(BM_VertexBufferUpload16MBPeerMemcpy)->Unit(benchmark::kMillisecond);

} // namespace

#include "Levels/ChunkCellGrid.h"
#include "Levels/ChunkRegionGrid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 128;

// A 256 x 128 chunk's two regions, as the companion files give them: the up side above a wavy split
// row, the down side below it, and a few pockets of the other side on each.
struct TypicalChunk
{
    TypicalChunk() : cells(kWidth, kHeight), up(0, &cells), down(1, &cells)
    {
        for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t split = kHeight / 2 + int32_t(std::lround(12.0 * std::sin(x * 0.07)));
            for (int32_t y = 0; y < kHeight; ++y) {
                const bool pocket = (x / 16) % 3 == 1 && std::abs(y - split) > 20 && std::abs(y - split) < 28;
                ((y < split) != pocket ? up : down).markCell(x, y);
            }
        }
    }
    ChunkCellGrid cells;
    ChunkRegionGrid up;
    ChunkRegionGrid down;
};

// Every other cell in region 0: 16,384 one-cell rectangles, none of which merges.
struct Checkerboard
{
    Checkerboard() : cells(kWidth, kHeight), region(0, &cells)
    {
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = (y % 2); x < kWidth; x += 2) {
                region.markCell(x, y);
            }
        }
    }
    ChunkCellGrid cells;
    ChunkRegionGrid region;
};

void BM_MergeCellsTypical(benchmark::State& state)
{
    TypicalChunk chunk;
    for (auto _ : state) {
        chunk.up.mergeCells();
        chunk.down.mergeCells();
        benchmark::DoNotOptimize(chunk.up.getRectangles().data());
        benchmark::DoNotOptimize(chunk.down.getRectangles().data());
    }
    state.counters["rectangles"] = double(chunk.up.getRectangles().size() + chunk.down.getRectangles().size());
}
BENCHMARK(BM_MergeCellsTypical)->Unit(benchmark::kMillisecond);

void BM_MergeCellsCheckerboard(benchmark::State& state)
{
    Checkerboard board;
    for (auto _ : state) {
        board.region.mergeCells();
        benchmark::DoNotOptimize(board.region.getRectangles().data());
    }
    state.counters["rectangles"] = double(board.region.getRectangles().size());
}
BENCHMARK(BM_MergeCellsCheckerboard)->Unit(benchmark::kMillisecond);

// The peer: one column-wise pass asking every cell whether the region owns it, as the merge must.
void BM_OnePassOverTheCells(benchmark::State& state)
{
    Checkerboard board;
    for (auto _ : state) {
        int32_t owned = 0;
        for (int32_t x = 0; x < kWidth; ++x) {
            for (int32_t y = 0; y < kHeight; ++y) {
                owned += board.region.ownsCell(x, y) ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(owned);
    }
}
BENCHMARK(BM_OnePassOverTheCells)->Unit(benchmark::kMillisecond);

} // namespace

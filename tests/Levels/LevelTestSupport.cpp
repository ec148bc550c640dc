/*
 * Builds level chunks from small plans and steers their loading, so tests can drive a level
 * without chunk files. A reader from readPlans runs on a loading thread, passes the optional gate
 * and then calls buildChunk. Meanwhile the test thread steps the level with stepUntil or
 * streamAll. The two sides meet in ReadGate, whose mutex guards its held names and counters.
 */
#include "LevelTestSupport.h"

#include "SplitFile.h"

#include "Levels/ChunkRegionGrid.h"
#include "Levels/ChunkSlot.h"
#include "Levels/LevelChunk.h"
#include "Levels/OrphanedChunkLoadThreads.h"

#include "Foundation/BinaryFile.h"
#include "Foundation/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace LevelsTest {

namespace {

constexpr auto kPatience = std::chrono::seconds(10);

} // namespace

bool LevelClient::isInGravityLeak(const Vector2& point)
{
    // Compares squared lengths, so no root is needed, and the rim counts as inside: with radius 2,
    // a point 2 away gives 4 <= 4.
    return std::any_of(leaks.begin(), leaks.end(), [&point](const auto& leak) {
        return (point - leak.first).lengthSqr() <= leak.second * leak.second;
    });
}

std::unique_ptr<LevelChunk> buildChunk(Level* level, const std::string& name, const ChunkPlan& plan)
{
    auto chunk = std::make_unique<LevelChunk>(level, Vector2i(plan.width, plan.height), name);
    chunk->setEdgeRows(plan.leftEdgeRow, plan.rightEdgeRow);
    // Gates go in through the split's fifth list, before the plan's own kinds are set cell by
    // cell.
    if (!plan.warpGates.empty()) {
        BinaryFile file(splitFile({{}, {}, {}, {}, plan.warpGates}));
        chunk->loadSplitGeometry(file);
    }
    for (const auto& [cell, kind] : plan.kinds) {
        chunk->setCellKind(cell.first, cell.second, kind);
    }
    if (!plan.upSide.empty()) {
        ChunkRegionGrid* up = chunk->addRegion();
        up->setKind(ChunkRegionGrid::kUp);
        for (const Rectanglei& area : plan.upSide) {
            // Right and bottom are exclusive: left 2 and right 4 mark columns 2 and 3. Merging
            // waits until every rectangle is marked.
            for (int32_t y = area.top; y < area.bottom; ++y) {
                for (int32_t x = area.left; x < area.right; ++x) {
                    up->markCell(x, y);
                }
            }
        }
        up->mergeCells();
    }
    // Runs last, so the callback finds the edge rows, kinds and up-side region already in place.
    if (plan.fill) {
        plan.fill(*chunk);
    }
    return chunk;
}

void ReadGate::hold(const std::string& chunkName)
{
    std::lock_guard<std::mutex> lock(mutex);
    held.insert(chunkName);
}

void ReadGate::open(const std::string& chunkName)
{
    {
        // The inner scope frees the mutex before the notify, so a woken read can take it at once.
        std::lock_guard<std::mutex> lock(mutex);
        held.erase(chunkName);
    }
    changed.notify_all();
}

bool ReadGate::pass(const std::string& chunkName)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Counted before the wait, so a held read is already started and running. Two overlapping
    // reads of one chunk give a peak of 2; one after the other, they leave it at 1.
    ++starts[chunkName];
    int32_t& now = ++running[chunkName];
    peak[chunkName] = std::max(peak[chunkName], now);
    bool cancelled = false;
    // The cancel request is a flag, not a wake-up: it is looked at every millisecond.
    while (held.count(chunkName) != 0 && !(cancelled = isThreadCancelRequested())) {
        // Waiting releases the mutex, which lets open() and other reads get in.
        changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    --running[chunkName];
    return !cancelled;
}

int32_t ReadGate::mostAtOnce(const std::string& chunkName)
{
    std::lock_guard<std::mutex> lock(mutex);
    return peak[chunkName];
}

int32_t ReadGate::started(const std::string& chunkName)
{
    std::lock_guard<std::mutex> lock(mutex);
    return starts[chunkName];
}

ChunkReadFunction readPlans(const std::map<std::string, ChunkPlan>& plans, ReadGate* gate)
{
    return [&plans, gate](Level* level, const std::string& chunkName) {
        if (gate != nullptr && !gate->pass(chunkName)) {
            // A cancelled read still hands back a chunk, an empty one, rather than null.
            return std::make_unique<LevelChunk>(level, Vector2i(0, 0), chunkName);
        }
        auto found = plans.find(chunkName);
        return found != plans.end() ? buildChunk(level, chunkName, found->second)
                                    : std::make_unique<LevelChunk>(level, Vector2i(0, 0), chunkName);
    };
}

void stepUntil(Level& level, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        // A fatal assertion returns from this helper only, so the caller carries on after the
        // failure is recorded.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "the level's loads did not get there in time";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        level.updateSlots(0.0f);
    }
}

void drainOrphans()
{
    OrphanedChunkLoadThreads& orphans = OrphanedChunkLoadThreads::getInstance();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (orphans.size() != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "orphaned loads did not end in time";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        orphans.poll();
    }
}

void streamAll(Level& level, const std::vector<std::string>& chunkNames, int32_t column)
{
    // The last index is inclusive: three names give 0 to 2.
    ASSERT_TRUE(level.loadSavedLevel(chunkNames, column, 0, int32_t(chunkNames.size()) - 1));
    stepUntil(level, [&level] { return !level.isLoading(); });
    ASSERT_TRUE(level.integrateLoadedChunks(1.0f / 60.0f, true));
}

} // namespace LevelsTest

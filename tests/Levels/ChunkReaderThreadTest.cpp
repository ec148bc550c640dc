#include "ChunkMapFixture.h"

#include "Levels/ChunkLoadDelay.h"
#include "Levels/ChunkMapReader.h"
#include "Levels/ChunkRegionGrid.h"
#include "Levels/LevelChunk.h"

#include "Foundation/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace LevelsTest;

namespace {

std::atomic<int> steps{0};
std::atomic<bool> cancelled{false};
std::atomic<bool> finished{false};

// The first step waits until the loader's thread has been asked to cancel.
void sleepUntilCancelled(uint32_t)
{
    ++steps;
    while (!cancelled.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void delayedLoad(void*)
{
    sleepFakeLoad(10000, sleepUntilCancelled);
    finished = true;
}

TEST(ChunkLoadDelayThread, ACancelledLoadStopsSleepingAfterTheCurrentStep)
{
    const int thread = createThread(delayedLoad, nullptr, 0);
    ASSERT_NE(thread, 0);
    while (steps.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cancelThread(thread);
    cancelled = true;
    ASSERT_TRUE(joinThread(thread));
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(steps.load(), 1);
}

using ChunkReaderThreads = ChunkMapFixture;

// Loads of different chunks run at once, each on its own thread with its own reader, as the level's
// chunk slots run them.
TEST_F(ChunkReaderThreads, ChunksLoadAtTheSameTimeOnTheirOwnThreads)
{
    const std::vector<std::string> names{"chunks/a", "chunks/b", "chunks/c"};
    for (size_t i = 0; i < names.size(); ++i) {
        const int32_t width = int32_t(i) + 2;
        const std::string text =
            mapText(width, 2,
                    " <objectgroup name=\"g\">\n  <object name=\"door\" type=\"trigger\" "
                    "x=\"0\" y=\"0\" width=\"32\" height=\"32\"/>\n </objectgroup>\n");
        writeMap(names[i], text);
        writeShippedCompanion(
            names[i], text,
            companionBody({{}, {}, {}, {}, {}},
                          regionSection({{0, 1}}, 2, width, std::vector<int8_t>(size_t(width) * 2, 0))));
    }
    std::vector<std::unique_ptr<LevelChunk>> chunks(names.size());
    std::vector<std::thread> loads;
    for (size_t i = 0; i < names.size(); ++i) {
        loads.emplace_back([&chunks, &names, i] {
            ChunkMapReader reader;
            chunks[i] = reader.readChunk(nullptr, names[i]);
        });
    }
    for (std::thread& load : loads) {
        load.join();
    }
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(chunks[i]->getSize(), Vector2i(int32_t(i) + 2, 2));
        ASSERT_EQ(chunks[i]->getRegions().size(), 1u);
        EXPECT_EQ(chunks[i]->getRegions()[0]->getRectangles().size(), 1u);
        EXPECT_EQ(chunks[i]->getTriggerRegions().size(), 1u);
    }
    EXPECT_TRUE(compiler.calls.empty());
}

} // namespace

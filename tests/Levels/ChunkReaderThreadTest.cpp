/*
 * Checks chunk loads that run on threads of their own. One test cancels a load in the middle of
 * its delay and counts the steps it takes, with atomics and the cancel request linking the two
 * threads. The other tests write every map and its companion first, then start one thread per
 * chunk, each filling its own element of a vector sized beforehand, and read the results only
 * after all threads are joined. The empty compiler call list at the end shows that the loads
 * needed no compile.
 */
#include "ChunkMapFixture.h"

#include "Levels/ChunkLoadDelay.h"
#include "Levels/ChunkMapReader.h"
#include "Levels/ChunkRegionGrid.h"
#include "Levels/DecorationObjects.h"
#include "Levels/DecorationSets.h"
#include "Levels/LevelChunk.h"

#include "Server/ObjectData.h"

#include "Foundation/ContentPaths.h"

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

// The test waits for this to leave 0 before it cancels, so the request meets a load that is
// already inside its first step.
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
    // Once cancelled is set the step function returns at once, so a delay that ignored the request
    // would run on and push steps past 1.
    sleepFakeLoad(10000, sleepUntilCancelled);
    // Reached only when the delay returns normally, which shows that cancelling does not end the
    // thread inside the sleep.
    finished = true;
}

TEST(ChunkLoadDelayThread, ACancelledLoadStopsSleepingAfterTheCurrentStep)
{
    const int thread = createThread(delayedLoad, nullptr, 0);
    ASSERT_NE(thread, 0);
    while (steps.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The request must come before the flag. The other way round, the first step could return and
    // a second one start before the thread was asked to cancel.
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
        // The widths 2, 3 and 4 differ by chunk, so a result stored in the wrong element fails the
        // size check.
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
        // The index is copied because the loop changes it while the thread runs. The vectors can
        // be captured by reference since they outlive the joins.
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

// Loading threads look models up in the decoration set table while the main thread reads a set again.
TEST_F(ChunkReaderThreads, LoadsReadTheDecorationSetTableWhileASetIsReadAgain)
{
    writeRootFile(getDecorationSetPath("machines"), "gear\npiston\n");
    writeRootFile(getDecorationSetPath("deco palms"), "palm\n");
    loadDecorationSet("machines");
    loadDecorationSet("deco palms");
    const std::string text = mapText(
        8, 4,
        " <tileset firstgid=\"1\" name=\"machines\" tilewidth=\"32\" tileheight=\"32\">\n"
        "  <image source=\"m.png\" width=\"64\" height=\"32\"/>\n </tileset>\n"
        " <tileset firstgid=\"3\" name=\"deco palms\" tilewidth=\"32\" tileheight=\"32\">\n"
        "  <image source=\"p.png\" width=\"32\" height=\"32\"/>\n </tileset>\n"
        " <objectgroup name=\"g\">\n"
        "  <object gid=\"2\" x=\"0\" y=\"32\"><properties><property name=\"depth\" value=\"1\"/></properties>"
        "</object>\n  <object gid=\"1\" x=\"32\" y=\"32\"/>\n  <object gid=\"3\" x=\"64\" y=\"32\"/>\n"
        " </objectgroup>\n");
    const std::vector<std::string> names{"chunks/a", "chunks/b", "chunks/c"};
    for (const std::string& name : names) {
        writeMap(name, text);
        writeShippedCompanion(
            name, text,
            companionBody({{}, {}, {}, {}, {}}, regionSection({}, 4, 8, std::vector<int8_t>(32, -1))));
    }
    std::vector<std::unique_ptr<LevelChunk>> chunks(names.size());
    std::vector<std::thread> loads;
    for (size_t i = 0; i < names.size(); ++i) {
        loads.emplace_back([&chunks, &names, i] {
            ChunkMapReader reader;
            chunks[i] = reader.readChunk(nullptr, names[i]);
        });
    }
    // The file's content stays the same, so a lookup must find the same names whether it comes
    // before or after one of these reads.
    for (int i = 0; i < 20; ++i) {
        loadDecorationSet("machines");
    }
    for (std::thread& load : loads) {
        load.join();
    }
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_EQ(chunks[i]->getObjectData().size(), 1u);
        const auto* machine = dynamic_cast<const MachineData*>(chunks[i]->getObjectData()[0].get());
        ASSERT_NE(machine, nullptr);
        EXPECT_EQ(machine->getName(), "piston");
        const DecorationObjects& decorations = chunks[i]->getDecorations();
        ASSERT_EQ(decorations.getCount(), 2u);
        EXPECT_EQ(decorations.at(0).getModelName(), "gear");
        EXPECT_EQ(decorations.at(1).getModelName(), "palm");
    }
    EXPECT_TRUE(compiler.calls.empty());
}

} // namespace

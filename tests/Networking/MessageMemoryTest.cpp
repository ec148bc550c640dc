#include "Networking/MessageMemory.h"

#include "Networking/LevelFlowMessages.h"
#include "Networking/ServerTukPacket.h"

#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Every size up to past the largest pooled class: each block holds all its bytes, made new or kept,
// so the sanitizer would catch a class smaller than its sizes.
TEST(MessageMemory, EveryBlockHoldsItsSizeWhetherNewOrKept)
{
    for (size_t size = 1; size <= 300; ++size) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        std::vector<void*> blocks;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 3; ++i) {
                void* block = allocateMessageMemory(size);
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
                std::memset(block, 0xA5, size);
                blocks.push_back(block);
            }
            for (void* block : blocks) {
                freeMessageMemory(block, size);
            }
            blocks.clear();
        }
    }
    freeMessageMemory(nullptr, 16);
}

#if defined(__SANITIZE_ADDRESS__)
// A kept block is poisoned until it is handed out again, so a message used after its delete is
// still caught by the address sanitizer.
TEST(MessageMemory, AKeptBlockIsPoisonedUntilHandedOutAgain)
{
    auto* packet = new ServerTukPacket();
    void* block = packet;
    delete packet;
    EXPECT_TRUE(__asan_address_is_poisoned(block));
    auto* again = new ServerTukPacket();
    EXPECT_FALSE(__asan_address_is_poisoned(again));
    delete again;
}

// A leak check in the middle of a run (as the fuzzer makes after an input) finds no kept block lost:
// each links to the next through a word the checker reads.
TEST(MessageMemory, ALeakCheckWhileBlocksAreKeptFindsNoneLost)
{
    std::vector<std::unique_ptr<NetworkMessage>> made;
    for (int i = 0; i < 5; ++i) {
        made.push_back(std::make_unique<ServerTukPacket>());
    }
    made.clear();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}
#endif

// Messages made on one thread and deleted on another: each thread keeps what it freed and gives it
// back when it ends (the leak checker sees a block lost with its thread), and messages stay whole.
TEST(MessageMemory, MessagesCrossThreadsAndEachThreadGivesItsBlocksBack)
{
    constexpr int kMessages = 3000;
    std::vector<std::unique_ptr<NetworkMessage>> made;
    for (int i = 0; i < kMessages; ++i) {
        auto tuk = std::make_unique<ServerTukPacket>();
        tuk->runtimeId = uint32_t(i);
        made.push_back(std::move(tuk));
        made.push_back(std::make_unique<LoadingCompleteMessage>());
    }
    std::vector<std::unique_ptr<NetworkMessage>> kept;
    std::thread worker([&] {
        // Freed here beyond the bound of a class, then more made and freed on this thread.
        made.clear();
        for (int i = 0; i < kMessages; ++i) {
            kept.push_back(std::make_unique<ServerTukPacket>());
        }
        for (int i = 0; i < kMessages / 2; ++i) {
            kept.pop_back();
        }
    });
    worker.join();
    ASSERT_EQ(kept.size(), size_t(kMessages / 2));
    for (size_t i = 0; i < kept.size(); ++i) {
        static_cast<ServerTukPacket&>(*kept[i]).runtimeId = uint32_t(i);
    }
    EXPECT_EQ(static_cast<ServerTukPacket&>(*kept.back()).runtimeId, uint32_t(kept.size() - 1));
    kept.clear();
}

// Messages a thread never freed before its process ends, deleted by a static destructor at exit
// (after the thread's own thread-local objects are gone), go back to the heap: under the leak
// checker the child would otherwise end on a leak report instead of its exit code.
TEST(MessageMemory, MessagesFreedFirstByAStaticDestructorAtExitAreNotKept)
{
    // A child that starts afresh, so nothing of this process freed a message on its thread before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::vector<std::unique_ptr<NetworkMessage>> held;
            for (int i = 0; i < 4; ++i) {
                held.push_back(std::make_unique<ServerTukPacket>());
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

/*
 * Tests how an object keeps one record per render interface it is bound to, and how a data block
 * stores and saves its flags. A first bind asks the interface to create data and records the
 * handle under the interface's id; later binds reuse that handle and pass on gathered dirty bits;
 * unbinding or destruction gives the handle back. A recording interface counts these calls, so the
 * tests check the counters as well as the returned handles. The last tests leave binding aside and
 * follow the flag word through setters, saving and loading.
 */
#include "RenderTestSupport.h"
#include "support/PrintCapture.h"

#include "core/PDataType.h"
#include "core/PRuviv.h"
#include "render/PDataBlock.h"
#include "render/PRenderType.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Ruviv;
using RenderTest::RecordingRenderInterface;

class PRenderInterfaceBoundTest : public RenderTest::RenderFixture
{
protected:
    // Makes a named block of four elements with three floats each, 4 * 3 * 4 = 48 bytes. Names
    // tell the blocks of one database apart, so a test that needs two passes two names.
    PDataBlock* makeBlock(const char* name)
    {
        PDataBlock* block = nullptr;
        EXPECT_EQ(database->createObject(name, block), PE_RESULT_NO_ERROR);
        EXPECT_EQ(block->initSingleStream(4, getRenderDataType(kDataTypeFloat3), &PRenderType::vertex),
                  PE_RESULT_NO_ERROR);
        return block;
    }
};

TEST_F(PRenderInterfaceBoundTest, BindCreatesOnceAndUpdatesOnlyWhenDirty)
{
    RecordingRenderInterface renderInterface;
    PDataBlock* block = makeBlock("block");
    PRenderInterfaceBoundData* handle = block->bind(renderInterface);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(block->bind(renderInterface), handle);
    EXPECT_EQ(renderInterface.creates, 1);
    EXPECT_EQ(renderInterface.updates, 0);

    // The second argument shows up as bit 1 of the mask, on top of 0xFFFFFFF0 that is set
    // regardless; passing (true, false) instead gives 0xFFFFFFF1.
    block->markBindingsDirty(false, true);
    EXPECT_EQ(block->bind(renderInterface), handle);
    EXPECT_EQ(renderInterface.updates, 1);
    EXPECT_EQ(renderInterface.lastMask, 0xFFFFFFF2u);
    (void)block->bind(renderInterface);
    // The update used up the dirty bits. Without that, each later bind would upload the data
    // again.
    EXPECT_EQ(renderInterface.updates, 1);

    block->unbind(renderInterface);
    EXPECT_EQ(renderInterface.releases, 1);
    EXPECT_EQ(block->findBinding(renderInterface.getId()), nullptr);
}

TEST_F(PRenderInterfaceBoundTest, NullHandleRecordsNothing)
{
    RecordingRenderInterface renderInterface;
    // Makes the interface answer creation with null. Since bind then keeps no record, the second
    // call asks again instead of returning a remembered failure, which accounts for the two
    // creates.
    renderInterface.refuseCreate = true;
    PDataBlock* block = makeBlock("block");
    EXPECT_EQ(block->bind(renderInterface), nullptr);
    EXPECT_EQ(block->bind(renderInterface), nullptr);
    EXPECT_EQ(renderInterface.creates, 2);
    // An interface id of 0 marks the inside record as empty.
    EXPECT_EQ(block->getFirstBinding().renderInterfaceId, 0u);
}

TEST_F(PRenderInterfaceBoundTest, UnbindingTheInsideRecordKeepsTheOtherBinding)
{
    RecordingRenderInterface first;
    RecordingRenderInterface second;
    PDataBlock* block = makeBlock("block");
    PRenderInterfaceBoundData* firstHandle = block->bind(first);
    PRenderInterfaceBoundData* secondHandle = block->bind(second);
    // The newest binding sits inside the object.
    EXPECT_EQ(block->getFirstBinding().renderInterfaceId, second.getId());
    // The inside record is the one removed, so the record of first has to take its place. Merely
    // clearing it would lose the handle: the next bind to first would create a second one and the
    // old one would not be released.
    block->unbind(second);
    ASSERT_NE(block->findBinding(first.getId()), nullptr);
    EXPECT_EQ(block->findBinding(first.getId())->handle, firstHandle);
    EXPECT_EQ(block->bind(first), firstHandle);
    EXPECT_EQ(first.creates, 1);

    secondHandle = block->bind(second);
    ASSERT_NE(secondHandle, nullptr);
    // Now the binding to remove is not the newest one, so the inside record must stay as it is.
    block->unbind(first);
    EXPECT_EQ(block->findBinding(second.getId())->handle, secondHandle);
    block->unbind(second);
    // Once the last binding is gone, the inside record is back to an all-ones dirty mask.
    EXPECT_EQ(block->getFirstBinding().dirtyMask, 0xFFFFFFFFu);
}

TEST_F(PRenderInterfaceBoundTest, DestructionReleasesOnlyOnLiveInterfaces)
{
    // Held by pointer so that it can be destroyed while the block bound to it still exists.
    auto gone = std::make_unique<RecordingRenderInterface>();
    RecordingRenderInterface live;
    PDataBlock* block = makeBlock("block");
    PRenderInterfaceBoundData* orphan = block->bind(*gone);
    (void)block->bind(live);
    // An interface that goes away disposes of its own data; the block's record of it stays behind
    // and must not be used once the interface is gone.
    const uint32_t goneId = gone->getId();
    gone->releaseDataBlockData(orphan);
    gone.reset();
    EXPECT_EQ(PRenderInterface::findRenderInterface(goneId), nullptr);
    // The block still holds two records. The lookup by id finds nothing for the first, so only
    // live may be asked to release.
    delete block;
    EXPECT_EQ(live.releases, 1);
}

TEST_F(PRenderInterfaceBoundTest, InterfaceIdsAreNeverReused)
{
    auto first = std::make_unique<RecordingRenderInterface>();
    const uint32_t firstId = first->getId();
    auto second = std::make_unique<RecordingRenderInterface>();
    // Ids are handed out one after another, and destroying first does not free its number: third
    // gets firstId + 2. If an id came back, a record left over from a dead interface would match a
    // new one and hand it a foreign handle.
    EXPECT_EQ(second->getId(), firstId + 1);
    first.reset();
    RecordingRenderInterface third;
    EXPECT_EQ(third.getId(), firstId + 2);
    EXPECT_EQ(PRenderInterface::findRenderInterface(firstId), nullptr);
    EXPECT_EQ(PRenderInterface::findRenderInterface(third.getId()), &third);
}

TEST_F(PRenderInterfaceBoundTest, DiscardLocalAfterBindDropsTheCopyUnlessToolsKeepIt)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep local data" : "discard");
        // This switch outlasts a single block, so it is turned off again after the loop to keep it
        // from affecting later tests.
        setKeepLocalData(keep);
        RecordingRenderInterface renderInterface;
        PDataBlock* block = makeBlock(keep ? "kept" : "discarded");
        block->setDiscardLocalAfterBind(true);
        (void)block->bind(renderInterface);
        // Discarding happens inside bind, after the interface has received the data. With the
        // switch on, the block's own discard flag is overruled.
        EXPECT_EQ(block->hasLocalData(), keep);
        EXPECT_EQ(block->getData() != nullptr, keep);
        // Local data comes back at the recorded size.
        ASSERT_EQ(block->setLocalData(true), PE_RESULT_NO_ERROR);
        EXPECT_NE(block->getData(), nullptr);
        EXPECT_EQ(block->getSize(), 48u);
        // The interface ends with this pass of the loop while the block lives on in the database,
        // so the binding is undone first.
        block->unbind(renderInterface);
    }
    setKeepLocalData(false);
}

TEST_F(PRenderInterfaceBoundTest, FlagsStartAt25AndTakeOnlyTheFourStrategies)
{
    PDataBlock* block = makeBlock("block");
    // 25 is 16 + 8 + 1, which leaves bits 6 and 7, the strategy bits, at zero.
    EXPECT_EQ(block->getFlags(), 25u);
    const struct
    {
        uint32_t strategy;
        PResult result;
    } kCases[] = {{0, PE_RESULT_NO_ERROR}, {64, PE_RESULT_NO_ERROR}, {128, PE_RESULT_NO_ERROR},
                  {192, PE_RESULT_NO_ERROR}, {32, PE_RESULT_OUT_OF_RANGE}, {65, PE_RESULT_OUT_OF_RANGE},
                  {256, PE_RESULT_OUT_OF_RANGE}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.strategy);
        // The cases share one block, so each starts from the flags the previous one left: 25, then
        // 25 | 64 = 89, then 153 once 64 is replaced by 128, then 217 for 192. Values with bits
        // outside 192, such as 32 or 65, must leave 217 untouched.
        const uint32_t before = block->getFlags();
        EXPECT_EQ(block->setAllocationStrategy(c.strategy), c.result);
        EXPECT_EQ(block->getFlags(), c.result == PE_RESULT_NO_ERROR ? (before & ~192u) | c.strategy : before);
    }
}

// Each flag attribute is written only when it differs from its loading default and reads back.
TEST_F(PRenderInterfaceBoundTest, FlagAttributesRoundTripAgainstTheirLoadingDefaults)
{
    struct FlagCase
    {
        const char* name;
        void (*set)(PDataBlock*);
        const char* attribute;
    };
    const FlagCase kCases[] = {
        {"defaults", [](PDataBlock*) {}, nullptr},
        {"local", [](PDataBlock* b) { (void)b->setLocalData(false); }, "localData=\"0\""},
        {"target", [](PDataBlock* b) { b->setRenderTarget(true); }, "isRenderTarget=\"1\""},
        {"system", [](PDataBlock* b) { b->setAllocateSystem(true); }, "allocateSystem=\"1\""},
        {"read", [](PDataBlock* b) { b->setPrioritizeRead(false); }, "prioritizeRead=\"0\""},
        {"bind", [](PDataBlock* b) { b->setAutomaticBind(false); }, "automaticBind=\"0\""},
        {"discard", [](PDataBlock* b) { b->setDiscardLocalAfterBind(true); }, "discardLocalAfterBind=\"1\""},
        {"strategy", [](PDataBlock* b) { (void)b->setAllocationStrategy(128); }, "allocationStrategy=\"128\""},
    };
    for (const FlagCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PDatabase* source = makeDatabase((std::string("flags-") + c.name).c_str());
        PDataBlock* block = nullptr;
        ASSERT_EQ(source->createObject("block", block), PE_RESULT_NO_ERROR);
        // A fresh block holds strategy 0, which saves as it is; the loading default is 64.
        (void)block->setAllocationStrategy(64);
        // Runs after the strategy was set to 64, so the strategy case can replace it with 128 and
        // the others differ from the loading defaults in one flag at most.
        c.set(block);
        const std::string xml = RenderTest::textOf(RenderTest::save(source, false));
        if (c.attribute != nullptr) {
            EXPECT_NE(xml.find(c.attribute), std::string::npos) << xml;
        }
        for (const char* name : {"localData", "isRenderTarget", "allocateSystem", "prioritizeRead", "automaticBind",
                                 "discardLocalAfterBind", "allocationStrategy"}) {
            // rfind with position 0 is a starts-with test, so it skips the attribute this case
            // expects and demands that the others be absent. The null check comes first because a
            // std::string must not be built from null.
            if (c.attribute == nullptr || std::string(c.attribute).rfind(name, 0) != 0) {
                EXPECT_EQ(xml.find(std::string(name) + "="), std::string::npos) << name;
            }
        }
        PDatabase* copy = makeDatabase((std::string("flags-copy-") + c.name).c_str());
        ASSERT_EQ(RenderTest::load(copy, RenderTest::bytesOf(xml)), PE_RESULT_NO_ERROR);
        auto* loaded = static_cast<PDataBlock*>(copy->findObject("block"));
        ASSERT_NE(loaded, nullptr);
        // Comparing the whole flag word also covers the attributes that were left out: loading has
        // to fill them with the same values the saved block had.
        EXPECT_EQ(loaded->getFlags(), block->getFlags());
    }
}

} // namespace

/*
 * Checks how a flattened render queue is drawn, by comparing the log of a recording render
 * interface with the calls expected. A test makes groups, materials and instances through the
 * fixture, and draw() sorts them into a list and renders it. The logs then show per-frame memory
 * being handed out, instances kicked to fill it, and batches drawn with shader state kept between
 * neighbours that share it. That memory comes from the process buffer or, while an
 * InterfaceBuffers object lives, from the render interface's own buffers. Both settings outlast
 * the call that makes them, so scoped objects set and undo them.
 */
#include "ExecutorTestSupport.h"
#include "support/PrintCapture.h"

#include "base/PMemory.h"
#include "framework/PRenderListExecution.h"
#include "render/PDataBlock.h"
#include "render/PRenderQueue.h"
#include "render/PVisibleTraversalRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace ExecutorTest;
using namespace Ruviv;
using Lines = std::vector<std::string>;

// Render lists built straight from a sort tree, in the order given.
class RenderListTest : public ExecutorFixture
{
protected:
    PRenderQueueEntry* list(const std::vector<ExecutorInstance*>& instances, Extra::DynamicSizeRecord* record)
    {
        // The keys rise 1, 2, 3 and so on, so the sorted tree gives the instances back in the
        // order of the argument and the expected logs can be written down in that order.
        uint64_t key = 0;
        for (ExecutorInstance* i : instances) {
            EXPECT_EQ(tree.insert(i, ++key), PE_RESULT_NO_ERROR);
        }
        // The same tree serves every draw() of a test, and tests that draw repeatedly count on
        // flatten leaving no entries behind. The record it is given goes on to the renderer
        // together with the list.
        return tree.flatten(record);
    }
    PResult draw(const std::vector<ExecutorInstance*>& instances)
    {
        Extra::DynamicSizeRecord record;
        PRenderQueueEntry* entries = list(instances, &record);
        // Cleared after the list is built, so the log holds the calls of this one rendering and a
        // test can compare it from its first entry.
        renderInterface->clearLog();
        return Extra::renderInstanceListWithContext(entries, camera, 0xFFFFFFFFu, renderInterface.get(),
                                                    record);
    }
    // The drawing calls without the instances' own kicks.
    Lines shaderCalls() const
    {
        // Where a kick stands in the log depends on how instances are batched. That is the
        // business of the tests further down, so a test of shader state compares without it.
        Lines lines = renderInterface->drawing();
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("kick", 0) == 0; }),
                    lines.end());
        return lines;
    }

    PRenderSortTree tree;
};

// Uses a process buffer of the given size for the test's life and gives the old one back.
class ProcessBuffer
{
public:
    // The old buffer and size are read in the initialisers, before the body installs the new
    // buffer. The interface is told the base and size so that its log can give addresses as
    // offsets, such as p+16.
    ProcessBuffer(uint32_t size, ExecutorRenderInterface& renderInterface)
        : oldBuffer(getProcessBuffer()), oldSize(getProcessBufferSize()),
          memory(PMemory::allocateAligned(size, 128))
    {
        EXPECT_EQ(setProcessBuffer(size, memory), PE_RESULT_NO_ERROR);
        renderInterface.processBase = static_cast<const uint8_t*>(memory);
        renderInterface.processSize = size;
    }
    ~ProcessBuffer()
    {
        // The old buffer goes back first, so the global setting never refers to freed memory.
        EXPECT_EQ(setProcessBuffer(oldSize, oldBuffer), PE_RESULT_NO_ERROR);
        PMemory::freeAligned(memory);
    }
    // A copy would restore the old buffer and free the memory a second time.
    ProcessBuffer(const ProcessBuffer&) = delete;
    ProcessBuffer& operator=(const ProcessBuffer&) = delete;

private:
    void* oldBuffer;
    uint32_t oldSize;
    void* memory;
};

// Per-frame data goes to the render interface's buffers while it lives.
class InterfaceBuffers
{
public:
    InterfaceBuffers() { Extra::setUseRenderInterfaceBuffers(true); }
    // Runs even when an ASSERT leaves the test early, so the switch doesn't carry over into the
    // next test. It turns the switch off without recalling its earlier state, so an inner object
    // would end the setting for an outer one.
    ~InterfaceBuffers() { Extra::setUseRenderInterfaceBuffers(false); }
    InterfaceBuffers(const InterfaceBuffers&) = delete;
    InterfaceBuffers& operator=(const InterfaceBuffers&) = delete;
};

TEST_F(RenderListTest, ShaderStateChangesOnlyWhenGroupPassOrShaderInstanceChange)
{
    // The number is the group's pass count. gA and gB are ordinary, while the other three each get
    // one obstacle: gC has its first pass disabled, gD has no shader and gE has a shader that
    // won't begin.
    PShaderGroup* gA = group("gA", 1);
    PShaderGroup* gB = group("gB", 2);
    PShaderGroup* gC = group("gC", 2);
    PShaderGroup* gD = group("gD", 1);
    PShaderGroup* gE = group("gE", 1);
    renderInterface->shaderOf(gC).disabledPasses = {0};
    renderInterface->withoutShader = {gD};
    renderInterface->shaderOf(gE).refuseBegin = true;
    PShaderInstance* a1 = material(gA, "a1");
    PShaderInstance* a2 = material(gA, "a2");
    PShaderInstance* b1 = material(gB, "b1");
    ExecutorInstance* x = instance("x", a1);
    ExecutorInstance* y = instance("y", a1);
    ExecutorInstance* y2 = instance("y2", a2);
    ExecutorInstance* z = instance("z", b1);
    ExecutorInstance* w = instance("w", b1);
    ExecutorInstance* v = instance("v", material(gC, "c1"));
    ExecutorInstance* u = instance("u", material(gD, "d1"));
    ExecutorInstance* t = instance("t", material(gE, "e1"));

    struct Case
    {
        const char* name;
        std::vector<ExecutorInstance*> list;
        Lines calls;
    };
    // Passes run inside each instance, not the other way round. Two instances of gB therefore go
    // through pass 0, 1, 0, 1 and bind the same shader instance anew in each pass, while the
    // shader itself begins and ends once. Finishing one pass for the whole list first would save
    // changes but give up the order that the sort keys set.
    const Case cases[] = {
        {"one shader instance twice: bound once",
         {x, y},
         {"begin gA", "pass 0", "bind a1", "draw x", "draw y", "unbind a1", "endPass 0", "end gA"}},
        {"another shader instance of the group: only the instance changes",
         {x, y2},
         {"begin gA", "pass 0", "bind a1", "draw x", "unbind a1", "bind a2", "draw y2", "unbind a2",
          "endPass 0", "end gA"}},
        {"another group: the shader ends and the next begins",
         {x, z},
         {"begin gA", "pass 0", "bind a1", "draw x", "unbind a1", "endPass 0", "end gA", "begin gB", "pass 0",
          "bind b1", "draw z", "unbind b1", "endPass 0", "pass 1", "bind b1", "draw z", "unbind b1",
          "endPass 1", "end gB"}},
        {"two passes: each instance in both, the shader begun once",
         {z, w},
         {"begin gB", "pass 0",    "bind b1",   "draw z",    "unbind b1", "endPass 0",
          "pass 1",   "bind b1",   "draw z",    "unbind b1", "endPass 1", "pass 0",
          "bind b1",  "draw w",    "unbind b1", "endPass 0", "pass 1",    "bind b1",
          "draw w",   "unbind b1", "endPass 1", "end gB"}},
        {"a disabled pass is left out",
         {v},
         {"begin gC", "pass 1", "bind c1", "draw v", "unbind c1", "endPass 1", "end gC"}},
        {"a group without shader draws nothing; the list goes on",
         {u, x},
         {"begin gA", "pass 0", "bind a1", "draw x", "unbind a1", "endPass 0", "end gA"}},
        {"a shader that refuses to begin draws nothing",
         {t, x},
         {"begin gE", "begin gA", "pass 0", "bind a1", "draw x", "unbind a1", "endPass 0", "end gA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An instance whose group has no usable shader is passed over without an error, so these
        // cases expect success too.
        EXPECT_EQ(draw(c.list), PE_RESULT_NO_ERROR);
        EXPECT_EQ(shaderCalls(), c.calls);
        // One context per list, made first and destroyed last.
        ASSERT_GE(renderInterface->calls.size(), 2u);
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test that ignores whatever follows the call's name.
        EXPECT_EQ(renderInterface->calls.front().rfind("createShaderContext", 0), 0u);
        EXPECT_EQ(renderInterface->calls.back().rfind("destroyShaderContext", 0), 0u);
    }
}

TEST_F(RenderListTest, EmptyQueuesDrawNothing)
{
    // Nothing has been collected by this new walker, so its queues are empty.
    PVisibleTraversalRender walker(camera, 0xFFFFFFFFu);
    EXPECT_EQ(Extra::renderQueues(walker, renderInterface.get(), 0xFFFFFFFFu), PE_RESULT_NO_ERROR);
    // Only the context is made and destroyed.
    ASSERT_EQ(renderInterface->calls.size(), 2u);
    EXPECT_EQ(renderInterface->calls[0].rfind("createShaderContext", 0), 0u);
    EXPECT_EQ(renderInterface->calls[1].rfind("destroyShaderContext", 0), 0u);
    // Both pointers are null here, so an empty list has to return before it uses either of them.
    EXPECT_EQ(Extra::renderInstanceList(nullptr, nullptr, Extra::DynamicSizeRecord{}), PE_RESULT_NO_ERROR);
}

TEST_F(RenderListTest, AnInstanceThatRefusesToStartEndsTheList)
{
    PShaderInstance* a1 = material(group("gA", 1), "a1");
    ExecutorInstance* refusing = instance("refusing", a1);
    refusing->kickResult = false;
    // A list without per-frame data is worked through one instance at a time, so "x" is already
    // drawn when "refusing" is kicked, and "y" is never kicked. The open state is still closed
    // from the inside out: shader instance, pass, shader.
    EXPECT_EQ(draw({instance("x", a1), refusing, instance("y", a1)}), PE_RESULT_RESOURCE_UNAVAILABLE);
    EXPECT_EQ(renderInterface->drawing(),
              (Lines{"kick x null null", "begin gA", "pass 0", "bind a1", "draw x", "kick refusing null null",
                     "unbind a1", "endPass 0", "end gA"}));
}

TEST_F(RenderListTest, WithoutPerFrameDataTheProcessBufferIsNotTouched)
{
    PShaderInstance* a1 = material(group("gA", 1), "a1");
    // Kicked with no memory, and each one waited for (two polls) before it is drawn.
    ExecutorInstance* x = instance("x", a1);
    x->pollsUntilComplete = 2;
    EXPECT_EQ(draw({x, instance("y", a1)}), PE_RESULT_NO_ERROR);
    // "y" is kicked only after "x" is drawn, and the shader state opened for "x" stays in place
    // across that kick.
    EXPECT_EQ(renderInterface->drawing(),
              (Lines{"kick x null null", "begin gA", "pass 0", "bind a1", "draw x", "kick y null null",
                     "draw y", "unbind a1", "endPass 0", "end gA"}));
}

TEST_F(RenderListTest, DynamicInstancesFillTwoHalvesOfTheProcessBufferInBatchesOf256)
{
    // Each half has 32,768 bytes. The first 256 instances use 256 x 16 = 4,096 of them, so it is
    // the number of instances that ends the batch, not the space.
    ProcessBuffer buffer(65536, *renderInterface);
    PShaderInstance* a1 = material(group("gA", 1), "a1");
    std::vector<ExecutorInstance*> instances;
    for (int i = 0; i < 257; ++i) {
        instances.push_back(instance(("i" + std::to_string(i)).c_str(), a1, 16));
    }
    ASSERT_EQ(draw(instances), PE_RESULT_NO_ERROR);
    Lines expected;
    for (int i = 0; i < 256; ++i) {
        // The second address is where indices would go, right behind the 16 vertex bytes, and it
        // is passed on although these instances have none.
        expected.push_back("kick i" + std::to_string(i) + " p+" + std::to_string(16 * i) + " p+" +
                           std::to_string(16 * i + 16));
    }
    // The 257th goes into the other half while the first batch is still out.
    expected.push_back("kick i256 p+32768 p+32784");
    // Both halves are filled before the first draw, so all 257 kicks come ahead of the shader. The
    // change of batch after "i255" leaves no trace in the drawing calls, as the shader instance
    // stays bound.
    expected.insert(expected.end(), {"begin gA", "pass 0", "bind a1"});
    for (int i = 0; i < 257; ++i) {
        expected.push_back("draw i" + std::to_string(i));
    }
    expected.insert(expected.end(), {"unbind a1", "endPass 0", "end gA"});
    EXPECT_EQ(renderInterface->drawing(), expected);
}

TEST_F(RenderListTest, IndexMemoryFollowsEachInstancesVertexData)
{
    ProcessBuffer buffer(4096, *renderInterface);
    PShaderInstance* a1 = material(group("gA", 1), "a1");
    // 16 vertex bytes and four 16-bit indices, then 8 bytes and two 32-bit indices, then a static one.
    ASSERT_EQ(draw({instance("a", a1, 16, -4), instance("b", a1, 8, 2), instance("c", a1)}),
              PE_RESULT_NO_ERROR);
    // A negative index count means 16-bit indices. "a" takes 16 bytes and 4 x 2 for indices, up to
    // 24; "b" takes 8 and 2 x 4, up to 40. "c" takes nothing but gets the current position where a
    // list without any per-frame data would give it null.
    EXPECT_EQ(renderInterface->callsStartingWith("kick"),
              (Lines{"kick a p+0 p+16", "kick b p+24 p+32", "kick c p+40 p+40"}));
}

TEST_F(RenderListTest, AnInstanceLargerThanHalfTheBufferIsSkippedAndReportedOnce)
{
    // A half holds 128 bytes. "huge" needs 100 + 16 x 2 = 132 and would not fit even an empty
    // half, whereas "first" and "last" make 16 + 112 = 128.
    ProcessBuffer buffer(256, *renderInterface);
    PShaderInstance* a1 = material(group("gA", 1), "a1");
    ExecutorInstance* first = instance("first", a1, 16);
    ExecutorInstance* huge = instance("huge", a1, 100, -16);
    ExecutorInstance* last = instance("last", a1, 112);
    // Opened outside the loop so that it spans both frames. The single line break counted at the
    // end then shows that the second frame reported nothing.
    TestSupport::PrintCapture capture;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(draw({first, huge, last}), PE_RESULT_NO_ERROR);
        // "last" fills what "first" left of the half exactly.
        EXPECT_EQ(renderInterface->callsStartingWith("kick"),
                  (Lines{"kick first p+0 p+16", "kick last p+16 p+128"}));
        EXPECT_EQ(renderInterface->callsStartingWith("draw"), (Lines{"draw first", "draw last"}));
    }
    const std::string printed = capture.text();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find("\"huge\" needs 132 bytes"), std::string::npos) << printed;
}

TEST_F(RenderListTest, WithoutProcessBufferOnlyInstancesWithoutDataAreDrawn)
{
    // With a size of zero not even 16 bytes fit. The instance is left out and the list still
    // succeeds.
    ProcessBuffer buffer(0, *renderInterface);
    PShaderInstance* a1 = material(group("gA", 1), "a1");
    ASSERT_EQ(draw({instance("needsNoBuffer", a1), instance("needsBuffer", a1, 16)}), PE_RESULT_NO_ERROR);
    EXPECT_EQ(renderInterface->callsStartingWith("draw"), (Lines{"draw needsNoBuffer"}));
}

TEST_F(RenderListTest, InterfaceBuffersAreSizedFromTheListAndSubmittedBeforeTheirBatchIsDrawn)
{
    InterfaceBuffers use;
    PShaderInstance* a1 = material(group("gA", 1), "a1");
    // Totals 128 vertex bytes, eight 16-bit and four 32-bit indices: each set holds the largest
    // instance (an eighth of the totals is smaller), so "a" fills set 0 and the others set 1.
    ASSERT_EQ(draw({instance("a", a1, 64, -8), instance("b", a1, 32, 4), instance("c", a1, 32)}),
              PE_RESULT_NO_ERROR);
    // An eighth of the totals would be 16, 1 and 0.5, so the largest single needs, 64, 8 and 4,
    // decide. "a" uses up the 64 bytes of set 0; "c" follows "b" in set 1 at byte 32 and 32-bit
    // index 4. A set is unmapped just before the first draw that reads it, which for set 1 falls
    // between two draws without disturbing the bound shader. The last call, with zeros, releases
    // the buffers.
    EXPECT_EQ(
        renderInterface->drawing(),
        (Lines{"createDynamicBuffers(64,8,4)", "mapDynamicBuffers(0)", "kick a v0+0 i16:0+0",
               "mapDynamicBuffers(1)", "kick b v1+0 i32:1+0", "kick c v1+32 i32:1+4",
               "unmapDynamicBuffers(0)", "begin gA", "pass 0", "bind a1", "draw a", "unmapDynamicBuffers(1)",
               "draw b", "draw c", "unbind a1", "endPass 0", "end gA", "createDynamicBuffers(0,0,0)"}));
}

TEST_F(RenderListTest, InterfaceBufferFailuresAndInstancesAboveTheirLimits)
{
    InterfaceBuffers use;
    PShaderInstance* a1 = material(group("gA", 1), "a1");
    // More 32-bit indices than the interface's buffers may hold: passed over, the rest drawn.
    ExecutorInstance* tooMany = instance("tooManyIndices", a1, 16, 300000);
    ExecutorInstance* small = instance("small", a1, 16);
    TestSupport::PrintCapture capture;
    ASSERT_EQ(draw({tooMany, small}), PE_RESULT_NO_ERROR);
    // The instance passed over takes no room: "small" starts at offset 0 of set 0.
    EXPECT_EQ(renderInterface->callsStartingWith("kick"), (Lines{"kick small v0+0 i32:0+0"}));
    EXPECT_EQ(renderInterface->callsStartingWith("draw"), (Lines{"draw small"}));
    EXPECT_NE(capture.text().find("\"tooManyIndices\""), std::string::npos);

    // Buffers that cannot be made or mapped: nothing is drawn, the failure is returned, and the
    // buffers are released all the same.
    renderInterface->stateResult = PE_RESULT_OUT_OF_MEMORY;
    EXPECT_EQ(draw({small}), PE_RESULT_OUT_OF_MEMORY);
    EXPECT_TRUE(renderInterface->callsStartingWith("draw").empty());
    // Put back before the next failure is set up; otherwise making the buffers would fail again
    // and the mapping would never be tried.
    renderInterface->stateResult = PE_RESULT_NO_ERROR;
    renderInterface->mapNothing = true;
    EXPECT_EQ(draw({small}), PE_RESULT_RESOURCE_UNAVAILABLE);
    // Without a mapped buffer there is no memory to hand out, so no instance may be started.
    EXPECT_TRUE(renderInterface->callsStartingWith("kick").empty());
    EXPECT_EQ(renderInterface->callsStartingWith("createDynamicBuffers").back(),
              "createDynamicBuffers(0,0,0)");
}

TEST_F(RenderListTest, AnInterfaceThatProcessesPerInstanceIsAskedInstanceByInstance)
{
    // In this mode the interface does the per-frame work itself and the instances aren't kicked.
    // An instance goes through a query, a notify query and its own notification, and then its
    // query is rendered and released.
    renderInterface->processPerInstance = true;
    PShaderInstance* a1 = material(group("gA", 1), "a1");
    ExecutorInstance* declined = instance("declined", a1);
    declined->notifyResult = false;
    EXPECT_EQ(draw({instance("x", a1), declined}), PE_RESULT_NO_ERROR);
    // One instance finishes its round before the next is queried, so the shader opened for "x" is
    // still open while "declined" is asked. Declining leaves out the render call but not the
    // release, and the list still succeeds.
    EXPECT_EQ(renderInterface->drawing(),
              (Lines{"query x null", "notifyQuery #3", "notify x 103", "begin gA", "pass 0", "bind a1",
                     "render x #3", "release #3", "query declined null", "notifyQuery #3",
                     "notify declined 103", "release #3", "unbind a1", "endPass 0", "end gA"}));
    // The declining instance's notification is written for it.
    EXPECT_EQ(renderInterface->notifyWord, 103u);

    // A failing notify query stops the list with its result.
    renderInterface->stateResult = PE_RESULT_RESOURCE_UNAVAILABLE;
    EXPECT_EQ(draw({instance("y", a1), instance("never", a1)}), PE_RESULT_RESOURCE_UNAVAILABLE);
    // The query is released although the notify query failed. No shader has begun by then, and the
    // second instance isn't queried.
    EXPECT_EQ(renderInterface->drawing(), (Lines{"query y null", "notifyQuery #3", "release #3"}));

    // With per-frame data the requests carry the interface's buffer memory, one round per set.
    renderInterface->stateResult = PE_RESULT_NO_ERROR;
    InterfaceBuffers use;
    // 32 bytes is the largest single need and more than an eighth of the 64 in total, so "d1"
    // fills set 0 and "d2" has to go to set 1.
    EXPECT_EQ(draw({instance("d1", a1, 32), instance("d2", a1, 32)}), PE_RESULT_NO_ERROR);
    EXPECT_EQ(renderInterface->callsStartingWith("query"), (Lines{"query d1 v0+0", "query d2 v1+0"}));
    EXPECT_EQ(renderInterface->callsStartingWith("unmapDynamicBuffers"),
              (Lines{"unmapDynamicBuffers(0)", "unmapDynamicBuffers(1)"}));
    EXPECT_EQ(renderInterface->callsStartingWith("render"), (Lines{"render d1 #7", "render d2 #7"}));
}

TEST_F(RenderListTest, RenderInstanceDrawsEveryEnabledPassWithAContextOfItsOwn)
{
    PShaderGroup* twoPass = group("twoPass", 2);
    // With the first of two passes disabled, the cases below expect pass 1 alone.
    renderInterface->shaderOf(twoPass).disabledPasses = {0};
    PShaderGroup* noShader = group("noShader", 1);
    renderInterface->withoutShader = {noShader};
    PShaderInstance* own = material(twoPass, "own");
    PShaderInstance* other = material(twoPass, "other");
    ExecutorInstance* failing = instance("failing", own);
    failing->drawResult = false;

    struct Case
    {
        const char* name;
        PRenderInstance* instance;
        // Null means the instance's own shader instance; another one given here takes its place.
        PShaderInstance* shaderInstance;
        PResult result;
        Lines calls;
    };
    // No kick appears in these logs, since a single instance is drawn without being started first.
    // The two cases that fail before a shader begins expect an empty log, and each has a result of
    // its own.
    const Case cases[] = {
        {"its own shader instance",
         instance("plain", own),
         nullptr,
         PE_RESULT_NO_ERROR,
         {"begin twoPass", "pass 1", "bind own", "draw plain", "unbind own", "endPass 1", "end twoPass"}},
        {"a shader instance given",
         instance("given", own),
         other,
         PE_RESULT_NO_ERROR,
         {"begin twoPass", "pass 1", "bind other", "draw given", "unbind other", "endPass 1", "end twoPass"}},
        {"a failed draw still closes pass and shader",
         failing,
         nullptr,
         PE_RESULT_UNKNOWN_ERROR,
         {"begin twoPass", "pass 1", "bind own", "draw failing", "unbind own", "endPass 1", "end twoPass"}},
        {"no shader instance", instance("bare", nullptr), nullptr, PE_RESULT_INSUFFICIENT_INFORMATION, {}},
        {"no shader for the group",
         instance("unshaded", material(noShader, "n1")),
         nullptr,
         PE_RESULT_INVALID_ARGUMENT,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderInterface->clearLog();
        EXPECT_EQ(Extra::renderInstance(c.instance, renderInterface.get(), camera, 1, c.shaderInstance),
                  c.result);
        EXPECT_EQ(renderInterface->drawing(), c.calls);
        // Comparing the two counts covers an early failure as well: as many contexts are destroyed
        // as were made, even if that is none.
        EXPECT_EQ(renderInterface->callsStartingWith("createShaderContext").size(),
                  renderInterface->callsStartingWith("destroyShaderContext").size());
    }
}

} // namespace

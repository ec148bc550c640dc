/*
 * Tests the render interface itself: its primitive name table, the list of live interfaces, the
 * results of its default operations, and the calls that reach an implementation when objects are
 * bound to it. The recording interface writes each operation it implements into a text log,
 * numbering the handles it creates, so most expectations are one string that fixes both the calls
 * and their order. The binding tests take objects through create, update and release and compare
 * that log.
 */
#include "RenderTestSupport.h"

#include "core/PDataType.h"
#include "render/PDataBlock.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PTexture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using TestSupport::RecordingRenderInterface;

TEST(PRenderInterface, PrimitiveNamesAndKindsConvertBothWays)
{
    struct Case
    {
        uint32_t kind;
        const char* name;
    };
    const Case cases[] = {
        {0, "points"},        {1, "lines"},       {2, "lineloop"}, {3, "linestrip"}, {4, "triangles"},
        {5, "trianglestrip"}, {6, "trianglefan"}, {7, "quads"},    {8, "quadstrip"}, {9, "pointsprite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(PRenderInterface::getPrimitiveName(c.kind), c.name);
        EXPECT_EQ(PRenderInterface::getPrimitiveType(c.name), c.kind);
    }
    // 10 is the first value past the table. The large ones would turn negative in a signed
    // comparison and could then pass an upper bound check.
    for (uint32_t kind : {10u, 11u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(kind);
        EXPECT_STREQ(PRenderInterface::getPrimitiveName(kind), "UNKNOWN");
    }
    // Names match exactly, including case and the plural. "UNKNOWN" does not convert back, so the
    // fallback name cannot be mistaken for a kind.
    for (const char* name : {"", "Triangles", "triangle", "UNKNOWN"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PRenderInterface::getPrimitiveType(name), uint32_t{kPrimitiveNone});
    }
    EXPECT_EQ(PRenderInterface::getPrimitiveType(nullptr), uint32_t{kPrimitiveNone});
}

TEST(PRenderInterface, LiveListHoldsExactlyTheInterfacesThatExist)
{
    auto first = std::make_unique<RecordingRenderInterface>();
    auto second = std::make_unique<RecordingRenderInterface>();
    // New interfaces go to the front of the list, so the head is the youngest and getNext leads to
    // the older ones.
    EXPECT_EQ(PRenderInterface::getFirstRenderInterface(), second.get());
    EXPECT_EQ(second->getNext(), first.get());
    const uint32_t secondId = second->getId();
    second.reset();
    EXPECT_EQ(PRenderInterface::getFirstRenderInterface(), first.get());
    EXPECT_EQ(PRenderInterface::findRenderInterface(secondId), nullptr);
    // No interface answers to id 0, the value an unused binding record carries.
    EXPECT_EQ(PRenderInterface::findRenderInterface(0), nullptr);
    RecordingRenderInterface third;
    EXPECT_GT(third.getId(), secondId);
}

TEST(PRenderInterface, DefaultOperationsAnswerTheirFixedResults)
{
    RecordingRenderInterface renderInterface;
    // Called past the recording interface's own versions: the abstract interface's defaults.
    EXPECT_TRUE(renderInterface.PRenderInterface::beginScene(PRenderInterface::kClearColour));
    EXPECT_TRUE(renderInterface.PRenderInterface::endScene());
    EXPECT_TRUE(renderInterface.reserved40(1, 2));
    EXPECT_EQ(renderInterface.PRenderInterface::createRenderInstanceData(nullptr), nullptr);
    EXPECT_EQ(renderInterface.PRenderInterface::updateRenderInstanceData(nullptr, nullptr, ~0u), nullptr);
    struct Case
    {
        const char* slot;
        // Each call is wrapped in a function so that operations with different parameter lists fit
        // one table and run inside the loop, under the trace of their own slot.
        std::function<PResult()> call;
        PResult expected;
    };
    // Success is not the common answer: 63, 66 and 67 report no error, while the filter operations
    // and the remaining slots report that they are unsupported.
    const Case cases[] = {
        {"filterTextures",
         [&] { return renderInterface.filterTextures(nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, 0); },
         PE_RESULT_UNSUPPORTED},
        {"filterTexture",
         [&] { return renderInterface.filterTexture(nullptr, nullptr, nullptr, 0, 0, 0, 0); },
         PE_RESULT_UNSUPPORTED},
        {"62", [&] { return renderInterface.reserved62(0); }, PE_RESULT_UNSUPPORTED},
        {"63", [&] { return renderInterface.reserved63(0, 0); }, PE_RESULT_NO_ERROR},
        {"64", [&] { return renderInterface.reserved64(0); }, PE_RESULT_UNSUPPORTED},
        {"65", [&] { return renderInterface.reserved65(0); }, PE_RESULT_UNSUPPORTED},
        {"66", [&] { return renderInterface.reserved66(); }, PE_RESULT_NO_ERROR},
        {"67", [&] { return renderInterface.reserved67(1, 2, 3, 4, 5, 6, 7, 8); }, PE_RESULT_NO_ERROR},
        {"68", [&] { return renderInterface.reserved68(0, 0); }, PE_RESULT_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(c.call(), c.expected);
    }
    // None of them reaches an operation of the implementation.
    EXPECT_EQ(renderInterface.log(), "");
}

TEST(PRenderInterface, OneSidedStencilSetsBothFacesAlike)
{
    RecordingRenderInterface renderInterface;
    // An error is chosen as the answer so that the check can tell a result passed on from
    // setStencilSeparate from a fixed success.
    renderInterface.stateResult = PE_RESULT_INVALID_ARGUMENT;
    EXPECT_EQ(renderInterface.setStencil(1, 3, 7, 0xFF, 1, 2, 4, 0x0F), PE_RESULT_INVALID_ARGUMENT);
    // The first value is the shared enable argument and appears once; the seven that follow it are
    // repeated in the same order for the second face.
    EXPECT_EQ(renderInterface.log(), "setStencilSeparate(1,3,7,0xff,1,2,4,0xf,3,7,0xff,1,2,4,0xf)");
}

TEST(PRenderInterface, ShaderContextStartsWithNothingApplied)
{
    RecordingRenderInterface renderInterface;
    // The context is made without a camera and with pass mask 0x5. It belongs to the interface
    // that made it and goes back to that interface at the end.
    PShaderContext* context = renderInterface.createShaderContext(nullptr, 0x5u);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getRenderInterface(), &renderInterface);
    EXPECT_EQ(context->getCamera(), nullptr);
    EXPECT_EQ(context->getPassMask(), 0x5u);
    EXPECT_EQ(context->getAppliedState(), 0u);
    EXPECT_TRUE(renderInterface.destroyShaderContext(context));
}

// Supplies one object of each bindable kind. The fixed names matter because the expected logs
// contain them.
class PRenderInterfaceBindingTest : public RenderTest::RenderFixture
{
protected:
    PDataBlock* makeBlock()
    {
        PDataBlock* block = nullptr;
        EXPECT_EQ(database->createObject("block", block), PE_RESULT_NO_ERROR);
        EXPECT_EQ(block->initSingleStream(4, getRenderDataType(kDataTypeFloat3), &PRenderType::vertex),
                  PE_RESULT_NO_ERROR);
        return block;
    }
    PRenderIndexSource* makeIndices()
    {
        PRenderIndexSource* indices = nullptr;
        EXPECT_EQ(database->createObject("indices", indices), PE_RESULT_NO_ERROR);
        EXPECT_EQ(indices->setIndexFormat(getRenderDataType(kDataTypeUshort), 3, kPrimitiveTriangles),
                  PE_RESULT_NO_ERROR);
        return indices;
    }
    PTexture* makeTexture()
    {
        PTexture* texture = nullptr;
        EXPECT_EQ(database->createObject("texture", texture), PE_RESULT_NO_ERROR);
        EXPECT_EQ(texture->initialise2D(4, 4, kTexelFormatU8x4, 1), PE_RESULT_NO_ERROR);
        return texture;
    }
};

// Each kind of bound object reaches its own three operations: the first bind creates, a bind while
// dirty updates with the gathered mask, a clean bind calls nothing, unbind releases.
TEST_F(PRenderInterfaceBindingTest, EachBoundKindUsesItsOwnOperations)
{
    struct Case
    {
        const char* kind;
        // Creation is put off until the loop reaches the case, and the result is seen through the
        // common base class, so the same bind sequence serves all kinds.
        std::function<PRenderInterfaceBound*()> make;
        const char* expected;
    };
    const Case cases[] = {
        {"data block", [&] { return makeBlock(); },
         "createDataBlockData(block)->#1 updateDataBlockData(block,#1,0xfffffff1) releaseDataBlockData(#1)"},
        {"index source", [&] { return makeIndices(); },
         "createIndexSourceData(indices)->#1 updateIndexSourceData(indices,#1,0xfffffff1) "
         "releaseIndexSourceData(#1)"},
        {"texture", [&] { return makeTexture(); },
         "createTextureData(texture)->#1 updateTextureData(texture,#1,0xfffffff1) releaseTextureData(#1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A fresh interface per case restarts the handle numbers, which is why each expected log
        // speaks of #1.
        RecordingRenderInterface renderInterface;
        PRenderInterfaceBound* object = c.make();
        PRenderInterfaceBoundData* handle = object->bind(renderInterface);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(object->bind(renderInterface), handle);
        // Marking alone calls nothing on the interface. The next bind sends the single update with
        // 0xfffffff1, and the one after it finds the binding clean.
        object->markBindingsDirty(true, false);
        EXPECT_EQ(object->bind(renderInterface), handle);
        EXPECT_EQ(object->bind(renderInterface), handle);
        // Unbinding comes before the comparison so that the release is part of the log.
        object->unbind(renderInterface);
        EXPECT_EQ(renderInterface.log(" "), c.expected);
        delete object;
    }
}

TEST_F(PRenderInterfaceBindingTest, RenderInstancesGetNoDataAndAskAgainOnEveryBind)
{
    RecordingRenderInterface renderInterface;
    PRenderStreamInstance* instance = nullptr;
    ASSERT_EQ(database->createObject("instance", instance), PE_RESULT_NO_ERROR);
    EXPECT_EQ(instance->bind(renderInterface), nullptr);
    EXPECT_EQ(instance->bind(renderInterface), nullptr);
    // A null answer leaves no record behind, so there is nothing to reuse and the second bind has
    // to ask again. The log accordingly shows two creates without a handle number.
    EXPECT_EQ(instance->getFirstBinding().renderInterfaceId, 0u);
    EXPECT_EQ(renderInterface.log(" "),
              "createRenderInstanceData(instance) createRenderInstanceData(instance)");
}

// Handles of live interfaces are never mixed up: each interface keeps its own numbering, and an
// object bound to several releases each handle on the interface that made it.
TEST_F(PRenderInterfaceBindingTest, HandlesStayWithTheInterfaceThatMadeThem)
{
    // Both interfaces are created before the objects and outlive them, so the destructors below
    // can still reach them.
    RecordingRenderInterface first;
    RecordingRenderInterface second;
    PDataBlock* block = makeBlock();
    PTexture* texture = makeTexture();
    (void)block->bind(first);
    (void)texture->bind(first);
    (void)texture->bind(second);
    // Only second is bound again after this, so the update appears in its log and not in that of
    // first.
    texture->markBindingsDirty(false, true);
    (void)texture->bind(second);
    // Nothing was unbound, so the destructors do the releasing. The texture goes first, which puts
    // the release of #2 before that of #1 in the log of first.
    delete texture;
    delete block;
    EXPECT_EQ(first.log(" "), "createDataBlockData(block)->#1 createTextureData(texture)->#2 "
                              "releaseTextureData(#2) releaseDataBlockData(#1)");
    // The texture is #2 on first but #1 here, where first uses #1 for the block. Releasing a
    // handle on the wrong interface would therefore hit another object's data, and the differing
    // numbers make such a mix-up visible.
    EXPECT_EQ(second.log(" "), "createTextureData(texture)->#1 updateTextureData(texture,#1,0xfffffff2) "
                               "releaseTextureData(#1)");
}

} // namespace

/*
 * Checks index sources: computing the range of used indices, validating it, choosing a format,
 * drawing, and loading from edited XML. Most tests fill a source with known values at the width of
 * its index type and then compare the stored minimum and maximum. The range is stored state, so it
 * has to be computed or set before validation reads it. A dynamic source is covered as the
 * exception that holds a count but no indices.
 */
#include "RenderTestSupport.h"
#include "support/PrintCapture.h"

#include "core/PDataType.h"
#include "render/PDynamicIndexSource.h"
#include "render/PRenderIndexSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Ruviv;

class PRenderIndexSourceTest : public RenderTest::RenderFixture
{
protected:
    // Setting the format comes first because it provides the buffer that the loop then fills. The
    // primitive is always triangles, which a later test uses to see whether a refused format
    // changed it.
    PRenderIndexSource* makeSource(const char* name, uint32_t typeId, const std::vector<uint32_t>& values)
    {
        PRenderIndexSource* source = nullptr;
        EXPECT_EQ(database->createObject(name, source), PE_RESULT_NO_ERROR);
        const PDataType* type = getRenderDataType(typeId);
        EXPECT_EQ(source->setIndexFormat(type, static_cast<uint32_t>(values.size()), kPrimitiveTriangles),
                  PE_RESULT_NO_ERROR);
        for (size_t i = 0; i < values.size(); ++i) {
            // Copies only as many bytes as the index type has, starting at the lowest address. On
            // a little-endian machine these are the low bytes, so 65535 as a ushort is stored as
            // FF FF.
            std::memcpy(static_cast<uint8_t*>(source->getIndices()) + i * type->getSize(), &values[i], type->getSize());
        }
        return source;
    }
};

// One row of the range table. Rows that expect an error list 11 and 22, the range set before the
// computation, as the values that must remain.
struct RangeCase
{
    uint32_t typeId;
    std::vector<uint32_t> values;
    bool restart;
    uint32_t restartValue;
    PResult result;
    uint32_t minimum;
    uint32_t maximum;
};

TEST_F(PRenderIndexSourceTest, ComputesRangesWithAndWithoutRestart)
{
    // Without restart, {5, 3, 255, 9} gives 3 to 255. With 255 as the restart value that entry is
    // skipped and the range becomes 3 to 9. If only restart values are present, no range exists
    // and the result is an error.
    const RangeCase kCases[] = {
        {kDataTypeUchar, {5, 3, 255, 9}, false, 0, PE_RESULT_NO_ERROR, 3, 255},
        {kDataTypeUchar, {5, 3, 255, 9}, true, 255, PE_RESULT_NO_ERROR, 3, 9},
        // The restart value compares in the index width: 0xFFFF is 0xFF for bytes.
        {kDataTypeUchar, {7, 255, 1}, true, 0xFFFF, PE_RESULT_NO_ERROR, 1, 7},
        {kDataTypeUshort, {0, 65535, 7, 3}, false, 0, PE_RESULT_NO_ERROR, 0, 65535},
        {kDataTypeUshort, {0, 65535, 7, 3}, true, 65535, PE_RESULT_NO_ERROR, 0, 7},
        {kDataTypeUint, {70000, 12, 0xFFFFFFFF}, false, 0, PE_RESULT_NO_ERROR, 12, 0xFFFFFFFF},
        {kDataTypeUint, {70000, 12, 0xFFFFFFFF}, true, 0xFFFFFFFF, PE_RESULT_NO_ERROR, 12, 70000},
        {kDataTypeUint, {0xFFFFFFFF, 0xFFFFFFFF}, true, 0xFFFFFFFF, PE_RESULT_INVALID_ARGUMENT, 11, 22},
        {kDataTypeUshort, {9, 9}, true, 9, PE_RESULT_INVALID_ARGUMENT, 11, 22},
    };
    int n = 0;
    for (const RangeCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        PRenderIndexSource* source = makeSource(("source" + std::to_string(n++)).c_str(), c.typeId, c.values);
        source->setPrimitiveRestart(c.restart, c.restartValue);
        (void)source->setIndexRange(11, 22);
        // The range was preset to 11 and 22, so a failed computation that overwrote it would be
        // noticed.
        EXPECT_EQ(source->computeIndexRange(), c.result);
        EXPECT_EQ(source->getMinimumIndex(), c.minimum);
        EXPECT_EQ(source->getMaximumIndex(), c.maximum);
    }
    PRenderIndexSource* empty = nullptr;
    ASSERT_EQ(database->createObject("empty", empty), PE_RESULT_NO_ERROR);
    // A source that was never given indices reports a different error from one whose indices are
    // all restart values.
    EXPECT_EQ(empty->computeIndexRange(), PE_RESULT_INSUFFICIENT_INFORMATION);
}

TEST_F(PRenderIndexSourceTest, ValidationPrintsEveryViolation)
{
    PRenderIndexSource* source = makeSource("source", kDataTypeUchar, {0, 5, 2, 9});
    // Validation reports the stored maximum before it goes through the indices, so the range has
    // to be computed first.
    ASSERT_EQ(source->computeIndexRange(), PE_RESULT_NO_ERROR);
    TestSupport::PrintCapture capture;
    EXPECT_FALSE(source->validateIndexRange(0, 3));
    // The stored maximum of 9 is reported first, then the offending entries by position counted
    // from zero. The values 0 and 2 lie within the range and print nothing.
    EXPECT_EQ(capture.text(),
              "Render index source maximumIndex 9 falls outside of specified range 0->3\n"
              "Index #1 (value=5) falls outside of permissable range 0->3\n"
              "Index #3 (value=9) falls outside of permissable range 0->3\n");
    // Both limits belong to the range: 9 is accepted as the upper end.
    EXPECT_TRUE(source->validateIndexRange(0, 9));

    PRenderIndexSource* restart = makeSource("restart", kDataTypeUshort, {1, 65535, 2});
    restart->setPrimitiveRestart(true, 65535);
    ASSERT_EQ(restart->computeIndexRange(), PE_RESULT_NO_ERROR);
    // The 65535 entry lies far outside 1 to 2 but is the restart value, so validation passes over
    // it.
    EXPECT_TRUE(restart->validateIndexRange(1, 2));
}

TEST_F(PRenderIndexSourceTest, FormatTakesOnlyIndexTypes)
{
    PRenderIndexSource* source = makeSource("source", kDataTypeUshort, {1, 2, 3});
    void* before = source->getIndices();
    // The refusal has to come before any change: the same buffer, the ushort type and the
    // triangles must remain, although the call asked for lines.
    EXPECT_EQ(source->setIndexFormat(getRenderDataType(kDataTypeFloat), 3, kPrimitiveLines), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(source->getIndices(), before);
    EXPECT_EQ(source->getPrimitive(), uint32_t{kPrimitiveTriangles});
    EXPECT_EQ(source->getIndexType()->getId(), uint32_t{kDataTypeUshort});
    // Clearing removes the type together with the buffer, so getIndexType returns null afterwards.
    EXPECT_EQ(source->clearIndices(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->getIndexType(), nullptr);
    EXPECT_EQ(source->getIndices(), nullptr);
}

TEST_F(PRenderIndexSourceTest, DrawsIndexedOnlyWithIndices)
{
    RenderTest::RecordingRenderInterface renderInterface;
    PRenderIndexSource* none = nullptr;
    ASSERT_EQ(database->createObject("none", none), PE_RESULT_NO_ERROR);
    none->setPrimitive(kPrimitiveTriangleFan);
    PRenderIndexSource* some = makeSource("some", kDataTypeUint, {0, 1, 2});
    EXPECT_TRUE(none->draw(renderInterface, 12));
    EXPECT_TRUE(some->draw(renderInterface, 12));
    // Without indices, draw falls back to the source's primitive and the given count of 12. With
    // indices, the source itself is passed on.
    EXPECT_EQ(renderInterface.log(" "), "drawArrays(6,0,12) drawIndexSource(some)");
}

TEST_F(PRenderIndexSourceTest, DynamicSourceNeverBindsOrAllocates)
{
    RenderTest::RecordingRenderInterface renderInterface;
    PDynamicIndexSource* source = nullptr;
    ASSERT_EQ(database->createObject("dynamic", source), PE_RESULT_NO_ERROR);
    // A dynamic source accepts the float type that an ordinary index source refuses. It records
    // the count of 40 but allocates nothing.
    EXPECT_EQ(source->setIndexFormat(getRenderDataType(kDataTypeFloat), 40, kPrimitiveLines), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->getIndices(), nullptr);
    EXPECT_EQ(source->getCount(), 40u);
    // Binding returns null without reaching the render interface, so the count of creations stays
    // at 0 and the binding slot unused.
    EXPECT_EQ(source->bind(renderInterface), nullptr);
    EXPECT_EQ(renderInterface.creates, 0);
    EXPECT_EQ(source->getFirstBinding().renderInterfaceId, 0u);
}

// One edited copy of the saved XML. The range is compared only when the load is expected to
// succeed; failing rows carry zeros that are not read.
struct LoadCase
{
    const char* name;
    // Text of the saved element replaced before the load.
    std::vector<std::pair<std::string, std::string>> edits;
    PResult result;
    uint32_t minimum;
    uint32_t maximum;
};

TEST_F(PRenderIndexSourceTest, LoadChecksItsAttributes)
{
    PRenderIndexSource* saved = makeSource("source", kDataTypeUshort, {4, 9, 6});
    (void)saved->setIndexRange(3, 3);
    const std::string xml = RenderTest::textOf(RenderTest::save(database, false));
    // Must match the writer's attribute order and spacing exactly, because the edits below search
    // for this text. The check that follows prints the XML if it does not.
    const std::string attributes = "minimumIndex=\"3\" maximumIndex=\"3\" format=\"ushort\" count=\"3\"";
    ASSERT_NE(xml.find(attributes), std::string::npos) << xml;
    // A stored range counts only if its minimum lies below its maximum: 1 to 50 is kept although
    // the indices span 4 to 9, while 3 to 3 and 10 to 5 are replaced by the computed range. In the
    // last row four ushort indices need 8 bytes, but the data holds 6.
    const LoadCase kCases[] = {
        {"equal range is computed", {}, PE_RESULT_NO_ERROR, 4, 9},
        {"inverted range is computed",
         {{attributes, "minimumIndex=\"10\" maximumIndex=\"5\" format=\"ushort\" count=\"3\""}},
         PE_RESULT_NO_ERROR, 4, 9},
        {"stored range", {{attributes, "minimumIndex=\"1\" maximumIndex=\"50\" format=\"ushort\" count=\"3\""}},
         PE_RESULT_NO_ERROR, 1, 50},
        {"unknown primitive", {{"primitive=\"triangles\"", "primitive=\"polygons\""}}, PE_RESULT_CORRUPT_DATA, 0, 0},
        {"no count", {{"count=\"3\"", ""}}, PE_RESULT_CORRUPT_DATA, 0, 0},
        {"no format", {{"format=\"ushort\"", ""}}, PE_RESULT_CORRUPT_DATA, 0, 0},
        {"unknown format", {{"format=\"ushort\"", "format=\"byte\""}}, PE_RESULT_CORRUPT_DATA, 0, 0},
        {"float indices", {{"format=\"ushort\"", "format=\"float\""}}, PE_RESULT_CORRUPT_DATA, 0, 0},
        {"missing data", {{"<INDEXSOURCEDATA >", "<USERDATA object=\"#source\" >"}, {"</INDEXSOURCEDATA>", "</USERDATA>"}},
         PE_RESULT_CORRUPT_DATA, 0, 0},
        {"more indices than data", {{"count=\"3\"", "count=\"4\""}}, PE_RESULT_CORRUPT_DATA, 0, 0},
    };
    int n = 0;
    for (const LoadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string edited = xml;
        for (const auto& [from, to] : c.edits) {
            // Only the first occurrence is replaced. An edit that finds nothing ends the test,
            // since the case would otherwise load unchanged XML.
            const size_t at = edited.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            edited.replace(at, from.size(), to);
        }
        // A database for each case keeps the outcome of one load from affecting the next.
        PDatabase* target = makeDatabase(("load" + std::to_string(n++)).c_str());
        TestSupport::PrintCapture capture;
        EXPECT_EQ(RenderTest::load(target, RenderTest::bytesOf(edited)), c.result) << capture.text();
        if (c.result != PE_RESULT_NO_ERROR) {
            // A refused load must also print something; the wording is left open.
            EXPECT_NE(capture.text(), "");
            continue;
        }
        auto* source = static_cast<PRenderIndexSource*>(target->findObject("source"));
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->getMinimumIndex(), c.minimum);
        EXPECT_EQ(source->getMaximumIndex(), c.maximum);
    }
}

} // namespace

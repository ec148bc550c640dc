/*
 * Builds the shader groups, shader instances, data sources and index sources that tests of render
 * instances draw with. A group has to exist before the shader instance that links to it, and a
 * data source before addIndices() can attach indices to it. Failures are recorded with EXPECT, so
 * a builder carries on after one.
 */
#include "RenderInstanceTestSupport.h"

#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"

#include <cstring>

namespace RenderTest {

using namespace Ruviv;

PShaderGroup* RenderInstanceFixture::makeGroup(const char* name,
                                               std::initializer_list<const PRenderType*> inputs)
{
    auto* group = make<PShaderGroup>(name);
    EXPECT_EQ(group->setStreamInputCount(static_cast<uint32_t>(inputs.size())), PE_RESULT_NO_ERROR);
    // The position in the list becomes the input number, so the order given by the caller matters
    // to the tests that look at entries by number.
    uint32_t i = 0;
    for (const PRenderType* type : inputs) {
        EXPECT_EQ(group->setStreamInput(i++, type->getName(), type), PE_RESULT_NO_ERROR);
    }
    return group;
}

PShaderInstance* RenderInstanceFixture::makeMaterial(const char* name, PShaderGroup* group)
{
    auto* material = make<PShaderInstance>(name);
    EXPECT_EQ(material->setShaderGroup(group, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    return material;
}

PRenderDataSource* RenderInstanceFixture::makeSource(const char* name,
                                                     std::initializer_list<const PRenderType*> types,
                                                     uint32_t elements)
{
    auto* source = make<PRenderDataSource>(name);
    std::vector<PDataBlockStreamType> pairs;
    for (const PRenderType* type : types) {
        pairs.push_back(PDataBlockStreamType{kDataTypeFloat3, type});
    }
    EXPECT_EQ(source->setInterleavedStreams(static_cast<uint32_t>(pairs.size()), pairs.data(), elements),
              PE_RESULT_NO_ERROR);
    return source;
}

void RenderInstanceFixture::addIndices(PRenderDataSource* source, const char* name,
                                       const std::vector<uint16_t>& indices)
{
    auto* indexSource = make<PRenderIndexSource>(name);
    // The format and count come first, because the copy below writes into the index memory that
    // they describe.
    EXPECT_EQ(indexSource->setIndexFormat(getRenderDataType(kDataTypeUshort),
                                          static_cast<uint32_t>(indices.size()), kPrimitiveTriangles),
              PE_RESULT_NO_ERROR);
    // An empty list has nothing to copy and no range to compute, yet its index source is still
    // attached.
    if (!indices.empty()) {
        std::memcpy(indexSource->getIndices(), indices.data(), indices.size() * sizeof(uint16_t));
        // The range is read from the index values, so it has to follow the copy.
        EXPECT_EQ(indexSource->computeIndexRange(), PE_RESULT_NO_ERROR);
    }
    source->setIndexSource(indexSource);
}

} // namespace RenderTest

#include "ModifierInstanceTestSupport.h"

#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"

#include <cstring>
#include <string>

namespace AnimationTest {

using namespace Ruviv;

void ModifierInstanceFixture::SetUp()
{
    ModifierFixture::SetUp();
    setUpScene();
}

void ModifierInstanceFixture::setUpScene()
{
    // The scene lives apart, so the mesh database saves without the scene classes.
    PDatabase* scene = makeDatabase("scene");
    node = make<PNode>(scene, "meshNode");
    camera = make<PCameraNode>(scene, "camera");
    node->setGlobalMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(1.0f, 2.0f, 3.0f)) *
                          Vectormath::Aos::Matrix4::rotationY(0.5f));
    camera->setLocalMatrix(
        Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(0.0f, 0.0f, 10.0f)));
    camera->updateGlobalMatrix();
    camera->updateViewMatrices();
}

PRenderDataSource* ModifierInstanceFixture::makeSource(const char* name, uint32_t count,
                                                       const std::vector<StreamSpec>& streams)
{
    auto* source = make<PRenderDataSource>(name);
    EXPECT_EQ(source->setStreamCount(static_cast<uint32_t>(streams.size()), false), PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < streams.size(); ++i) {
        PDataBlock* block = source->getStream(i)->getDataBlock();
        const PDataType* type = getRenderDataType(streams[i].dataTypeId);
        EXPECT_EQ(block->initSingleStream(count, type, streams[i].renderType), PE_RESULT_NO_ERROR);
        uint8_t* data = block->getData();
        const std::vector<float>& values = streams[i].values;
        if (streams[i].dataTypeId == kDataTypeUchar4) {
            for (size_t k = 0; k < values.size() && k < size_t(count) * 4; ++k) {
                data[k] = static_cast<uint8_t>(values[k]);
            }
        } else if (!values.empty()) {
            std::memcpy(data, values.data(),
                        std::min(values.size() * sizeof(float), size_t(count) * type->getSize()));
        }
    }
    return source;
}

PShaderInstance* ModifierInstanceFixture::makeShader(const char* name,
                                                     const std::vector<const PRenderType*>& inputs)
{
    auto* group = make<PShaderGroup>((std::string(name) + "Group").c_str());
    EXPECT_EQ(group->setStreamInputCount(static_cast<uint32_t>(inputs.size())), PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(group->setStreamInput(i, inputs[i]->getName(), inputs[i]), PE_RESULT_NO_ERROR);
    }
    auto* shader = make<PShaderInstance>(name);
    EXPECT_EQ(shader->setShaderGroup(group, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    return shader;
}

PModifierNetworkInstance*
ModifierInstanceFixture::makeInstance(const char* name, const std::vector<PRenderDataSource*>& sources,
                                      PModifierNetwork* network, PShaderInstance* shader, PResult& result)
{
    auto* instance = make<PModifierNetworkInstance>(name);
    instance->setOwningNode(node, &instanceList);
    result = PE_RESULT_NO_ERROR;
    for (PRenderDataSource* source : sources) {
        if (result == PE_RESULT_NO_ERROR) {
            result = instance->addSource(source, getDefaultLinkHandler());
        }
    }
    if (result == PE_RESULT_NO_ERROR && !sources.empty()) {
        result = instance->setIndices(sources[0], getDefaultLinkHandler());
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = instance->setNetwork(network, true);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = instance->setShaderInstance(shader, true);
    }
    return instance;
}

std::vector<uint8_t> outputBytes(const PModifierNetworkInstance& instance)
{
    std::vector<uint8_t> bytes;
    const PDynamicStreamArray& streams = instance.getOutputStreams();
    for (uint32_t i = 0; i < streams.getCount(); ++i) {
        const PRenderStream* stream = streams.getStream(i);
        const uint8_t* data = stream->getData();
        const size_t size = size_t(instance.getMaxElementCount()) * stream->getDataType()->getSize();
        bytes.insert(bytes.end(), data, data + size);
    }
    return bytes;
}

std::vector<float> gridPositions(uint32_t count)
{
    std::vector<float> values;
    values.reserve(size_t(count) * 3);
    for (uint32_t i = 0; i < count; ++i) {
        values.push_back(static_cast<float>(i % 100) * 0.01f);
        values.push_back(static_cast<float>((i / 100) % 100) * 0.01f);
        values.push_back(static_cast<float>(i % 7) * 0.1f - 0.3f);
    }
    return values;
}

Vectormath::Aos::Vector4 transformPoint(const Vectormath::Aos::Matrix4& m, float x, float y, float z)
{
    return m * Vectormath::Aos::Vector4(x, y, z, 1.0f);
}

} // namespace AnimationTest

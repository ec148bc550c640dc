/*
 * Builds in code the scene, meshes, modifier networks and shaders that modifier network instances
 * are tested with, and reads back the bytes an instance wrote. SetUp has to run first, because
 * makeInstance ties each instance to the node made there; the sources, network and shader come
 * from the other makers and are passed in. Most makers check their calls with EXPECT, which
 * records a failure and goes on, so a returned object may be incomplete. makeInstance instead
 * hands its first failing result to the caller. The free functions give expected matrices,
 * generated vertices and flattened output for comparison.
 */
#include "ModifierInstanceTestSupport.h"

#include "animation/PModifier.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PSkinNode.h"
#include "scene/PCameraNode.h"
#include "scene/PJointNode.h"
#include "scene/PNode.h"
#include "scene/PSkeleton.h"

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
    scene = makeDatabase("scene");
    node = make<PNode>(scene, "meshNode");
    camera = make<PCameraNode>(scene, "camera");
    // The rotation stands on the right, so it applies first: points turn about the node's own
    // origin and are then moved by (1, 2, 3).
    node->setGlobalMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(1.0f, 2.0f, 3.0f)) *
                          Vectormath::Aos::Matrix4::rotationY(0.5f));
    // The order matters: the local matrix is set, the global matrix is brought up to date with it,
    // and only then are the view matrices updated.
    camera->setLocalMatrix(
        Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(0.0f, 0.0f, 10.0f)));
    camera->updateGlobalMatrix();
    camera->updateViewMatrices();
}

// With an identity placement, joint 1's palette matrix is a turn about its bind point (1, 0, 0).
// For an angle of 90 degrees the point (2, 0, 0) becomes (1, 0, 0) relative to the joint, turns to
// (0, 1, 0) and ends at (1, 1, 0), while (1, 0, 0) stays where it is.
PSkinNode* ModifierInstanceFixture::makeTwoJointSkin(const char* name, float angle,
                                                     const Vectormath::Aos::Matrix4& placement,
                                                     bool withoutSkeleton)
{
    using Vectormath::Aos::Matrix4;
    using Vectormath::Aos::Vector3;
    const std::string prefix(name);
    auto* skin = make<PSkinNode>(scene, name);
    auto* root = make<PJointNode>(scene, (prefix + "Root").c_str());
    auto* tip = make<PJointNode>(scene, (prefix + "Tip").c_str());
    const Matrix4 tipBind = Matrix4::translation(Vector3(1.0f, 0.0f, 0.0f));
    root->setGlobalMatrix(placement);
    // The angle is the rightmost factor, so it turns the tip about its own bind position and not
    // about the root or the world origin.
    tip->setGlobalMatrix(placement * tipBind * Matrix4::rotationZ(angle));
    skin->setGlobalMatrix(placement);
    EXPECT_EQ(skin->setJointCount(2), PE_RESULT_NO_ERROR);
    EXPECT_EQ(skin->setJoint(0, root, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    EXPECT_EQ(skin->setJoint(1, tip, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    if (!withoutSkeleton) {
        auto* skeleton = make<PSkeleton>(scene, (prefix + "Skeleton").c_str());
        EXPECT_EQ(skeleton->setMatrixCount(2), PE_RESULT_NO_ERROR);
        // The bind matrices include the placement but not the angle. The root's palette matrix is
        // therefore the identity, up to rounding, and the tip's differs from it only by the turn.
        EXPECT_EQ(skeleton->setInverseBindMatrix(0, inverse(placement)), PE_RESULT_NO_ERROR);
        EXPECT_EQ(skeleton->setInverseBindMatrix(1, inverse(placement * tipBind)), PE_RESULT_NO_ERROR);
        EXPECT_EQ(skin->setSkeleton(skeleton, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    }
    return skin;
}

// A skin without a skeleton yields the plain world matrix, as if its bind matrices were
// identities. The joint index must be below the skin's joint count.
Vectormath::Aos::Matrix4 paletteMatrix(const PSkinNode& skin, uint32_t joint)
{
    const Vectormath::Aos::Matrix4 world = skin.getJoint(joint)->getGlobalMatrix();
    const PSkeleton* skeleton = skin.getSkeleton();
    return skeleton != nullptr ? world * *skeleton->getInverseBindMatrix(joint) : world;
}

// Every stream gets the same element count. Values beyond that count are cut off, and a shorter
// list fills only the front of the block, so a test that reads the rest has to write it first.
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
        // Here each float holds one byte value and is converted, not copied bit by bit. Four
        // components per element limit a stream of 2 elements to 8 values.
        if (streams[i].dataTypeId == kDataTypeUchar4) {
            for (size_t k = 0; k < values.size() && k < size_t(count) * 4; ++k) {
                data[k] = static_cast<uint8_t>(values[k]);
            }
        } else if (!values.empty()) {
            // The floats are copied as raw bytes, so a value list suits float data types only;
            // other types pass an empty list and are filled by the caller. The limit is in bytes:
            // 4 float3 elements take at most 48 bytes, or 12 floats.
            std::memcpy(data, values.data(),
                        std::min(values.size() * sizeof(float), size_t(count) * type->getSize()));
        }
    }
    return source;
}

// Joins the packets end to end and records their sizes in two lists. Packets of 4 and 5 vertices
// with 2 and 3 triangles give vertex counts {4, 5} and index counts {6, 9}, over streams of 9
// vertices and 15 indices.
PRenderDataSource* ModifierInstanceFixture::makePacketSource(const char* name,
                                                             const std::vector<MeshPacket>& packets)
{
    std::vector<float> positions, normals, st;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> vertexCounts, indexCounts;
    for (const MeshPacket& packet : packets) {
        positions.insert(positions.end(), packet.positions.begin(), packet.positions.end());
        for (size_t v = 0; v < packet.positions.size() / 3; ++v) {
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            st.insert(st.end(), {packet.positions[3 * v], packet.positions[3 * v + 1]});
        }
        // Indices stay relative to their own packet and are not shifted by the vertices before it,
        // so the packet lists are needed to resolve them.
        indices.insert(indices.end(), packet.indices.begin(), packet.indices.end());
        vertexCounts.push_back(static_cast<uint32_t>(packet.positions.size() / 3));
        indexCounts.push_back(static_cast<uint32_t>(packet.indices.size()));
    }
    const uint32_t vertexCount = static_cast<uint32_t>(positions.size() / 3);
    // makeSource knows one count only, so the index stream first gets the vertex count; its block
    // is initialised again below with the real number of indices.
    PRenderDataSource* source = makeSource(name, vertexCount,
                                           {{&PRenderType::vertex, kDataTypeFloat3, positions},
                                            {&PRenderType::normal, kDataTypeFloat3, normals},
                                            {&PRenderType::st, kDataTypeFloat2, st},
                                            {&PRenderType::triangleVertexIndex, kDataTypeUshort, {}}});
    PDataBlock* indexBlock = source->getStream(3)->getDataBlock();
    EXPECT_EQ(indexBlock->initSingleStream(static_cast<uint32_t>(indices.size()),
                                           getRenderDataType(kDataTypeUshort),
                                           &PRenderType::triangleVertexIndex),
              PE_RESULT_NO_ERROR);
    // The data pointer is fetched after the second initialisation, which sized the block for these
    // indices.
    std::memcpy(indexBlock->getData(), indices.data(), indices.size() * sizeof(uint16_t));
    EXPECT_EQ(source->allocatePackets(static_cast<uint32_t>(packets.size()), 2), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->setPacketList(0, vertexCounts.data()), PE_RESULT_NO_ERROR);
    EXPECT_EQ(source->setPacketList(1, indexCounts.data()), PE_RESULT_NO_ERROR);
    // Streams 0 to 2 are counted in vertices and use list 0; stream 3 is counted in indices and
    // uses list 1.
    for (uint32_t s = 0; s < 4; ++s) {
        EXPECT_EQ(source->setStreamPacketList(s, s == 3 ? 1 : 0), PE_RESULT_NO_ERROR);
    }
    source->setPrimitive(4);
    return source;
}

// A non-null `after` takes the place of ScreenTransform but gets the same connection, so its first
// input has to accept the culler's first output. Both modifiers are set before they are connected,
// and prepare comes last, when the network is complete.
PModifierNetwork* ModifierInstanceFixture::makeCullNetwork(const char* name, const PModifier* after)
{
    auto* network = make<PModifierNetwork>(name);
    EXPECT_EQ(network->setModifierCount(2), PE_RESULT_NO_ERROR);
    EXPECT_EQ(network->setModifier(0, PModifier::findModifier("CullTriUShortLSTex")), PE_RESULT_NO_ERROR);
    EXPECT_EQ(network->setModifier(1, after != nullptr ? after : PModifier::findModifier("ScreenTransform")),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(network->connectInput(1, 0, 0, 0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(network->prepare(), PE_RESULT_NO_ERROR);
    return network;
}

// The order of `inputs` becomes the order of the group's stream inputs, and each input is named
// after its render type.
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

// Stops at the first failing step and leaves its code in `result`, whose earlier value is
// overwritten. The instance is returned even then, so a test can check a refusal; callers that
// expect success must look at `result` before using it.
PModifierNetworkInstance*
ModifierInstanceFixture::makeInstance(const char* name, const std::vector<PRenderDataSource*>& sources,
                                      PModifierNetwork* network, PShaderInstance* shader, PResult& result)
{
    auto* instance = make<PModifierNetworkInstance>(name);
    // All instances of a fixture are given the same list head, whose address is passed so that the
    // list can change.
    instance->setOwningNode(node, &instanceList);
    result = PE_RESULT_NO_ERROR;
    for (PRenderDataSource* source : sources) {
        if (result == PE_RESULT_NO_ERROR) {
            result = instance->addSource(source, getDefaultLinkHandler());
        }
    }
    // With no sources there is nothing to take indices from, so this step is skipped and the
    // network is still set.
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

// Covers each stream up to the instance's maximum element count, including elements the last frame
// may not have written. A maximum of 100 gives 1200 bytes for a float3 stream. Use producedBytes
// to compare only what a frame produced.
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

// The last index count is used here as the number of stream elements, and the last second count as
// the number of indices. With 10 elements in one float3 stream and 12 indices of 16 bits, the
// result is 120 + 24 = 144 bytes. Without an output index source only the streams contribute.
std::vector<uint8_t> producedBytes(const PModifierNetworkInstance& instance)
{
    std::vector<uint8_t> bytes;
    const PDynamicStreamArray& streams = instance.getOutputStreams();
    for (uint32_t i = 0; i < streams.getCount(); ++i) {
        const PRenderStream* stream = streams.getStream(i);
        const uint8_t* data = stream->getData();
        bytes.insert(bytes.end(), data,
                     data + size_t(instance.getLastIndexCount()) * stream->getDataType()->getSize());
    }
    if (const PRenderIndexSource* indices = instance.getOutputIndexSource()) {
        const auto* data = static_cast<const uint8_t*>(indices->getIndices());
        bytes.insert(bytes.end(), data,
                     data + size_t(instance.getLastSecondCount()) * indices->getIndexType()->getSize());
    }
    return bytes;
}

std::vector<MeshPacket> stripPackets(uint32_t packetCount)
{
    std::vector<MeshPacket> packets(packetCount);
    for (uint32_t p = 0; p < packetCount; ++p) {
        const uint32_t vertices = 4 + p % 3;
        for (uint32_t v = 0; v < vertices; ++v) {
            packets[p].positions.insert(packets[p].positions.end(),
                                        {0.01f * static_cast<float>(2 * p + v % 2),
                                         0.02f * static_cast<float>(v / 2),
                                         0.001f * static_cast<float>(p % 5)});
        }
        // Adding on the left avoids an unsigned subtraction; 4 vertices give i = 0 and 1, hence
        // two triangles.
        for (uint16_t i = 0; i + 2u < vertices; ++i) {
            packets[p].indices.insert(packets[p].indices.end(),
                                      {i, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
        }
    }
    return packets;
}

// Rows hold 100 vertices spaced 0.01 apart, and z cycles through seven levels from -0.3 to 0.3.
// Vertex 205 lies at about (0.05, 0.02, -0.1). From vertex 10000 on, x and y repeat.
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

// The result is not divided by w, so it compares directly with homogeneous clip positions.
Vectormath::Aos::Vector4 transformPoint(const Vectormath::Aos::Matrix4& m, float x, float y, float z)
{
    return m * Vectormath::Aos::Vector4(x, y, z, 1.0f);
}

} // namespace AnimationTest

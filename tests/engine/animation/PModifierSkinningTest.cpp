/*
 * Checks skinning by numbers, without drawing: the clip positions and matrix palettes the engine
 * produces are compared with values worked out here from the joints. The fixture turns the vertex
 * table into a data source, runs one frame of an instance on a skin node, and hands back the clip
 * positions for expectFollows to check. A second concern is that joint indices past the end of a
 * skin read joint 0 without the shared mesh being changed. The last two tests call the palette
 * set-up functions directly, including the cases where they must refuse.
 */
#include "ModifierInstanceTestSupport.h"

#include "animation/PModifierKernels.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PModifierSetup.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSkinNode.h"
#include "scene/PCameraNode.h"
#include "scene/PJointNode.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using AnimationTest::StreamSpec;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr uint32_t kSkinTransformLight = 4;

// One skinned vertex: position, weights and joint indices, and the joints it must end up following
// (an index past the two joints reads joint 0).
struct SkinVertex
{
    // Shown in the failure trace, so that a mismatch names its vertex.
    const char* name;
    float position[3];
    float weights[4];
    // Bytes, as in the mesh. In the last row 7 and 200 both lie past a two-joint skin, while a
    // skin of eight joints has a joint 7 and still no joint 200.
    uint8_t indices[4];
    uint8_t expectedIndices[4];
};

const SkinVertex kVertices[] = {
    {"root only", {0.5f, 0.2f, 0.0f}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"tip only", {1.5f, 0.1f, 0.0f}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},
    {"half and half", {1.0f, -0.2f, 0.3f}, {0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}},
    {"weights below one scale", {2.0f, 0.0f, 0.0f}, {0.5f, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},
    {"index past the joints", {1.8f, 0.4f, 0.0f}, {1, 0, 0, 0}, {7, 200, 0, 0}, {0, 0, 0, 0}},
};
constexpr uint32_t kVertexCount = sizeof(kVertices) / sizeof(kVertices[0]);

class PModifierSkinningTest : public AnimationTest::ModifierInstanceFixture
{
protected:
    // Flattens the table into one array per stream. The arrays hold floats even for the indices,
    // whose stream type is four unsigned bytes; small whole numbers such as 200 are exact in a
    // float.
    PRenderDataSource* skinnedSource(const char* name)
    {
        std::vector<float> positions, normals, weights, indices;
        for (const SkinVertex& v : kVertices) {
            positions.insert(positions.end(), v.position, v.position + 3);
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            weights.insert(weights.end(), v.weights, v.weights + 4);
            indices.insert(indices.end(), v.indices, v.indices + 4);
        }
        // The order is relied on elsewhere: expectIndicesUnchanged reads the skin indices as
        // stream 3.
        return makeSource(name, kVertexCount,
                          {{&PRenderType::skinnableVertex, kDataTypeFloat3, positions},
                           {&PRenderType::skinnableNormal, kDataTypeFloat3, normals},
                           {&PRenderType::skinWeights, kDataTypeFloat4, weights},
                           {&PRenderType::skinIndices, kDataTypeUchar4, indices}});
    }
    // One frame of a SkinTransformLight instance of the source on the skin; its clip positions.
    const float* skinFrame(const std::string& name, PSkinNode* skin, PRenderDataSource* source)
    {
        // The name is appended to the shader's and the instance's names, so each call in one test
        // needs a different one.
        PShaderInstance* shader =
            makeShader(("shader" + name).c_str(), {&PRenderType::screenVertex, &PRenderType::color});
        // makeInstance is not given the skin, so the fixture's node has to be set to it before the
        // call.
        node = skin;
        PResult result = PE_RESULT_NO_ERROR;
        PModifierNetworkInstance* instance = makeInstance(("instance" + name).c_str(), {source},
                                                          getBuiltInModifierNetwork(kSkinTransformLight),
                                                          shader, result);
        EXPECT_EQ(result, PE_RESULT_NO_ERROR);
        // The steps run in this order and stop at the first that fails: the frame is prepared, its
        // work started, and completion asked for last. A failure is recorded and null returned,
        // which the callers must check before reading positions.
        if (result != PE_RESULT_NO_ERROR || !instance->prepareForRender(1, camera) ||
            !instance->kick(nullptr, nullptr, nullptr) || !instance->isProcessComplete(nullptr)) {
            ADD_FAILURE() << "no frame of " << name;
            return nullptr;
        }
        for (uint32_t d = 0; d < instance->getOutputStreams().getCount(); ++d) {
            const PRenderStream* stream = instance->getOutputStreams().getStream(d);
            // The stream is found by its type, not by a fixed position, because the network also
            // outputs colours. The pointer returned leads into the stream's own memory and is not
            // the caller's to free.
            if (stream->getRenderType() == &PRenderType::screenVertex) {
                return reinterpret_cast<const float*>(stream->getData());
            }
        }
        ADD_FAILURE() << "no screen positions from " << name;
        return nullptr;
    }
    // Vertex v of the clip positions follows the skin's joints by the indices given.
    void expectFollows(const float* clip, const PSkinNode& skin, uint32_t v, const uint8_t* indices)
    {
        const SkinVertex& vertex = kVertices[v];
        SCOPED_TRACE(vertex.name);
        // Repeats the skinning sum in plain form: each weight times its joint's palette matrix
        // times the position. Every index is looked up, even at weight zero, so callers pass
        // indices the skin really has and not the raw 7 or 200.
        Vector4 world(0.0f, 0.0f, 0.0f, 0.0f);
        const Vector4 p(vertex.position[0], vertex.position[1], vertex.position[2], 1.0f);
        for (uint32_t k = 0; k < 4; ++k) {
            world += vertex.weights[k] * (AnimationTest::paletteMatrix(skin, indices[k]) * p);
        }
        // Matters when the weights do not add up to one. With an identity matrix and the single
        // weight 0.5, the point (2, 0, 0, 1) sums to (1, 0, 0, 0.5). Setting w to 1 keeps it at x
        // = 1, half way; left at 0.5, the perspective divide would bring it back to x = 2.
        world.setW(1.0f);
        const Vector4 expected = camera->getViewProjection() * world;
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(clip[4 * v + c], expected[c], 1e-4f) << "component " << c;
        }
    }
    // The source's skin indices are still the ones it was made with.
    static void expectIndicesUnchanged(const PRenderDataSource& source)
    {
        // Read as bytes, four to a vertex, so index k of vertex v is at 4 * v + k.
        const uint8_t* stored = source.getStream(3)->getData();
        for (uint32_t v = 0; v < kVertexCount; ++v) {
            for (uint32_t k = 0; k < 4; ++k) {
                EXPECT_EQ(stored[4 * v + k], kVertices[v].indices[k]) << kVertices[v].name << " index " << k;
            }
        }
    }
};

TEST_F(PModifierSkinningTest, SkinnedMeshFollowsItsJointsOnSkinTransformLight)
{
    // Both a shift and a turn, so leaving out the skin's own placement, or applying it in the
    // wrong order, would show in the positions.
    const Matrix4 placement = Matrix4::translation(Vector3(0.5f, -0.5f, 0.0f)) * Matrix4::rotationY(0.3f);
    for (const float angle : {0.0f, 0.7f, -1.2f}) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        // Gives the suffixes "0", "7" and "-12", which keep the object names of the three rounds
        // apart.
        const std::string suffix = std::to_string(static_cast<int>(angle * 10));
        PSkinNode* skin = makeTwoJointSkin(("skin" + suffix).c_str(), angle, placement);
        PRenderDataSource* source = skinnedSource(("mesh" + suffix).c_str());
        const float* clip = skinFrame(suffix, skin, source);
        ASSERT_NE(clip, nullptr);
        for (uint32_t v = 0; v < kVertexCount; ++v) {
            expectFollows(clip, *skin, v, kVertices[v].expectedIndices);
        }
        // Checked after the frame: the replacement of index 7 by joint 0 must not have been
        // written back into the source.
        expectIndicesUnchanged(*source);
    }
}

// One mesh drawn by a skin of two joints and by one of eight: index 7 is past the first skin's
// joints and reads joint 0 there, while the second skin uses its joint 7; the mesh itself is never
// written, whichever skin binds first.
TEST_F(PModifierSkinningTest, SkinsOfDifferentJointCountsShareOneMeshWithoutWritingIt)
{
    const Matrix4 placement = Matrix4::translation(Vector3(0.25f, 0.0f, 0.0f));
    PRenderDataSource* source = skinnedSource("sharedMesh");
    // The last argument leaves out the skeleton, as the withoutSkeleton cases of the palette test
    // show. That suits the larger skin, which is about to get more joints than the helper made.
    PSkinNode* small = makeTwoJointSkin("smallSkin", 0.4f, placement, true);
    PSkinNode* large = makeTwoJointSkin("largeSkin", -0.6f, placement, true);
    ASSERT_EQ(large->setJointCount(8), PE_RESULT_NO_ERROR);
    for (uint32_t j = 2; j < 8; ++j) {
        auto* joint = make<PJointNode>(scene, ("largeJoint" + std::to_string(j)).c_str());
        // Each added joint stands at its own height, joint 7 at y = 7, so reading the wrong one
        // gives a clearly different position.
        joint->setGlobalMatrix(Matrix4::translation(Vector3(0.0f, float(j), 0.5f)));
        ASSERT_EQ(large->setJoint(j, joint, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    }
    // Both frames run before anything is checked, so the small skin's positions must also survive
    // the large skin using the same mesh.
    const float* smallClip = skinFrame("Small", small, source);
    const float* largeClip = skinFrame("Large", large, source);
    ASSERT_NE(smallClip, nullptr);
    ASSERT_NE(largeClip, nullptr);
    expectIndicesUnchanged(*source);
    for (uint32_t v = 0; v < kVertexCount; ++v) {
        expectFollows(smallClip, *small, v, kVertices[v].expectedIndices);
        uint8_t largeIndices[4];
        for (uint32_t k = 0; k < 4; ++k) {
            // The expected indices for eight joints: 7 stays 7, 200 becomes 0.
            largeIndices[k] = kVertices[v].indices[k] < 8 ? kVertices[v].indices[k] : uint8_t{0};
        }
        expectFollows(largeClip, *large, v, largeIndices);
    }
}

TEST_F(PModifierSkinningTest, PalettesComeFromTheSkinNodeAndItsSkeleton)
{
    const Matrix4 placement = Matrix4::translation(Vector3(2.0f, 1.0f, -1.0f)) * Matrix4::rotationX(0.4f);
    struct Case
    {
        const char* name;
        bool local;
        bool withoutSkeleton;
    };
    const Case cases[] = {
        {"world", false, false},
        {"local", true, false},
        {"world without skeleton", false, true},
        {"local without skeleton", true, true},
    };
    // Serves as the frame stamp and as part of the object names. It grows with each case, so no
    // case repeats the stamp of the one before.
    uint32_t frame = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PSkinNode* skin = makeTwoJointSkin((std::string("skin") + std::to_string(frame)).c_str(), 0.9f,
                                           placement, c.withoutSkeleton);
        auto* instance =
            make<PModifierNetworkInstance>((std::string("palette") + std::to_string(frame)).c_str());
        instance->setOwningNode(skin, &instanceList);
        uint32_t size = 0;
        const auto* palette =
            static_cast<const float*>(c.local ? setupLocalPalette(frame, instance, camera, size)
                                              : setupWorldPalette(frame, instance, camera, size));
        ++frame;
        ASSERT_NE(palette, nullptr);
        // Two joints of 64 bytes, that is 16 floats each.
        ASSERT_EQ(size, 2u * 64u);
        for (uint32_t j = 0; j < 2; ++j) {
            Matrix4 expected = AnimationTest::paletteMatrix(*skin, j);
            if (c.local) {
                // A local palette leaves the skin node's placement out, so the world matrix is
                // taken back into the node's space.
                expected = inverse(skin->getGlobalMatrix()) * expected;
            }
            for (uint32_t e = 0; e < 16; ++e) {
                // The palette is stored column by column, and indexing a Matrix4 gives a column
                // first. Entry 13 is therefore column 3, row 1: the y part of the translation,
                // found at palette[29] for joint 1.
                EXPECT_NEAR(palette[16 * j + e], expected[e / 4][e % 4], 1e-5f)
                    << "joint " << j << " entry " << e;
            }
        }
    }
}

TEST_F(PModifierSkinningTest, PaletteNeedsASkinNodeWithJoints)
{
    auto* instance = make<PModifierNetworkInstance>("instance");
    // Starts at a value no palette here could have, so the checks for 0 prove that the function
    // resets the size even when it returns null.
    uint32_t size = 99;
    EXPECT_EQ(setupWorldPalette(1, instance, camera, size), nullptr);
    EXPECT_EQ(size, 0u);
    // The three refusals in turn: no owning node at all, the fixture's own node, which this test
    // never replaces by a skin, and a skin node without joints.
    instance->setOwningNode(node, &instanceList);
    EXPECT_EQ(setupWorldPalette(1, instance, camera, size), nullptr);
    auto* empty = make<PSkinNode>(scene, "empty");
    auto* other = make<PModifierNetworkInstance>("other");
    other->setOwningNode(empty, &instanceList);
    EXPECT_EQ(setupLocalPalette(1, other, camera, size), nullptr);
    EXPECT_EQ(size, 0u);
}

} // namespace

#pragma once

#include "ModifierTestSupport.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <vector>

namespace Ruviv {
class PCameraNode;
class PModifier;
class PModifierNetwork;
class PModifierNetworkInstance;
class PNode;
class PRenderDataSource;
class PRenderInstance;
class PRenderType;
class PShaderInstance;
class PSkinNode;
} // namespace Ruviv

namespace AnimationTest {

// One packet of a culling mesh: local positions (x, y, z per vertex, normals along z, texture
// coordinates from x and y) and triangles over them, 16-bit indices within the packet.
struct MeshPacket
{
    std::vector<float> positions;
    std::vector<uint16_t> indices;
};

// Packets of a strip mesh: packet p holds 4 + p % 3 vertices at x = 2p.., triangles (i, i+1, i+2)
// whose winding alternates, so the culling keeps about half.
std::vector<MeshPacket> stripPackets(uint32_t packetCount);

// One stream of a test source: its meaning, its data type and its values (component floats, or
// bytes for uchar4, per element).
struct StreamSpec
{
    const Ruviv::PRenderType* renderType;
    uint32_t dataTypeId;
    std::vector<float> values;
};

// Modifier network instances over sources, a shader instance, a node and a camera made in code.
class ModifierInstanceFixture : public ModifierFixture
{
protected:
    void SetUp() override;
    // A database of its own with the mesh node and the camera; meshes go into `database`.
    void setUpScene();

    // A source whose streams each sit in a block of their own, count elements each.
    Ruviv::PRenderDataSource* makeSource(const char* name, uint32_t count,
                                         const std::vector<StreamSpec>& streams);
    // A packetised source: Vertex, Normal and ST over the packets' vertices (packet list 0) and
    // TriangleVertexIndex over their indices (packet list 1).
    Ruviv::PRenderDataSource* makePacketSource(const char* name, const std::vector<MeshPacket>& packets);
    // The network CullTriUShortLSTex -> ScreenTransform (the latter reading the culled positions),
    // prepared.
    Ruviv::PModifierNetwork* makeCullNetwork(const char* name, const Ruviv::PModifier* after = nullptr);
    // A shader instance of a new group whose stream inputs have the given render types.
    Ruviv::PShaderInstance* makeShader(const char* name,
                                       const std::vector<const Ruviv::PRenderType*>& inputs);
    // An instance on `node` with the sources, the first as indices, then the network and the shader.
    Ruviv::PModifierNetworkInstance* makeInstance(const char* name,
                                                  const std::vector<Ruviv::PRenderDataSource*>& sources,
                                                  Ruviv::PModifierNetwork* network,
                                                  Ruviv::PShaderInstance* shader, Ruviv::PResult& result);

    // A skin node of the scene with two joints: joint 0 at the origin, joint 1 bound at (1, 0, 0)
    // and turned by `angle` radians about z there; the skeleton holds their inverse bind matrices
    // unless withoutSkeleton. The skin node itself sits at `placement`.
    Ruviv::PSkinNode* makeTwoJointSkin(const char* name, float angle,
                                       const Vectormath::Aos::Matrix4& placement,
                                       bool withoutSkeleton = false);

    Ruviv::PDatabase* scene = nullptr;
    Ruviv::PNode* node = nullptr;
    Ruviv::PCameraNode* camera = nullptr;
    Ruviv::PRenderInstance* instanceList = nullptr;
};

// The bytes of every output stream of an instance, in order.
std::vector<uint8_t> outputBytes(const Ruviv::PModifierNetworkInstance& instance);
// The bytes a packet instance's last frame produced: its elements of every output stream, then
// its indices.
std::vector<uint8_t> producedBytes(const Ruviv::PModifierNetworkInstance& instance);

// The world palette matrix of joint i of a skin: the joint's world matrix x its inverse bind matrix.
Vectormath::Aos::Matrix4 paletteMatrix(const Ruviv::PSkinNode& skin, uint32_t joint);

// Float positions of a grid of count vertices (x, y, z per vertex).
std::vector<float> gridPositions(uint32_t count);

// m x (x, y, z, 1), the oracle of the clip transform.
Vectormath::Aos::Vector4 transformPoint(const Vectormath::Aos::Matrix4& m, float x, float y, float z);

} // namespace AnimationTest

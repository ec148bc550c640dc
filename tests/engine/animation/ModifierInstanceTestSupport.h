#pragma once

#include "ModifierTestSupport.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <vector>

namespace Ruviv {
class PCameraNode;
class PModifierNetwork;
class PModifierNetworkInstance;
class PNode;
class PRenderDataSource;
class PRenderInstance;
class PRenderType;
class PShaderInstance;
} // namespace Ruviv

namespace AnimationTest {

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
    // A shader instance of a new group whose stream inputs have the given render types.
    Ruviv::PShaderInstance* makeShader(const char* name,
                                       const std::vector<const Ruviv::PRenderType*>& inputs);
    // An instance on `node` with the sources, the first as indices, then the network and the shader.
    Ruviv::PModifierNetworkInstance* makeInstance(const char* name,
                                                  const std::vector<Ruviv::PRenderDataSource*>& sources,
                                                  Ruviv::PModifierNetwork* network,
                                                  Ruviv::PShaderInstance* shader, Ruviv::PResult& result);

    Ruviv::PNode* node = nullptr;
    Ruviv::PCameraNode* camera = nullptr;
    Ruviv::PRenderInstance* instanceList = nullptr;
};

// The bytes of every output stream of an instance, in order.
std::vector<uint8_t> outputBytes(const Ruviv::PModifierNetworkInstance& instance);

// Float positions of a grid of count vertices (x, y, z per vertex).
std::vector<float> gridPositions(uint32_t count);

// m x (x, y, z, 1), the oracle of the clip transform.
Vectormath::Aos::Vector4 transformPoint(const Vectormath::Aos::Matrix4& m, float x, float y, float z);

} // namespace AnimationTest

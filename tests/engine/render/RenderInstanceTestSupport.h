#pragma once

#include "RenderTestSupport.h"

#include "core/PDatabase.h"
#include "render/PDataBlock.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Ruviv {
class PRenderDataSource;
class PRenderStreamInstance;
class PRenderType;
class PShaderGroup;
class PShaderInstance;
} // namespace Ruviv

namespace RenderTest {

// Builders of the objects render instances draw with, all in the fixture's database.
class RenderInstanceFixture : public RenderFixture
{
protected:
    template <typename T> T* make(const char* name, Ruviv::PDatabase* in = nullptr)
    {
        T* object = nullptr;
        EXPECT_EQ((in != nullptr ? in : database)->createObject(name, object), Ruviv::PE_RESULT_NO_ERROR)
            << name;
        return object;
    }
    // A shader group whose stream inputs have these render types (named after them), and a shader
    // instance of it.
    Ruviv::PShaderGroup* makeGroup(const char* name, std::initializer_list<const Ruviv::PRenderType*> inputs);
    Ruviv::PShaderInstance* makeMaterial(const char* name, Ruviv::PShaderGroup* group);
    // A data source of interleaved float3 streams of these types over `elements` elements.
    Ruviv::PRenderDataSource*
    makeSource(const char* name, std::initializer_list<const Ruviv::PRenderType*> types, uint32_t elements);
    // An index source of 16-bit triangle indices.
    void addIndices(Ruviv::PRenderDataSource* source, const char* name, const std::vector<uint16_t>& indices);
};

} // namespace RenderTest

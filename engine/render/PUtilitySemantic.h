#pragma once

#include "core/PUtility.h"
#include "render/PShaderParameter.h"

#include <cstdint>

namespace Ruviv {

class PRenderType;

// The utility that marks the shader-parameter semantics as present ("Semantic", priority 255).
// The semantic table is constant data, so initialise and terminate have nothing to do.
class PUtilitySemantic final : public PUtility
{
public:
    PUtilitySemantic() : PUtility("Semantic", 255) {}

    [[nodiscard]] PResult initialise() override { return PE_RESULT_NO_ERROR; }
    [[nodiscard]] PResult terminate() override { return PE_RESULT_NO_ERROR; }
};

// Program parameter types that classification looks at, by the program runtime's numbers.
constexpr int32_t kCgTypeStruct = 1;
constexpr int32_t kCgTypeArray = 2;
constexpr int32_t kCgTypeHalf = 1025;
constexpr int32_t kCgTypeHalf4 = 1028;
constexpr int32_t kCgTypeHalf1x1 = 1029;
constexpr int32_t kCgTypeHalf1x4 = 1032;
constexpr int32_t kCgTypeFloat = 1045;
constexpr int32_t kCgTypeFloat4 = 1048;
constexpr int32_t kCgTypeFloat1x1 = 1049;
constexpr int32_t kCgTypeFloat1x4 = 1052;
constexpr int32_t kCgTypeFloat4x4 = 1064;
constexpr int32_t kCgTypeSampler1D = 1065;
constexpr int32_t kCgTypeSamplerCube = 1069;

// Rows of the semantic table (semantic text and the render type streams of it carry).
constexpr uint32_t kSemanticRowCount = 52;

// The render type of a semantic, letter case ignored (first row that matches); null for null or
// an unknown semantic. Any thread.
const PRenderType* findRenderTypeBySemantic(const char* semantic);
// The semantic of the first row with that render type ("Vertex" gives "POSITION"); null for null
// or a type without row.
const char* findSemanticByRenderType(const PRenderType* renderType);
// The render type named by the part of a stream name after its last '.', letter case ignored
// (registered types in registry order), else that part read as a semantic; null for null.
const PRenderType* findRenderTypeByStreamName(const char* name);
// The parameter type and data type of a program uniform from its name, semantic and runtime type:
// 0, or 1 for a uniform with neither name nor semantic (type and data type then as far as the
// runtime type gave them). Unknown uniforms end as constants.
[[nodiscard]] PResult classifyCgParameter(const char* name, const char* semantic, int32_t cgType,
                                          PShaderParameterType& typeOut, uint32_t& dataTypeOut);
// The light or eye parameter type a uniform name spells (letter case ignored, "lightPosWS",
// "eyeDirection", ...); kShaderParameterUnknown when it spells none.
PShaderParameterType parseLightParameterName(const char* name);
// Prints the semantic table through the engine's debug print, and with includeUserBindings the
// (always empty) list of bindings added at run time.
void printSemanticBindings(bool includeUserBindings);

} // namespace Ruviv

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// Parameter types of the program runtime, by their runtime numbers. The integer and boolean rows
// are numbers of this layer's own.
enum CgType : int32_t {
    kCgTypeUnknown = 0,
    kCgTypeStruct = 1,
    kCgTypeArray = 2,
    kCgTypeFloat = 1045,
    kCgTypeFloat2 = 1046,
    kCgTypeFloat3 = 1047,
    kCgTypeFloat4 = 1048,
    kCgTypeFloat2x2 = 1054,
    kCgTypeFloat3x3 = 1059,
    kCgTypeFloat4x4 = 1064,
    kCgTypeSampler1D = 1065,
    kCgTypeSampler2D = 1066,
    kCgTypeSampler3D = 1067,
    kCgTypeSamplerRect = 1068,
    kCgTypeSamplerCube = 1069,
    kCgTypeInt = 1200,
    kCgTypeInt2 = 1201,
    kCgTypeInt3 = 1202,
    kCgTypeInt4 = 1203,
    kCgTypeBool = 1204,
};

// Where a declared input lives and how it varies, by the runtime's numbers.
enum CgDirection : int32_t { kCgDirectionIn = 4097, kCgDirectionOut = 4098 };
enum CgVariability : int32_t { kCgVariabilityVarying = 4101, kCgVariabilityUniform = 4102 };

// One leaf of a program's declarations: an attribute or varying, a uniform, a member of a uniform
// structure ("light.color"), or a whole array ("colors", with its element type and count).
struct CgDeclaration
{
    std::string name;
    std::string semantic;
    CgType type = kCgTypeUnknown;
    // For arrays: the element type and the element count; 0 otherwise.
    CgType elementType = kCgTypeUnknown;
    uint32_t elementCount = 0;
    CgDirection direction = kCgDirectionIn;
    CgVariability variability = kCgVariabilityUniform;
    // Line of the declaration in the source, from 1.
    uint32_t line = 0;
};

// What the declaration scan found: the leaves in declaration order and the source as the GL
// compiler takes it (every ": SEMANTIC" replaced by spaces, so line and column numbers hold).
struct CgDeclarations
{
    std::vector<CgDeclaration> leaves;
    std::string strippedSource;
};

// The runtime's name of a type ("float4", "float4x4", "sampler2D", "struct", "array", ...); "" for
// an unknown one.
const char* getCgTypeName(CgType type);
// Whether the type is one of the sampler types.
constexpr bool isCgSamplerType(CgType type) { return type >= kCgTypeSampler1D && type <= kCgTypeSamplerCube; }

// Scans GLSL 1.20 source whose top-level attribute, varying and uniform declarations (and the
// members of structures they use) may carry a Cg-style semantic after a colon. The text is length
// bytes long and need not end in a zero byte. fragment tells the stage: a fragment program's
// varyings are its inputs, a vertex program's its outputs. False with a message naming the line
// when a declaration cannot be read; any bytes are safe to give. Thread-safe, no GL needed.
bool parseCgDeclarations(const char* text, size_t length, bool fragment, CgDeclarations& result,
                         std::string& error);

} // namespace Platform

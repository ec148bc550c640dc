/*
 * Translates shader semantics and parameter names into render types and shader parameter types.
 * One fixed table serves both directions between semantic and render type, and stream names fall
 * back on it after the list of render types. Classifying a Cg parameter combines its Cg type, the
 * custom parameters, its semantic and its name, with a guess from words such as light or eye near
 * the end. Apart from the table, nothing is kept here between calls.
 */
#include "render/PUtilitySemantic.h"

#include "base/PPrint.h"
#include "core/PDataType.h"
#include "render/PRenderType.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace Ruviv {

namespace {

struct SemanticRow
{
    const char* semantic;
    const PRenderType* renderType;
};

// Row order matters, because both lookups take the first match. Going from type to semantic,
// vertex gives POSITION, st gives TEXCOORD, color gives SPECULAR and skinWeights gives WEIGHT, so
// a new alias belongs below the preferred row. The row count must match as well: a missing row
// would leave a null semantic for strcasecmp to read.
const SemanticRow kSemanticRows[kSemanticRowCount] = {
    {"POSITION", &PRenderType::vertex},
    {"VERTEX", &PRenderType::vertex},
    {"NORMAL", &PRenderType::normal},
    {"TEXCOORD", &PRenderType::st},
    {"TEXCOORD0", &PRenderType::st},
    {"TEXCOORD1", &PRenderType::st},
    {"TEXCOORD2", &PRenderType::st},
    {"TEXCOORD3", &PRenderType::st},
    {"TEXCOORD4", &PRenderType::st},
    {"TEXCOORD5", &PRenderType::st},
    {"TEXCOORD6", &PRenderType::st},
    {"TEXCOORD7", &PRenderType::st},
    {"TEXCOORD8", &PRenderType::st},
    {"TEXCOORD9", &PRenderType::st},
    {"TEX0", &PRenderType::st},
    {"TEX1", &PRenderType::st},
    {"TEX2", &PRenderType::st},
    {"TEX3", &PRenderType::st},
    {"TEX4", &PRenderType::st},
    {"TEX5", &PRenderType::st},
    {"TEX6", &PRenderType::st},
    {"TEX7", &PRenderType::st},
    {"TEX8", &PRenderType::st},
    {"TEX9", &PRenderType::st},
    {"UV", &PRenderType::st},
    {"FACE", &PRenderType::st},
    {"SPECULAR", &PRenderType::color},
    {"COLOR", &PRenderType::color},
    {"COLOR0", &PRenderType::color},
    {"COLOR1", &PRenderType::color},
    {"COLORRGB", &PRenderType::color},
    {"TANGENT", &PRenderType::tangent},
    {"BINORMAL", &PRenderType::binormal},
    {"BITANGENT", &PRenderType::binormal},
    {"WEIGHT", &PRenderType::skinWeights},
    {"JOINT", &PRenderType::skinIndices},
    {"BIND_SHAPE_POSITION", &PRenderType::skinnableVertex},
    {"BIND_SHAPE_NORMAL", &PRenderType::skinnableNormal},
    {"JOINTS_AND_WEIGHTS", &PRenderType::skinWeights},
    {"ATTR0", &PRenderType::vertex},
    {"ATTR1", &PRenderType::skinWeights},
    {"ATTR2", &PRenderType::normal},
    {"ATTR3", &PRenderType::color},
    {"ATTR4", &PRenderType::color},
    {"ATTR7", &PRenderType::skinIndices},
    {"ATTR14", &PRenderType::tangent},
    {"ATTR15", &PRenderType::binormal},
    {"TEXTANGENT", &PRenderType::tangent},
    {"TEXBINORMAL", &PRenderType::binormal},
    {"TEXBITANGENT", &PRenderType::binormal},
    {"WPOS", &PRenderType::screenVertex},
    {"HPOS", &PRenderType::screenVertex},
};

// Maps by offset, which relies on the Cg constants and the data types running in the same order
// without gaps. The type two after kCgTypeHalf becomes kDataTypeHalf + 2, and one-row matrices map
// like vectors.
uint32_t dataTypeOfCgType(int32_t cgType)
{
    if (cgType >= kCgTypeHalf && cgType <= kCgTypeHalf4) {
        return kDataTypeHalf + static_cast<uint32_t>(cgType - kCgTypeHalf);
    }
    if (cgType >= kCgTypeHalf1x1 && cgType <= kCgTypeHalf1x4) {
        return kDataTypeHalf + static_cast<uint32_t>(cgType - kCgTypeHalf1x1);
    }
    if (cgType >= kCgTypeFloat && cgType < kCgTypeFloat4) {
        return kDataTypeFloat + static_cast<uint32_t>(cgType - kCgTypeFloat);
    }
    if (cgType >= kCgTypeFloat1x1 && cgType < kCgTypeFloat1x4) {
        return kDataTypeFloat + static_cast<uint32_t>(cgType - kCgTypeFloat1x1);
    }
    // The float ranges above stop short of their four-component types, which land here. So does
    // everything else, samplers included, and gets kDataTypeFloat4.
    return cgType == kCgTypeFloat4x4 ? kDataTypeFloat4x4 : kDataTypeFloat4;
}

bool contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

// A plain substring test against lower-case words, so the caller must lower the text first.
bool saysWorld(const std::string& text)
{
    return contains(text, "ws") || contains(text, "world");
}

bool saysCamera(const std::string& text)
{
    return contains(text, "cs") || contains(text, "cam");
}

} // namespace

const PRenderType* findRenderTypeBySemantic(const char* semantic)
{
    if (semantic == nullptr) {
        return nullptr;
    }
    // Case is ignored but the whole text must match: "texcoord3" finds st, while "TEXCOORD10"
    // finds nothing.
    for (const SemanticRow& row : kSemanticRows) {
        if (strcasecmp(row.semantic, semantic) == 0) {
            return row.renderType;
        }
    }
    return nullptr;
}

const char* findSemanticByRenderType(const PRenderType* renderType)
{
    if (renderType == nullptr) {
        return nullptr;
    }
    for (const SemanticRow& row : kSemanticRows) {
        if (row.renderType == renderType) {
            return row.semantic;
        }
    }
    return nullptr;
}

const PRenderType* findRenderTypeByStreamName(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // Only the part after the last dot counts, so "IN.vertex.normal" is looked up as "normal".
    // Without a dot the whole name is used.
    const char* dot = std::strrchr(name, '.');
    const char* part = dot != nullptr ? dot + 1 : name;
    // Render type names come first, so a type that shares its name with a semantic wins over the
    // table row.
    for (const PRenderType* type = PRenderType::getFirst(); type != nullptr; type = type->getNext()) {
        if (type->getName() != nullptr && strcasecmp(type->getName(), part) == 0) {
            return type;
        }
    }
    return findRenderTypeBySemantic(part);
}

PResult classifyCgParameter(const char* name, const char* semantic, int32_t cgType,
                            PShaderParameterType& typeOut, uint32_t& dataTypeOut)
{
    // Both outputs are set before any return, so the caller never reads stale values. Structs and
    // arrays leave with no format and need neither name nor semantic.
    typeOut = kShaderParameterUnknown;
    dataTypeOut = kShaderParameterNoFormat;
    if (cgType == kCgTypeStruct || cgType == kCgTypeArray) {
        typeOut = kShaderParameterCustom;
        return PE_RESULT_NO_ERROR;
    }
    dataTypeOut = dataTypeOfCgType(cgType);
    if (cgType >= kCgTypeSampler1D && cgType <= kCgTypeSamplerCube) {
        typeOut = kShaderParameterTexture;
    }
    const bool hasName = name != nullptr && name[0] != '\0';
    const bool hasSemantic = semantic != nullptr && semantic[0] != '\0';
    // The outputs may already hold a data type and the texture type at this point, so the result
    // must be checked before they are used.
    if (!hasName && !hasSemantic) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Runs even for samplers: a registered custom parameter of that name replaces the texture
    // type. The later steps only fill in a type that is still unknown.
    if (hasName && PShaderCustomParameter::findCustomParameter(name) != nullptr) {
        typeOut = kShaderParameterCustom;
    }
    // The semantic is asked before the name, and the word guess comes last, so an explicit
    // semantic outranks anything the name suggests.
    if (typeOut == kShaderParameterUnknown && hasSemantic) {
        typeOut = getShaderParameterTypeFromName(semantic);
    }
    if (typeOut == kShaderParameterUnknown && hasName) {
        typeOut = getShaderParameterTypeFromName(name);
        if (typeOut == kShaderParameterUnknown) {
            typeOut = parseLightParameterName(name);
        }
    }
    if (typeOut == kShaderParameterUnknown) {
        typeOut = kShaderParameterConstant;
    }
    return PE_RESULT_NO_ERROR;
}

PShaderParameterType parseLightParameterName(const char* name)
{
    if (name == nullptr) {
        return kShaderParameterUnknown;
    }
    std::string lower = name;
    // Lowers only A to Z, independent of the locale.
    for (char& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const size_t light = lower.find("light");
    if (light != std::string::npos) {
        // Searching from "light" onwards ignores what stands before it: in "spotLightDir" the "po"
        // of "spot" is cut off, so the result is 8 and not 9.
        const std::string rest = lower.substr(light);
        // The order of the tests decides mixed names: "lightPointColor" holds both "po" and "col"
        // and gives 4.
        if (contains(rest, "col")) {
            return 4;
        }
        if (contains(rest, "po")) {
            // The space is sought in the whole name, so it may also precede "light". World is
            // tested before camera: "lightPosWorld" gives 11, "lightPosCam" 13 and "lightPos" 9.
            return saysWorld(lower) ? 11 : (saysCamera(lower) ? 13 : 9);
        }
        if (contains(rest, "dir")) {
            return saysWorld(lower) ? 10 : (saysCamera(lower) ? 12 : 8);
        }
        // These words are sought in the whole name too, so "attenLight" gives 5 and
        // "coneInnerLight" 6.
        if (contains(lower, "att")) {
            return 5;
        }
        if (contains(lower, "cone")) {
            return contains(lower, "inner") ? 6 : 7;
        }
        return kShaderParameterUnknown;
    }
    // Reached only by names without "light", as that branch always returns. "eye" is preferred
    // even when "cam" stands earlier.
    size_t from = lower.find("eye");
    if (from == std::string::npos) {
        from = lower.find("cam");
    }
    if (from == std::string::npos) {
        return kShaderParameterUnknown;
    }
    const std::string rest = lower.substr(from);
    if (contains(rest, "po")) {
        // "eyePosWS" gives 17 and "cameraPos" 15.
        return saysWorld(lower) ? 17 : 15;
    }
    if (contains(rest, "dir")) {
        return saysWorld(lower) ? 16 : 14;
    }
    return kShaderParameterUnknown;
}

void printSemanticBindings(bool includeUserBindings)
{
    char buffer[16384];
    printMessage("Internal Bindings:\n");
    // Rows are printed in table order, which is also the order of matching, so the listing shows
    // which of several semantics for a type is reported.
    for (uint32_t i = 0; i < kSemanticRowCount; ++i) {
        std::snprintf(buffer, sizeof buffer, "%03u: %s binds to type %s\n", i, kSemanticRows[i].semantic,
                      kSemanticRows[i].renderType->getName());
        printMessage(buffer);
    }
    if (includeUserBindings) {
        printMessage("User Bindings:\n");
    }
}

} // namespace Ruviv

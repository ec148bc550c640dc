#pragma once

#include "base/PError.h"
#include "core/PClassDescriptor.h"

#include <cstdint>

namespace Ruviv {

class PCoreGLRenderInterface;
class PCoreGLShaderContext;
class PParser;
class PRenderInstance;
class PShaderInstance;
struct PShaderParameterValue;

// Stream-mapping values: where a shader group's stream input goes in the fixed-function pipeline.
constexpr uint32_t kFixedStreamVertex = 0;
constexpr uint32_t kFixedStreamNormal = 1;
constexpr uint32_t kFixedStreamColor = 2;
// 3-18: texture coordinates of unit value - 3.
constexpr uint32_t kFixedStreamTexCoord0 = 3;
constexpr uint32_t kFixedStreamUnused = 19;

// Parameter-mapping values: what a shader group's parameter sets.
constexpr uint32_t kFixedParameterUnused = 0;
// 1-16: the texture of unit value - 1 (units 0-7 are bound).
constexpr uint32_t kFixedParameterTexture0 = 1;
constexpr uint32_t kFixedParameterColor = 17;
constexpr uint32_t kFixedParameterAmbient = 18;
constexpr uint32_t kFixedParameterDiffuse = 19;
constexpr uint32_t kFixedParameterSpecular = 20;
constexpr uint32_t kFixedParameterEmission = 21;
constexpr uint32_t kFixedParameterShininess = 22;
constexpr uint32_t kFixedParameterAmbientDiffuse = 23;
// 24-39: the texture matrix of unit value - 24.
constexpr uint32_t kFixedParameterTexMatrix0 = 24;
constexpr uint32_t kFixedParameterMappingCount = 40;

// How one texture unit combines and generates coordinates in a fixed-function pass.
struct PCoreGLFixedTextureUnit
{
    float envColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // GL_REPLACE until set.
    uint32_t envMode = 0x1E01;
    // GL_S, GL_T, GL_R, GL_Q generation modes; 0 until set.
    uint32_t texGenMode[4] = {0, 0, 0, 0};
    bool texGenEnabled = false;
};

// The fixed-function side of a GL pass without programs ("GLFIXEDSTATE"): how the shader group's
// streams and parameters map onto GL arrays, textures and material colours, how many scene lights
// take part, and the 16 texture units. Owned by its pass; main thread only.
class PCoreGLFixedFunctionState
{
public:
    static constexpr uint32_t kTextureUnitCount = 16;
    static constexpr uint32_t kMaximumLightCount = 8;

    static PClassDescriptor classDescriptor;
    static PClassDescriptor textureClass;
    static PClassDescriptor streamClass;
    static PClassDescriptor parameterClass;

    PCoreGLFixedFunctionState() = default;
    ~PCoreGLFixedFunctionState();
    PCoreGLFixedFunctionState(const PCoreGLFixedFunctionState&) = delete;
    PCoreGLFixedFunctionState& operator=(const PCoreGLFixedFunctionState&) = delete;

    // Growing keeps the values and fills the new entries (19 for streams, 0 for parameters);
    // shrinking lowers the count only. 13 without memory.
    [[nodiscard]] PResult setStreamMappingCount(uint32_t count);
    [[nodiscard]] PResult setParameterMappingCount(uint32_t count);
    uint32_t getStreamMappingCount() const { return streamMappingCount; }
    uint32_t getParameterMappingCount() const { return parameterMappingCount; }
    // 3 for an index at or beyond the count; the value is not checked.
    [[nodiscard]] PResult setStreamMapping(uint32_t index, uint32_t value);
    [[nodiscard]] PResult setParameterMapping(uint32_t index, uint32_t value);
    // 19 (streams), 0 (parameters) beyond the count.
    uint32_t getStreamMapping(uint32_t index) const
    {
        return index < streamMappingCount ? streamMappings[index] : kFixedStreamUnused;
    }
    uint32_t getParameterMapping(uint32_t index) const
    {
        return index < parameterMappingCount ? parameterMappings[index] : kFixedParameterUnused;
    }

    // Negative counts and counts above 8 become 8.
    void setLightCount(int32_t count);
    uint32_t getLightCount() const { return lightCount; }

    // Texture units. Each marks the unit as configured once the unit index is valid. 1 null colour,
    // 3 unit 16 or above, 5 a pname other than GL_TEXTURE_ENV_COLOR (the unit stays marked).
    [[nodiscard]] PResult setTextureEnvColor(uint32_t unit, uint32_t pname, const float* colour);
    // 3 unit 16 or above; the mode is stored only for GL_TEXTURE_ENV_MODE (other pnames: 0).
    [[nodiscard]] PResult setTextureEnvMode(uint32_t unit, uint32_t pname, uint32_t mode);
    // 3 unless the unit is below 16, the coordinate GL_S, GL_T, GL_R or GL_Q and the mode one of
    // GL_EYE_LINEAR, GL_OBJECT_LINEAR, GL_SPHERE_MAP, GL_NORMAL_MAP, GL_REFLECTION_MAP.
    [[nodiscard]] PResult setTexGenMode(uint32_t unit, uint32_t coordinate, uint32_t mode);
    [[nodiscard]] PResult setTexGenEnabled(uint32_t unit, bool enabled);
    const PCoreGLFixedTextureUnit& getTextureUnit(uint32_t unit) const { return units[unit]; }
    uint32_t getTextureUnitMask() const { return textureUnitMask; }

    // 1 for null; 13 without memory for the mappings.
    [[nodiscard]] PResult copyFrom(const PCoreGLFixedFunctionState* other);

    // Reads "GLFIXEDSTATE" (the parser on its start) with the shader's stream and parameter counts
    // and leaves the parser on the element after its end. 6 for a missing element or attribute or
    // an unknown mapping name.
    [[nodiscard]] PResult load(PParser& parser, uint32_t streamCount, uint32_t parameterCount);
    [[nodiscard]] PResult save(PParser& parser) const;

    // What the shader-interface operations do for a fixed-function pass (rendering thread, the
    // render interface's context current). Parameter values come from the shader instance: its
    // own value, else its group's, following linked parameter objects.
    // Texture environments and coordinate generation of the configured units.
    void beginPass() const;
    // Textures, material colours and texture matrices of the first parameterCount parameters.
    void bindShaderInstance(PCoreGLRenderInterface& renderInterface, const PShaderInstance* instance,
                            uint32_t parameterCount) const;
    // The model-view and projection matrices from the camera and the instance's node, and the
    // lights nearest the node.
    void bindRenderInstance(const PCoreGLShaderContext& context, PRenderInstance* instance) const;
    // The client arrays of the instance's streams for the group's first streamCount inputs.
    void bindStreams(PCoreGLRenderInterface& renderInterface, PRenderInstance* instance,
                     uint32_t streamCount) const;
    void unbindStreams(uint32_t streamCount) const;
    // Texture matrices back to identity, lights off.
    void unbindRenderInstance(PRenderInstance* instance, uint32_t parameterCount) const;
    // Texture targets off.
    void unbindShaderInstance(PCoreGLRenderInterface& renderInterface, const PShaderInstance* instance,
                              uint32_t parameterCount) const;
    // Coordinate generation off.
    void endPass() const;

    // The file names of the mapping values; null outside the tables.
    static const char* getStreamMappingName(uint32_t value);
    static const char* getParameterMappingName(uint32_t value);

private:
    [[nodiscard]] PResult loadTextureUnits(PParser& parser);
    [[nodiscard]] PResult loadMappings(PParser& parser, uint32_t streamCount, uint32_t parameterCount);

    uint32_t streamMappingCount = 0;
    uint32_t parameterMappingCount = 0;
    uint32_t streamMappingCapacity = 0;
    uint32_t parameterMappingCapacity = 0;
    uint32_t* streamMappings = nullptr;
    uint32_t* parameterMappings = nullptr;
    uint32_t lightCount = 0;
    PCoreGLFixedTextureUnit units[kTextureUnitCount];
    uint32_t textureUnitMask = 0;
};

} // namespace Ruviv

#pragma once

#include "base/PError.h"
#include "core/PClassDescriptor.h"

#include <cstdint>

namespace Ruviv {

class PLinkHandler;
class PParser;
class PShaderGroup;
class PShaderProgram;
class PTexture;

// Compare functions, blend factors and equations, cull and fill modes, stencil operations and
// modes as passes store them (files write them by name).
enum PPassCompare : uint32_t {
    kCompareNever = 0,
    kCompareLess,
    kCompareLequal,
    kCompareEqual,
    kCompareGreater,
    kCompareNotEqual,
    kCompareGequal,
    kCompareAlways
};
enum PPassStencilMode : uint32_t { kStencilNone = 0, kStencilTest = 1, kStencilTwoSided = 2 };

// State bits of a pass: which groups of render state it sets.
constexpr uint32_t kPassStateBlend = 0x1;
constexpr uint32_t kPassStateAlphaTest = 0x2;
constexpr uint32_t kPassStateDepthTest = 0x4;
constexpr uint32_t kPassStateDepthWrite = 0x8;
constexpr uint32_t kPassStateCullFace = 0x10;
constexpr uint32_t kPassStatePolygonFill = 0x20;
constexpr uint32_t kPassStatePolygonOffset = 0x40;
constexpr uint32_t kPassStateColorMask = 0x80;
constexpr uint32_t kPassStateStencil = 0x100;
constexpr uint32_t kPassStatePointSize = 0x200;
constexpr uint32_t kPassStatePointTexCoordMask = 0x400;
constexpr uint32_t kPassStateNormalize = 0x800;
constexpr uint32_t kPassStateLineWidth = 0x1000;
constexpr uint32_t kPassStateBlendColor = 0x2000;
constexpr uint32_t kPassStateAlphaToDither = 0x4000;
constexpr uint32_t kPassStateBlendEquation = 0x8000;

// One face's stencil settings.
struct PStencilSet
{
    uint32_t function = kCompareAlways;
    uint32_t reference = 0xFFFFFFFFu;
    uint32_t mask = 0xFFFFFFFFu;
    uint32_t failOperation = 0;
    uint32_t depthFailOperation = 0;
    uint32_t passOperation = 0;
    uint32_t writeMask = 0xFFFFFFFFu;
};

// The fixed render state of a pass (defaults as a new pass has them).
struct PPassState
{
    uint8_t blendEnable = 0;
    uint32_t blendSourceColor = 6;
    uint32_t blendDestColor = 7;
    uint32_t blendSourceAlpha = 6;
    uint32_t blendDestAlpha = 7;
    float blendColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t blendEquationColor = 0;
    uint32_t blendEquationAlpha = 0;
    uint8_t alphaTestEnable = 0;
    uint32_t alphaTestFunction = kCompareAlways;
    float alphaTestReference = 0.0f;
    uint8_t alphaToDitherEnable = 0;
    uint32_t alphaToDitherLevel = 1;
    uint8_t depthTestEnable = 0;
    uint32_t depthTestFunction = kCompareLess;
    uint8_t depthWriteEnable = 1;
    uint32_t cullFace = 0;
    uint32_t polygonFill = 2;
    uint8_t polygonOffsetEnable = 0;
    float polygonOffsetFactor = 0.0f;
    float polygonOffsetUnits = 0.0f;
    uint8_t colorMask[4] = {1, 1, 1, 1};
    uint32_t stencilMode = kStencilNone;
    PStencilSet stencilFront;
    PStencilSet stencilBack;
    float pointSize = 1.0f;
    uint32_t pointTexCoordMask = 0;
    uint8_t normalizeEnable = 0;
    float lineWidth = 1.0f;
};

// A texture a pass draws into: records 0-3 are colour targets, 4 the depth target.
struct PPassRenderTarget
{
    PTexture* texture = nullptr;
    uint32_t face = 0;
    uint32_t mip = 0;
};

// One pass of a shader group ("SHADERGROUPPASS"): its vertex and fragment programs, the render
// state it sets (the groups whose bits are in the state mask) and its render targets. Lives in its
// group's pass array; every change increments the group's change count. Edited on the thread that
// owns the group.
class PShaderGroupPass
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor renderTargetClass;

    static constexpr uint32_t kColorTargetCount = 4;
    static constexpr uint32_t kDepthTarget = 4;
    static constexpr uint32_t kDepthTargetBit = 0x10;

    PShaderGroupPass() = default;
    PShaderGroupPass(const PShaderGroupPass&) = delete;
    PShaderGroupPass& operator=(const PShaderGroupPass&) = delete;

    void setOwner(PShaderGroup* group) { owner = group; }
    PShaderGroup* getOwner() const { return owner; }
    uint32_t getStateMask() const { return stateMask; }
    const PPassState& getState() const { return state; }

    // Render state; each sets its state bit.
    void setBlendState(bool enable, uint32_t source, uint32_t destination);
    void setBlendStateSeparate(bool enable, uint32_t sourceColor, uint32_t destColor, uint32_t sourceAlpha,
                               uint32_t destAlpha);
    void setBlendColor(float r, float g, float b, float a);
    void setBlendEquation(uint32_t color, uint32_t alpha);
    void setAlphaTestState(bool enable, uint32_t function, float reference);
    void setAlphaToDitherState(bool enable, uint32_t level);
    void setDepthTestState(bool enable, uint32_t function);
    void setDepthWriteState(bool enable);
    void setCullFaceState(uint32_t mode);
    void setPolygonFillState(uint32_t mode);
    void setPolygonOffsetState(bool enable, float factor, float units);
    void setColorMaskState(bool red, bool green, bool blue, bool alpha);
    // Stencil mode 1 when enabled (else 0); the back set becomes a copy of the front set.
    void setStencilState(bool enable, const PStencilSet& front);
    // Stencil mode 2 when enabled (else 0).
    void setTwoSidedStencilState(bool enable, const PStencilSet& front, const PStencilSet& back);
    void setPointSize(float size);
    void setPointTexCoordMask(uint32_t mask);
    void setNormalizeEnable(bool enable);
    void setLineWidth(float width);
    // The clears reset one state bit each and leave the fields as they are.
    void clearBlendState() { clearState(kPassStateBlend); }
    void clearBlendColor() { clearState(kPassStateBlendColor); }
    void clearAlphaTestState() { clearState(kPassStateAlphaTest); }
    void clearAlphaToDitherState() { clearState(kPassStateAlphaToDither); }
    void clearBlendEquation() { clearState(kPassStateBlendEquation); }
    void clearDepthTestState() { clearState(kPassStateDepthTest); }
    void clearDepthWriteState() { clearState(kPassStateDepthWrite); }
    void clearCullFaceState() { clearState(kPassStateCullFace); }
    void clearPolygonFillState() { clearState(kPassStatePolygonFill); }
    void clearPolygonOffsetState() { clearState(kPassStatePolygonOffset); }
    void clearColorMaskState() { clearState(kPassStateColorMask); }
    void clearStencilState() { clearState(kPassStateStencil); }
    void clearPointSize() { clearState(kPassStatePointSize); }
    void clearPointTexCoordMask() { clearState(kPassStatePointTexCoordMask); }
    void clearNormalizeEnable() { clearState(kPassStateNormalize); }
    void clearLineWidth() { clearState(kPassStateLineWidth); }

    // Programs: the change count first, then the handler's link (its result). Null clears.
    [[nodiscard]] PResult setVertexProgram(PShaderGroup* group, PShaderProgram* program,
                                           PLinkHandler& handler);
    [[nodiscard]] PResult setFragmentProgram(PShaderGroup* group, PShaderProgram* program,
                                             PLinkHandler& handler);
    PShaderProgram* getVertexProgram() const { return vertexProgram; }
    PShaderProgram* getFragmentProgram() const { return fragmentProgram; }

    // Colour targets 0-3 (3 otherwise); the link's result.
    [[nodiscard]] PResult setRenderTarget(PShaderGroup* group, uint32_t index, PTexture* texture,
                                          uint32_t face, uint32_t mip, PLinkHandler& handler);
    [[nodiscard]] PResult clearRenderTarget(uint32_t index);
    [[nodiscard]] PResult getRenderTarget(uint32_t index, PPassRenderTarget& target) const;
    [[nodiscard]] PResult setDepthRenderTarget(PShaderGroup* group, PTexture* texture, uint32_t face,
                                               uint32_t mip, PLinkHandler& handler);
    void clearDepthRenderTarget();
    void getDepthRenderTarget(PPassRenderTarget& target) const { target = renderTargets[kDepthTarget]; }
    uint32_t getRenderTargetMask() const { return renderTargetMask; }
    void setClearMask(uint32_t mask) { clearMask = mask; }
    uint32_t getClearMask() const { return clearMask; }
    void setPassConfigMask(uint32_t mask);
    uint32_t getPassConfigMask() const { return passConfigMask; }

    // Copies programs, state and targets into destination (owned by group); the first link failure.
    [[nodiscard]] PResult copyTo(PShaderGroup* group, PShaderGroupPass& destination,
                                 PLinkHandler& handler) const;
    // Releases the program links and every render-target texture link held for group.
    void releaseLinks(PShaderGroup* group);
    // 6 for a wrong element, a missing "renderTargetMask" or "clearMask", or a bad RENDERTARGET.
    [[nodiscard]] PResult load(PParser& parser, PShaderGroup* group);
    [[nodiscard]] PResult save(PParser& parser);

private:
    void clearState(uint32_t bits);
    void changed();
    [[nodiscard]] PResult linkTarget(PShaderGroup* group, uint32_t index, PTexture* texture,
                                     PLinkHandler& handler);
    void loadState(PParser& parser);
    [[nodiscard]] PResult saveState(PParser& parser);
    [[nodiscard]] PResult loadRenderTargets(PParser& parser, PShaderGroup* group);

    uint32_t passConfigMask = 1;
    uint32_t stateMask = 0;
    PShaderGroup* owner = nullptr;
    PShaderProgram* vertexProgram = nullptr;
    PShaderProgram* fragmentProgram = nullptr;
    PPassState state;
    PPassRenderTarget renderTargets[5];
    uint32_t renderTargetMask = 0;
    uint32_t clearMask = 0;
};

} // namespace Ruviv

#pragma once

#include "math/Vectormath.h"

#include <cstdint>

namespace Ruviv {

class PShaderGroupPass;

// GL enum values the pass state keeps (the header needs no GL header; the values are GL's own).
namespace GLEnum {
constexpr uint32_t kNever = 0x0200;
constexpr uint32_t kLess = 0x0201;
constexpr uint32_t kEqual = 0x0202;
constexpr uint32_t kLequal = 0x0203;
constexpr uint32_t kGreater = 0x0204;
constexpr uint32_t kNotEqual = 0x0205;
constexpr uint32_t kGequal = 0x0206;
constexpr uint32_t kAlways = 0x0207;
constexpr uint32_t kZero = 0;
constexpr uint32_t kOne = 1;
constexpr uint32_t kSrcAlpha = 0x0302;
constexpr uint32_t kOneMinusSrcAlpha = 0x0303;
constexpr uint32_t kFuncAdd = 0x8006;
constexpr uint32_t kFront = 0x0404;
constexpr uint32_t kBack = 0x0405;
constexpr uint32_t kFrontAndBack = 0x0408;
constexpr uint32_t kCW = 0x0900;
constexpr uint32_t kCCW = 0x0901;
constexpr uint32_t kKeep = 0x1E00;
constexpr uint32_t kFill = 0x1B02;
constexpr uint32_t kInvalidEnum = 0x0500;
} // namespace GLEnum

// One face of the stencil test with GL values.
struct PCoreGLStencilFace
{
    uint32_t function = GLEnum::kAlways;
    uint32_t reference = 0;
    uint32_t readMask = 0xFFFFFFFFu;
    uint32_t failOperation = GLEnum::kKeep;
    uint32_t depthFailOperation = GLEnum::kKeep;
    uint32_t passOperation = GLEnum::kKeep;
    uint32_t writeMask = 0xFFFFFFFFu;
};

// The fixed render state of a pass, every enumeration already a GL value. Default-constructed it
// describes GL's state as the render interface leaves it outside of passes before any change.
struct PCoreGLStateRecord
{
    uint32_t alphaFunction = GLEnum::kAlways;
    float alphaReference = 0.0f;
    uint32_t blendSourceColor = GLEnum::kOne;
    uint32_t blendDestColor = GLEnum::kZero;
    uint32_t blendSourceAlpha = GLEnum::kOne;
    uint32_t blendDestAlpha = GLEnum::kZero;
    Vectormath::Aos::Vector4 blendColor{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t blendEquationColor = GLEnum::kFuncAdd;
    uint32_t blendEquationAlpha = GLEnum::kFuncAdd;
    uint32_t depthFunction = GLEnum::kLess;
    uint32_t cullFace = GLEnum::kBack;
    uint32_t frontFace = GLEnum::kCCW;
    // 0 off, 1 one-sided (the front face's settings on both faces), 2 two-sided.
    uint32_t stencilMode = 0;
    PCoreGLStencilFace stencilFront;
    PCoreGLStencilFace stencilBack;
    float polygonOffsetFactor = 0.0f;
    float polygonOffsetUnits = 0.0f;
    float lineWidth = 1.0f;
    // At or below 0 the vertex program sets the point size.
    float pointSize = 1.0f;
    // Bit u: texture unit u replaces its coordinates across point sprites.
    uint32_t pointSpriteCoordReplaceMask = 0;
    uint32_t polygonModeFace = GLEnum::kFrontAndBack;
    uint32_t polygonMode = GLEnum::kFill;
    bool colorMask[4] = {true, true, true, true};
    bool alphaTestEnable = false;
    bool alphaToCoverageEnable = false;
    bool blendEnable = false;
    bool depthTestEnable = true;
    bool depthWriteEnable = true;
    bool cullEnable = false;
    bool polygonOffsetEnable = false;
    bool normalizeEnable = false;
    // The depth-bounds test, kept for the render interface's own operation (no pass sets it).
    bool depthBoundsEnable = false;
    float depthBoundsMinimum = 0.0f;
    float depthBoundsMaximum = 1.0f;

    void setDefaults() { *this = PCoreGLStateRecord(); }
    // Sends the parts named by mask (the pass state bits) to GL, in a fixed order. Main thread,
    // with the render interface's context current.
    void apply(uint32_t mask) const;
};

// A GL pass's render state: which parts the pass sets (the shader-group pass state bits) and the
// values, translated from the group pass.
struct PCoreGLPassState
{
    uint32_t stateMask = 0;
    PCoreGLStateRecord state;

    void setDefaults() { *this = PCoreGLPassState(); }
    void apply(uint32_t mask) const { state.apply(mask); }
    // Takes the mask and every value of the group pass, translated to GL.
    void translateFrom(const PShaderGroupPass& pass);
};

// The device's point-size and line-width limits, read by the render interface's initialise.
struct PPointAndLineWidthRanges
{
    float minimumPointSize = 1.0f;
    float maximumPointSize = 1.0f;
    float minimumLineWidth = 1.0f;
    float maximumLineWidth = 1.0f;
};

// Engine enumerations (compare functions, blend factors and equations, polygon modes, stencil
// operations) to GL; GL_INVALID_ENUM for a value outside its table.
uint32_t translateCompareFunction(uint32_t engineValue);
uint32_t translateBlendFactor(uint32_t engineValue);
uint32_t translateBlendEquation(uint32_t engineValue);
uint32_t translatePolygonMode(uint32_t engineValue);
uint32_t translateStencilOperation(uint32_t engineValue);

// Every state bit of a pass.
constexpr uint32_t kAllPassStateBits = 0xFFFF;

// The shared record of the GL state outside of passes: the render interface's render-state
// operations write into it, and passes reset the parts they set from it. Main thread only.
PCoreGLStateRecord& getDefaultPassState();
// Applies the shared record for the parts named by mask.
void resetPassState(uint32_t mask);
// One stencil face for GL_FRONT or GL_BACK, through whichever two-sided entry point exists.
void applyStencilFace(const PCoreGLStencilFace& face, uint32_t which);
// Coordinate replacement of point sprites for texture units 0-7, bit u for unit u.
void applyPointSpriteCoordReplace(uint32_t mask);
PPointAndLineWidthRanges& getPointAndLineWidthRanges();

} // namespace Ruviv

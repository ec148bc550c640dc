#pragma once

#include "base/PError.h"
#include "render/gl/PCoreGLPassState.h"

#include <cstdint>

namespace Ruviv {

// The render interface's render-state operations, one per part of the state record: each sends
// its values (GL enums) to GL and writes them into the shared default record (getDefaultPassState),
// so the record always describes GL's state outside of passes. No redundancy check: every call
// reaches GL. Rendering thread, GL context current.
void applyBlendFunc(bool enable, uint32_t source, uint32_t destination);
void applyBlendFuncSeparate(bool enable, uint32_t sourceColour, uint32_t destinationColour,
                            uint32_t sourceAlpha, uint32_t destinationAlpha);
void applyBlendColour(float red, float green, float blue, float alpha);
void applyAlphaFunc(bool enable, uint32_t function, float reference);
void applyAlphaToCoverage(bool enable);
void applyBlendEquation(uint32_t colour, uint32_t alpha);
void applyDepthTest(bool enable, uint32_t function);
void applyDepthMask(bool enable);
void applyCullFace(bool enable, uint32_t face);
void applyFrontFace(uint32_t winding);
// Two-sided stencil when enabled (mode 2 in the record), off otherwise; both faces are sent.
void applyStencil(bool enable, const PCoreGLStencilFace& front, const PCoreGLStencilFace& back);
void applyPolygonOffset(bool enable, float factor, float units);
void applyColourMask(bool red, bool green, bool blue, bool alpha);
// At or below 0 the vertex program sets the size; the record keeps the size given.
void applyPointSize(float size);
void applyPointSpriteMask(uint32_t mask);
void applyPolygonMode(uint32_t faces, uint32_t mode);
// 24 without the depth-bounds entry point (the record is written all the same).
[[nodiscard]] PResult applyDepthBounds(bool enable, float minimum, float maximum);
PResult applyNormalize(bool enable);
// Not clamped to the device range.
PResult applyLineWidth(float width);

} // namespace Ruviv

#pragma once

#include "core/PDatabase.h"

#include <cstdint>

namespace Ruviv {
class PShaderGroup;
class PShaderProgram;
} // namespace Ruviv

namespace GLTest {

// A lit, textured vertex and fragment program pair: position, normal and texture coordinates in;
// the model-view-projection and model matrices, a world-space light direction and a light colour
// per object; a texture and a tint colour per material.
extern const char* const kLitVertexProgram;
extern const char* const kLitFragmentProgram;

// A vertex program from source (analysed as it is added); null with a failed expectation when it
// cannot be made.
Ruviv::PShaderProgram* makeSourceProgram(Ruviv::PDatabase* database, const char* name, const char* source,
                                         uint32_t stage, uint32_t profile = 6145);
// A group of one pass drawing with the two programs, its streams and parameters taken from them.
Ruviv::PShaderGroup* makeProgramGroup(Ruviv::PDatabase* database, const char* name, Ruviv::PShaderProgram* vertex,
                                      Ruviv::PShaderProgram* fragment);

} // namespace GLTest

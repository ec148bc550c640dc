#pragma once

#include "base/PArray.h"
#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PShaderGroupPass;
struct PShaderProgramCode;

// A back-end shader's mirror of one shader-group pass: the group pass, the program codes the
// back-end runs for it (null for none) and the index maps from the codes' inputs to the group's
// streams and parameters. Entry i of the stream map is the group stream input that feeds stream i
// of the first code (the vertex code, else the fragment code); entry i of a parameter map is the
// group parameter that feeds uniform i of that code; -1 means none. Owned by its shader.
class PShaderPass
{
public:
    PShaderPass() = default;
    virtual ~PShaderPass() = default;
    PShaderPass(const PShaderPass&) = delete;
    PShaderPass& operator=(const PShaderPass&) = delete;

    // The code of the group pass's programs this back-end runs; null when there is none.
    virtual PShaderProgramCode* getVertexProgramCode(const PShaderGroupPass& groupPass) = 0;
    virtual PShaderProgramCode* getFragmentProgramCode(const PShaderGroupPass& groupPass) = 0;

    // Copies the group pass, both codes and the three maps; 13 without memory.
    [[nodiscard]] PResult copyProgramsFrom(const PShaderPass& other);
    // Empties the three maps.
    void clearMaps();

    PShaderGroupPass* groupPass = nullptr;
    PShaderProgramCode* vertexCode = nullptr;
    PShaderProgramCode* fragmentCode = nullptr;
    PArray<int32_t> streamMap;
    PArray<int32_t> vertexParameterMap;
    PArray<int32_t> fragmentParameterMap;
};

} // namespace Ruviv

#pragma once

#include "core/PUtility.h"

namespace Ruviv {

// The utility that prepares the process for OpenGL render interfaces ("CoreGL", priority 128):
// it records whether the driver has ATI float textures, which picks the floating-point texel
// rows, adds the arbvp1 compiler option "MaxLocalParams=256" and registers the program-source
// handler (terminate takes the handler out again). When no context is current at engine initialise, the first render interface initialise
// reads the flag instead.
class PUtilityCoreGL final : public PUtility
{
public:
    PUtilityCoreGL();

    [[nodiscard]] PResult initialise() override;
    [[nodiscard]] PResult terminate() override;

    // Whether the current context's extension string lists the name as a whole token; false for
    // a null name or without a current context.
    static bool hasExtension(const char* name);
};

// Constructs the render back-end's utilities ("Cg", "CoreGL", "Semantic"), which links them into
// the utility list, and registers the GL back-end's engine module; later calls change nothing. Main
// thread, before Ruviv::initialise.
void registerCoreGLUtility();

} // namespace Ruviv

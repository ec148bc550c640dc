#pragma once

#include "core/PUtility.h"

namespace Ruviv {

// The utility that marks the shader-parameter semantics as present ("Semantic", priority 255).
// The semantic table is constant data, so initialise and terminate have nothing to do.
class PUtilitySemantic final : public PUtility
{
public:
    PUtilitySemantic() : PUtility("Semantic", 255) {}

    [[nodiscard]] PResult initialise() override { return PE_RESULT_NO_ERROR; }
    [[nodiscard]] PResult terminate() override { return PE_RESULT_NO_ERROR; }
};

} // namespace Ruviv

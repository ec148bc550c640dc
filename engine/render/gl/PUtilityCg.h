#pragma once

#include "core/PUtility.h"

namespace Ruviv {

// The utility that marks the program runtime as present ("Cg", priority 64, ahead of "CoreGL").
// It registers nothing: the program runtime needs no process-wide set-up.
class PUtilityCg final : public PUtility
{
public:
    PUtilityCg() : PUtility("Cg", 64) {}

    [[nodiscard]] PResult initialise() override { return PE_RESULT_NO_ERROR; }
    [[nodiscard]] PResult terminate() override { return PE_RESULT_NO_ERROR; }
};

} // namespace Ruviv

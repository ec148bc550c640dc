#pragma once

#include "core/PUtility.h"

namespace Ruviv {

// The older COLLADA reader's utility ("Collada", priority 255). Its parse function is listed in the
// COLLADA parser list on its own, before the program starts; the utility has nothing to start.
class PUtilityCollada final : public PUtility
{
public:
    PUtilityCollada() : PUtility("Collada", 255) {}
    [[nodiscard]] PResult initialise() override { return PE_RESULT_NO_ERROR; }
    [[nodiscard]] PResult terminate() override { return PE_RESULT_NO_ERROR; }
};

} // namespace Ruviv

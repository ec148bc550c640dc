#pragma once

#include "core/PEngineModule.h"

namespace Ruviv::detail {

// Runs one initialise step of every registered module in registration order; stops at the first
// failure and returns it.
PResult runModuleInitialiseStep(PInitialiseStep step);
// Runs one terminate step of every registered module, in reverse registration order.
void runModuleTerminateStep(PTerminateStep step);

} // namespace Ruviv::detail

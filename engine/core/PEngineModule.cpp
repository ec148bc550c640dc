/*
 * Keeps the table of engine modules and runs their initialise steps in registration order and
 * their terminate steps in reverse. Because dependencies are entered first, a module starts after
 * the ones it builds on and ends before them.
 */
#include "core/PEngineModule.h"

#include "core/detail/PEngineModules.h"

namespace Ruviv {

namespace {

constexpr int kMaximumModules = 16;

const PEngineModule* modules[kMaximumModules] = {};
int moduleCount = 0;

} // namespace

PResult registerEngineModule(const PEngineModule& module)
{
    for (int i = 0; i < moduleCount; ++i) {
        if (modules[i] == &module) {
            return PE_RESULT_NO_ERROR;
        }
    }
    // Dependencies register recursively before this module takes its slot, so they must not form a
    // cycle: the duplicate test above knows only modules already entered. Those entered before a
    // failure stay in the table.
    for (const PEngineModuleGetter* dependency = module.dependencies;
         dependency != nullptr && *dependency != nullptr; ++dependency) {
        const PResult result = registerEngineModule((*dependency)());
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    if (moduleCount == kMaximumModules) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    modules[moduleCount++] = &module;
    return PE_RESULT_NO_ERROR;
}

namespace detail {

PResult runModuleInitialiseStep(PInitialiseStep step)
{
    for (int i = 0; i < moduleCount; ++i) {
        if (modules[i]->initialiseStep != nullptr) {
            PResult result = modules[i]->initialiseStep(step);
            // Modules after the failing one are not called for this step.
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

void runModuleTerminateStep(PTerminateStep step)
{
    for (int i = moduleCount - 1; i >= 0; --i) {
        if (modules[i]->terminateStep != nullptr) {
            modules[i]->terminateStep(step);
        }
    }
}

} // namespace detail

} // namespace Ruviv

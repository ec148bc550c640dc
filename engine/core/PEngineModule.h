#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

// The numbered steps of engine initialise at which engine libraries above the core take part.
enum class PInitialiseStep : uint8_t {
    // Register element classes (after the application's and the core's own).
    RegisterClasses = 1,
    // Enter statically built named records (render types, channel types, modifier records). This step
    // does not stop initialise: a module prints what it could not enter and answers 0.
    RegisterNamedRecords = 2,
    // Make the library's shared allocators and its own objects in the internal database (built-in
    // groups and networks), once every class is set up and the utilities have started. A failure
    // stops initialise; objects a library can do without are reported and answered with 0.
    CreateEngineObjects = 3,
};

// The steps of engine terminate at which engine libraries above the core take part.
enum class PTerminateStep : uint8_t {
    // Release what the library registered by name (render layers the engine created, image-block
    // types, semantics).
    ReleaseNamedRecords = 7,
    // Destroy the library's shared allocators, once every database is gone.
    ReleaseAllocators = 8,
};

// One engine library above the core (rendering, the framework, animation, COLLADA) as engine
// initialise and terminate see it. The core cannot call up into those libraries, so each offers one
// module record and the program registers the modules it links before Ruviv::initialise; initialise
// then calls each module at every step in its place of the fixed order.
struct PEngineModule;

// Gives one module's record; the libraries publish their modules through such functions.
using PEngineModuleGetter = const PEngineModule& (*)();

struct PEngineModule
{
    // For diagnostics.
    const char* name = nullptr;
    // Work of one initialise step; PE_RESULT_NO_ERROR, or a failure that stops initialise where that step
    // stops it. Called only for the steps listed in PInitialiseStep. May be null.
    PResult (*initialiseStep)(PInitialiseStep step) = nullptr;
    // Work of one terminate step. Also called after a failed initialise, so it must cope with a step
    // whose set-up never ran. May be null.
    void (*terminateStep)(PTerminateStep step) = nullptr;
    // The modules of the libraries this one builds on, ending with null (or null for none): they are
    // registered before it, so their steps run first.
    const PEngineModuleGetter* dependencies = nullptr;
};

// Adds a module (kept by pointer; the record must outlive the engine) to the modules initialise
// calls, after its dependencies and those registered before it. Registering a module twice changes
// nothing. Main thread,
// before Ruviv::initialise; PE_RESULT_OUT_OF_RANGE when the module table is full.
[[nodiscard]] PResult registerEngineModule(const PEngineModule& module);

} // namespace Ruviv

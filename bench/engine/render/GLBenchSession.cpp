/*
 * Brings up the engine, an off-screen GL window, a database and a render interface, in that order,
 * and takes them down again for one benchmark. A failing step records its error in the benchmark
 * state and leaves database null, which callers test before going on.
 */
#include "GLBenchSession.h"

#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/gl/PUtilityCoreGL.h"
#include "render/PRenderModule.h"

#include <cstdlib>
#include <string>

namespace GLBench {

using namespace Ruviv;

GLSession::GLSession(benchmark::State& state, bool withUtilities)
{
    // The final 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Platform::GLWindowSettings settings;
    settings.width = 64;
    settings.height = 64;
    std::string error;
    if (withUtilities) {
        registerCoreGLUtility();
    }
    if (registerEngineModule(getRenderEngineModule()) != PE_RESULT_NO_ERROR ||
        initialise() != PE_RESULT_NO_ERROR || !window.create(settings, error)) {
        // The message is still empty if the engine failed before the window was tried.
        state.SkipWithError(error.empty() ? "the engine cannot be initialised" : error.c_str());
        return;
    }
    engineUp = true;
    if (PDatabase::createDatabase("bench", nullptr, databaseId) != PE_RESULT_NO_ERROR) {
        state.SkipWithError("no database");
        return;
    }
    database = PDatabaseRegistry::getDatabase(databaseId);
    renderInterface = std::make_unique<PCoreGLRenderInterface>();
    const PWindowContext context{window.getNativeHandle(), window.getContextHandle()};
    if (renderInterface->initialise(&context) != PE_RESULT_NO_ERROR) {
        state.SkipWithError("the render interface cannot be initialised");
        // Only the pointer is cleared; databaseId stays set, so the destructor still removes the
        // database.
        database = nullptr;
    }
}

GLSession::~GLSession()
{
    if (databaseId != 0) {
        (void)PDatabaseRegistry::removeDatabase(databaseId);
    }
    // The interface was initialised with the window's context, so it goes before the window.
    renderInterface.reset();
    window.destroy();
    if (engineUp) {
        terminate();
    }
}

} // namespace GLBench

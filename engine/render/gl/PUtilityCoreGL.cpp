#include "render/gl/PUtilityCoreGL.h"

#include "core/PEngineModule.h"
#include "render/gl/detail/PGLContextInfo.h"
#include "render/gl/PCoreGLCgHandler.h"
#include "render/gl/PCoreGLModule.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "render/gl/PUtilityCg.h"
#include "render/PUtilitySemantic.h"

namespace Ruviv {

PUtilityCoreGL::PUtilityCoreGL() : PUtility("CoreGL", 128) {}

namespace {

// The arbvp1 option every vertex compilation for that profile gets. It is linked into the
// profile's option list once per process: initialising the engine again must not link it twice.
void registerLocalParameterOption()
{
    static PCgCompilerOption option{nullptr, "MaxLocalParams=256", 1, 1};
    static bool registered = false;
    if (!registered) {
        registered = addCgCompilerOption(kCgProfileARBVP1, &option) == PE_RESULT_NO_ERROR;
    }
}

} // namespace

PResult PUtilityCoreGL::initialise()
{
    const Extra::PGLContextInfo info = Extra::PGLContextInfo::query();
    if (info.extensions != nullptr) {
        PCoreGLRenderInterface::setATITextureFloat(info.hasExtension("GL_ATI_texture_float"));
    }
    registerLocalParameterOption();
    PCgHandler::removeProfileResolver(PCoreGLCgHandler::get());
    PCgHandler::pushProfileResolver(PCoreGLCgHandler::get());
    // A handler listed already stays where it is.
    (void)PShaderProgramCodeHandler::registerHandler(PCoreGLCgHandler::get());
    return PE_RESULT_NO_ERROR;
}

PResult PUtilityCoreGL::terminate()
{
    PCgHandler::removeProfileResolver(PCoreGLCgHandler::get());
    PShaderProgramCodeHandler::unregisterHandler(PCoreGLCgHandler::get());
    return PE_RESULT_NO_ERROR;
}

bool PUtilityCoreGL::hasExtension(const char* name)
{
    return Extra::PGLContextInfo::query().hasExtension(name);
}

void registerCoreGLUtility()
{
    static PUtilityCg cg;
    static PUtilityCoreGL coreGL;
    static PUtilitySemantic semantic;
    (void)registerEngineModule(getCoreGLEngineModule());
}

} // namespace Ruviv

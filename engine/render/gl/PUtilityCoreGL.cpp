#include "render/gl/PUtilityCoreGL.h"

#include "core/PEngineModule.h"
#include "render/gl/detail/PGLContextInfo.h"
#include "render/gl/PCoreGLModule.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "render/gl/PUtilityCg.h"
#include "render/PUtilitySemantic.h"

namespace Ruviv {

PUtilityCoreGL::PUtilityCoreGL() : PUtility("CoreGL", 128) {}

PResult PUtilityCoreGL::initialise()
{
    const Extra::PGLContextInfo info = Extra::PGLContextInfo::query();
    if (info.extensions != nullptr) {
        PCoreGLRenderInterface::setATITextureFloat(info.hasExtension("GL_ATI_texture_float"));
    }
    return PE_RESULT_NO_ERROR;
}

PResult PUtilityCoreGL::terminate()
{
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

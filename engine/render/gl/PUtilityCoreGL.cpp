#include "render/gl/PUtilityCoreGL.h"

#include "render/gl/detail/PGLContextInfo.h"
#include "render/gl/PCoreGLRenderInterface.h"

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
    static PUtilityCoreGL utility;
}

} // namespace Ruviv

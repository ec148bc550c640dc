#include "render/gl/PCoreGLModule.h"

#include "core/PEngineModule.h"
#include "render/gl/PCoreGLRenderInterface.h"

namespace Ruviv {

namespace {

// Render interfaces have no element: the class is registered without an object size.
PResult initialiseStep(PInitialiseStep step)
{
    if (step == PInitialiseStep::RegisterClasses) {
        PCoreGLRenderInterface::classDescriptor.registerClass();
    }
    return PE_RESULT_NO_ERROR;
}

const PEngineModule coreGLModule{"render/gl", &initialiseStep, nullptr};

} // namespace

const PEngineModule& getCoreGLEngineModule()
{
    return coreGLModule;
}

} // namespace Ruviv

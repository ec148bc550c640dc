#include "render/gl/PCoreGLModule.h"

#include "base/PPrint.h"
#include "core/PEngineModule.h"
#include "render/gl/PCoreGLFixedFunctionState.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "render/gl/PCoreGLShader.h"
#include "render/PRenderModule.h"
#include "render/PShaderGroup.h"

namespace Ruviv {

namespace {

// Every class goes in before the engine's class set-up, which numbers the classes once: the
// "CoreGL" utility runs after it, too late to add a class.
void registerClasses()
{
    PCoreGLRenderInterface::classDescriptor.registerClass();
    PCoreGLShader::classDescriptor.setObjectSize(sizeof(PCoreGLShader));
    PCoreGLShader::passClass.registerClass();
    PCoreGLShader::stateClass.registerClass();
    PCoreGLFixedFunctionState::classDescriptor.registerClass();
    PCoreGLFixedFunctionState::textureClass.registerClass();
    PCoreGLFixedFunctionState::streamClass.registerClass();
    PCoreGLFixedFunctionState::parameterClass.registerClass();
}

// The built-in groups are made by the render module's step, which runs before this one.
void createFixedFunctionShaders()
{
    for (int32_t index = 0; index < static_cast<int32_t>(PShaderGroup::kBuiltInGroupCount); ++index) {
        PShaderGroup* group = getBuiltInShaderGroup(index);
        if (group == nullptr) {
            continue;
        }
        const PResult result = PCoreGLShader::createFixedFunctionShader(group);
        if (result != PE_RESULT_NO_ERROR) {
            printf("Ruviv::initialise: no fixed-function GL shader for %s: %s\n", group->getName(),
                   PError::getErrorString(result));
        }
    }
}

PResult initialiseStep(PInitialiseStep step)
{
    if (step == PInitialiseStep::RegisterClasses) {
        registerClasses();
    }
    if (step == PInitialiseStep::CreateEngineObjects) {
        createFixedFunctionShaders();
    }
    return PE_RESULT_NO_ERROR;
}

// The GL shader class goes out of the class list with the engine: an engine initialised again
// without this module has no class of it. Taken out once every database (and so every GL shader)
// is gone; the next initialise registers it again.
void terminateStep(PTerminateStep step)
{
    if (step == PTerminateStep::ReleaseAllocators) {
        PCoreGLShader::classDescriptor.unregisterClass();
    }
}

// The render module's step makes the built-in groups this module's step gives GL shaders.
const PEngineModuleGetter coreGLDependencies[] = {&getRenderEngineModule, nullptr};
const PEngineModule coreGLModule{"render/gl", &initialiseStep, &terminateStep, coreGLDependencies};

} // namespace

const PEngineModule& getCoreGLEngineModule()
{
    return coreGLModule;
}

} // namespace Ruviv

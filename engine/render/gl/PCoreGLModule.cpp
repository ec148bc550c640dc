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

// The render module's step makes the built-in groups this module's step gives GL shaders.
const PEngineModuleGetter coreGLDependencies[] = {&getRenderEngineModule, nullptr};
const PEngineModule coreGLModule{"render/gl", &initialiseStep, nullptr, coreGLDependencies};

} // namespace

const PEngineModule& getCoreGLEngineModule()
{
    return coreGLModule;
}

} // namespace Ruviv

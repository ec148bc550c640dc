/*
 * Ties the rendering library into engine start and stop through one constant module record, which
 * holds two step callbacks and a dependency list. Each callback receives a single step, does the
 * work tied to it and passes over steps it does not name.
 */
#include "render/PRenderModule.h"

#include "base/PPrint.h"
#include "core/PEngineModule.h"
#include "render/PCompileNode.h"
#include "render/PRenderDataClasses.h"
#include "render/PRenderLayer.h"
#include "render/PRenderNode.h"
#include "render/PRenderNodeClasses.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderParameter.h"
#include "render/PTextureImageBlockType.h"
#include "scene/PSceneModule.h"

namespace Ruviv {

namespace {

PResult initialiseStep(PInitialiseStep step)
{
    if (step == PInitialiseStep::RegisterClasses) {
        PVisibleRenderNode::classDescriptor.setObjectSize(sizeof(PVisibleRenderNode));
        PRenderNode::classDescriptor.setObjectSize(sizeof(PRenderNode));
        registerRenderDataClasses();
        registerRenderNodeClasses();
    }
    if (step == PInitialiseStep::RegisterNamedRecords) {
        PTextureImageBlockType::registerBuiltInTypes();
        PResult result = PRenderType::registerBuiltInRenderTypes();
        // A failure here is only printed: the step still reports success, unlike the failures in
        // the engine-object step, which are returned to the caller.
        if (result != PE_RESULT_NO_ERROR) {
            printf("Ruviv::initialise: not every built-in render type could be entered: %s\n",
                   PError::getErrorString(result));
        }
    }
    if (step == PInitialiseStep::CreateEngineObjects) {
        // The value freelist comes first: if it fails, neither the built-in groups nor the compile
        // jobs are started.
        PResult result = initialiseShaderParameterValueFreelist();
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        PShaderGroup::createBuiltInGroups();
        result = PCompileNode::initialiseJobs();
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

void terminateStep(PTerminateStep step)
{
    if (step == PTerminateStep::ReleaseNamedRecords) {
        PLayer::deleteEngineCreatedLayers();
        PTextureImageBlockType::releaseBuiltInTypes();
        // The internal database and its built-in groups are gone by now.
        PShaderGroup::forgetBuiltInGroups();
    }
    if (step == PTerminateStep::ReleaseAllocators) {
        // Reverse of the initialise order: the jobs end before the freelist that was set up ahead
        // of them goes.
        PCompileNode::terminateJobs();
        terminateShaderParameterValueFreelist();
    }
}

// Holds getters, not module records, so building this table reads nothing from the scene module;
// the null marks its end.
const PEngineModuleGetter renderDependencies[] = {&getSceneEngineModule, nullptr};
const PEngineModule renderModule{"render", &initialiseStep, &terminateStep, renderDependencies};

} // namespace

const PEngineModule& getRenderEngineModule()
{
    return renderModule;
}

} // namespace Ruviv

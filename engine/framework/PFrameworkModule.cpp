/*
 * Supplies the module through which the engine learns of the framework's classes, with the
 * animation module as its dependency. It acts in the class registration step alone and reports
 * success for the others.
 */
#include "framework/PFrameworkModule.h"

#include "animation/PAnimationModule.h"
#include "core/PClassDescriptor.h"
#include "core/PEngineModule.h"
#include "framework/PFont.h"
#include "framework/PHTTPStream.h"
#include "framework/PInflateStream.h"
#include "framework/PSkyBoxNode.h"
#include "framework/PText.h"

namespace Ruviv {

namespace {

PResult initialiseStep(PInitialiseStep step)
{
    if (step == PInitialiseStep::RegisterClasses) {
        // The sizes are taken here, where the complete class definitions are included.
        PFont::classDescriptor.setObjectSize(sizeof(PFont));
        PSystemFont::classDescriptor.setObjectSize(sizeof(PSystemFont));
        PInflateStream::classDescriptor.registerClass();
        PHTTPStream::classDescriptor.registerClass();
        Extra::PSkyBoxNode::classDescriptor.setObjectSize(sizeof(Extra::PSkyBoxNode));
        PText::classDescriptor.setObjectSize(sizeof(PText));
        PText::coloursClass.registerClass();
    }
    return PE_RESULT_NO_ERROR;
}

// The list carries no count, so the null entry marks its end.
const PEngineModuleGetter frameworkDependencies[] = {&getAnimationEngineModule, nullptr};
const PEngineModule frameworkModule{"framework", &initialiseStep, nullptr, frameworkDependencies};

} // namespace

const PEngineModule& getFrameworkEngineModule()
{
    return frameworkModule;
}

} // namespace Ruviv

/*
 * Draws render instances while keeping the shader, pass and shader instance of the previous draw
 * active for as long as the next one can use them. bindShaderGroup only selects a shader;
 * beginPass compares it with the active state and makes the change, and drawWithShader then issues
 * the draw. The last pass stays open after a draw, so finish must be called once the list is done.
 */
#include "framework/PShaderStateCache.h"

#include "render/PRenderInstance.h"
#include "render/PRenderInterface.h"
#include "render/PShader.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"

namespace Ruviv::Extra {

ShaderStateCache::ShaderStateCache(PShaderContext* context)
    : context(context), renderInterface(context->getRenderInterface())
{
}

PResult ShaderStateCache::bindShaderGroup(PShaderInstance* shaderInstance)
{
    PShaderGroup* group = shaderInstance != nullptr ? shaderInstance->getShaderGroup() : nullptr;
    if (group == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    if (group == boundGroup) {
        return PE_RESULT_NO_ERROR;
    }
    PShaderInterface* shader = renderInterface->getShaderInterface(group);
    if (shader == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    // Both fields change together and only after a successful lookup. After a failure the previous
    // group is still bound, so the caller must not go on to beginPass for this instance.
    boundGroup = group;
    groupShader = shader;
    return PE_RESULT_NO_ERROR;
}

// Undoes beginPass in reverse order but leaves the shader begun, so another pass of it can follow.
// A null activeShaderInstance means that no pass is open.
void ShaderStateCache::endActivePass()
{
    if (activeShaderInstance != nullptr) {
        (void)activeShader->unbindShaderInstance(context, activeShaderInstance);
        (void)activeShader->endPass(context, activePass);
        activeShaderInstance = nullptr;
    }
}

bool ShaderStateCache::beginPass(PShaderInstance* shaderInstance, uint32_t pass)
{
    if (groupShader == nullptr || !groupShader->isPassEnabled(context, pass)) {
        return false;
    }
    if (groupShader == activeShader) {
        // Same shader and pass: at most the shader instance is swapped, and the pass stays open.
        if (pass == activePass && activeShaderInstance != nullptr) {
            if (shaderInstance != activeShaderInstance) {
                (void)activeShader->unbindShaderInstance(context, activeShaderInstance);
                (void)activeShader->bindShaderInstance(context, shaderInstance);
                activeShaderInstance = shaderInstance;
            }
            return true;
        }
        endActivePass();
    } else {
        // The old shader is ended completely before the new one begins. If the new one refuses,
        // activeShader is left null and there is nothing to end later.
        finish();
        if (groupShader->beginShader(context) == 0) {
            return false;
        }
        // Active from here on, so that a refused pass still has the shader ended later.
        activeShader = groupShader;
    }
    if (!activeShader->beginPass(context, pass)) {
        return false;
    }
    (void)activeShader->bindShaderInstance(context, shaderInstance);
    // Recorded only once the pass has begun; after a refusal activeShaderInstance stays null, so
    // endActivePass will not end a pass that never started.
    activePass = pass;
    activeShaderInstance = shaderInstance;
    return true;
}

void ShaderStateCache::finish()
{
    if (activeShader != nullptr) {
        endActivePass();
        (void)activeShader->endShader(context);
        activeShader = nullptr;
    }
}

PResult ShaderStateCache::drawAllPasses(PRenderInstance* renderInstance, PShaderInstance* shaderInstance)
{
    const PResult result = bindShaderGroup(shaderInstance);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const uint32_t passes = boundGroup->getPassCount();
    // Two instances of one two-pass group run passes 0, 1, 0, 1: four pass begins but a single
    // shader begin. With a one-pass group the second instance at most swaps the shader instance.
    for (uint32_t pass = 0; pass < passes; ++pass) {
        if (beginPass(shaderInstance, pass)) {
            (void)drawWithShader(renderInstance, context, groupShader);
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Keeps no state of its own, being static; the shader must already have an active pass. Each
// successful bind is matched by its unbind in reverse order, also when the draw fails.
PResult ShaderStateCache::drawWithShader(PRenderInstance* renderInstance, PShaderContext* context,
                                         PShaderInterface* shader)
{
    PResult result = PE_RESULT_NO_ERROR;
    if (!shader->bindRenderInstance(context, renderInstance)) {
        return result;
    }
    if (shader->bindStreams(context, renderInstance)) {
        if (!renderInstance->draw(*context->getRenderInterface())) {
            result = PE_RESULT_UNKNOWN_ERROR;
        }
        (void)shader->unbindStreams(context, renderInstance);
    }
    (void)shader->unbindRenderInstance(context, renderInstance);
    return result;
}

} // namespace Ruviv::Extra

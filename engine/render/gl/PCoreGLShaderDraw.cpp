/*
 * Carries one draw through a GL shader. beginShader claims the context, beginPass applies a pass's
 * render state and targets and binds its programs or fixed-function state, the bind calls feed
 * instances and streams, and the unbind calls, endPass and endShader undo this in reverse. The
 * steps inside a pass find it through the shared context and return false when called out of
 * order. The context and the saved render targets are file-level statics, so one draw runs at a
 * time. Render state carries over between passes and is finally reset when the context is
 * destroyed.
 */
#include "render/gl/PCoreGLCgBinding.h"
#include "render/gl/PCoreGLCgHandler.h"
#include "render/gl/PCoreGLFixedFunctionState.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "render/gl/PCoreGLShader.h"
#include "render/PRenderInstance.h"
#include "render/PShaderGroup.h"

#include "cg/Cg.h"

#include <new>

namespace Ruviv {

namespace {

// The one shader context lives here; constructed for each draw, destroyed by the render interface.
alignas(PCoreGLShaderContext) unsigned char contextStorage[sizeof(PCoreGLShaderContext)];
// Set by create and cleared by the context's destructor. Since the class's operator delete does
// nothing, this flag alone tells whether the storage is free.
bool contextInUse = false;

// The render targets a pass replaced, to be put back at its end: colour targets 0-3, then depth.
struct SavedTarget
{
    PTexture* texture = nullptr;
    uint32_t face = 0;
    uint32_t mipLevel = 0;
};
// One set of slots is enough because a context refuses a second beginPass while a pass is open.
// Only slots whose bit is in the pass's target mask are written; the others keep stale values and
// must not be read.
SavedTarget savedTargets[PShaderGroupPass::kColorTargetCount + 1];

// Saves each target named in the mask, then replaces it. With mask 0b0101, colour targets 0 and 2
// are saved and switched while 1 and 3 stay as the caller set them. The save has to come first, or
// the pass's own target would be put back at the end.
void switchRenderTargets(PRenderInterface& renderInterface, const PShaderGroupPass& groupPass)
{
    const uint32_t mask = groupPass.getRenderTargetMask();
    for (uint32_t i = 0; i < PShaderGroupPass::kColorTargetCount; ++i) {
        if ((mask & (1u << i)) == 0) {
            continue;
        }
        SavedTarget& saved = savedTargets[i];
        (void)renderInterface.getColourTarget(i, saved.texture, saved.face, saved.mipLevel);
        PPassRenderTarget target;
        (void)groupPass.getRenderTarget(i, target);
        (void)renderInterface.setColourTarget(i, target.texture, target.face, target.mip, 0);
    }
    if ((mask & PShaderGroupPass::kDepthTargetBit) != 0) {
        SavedTarget& saved = savedTargets[PShaderGroupPass::kDepthTarget];
        (void)renderInterface.getDepthStencilTarget(saved.texture, saved.face, saved.mipLevel);
        PPassRenderTarget target;
        groupPass.getDepthRenderTarget(target);
        (void)renderInterface.setDepthStencilTarget(target.texture, target.face, target.mip, 0);
    }
}

void restoreRenderTargets(PRenderInterface& renderInterface, const PShaderGroupPass& groupPass)
{
    // The mask is read again rather than remembered, so the group pass's targets must not change
    // between beginPass and endPass: a bit added in between would restore a slot this pass never
    // filled.
    const uint32_t mask = groupPass.getRenderTargetMask();
    for (uint32_t i = 0; i < PShaderGroupPass::kColorTargetCount; ++i) {
        if ((mask & (1u << i)) != 0) {
            const SavedTarget& saved = savedTargets[i];
            (void)renderInterface.setColourTarget(i, saved.texture, saved.face, saved.mipLevel, 0);
        }
    }
    if ((mask & PShaderGroupPass::kDepthTargetBit) != 0) {
        const SavedTarget& saved = savedTargets[PShaderGroupPass::kDepthTarget];
        (void)renderInterface.setDepthStencilTarget(saved.texture, saved.face, saved.mipLevel, 0);
    }
}

// The binding whose code's streams feed the draw: the vertex program's, else the fragment program's.
PCoreGLCgBinding* streamBinding(const PCoreGLShaderContext& context, PShaderProgramCode*& code)
{
    // A pass has a single stream map, so one binding feeds the streams even when both programs are
    // bound. The result is null when neither is bound, and callers test it before they dereference
    // code.
    if (context.vertexBinding != nullptr) {
        code = context.pass->vertexCode;
        return context.vertexBinding;
    }
    code = context.pass->fragmentCode;
    return context.fragmentBinding;
}

// Runs call on each of the pass's program bindings the context holds (vertex, then fragment), with
// that program's code and parameter map.
template <typename Call> void forEachProgramBinding(PCoreGLShaderContext& context, Call call)
{
    // A code is dereferenced only after its binding has tested non-null, so a stage without a
    // binding is skipped as a whole.
    PCoreGLShaderPass& pass = *context.pass;
    if (context.vertexBinding != nullptr) {
        call(*context.vertexBinding, *pass.vertexCode, pass.vertexParameterMap);
    }
    if (context.fragmentBinding != nullptr) {
        call(*context.fragmentBinding, *pass.fragmentCode, pass.fragmentParameterMap);
    }
}

} // namespace

PCoreGLShaderContext::PCoreGLShaderContext(PCoreGLRenderInterface* renderInterface, PCameraNode* camera,
                                           uint32_t passMask)
    : PShaderContext(renderInterface, camera, passMask), glRenderInterface(renderInterface)
{
}

PCoreGLShaderContext* PCoreGLShaderContext::create(PCoreGLRenderInterface* renderInterface,
                                                   PCameraNode* camera, uint32_t passMask)
{
    if (contextInUse) {
        return nullptr;
    }
    contextInUse = true;
    // Placement new into the static storage allocates nothing, so ending the draw with delete is
    // only valid through the class's own operator delete.
    return new (contextStorage) PCoreGLShaderContext(renderInterface, camera, passMask);
}

PCoreGLShaderContext::~PCoreGLShaderContext()
{
    // The last pass leaves its render state applied, so whatever is still recorded has to be reset
    // here or it would leak into later drawing.
    if (getAppliedState() != 0) {
        resetPassState(getAppliedState());
    }
    contextInUse = false;
}

PCoreGLShaderContext* PCoreGLShader::inPass(PShaderContext* context) const
{
    // The cast is unchecked: the context must be one that PCoreGLShaderContext::create made.
    // Comparing the shader also rejects a context on which a different shader was begun.
    auto* gl = static_cast<PCoreGLShaderContext*>(context);
    return gl != nullptr && gl->pass != nullptr && gl->shader == this ? gl : nullptr;
}

uint32_t PCoreGLShader::beginShader(PShaderContext* context)
{
    if (context == nullptr) {
        return 0;
    }
    static_cast<PCoreGLShaderContext*>(context)->shader = this;
    return passCount;
}

bool PCoreGLShader::beginPass(PShaderContext* context, uint32_t index)
{
    auto* gl = static_cast<PCoreGLShaderContext*>(context);
    // A pass can begin only after beginShader on this same shader and with no other pass open, so
    // every pass needs its endPass before the next one.
    if (gl == nullptr || gl->shader != this || gl->pass != nullptr || index >= passCount) {
        return false;
    }
    PCoreGLShaderPass& pass = passes[index];
    gl->pass = &pass;
    gl->passIndex = static_cast<int32_t>(index);
    const uint32_t mask = pass.passState.stateMask;
    // Only state the previous pass applied and this one does not set is reset; shared state is
    // simply overwritten. With 0b0111 applied and a new mask of 0b0110, bit 0 is reset and bits 1
    // and 2 are applied anew. The new mask is then recorded for the next pass or the destructor.
    resetPassState(gl->getAppliedState() & ~mask);
    pass.passState.apply(mask);
    gl->setAppliedState(mask);
    PRenderInterface* renderInterface = gl->getRenderInterface();
    if (pass.groupPass != nullptr && renderInterface != nullptr) {
        // The targets switch before the clear, so the clear hits the pass's own targets and not
        // the caller's.
        switchRenderTargets(*renderInterface, *pass.groupPass);
        if (pass.groupPass->getClearMask() != 0) {
            (void)renderInterface->clear(pass.groupPass->getClearMask());
        }
    }
    if (pass.fixedState != nullptr) {
        pass.fixedState->beginPass();
    } else {
        // Both stages switch under one hold, so only the pass's own pair is linked and used.
        Platform::cgGLHoldBinding();
        // A code that has no binding yet gets one here, so a draw works without an earlier
        // createBindings but pays for the compile at this point.
        gl->vertexBinding = getOrCreateCgBinding(gl->getGLRenderInterface(), pass.vertexCode);
        gl->fragmentBinding = getOrCreateCgBinding(gl->getGLRenderInterface(), pass.fragmentCode);
        Platform::cgGLReleaseBinding();
        if (!checkCgErrors()) {
            // The pair did not link: as with a fragment program that does not bind, its values
            // are not fed.
            gl->fragmentBinding = nullptr;
        }
    }
    // A program that fails to bind or link does not fail the pass: the caller still goes through
    // the bind calls and must still call endPass.
    return true;
}

bool PCoreGLShader::bindShaderInstance(PShaderContext* context, PShaderInstance* instance)
{
    PCoreGLShaderContext* gl = inPass(context);
    if (gl == nullptr) {
        return false;
    }
    PCoreGLRenderInterface* renderInterface = gl->getGLRenderInterface();
    PCoreGLShaderPass& pass = *gl->pass;
    // The two branches test fixedState separately, so a fixed-function pass without a render
    // interface does nothing instead of falling into the program path. The call still reports
    // success.
    if (pass.fixedState != nullptr && renderInterface != nullptr) {
        pass.fixedState->bindShaderInstance(*renderInterface, instance, getParameterCount());
    } else if (pass.fixedState == nullptr) {
        forEachProgramBinding(*gl, [&](PCoreGLCgBinding& binding, PShaderProgramCode& code, auto& map) {
            (void)binding.bindShaderInstanceParameters(*gl, code, instance, map);
        });
    }
    return true;
}

bool PCoreGLShader::bindRenderInstance(PShaderContext* context, PRenderInstance* instance)
{
    PCoreGLShaderContext* gl = inPass(context);
    if (gl == nullptr) {
        return false;
    }
    PCoreGLShaderPass& pass = *gl->pass;
    if (pass.fixedState != nullptr) {
        pass.fixedState->bindRenderInstance(*gl, instance);
    } else {
        forEachProgramBinding(*gl, [&](PCoreGLCgBinding& binding, PShaderProgramCode& code, auto& map) {
            (void)binding.bindRenderInstanceParameters(*gl, code, instance, map);
        });
    }
    return true;
}

bool PCoreGLShader::bindStreams(PShaderContext* context, PRenderInstance* instance)
{
    PCoreGLShaderContext* gl = inPass(context);
    if (gl == nullptr) {
        return false;
    }
    PCoreGLRenderInterface* renderInterface = gl->getGLRenderInterface();
    // The group is needed only for its stream count, which the fixed-function path takes. Program
    // passes get their streams from the code and the stream map and work without a group.
    const PShaderGroup* group = getShaderGroup();
    if (gl->pass->fixedState != nullptr && group != nullptr && renderInterface != nullptr) {
        gl->pass->fixedState->bindStreams(*renderInterface, instance, group->getStreamInputCount());
    } else if (gl->pass->fixedState == nullptr) {
        PShaderProgramCode* code = nullptr;
        if (PCoreGLCgBinding* binding = streamBinding(*gl, code)) {
            (void)binding->bindStreams(*gl, instance, *code, gl->pass->streamMap);
        }
    }
    return true;
}

bool PCoreGLShader::unbindStreams(PShaderContext* context, PRenderInstance* instance)
{
    PCoreGLShaderContext* gl = inPass(context);
    if (gl == nullptr) {
        return false;
    }
    const PShaderGroup* group = getShaderGroup();
    if (gl->pass->fixedState != nullptr && group != nullptr) {
        gl->pass->fixedState->unbindStreams(group->getStreamInputCount());
    } else if (gl->pass->fixedState == nullptr) {
        // streamBinding makes the same choice as in bindStreams, because the context's bindings do
        // not change between beginPass and endPass.
        PShaderProgramCode* code = nullptr;
        if (PCoreGLCgBinding* binding = streamBinding(*gl, code)) {
            (void)binding->unbindStreams(*gl, instance, *code, gl->pass->streamMap);
        }
    }
    return true;
}

bool PCoreGLShader::unbindRenderInstance(PShaderContext* context, PRenderInstance* instance)
{
    PCoreGLShaderContext* gl = inPass(context);
    if (gl == nullptr) {
        return false;
    }
    // Only fixed-function passes have something to undo per render instance; a program pass keeps
    // its parameter values until the next bind overwrites them.
    if (gl->pass->fixedState != nullptr) {
        gl->pass->fixedState->unbindRenderInstance(instance, getParameterCount());
    }
    return true;
}

bool PCoreGLShader::unbindShaderInstance(PShaderContext* context, PShaderInstance* instance)
{
    PCoreGLShaderContext* gl = inPass(context);
    if (gl == nullptr) {
        return false;
    }
    PCoreGLRenderInterface* renderInterface = gl->getGLRenderInterface();
    PCoreGLShaderPass& pass = *gl->pass;
    if (pass.fixedState != nullptr && renderInterface != nullptr) {
        pass.fixedState->unbindShaderInstance(*renderInterface, instance, getParameterCount());
    } else if (pass.fixedState == nullptr) {
        // For program passes only the textures are undone, on both stages; other parameter values
        // stay in the programs.
        forEachProgramBinding(*gl, [&](PCoreGLCgBinding& binding, PShaderProgramCode& code, auto& map) {
            (void)binding.disableTextures(*gl, code, instance, map);
        });
    }
    return true;
}

bool PCoreGLShader::endPass(PShaderContext* context, uint32_t index)
{
    PCoreGLShaderContext* gl = inPass(context);
    // The index must name the pass that was begun, otherwise nothing is undone and the pass stays
    // open.
    if (gl == nullptr || gl->passIndex != static_cast<int32_t>(index)) {
        return false;
    }
    PCoreGLShaderPass& pass = *gl->pass;
    // The same condition as in beginPass, so targets are put back only where they were switched.
    if (pass.groupPass != nullptr && gl->getRenderInterface() != nullptr) {
        restoreRenderTargets(*gl->getRenderInterface(), *pass.groupPass);
    }
    if (pass.fixedState != nullptr) {
        pass.fixedState->endPass();
    }
    // Both stages are unbound under one hold, as they were bound. In a fixed-function pass both
    // bindings are null and the loop does nothing.
    Platform::cgGLHoldBinding();
    for (PCoreGLCgBinding* binding : {gl->vertexBinding, gl->fragmentBinding}) {
        if (binding != nullptr) {
            binding->unbind();
        }
    }
    Platform::cgGLReleaseBinding();
    gl->vertexBinding = nullptr;
    gl->fragmentBinding = nullptr;
    // The pass's render state stays applied: the next pass or the context's end resets it.
    gl->pass = nullptr;
    gl->passIndex = -1;
    return true;
}

bool PCoreGLShader::endShader(PShaderContext* context)
{
    auto* gl = static_cast<PCoreGLShaderContext*>(context);
    if (gl == nullptr || gl->shader != this) {
        return false;
    }
    // From here inPass rejects the context until a shader begins on it again. The render state is
    // left alone, as the context's destructor resets it.
    gl->shader = nullptr;
    return true;
}

} // namespace Ruviv

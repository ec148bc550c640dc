/*
 * Translates between parameter sids and Cg symbol names by searching the binds of an effect's
 * shaders. visitEffectPasses hands each pass to a visitor, PCgShaderVisitor splits the pass into
 * shaders, and a remapper looks through each shader's binds. Each map function runs one remapper
 * over the effect and returns its current name.
 */
#include "collada/import14/PCgPassVisitors.h"

#include "collada/dom/domBindings.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domParams.h"

#include <cstring>

namespace Ruviv {

PResult PCgShaderVisitor::visitPass(domPass& pass)
{
    for (uint32_t i = 0; i < pass.shader.getCount(); ++i) {
        if (domShader* shader = pass.shader.get(i)) {
            const PResult result = visitShader(*shader);
            if (result != PE_RESULT_NO_ERROR) {
                // Leaves passIndex at the pass that failed.
                return result;
            }
        }
    }
    ++passIndex;
    return PE_RESULT_NO_ERROR;
}

PResult PCgPassBindRemapper::visitShader(domShader& shader)
{
    // The found flag outlives the call, so binds in later shaders and passes cannot replace the
    // first match.
    for (uint32_t i = 0; !found && i < shader.bind.getCount(); ++i) {
        const domBind* bind = shader.bind.get(i);
        if (bind != nullptr && bind->symbol.present && bind->param != nullptr &&
            std::strcmp(bind->param->ref.get(), searched.c_str()) == 0) {
            current = bind->symbol.get();
            found = true;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PCgPassBindRemapperSymbolToRef::visitShader(domShader& shader)
{
    for (uint32_t i = 0; !found && i < shader.bind.getCount(); ++i) {
        const domBind* bind = shader.bind.get(i);
        if (bind != nullptr && bind->param != nullptr && bind->symbol.present &&
            std::strcmp(bind->symbol.get(), searched.c_str()) == 0) {
            current = bind->param->ref.get();
            found = true;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult visitEffectPasses(const domEffect& effect, PPassVisitor& visitor)
{
    const domCgProfile* profile = effect.profileCG.get(0);
    const domTechnique* technique = profile != nullptr ? profile->technique.get(0) : nullptr;
    // A missing profile or technique leaves the pointer null, which stops the loop before its
    // first turn.
    for (uint32_t i = 0; technique != nullptr && i < technique->pass.getCount(); ++i) {
        if (domPass* pass = technique->pass.get(i)) {
            const PResult result = visitor.visitPass(*pass);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

std::string mapParameterSidToCgName(const domEffect* effect, const char* sid)
{
    // A null sid is searched as an empty string, because std::string cannot be built from null. If
    // a bind ties symbol "tint" to ref "color", the sid "color" returns "tint".
    PCgPassBindRemapper remapper(sid != nullptr ? sid : "");
    if (effect != nullptr) {
        (void)visitEffectPasses(*effect, remapper);
    }
    return remapper.getName();
}

std::string mapCgNameToParameterSid(const domEffect* effect, const char* name)
{
    PCgPassBindRemapperSymbolToRef remapper(name != nullptr ? name : "");
    if (effect != nullptr) {
        (void)visitEffectPasses(*effect, remapper);
    }
    return remapper.getName();
}

} // namespace Ruviv

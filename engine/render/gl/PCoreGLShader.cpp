/*
 * Implements a shader whose passes each run either Cg programs or an OpenGL fixed-function state.
 * updateFromShaderGroup pulls the passes, programs and render state from a shader group, analyses
 * new codes and builds the maps that tie a code's streams and parameters to the group's. A pass's
 * fixedState pointer is the switch between the two kinds: the mapping and texture setters need it,
 * and updatePass drops it when Cg code appears. createBindings and releaseBindings attach and
 * remove the Cg bindings for one render interface, while load, save and the clone methods carry
 * the passes to files and copies.
 */
#include "render/gl/PCoreGLShader.h"

#include "base/PPrint.h"
#include "core/PDatabase.h"
#include "core/PParser.h"
#include "core/PUniqueName.h"
#include "render/gl/detail/PGLParserSteps.h"
#include "render/gl/PCoreGLCgBinding.h"
#include "render/gl/PCoreGLCgHandler.h"
#include "render/gl/PCoreGLFixedFunctionState.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderProgram.h"

#include "cg/Cg.h"

#include <cstring>
#include <new>

namespace Ruviv {

namespace {

// Sets the first count mappings of a pass's fixed-function state from values, in order; a value above
// the maximum stops the list there, keeping the mappings set before it.
PResult setMappings(PCoreGLFixedFunctionState* state, const uint32_t* values, uint32_t count, uint32_t maximum,
                    PResult (PCoreGLFixedFunctionState::*set)(uint32_t, uint32_t))
{
    // A null array is refused even when count is 0, and before the state is looked at.
    if (values == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (state == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (values[i] > maximum) {
            return PE_RESULT_INVALID_ARGUMENT;
        }
        (void)(state->*set)(i, values[i]);
    }
    return PE_RESULT_NO_ERROR;
}

// The attribute tables below hold the addresses of these ids, and load and save reach "passCount"
// through passCountId, so the ids must stay static and non-const.
uint32_t passCountId = 0;
uint32_t renderTargetMaskId = 0;
uint32_t clearId = 0;

const PAttributeDescriptor kShaderAttributes[] = {{"passCount", &passCountId, PAttributeType::Integer}};
const PAttributeDescriptor kPassAttributes[] = {
    {"rtmask", &renderTargetMaskId, PAttributeType::Integer},
    {"clear", &clearId, PAttributeType::Integer},
};

// Returns the program's first code whose type is Cg source, comparing the address of the type
// descriptor. A null program and a program without Cg source both give null, which updatePass
// takes as no program for that stage.
PShaderProgramCode* firstCgSourceCode(const PShaderProgram* program)
{
    if (program == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < program->getCodeCount(); ++i) {
        PShaderProgramCode* code = program->getCode(i);
        if (code->codeType == &PShaderProgramCodeType::cgSource) {
            return code;
        }
    }
    return nullptr;
}

// A new fixed-function state with mappings sized to the counts; null without memory.
PCoreGLFixedFunctionState* makeFixedState(uint32_t streamCount, uint32_t parameterCount)
{
    auto* state = new (std::nothrow) PCoreGLFixedFunctionState();
    // Both counts must be taken, because the setters and default mappings later write by index. If
    // either fails, the half-sized state is deleted here, so a caller gets a complete state or
    // null.
    if (state != nullptr && (state->setStreamMappingCount(streamCount) != PE_RESULT_NO_ERROR ||
                             state->setParameterMappingCount(parameterCount) != PE_RESULT_NO_ERROR)) {
        delete state;
        state = nullptr;
    }
    return state;
}

// The name of a code's stream after its last '.' ("IN.position" is fed by the input "position").
const char* streamBaseName(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? dot + 1 : name;
}

// Finds the group input that feeds one stream of a code, or -1 if none does. The name is tried
// against all inputs before the render type is considered, so a name match on a later input wins
// over a type match on an earlier one.
int32_t findStreamInput(const PShaderGroup& group, const PShaderProgramCode& code, uint32_t stream)
{
    const char* name = code.getStreamName(stream);
    if (name != nullptr) {
        const char* base = streamBaseName(name);
        for (uint32_t j = 0; j < group.getStreamInputCount(); ++j) {
            const char* input = group.getStreamInput(j)->name;
            if (input != nullptr && std::strcmp(input, base) == 0) {
                return static_cast<int32_t>(j);
            }
        }
    }
    // Without a name match the first input of the same render type is used. Two unmatched streams
    // of one type therefore both get the same input. A null type skips the loop and leaves -1.
    const PRenderType* type = code.getStreamRenderType(stream);
    for (uint32_t j = 0; j < group.getStreamInputCount() && type != nullptr; ++j) {
        if (group.getStreamInput(j)->renderType == type) {
            return static_cast<int32_t>(j);
        }
    }
    return -1;
}

// A name on either side makes the names decide alone: a named and an unnamed parameter never
// match, even with equal types. Type and format count only when both are unnamed.
bool sameParameter(const PShaderParameterDefinition& a, const PShaderParameterDefinition& b)
{
    if (a.name != nullptr || b.name != nullptr) {
        return a.name != nullptr && b.name != nullptr && std::strcmp(a.name, b.name) == 0;
    }
    return a.type == b.type && a.format == b.format;
}

// Fills map so that entry i holds the group index of the code's parameter i. With code parameters
// "tint", "map", "fog" and group parameters "map", "tint", the result is 1, 0, -1. A null code
// gives an empty map.
PResult buildParameterMap(PArray<int32_t>& map, const PShaderProgramCode* code, const PShaderGroup& group)
{
    PResult result = map.setCount(code != nullptr ? code->getParameterCount() : 0);
    for (uint32_t i = 0; i < map.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        // The entry starts as -1 so that a parameter the group lacks is recognisable. The break
        // below keeps the first match if several group parameters fit.
        map.getData()[i] = -1;
        for (uint32_t j = 0; j < group.getParameterCount(); ++j) {
            const PShaderParameterDefinition* definition = group.getParameterDefinition(j);
            if (definition != nullptr && sameParameter(*code->getParameter(i), *definition)) {
                map.getData()[i] = static_cast<int32_t>(j);
                break;
            }
        }
    }
    return result;
}

// A code still marked for analysis learns its streams and parameters, which go into the group.
PResult analyseCode(PShaderGroup& group, PShaderProgramCode* code, bool addStreams)
{
    if (code == nullptr || (code->flags & PShaderProgramCode::kStreamsFromCode) == 0) {
        return PE_RESULT_NO_ERROR;
    }
    // When the handlers don't complete, this is not an error and the flag stays set, so a later
    // call can analyse the code again.
    if (!PShaderProgramCodeHandler::runHandlers(*code)) {
        return PE_RESULT_NO_ERROR;
    }
    const PShaderProgramCode* codes[] = {code};
    PResult result = addStreams ? group.addStreamsFromProgramCode(codes, 1) : PE_RESULT_NO_ERROR;
    if (result == PE_RESULT_NO_ERROR) {
        result = group.addParametersFromProgramCode(codes, 1);
    }
    // Once the handlers have run the flag is cleared, so another pass using the same code does not
    // analyse it a second time.
    code->flags &= ~PShaderProgramCode::kStreamsFromCode;
    return result;
}

} // namespace

// The closing 1 is the length of kShaderAttributes, and the 2 for GLPASS below is the length of
// kPassAttributes; each must change with its table.
PClassDescriptor PCoreGLShader::classDescriptor("GLSHADER", &createInstance<PCoreGLShader>,
                                                &PShader::classDescriptor, kShaderAttributes, 1);
PClassDescriptor PCoreGLShader::passClass("GLPASS", nullptr, nullptr, kPassAttributes, 2);
PClassDescriptor PCoreGLShader::stateClass("GLSTATE", nullptr, nullptr, nullptr, 0);

// The pass owns its fixed state, so code that moves the pointer to another pass must null it here
// first, as setPassCount does.
PCoreGLShaderPass::~PCoreGLShaderPass()
{
    delete fixedState;
}

PShaderProgramCode* PCoreGLShaderPass::getVertexProgramCode(const PShaderGroupPass& groupPass)
{
    return firstCgSourceCode(groupPass.getVertexProgram());
}

PShaderProgramCode* PCoreGLShaderPass::getFragmentProgramCode(const PShaderGroupPass& groupPass)
{
    return firstCgSourceCode(groupPass.getFragmentProgram());
}

// Turns the pass into one without fixed function. The pointer is nulled because null is what the
// other methods test for, and because the destructor deletes it again.
void PCoreGLShaderPass::dropFixedFunctionState()
{
    delete fixedState;
    fixedState = nullptr;
}

// Builds the lookup from a pass's codes to the group's inputs and parameters. Streams come from
// the vertex code, or from the fragment code if there is no vertex code; parameters get one map
// for each stage. The group must already hold what analyseCode adds, or the new entries would be
// -1.
PResult buildShaderPassMaps(PShaderPass& pass, const PShaderGroup& group)
{
    const PShaderProgramCode* first = pass.vertexCode != nullptr ? pass.vertexCode : pass.fragmentCode;
    PResult result = pass.streamMap.setCount(first != nullptr ? first->getStreamCount() : 0);
    for (uint32_t i = 0; i < pass.streamMap.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        // first cannot be null here: without any code the stream map has count 0 and the loop does
        // not run.
        pass.streamMap.getData()[i] = findStreamInput(group, *first, i);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = buildParameterMap(pass.vertexParameterMap, pass.vertexCode, group);
    }
    return result == PE_RESULT_NO_ERROR
               ? buildParameterMap(pass.fragmentParameterMap, pass.fragmentCode, group)
               : result;
}

PCoreGLShader::PCoreGLShader(PDatabase* database, const char* name) : PShader(database, name) {}

PCoreGLShader::~PCoreGLShader()
{
    // Links are released while the passes still exist; delete[] then frees the fixed states
    // through the pass destructor.
    PObject::releaseLinks();
    delete[] passes;
}

// Resizes the stream mappings of the passes that have a fixed state, then stores the count. The
// count is stored last because setPassStreamMapping and setPassStreamMappings use it as the bound
// for indexing those mappings.
PResult PCoreGLShader::setStreamCount(uint32_t count)
{
    for (uint32_t i = 0; i < passCount; ++i) {
        if (passes[i].fixedState != nullptr) {
            PResult result = passes[i].fixedState->setStreamMappingCount(count);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    storeStreamCount(count);
    return PE_RESULT_NO_ERROR;
}

// Does for parameter mappings what setStreamCount does for streams, with the same order: the
// states are resized first, then the count that bounds their indices is stored.
PResult PCoreGLShader::setParameterCount(uint32_t count)
{
    for (uint32_t i = 0; i < passCount; ++i) {
        if (passes[i].fixedState != nullptr) {
            PResult result = passes[i].fixedState->setParameterMappingCount(count);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    storeParameterCount(count);
    return PE_RESULT_NO_ERROR;
}

// Gives each pass's Cg codes a binding for this render interface, then binds and unbinds the new
// ones once to force compilation. A failing pass does not stop the loop: later passes are still
// tried and an error is returned at the end.
PResult PCoreGLShader::createBindings(PRenderInterface* renderInterface)
{
    // A null interface or one of another kind is not an error; there is simply nothing for this
    // shader to bind. The check also makes the cast below valid.
    if (renderInterface == nullptr || !renderInterface->isA(&PCoreGLRenderInterface::classDescriptor)) {
        return PE_RESULT_NO_ERROR;
    }
    auto* gl = static_cast<PCoreGLRenderInterface*>(renderInterface);
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < passCount; ++i) {
        PCoreGLCgBinding* made[2] = {nullptr, nullptr};
        int madeCount = 0;
        for (PShaderProgramCode* code : {passes[i].vertexCode, passes[i].fragmentCode}) {
            // A code may already have its binding from an earlier call or from another pass that
            // shares it. Skipping it keeps one binding per interface id.
            if (code == nullptr || code->findBinding(gl->getId()) != nullptr) {
                continue;
            }
            PCoreGLCgBinding* binding = PCoreGLCgBinding::create(gl, code, nullptr);
            if (binding == nullptr) {
                continue;
            }
            // The code takes the binding over only when addBinding succeeds, so a refused one is
            // deleted here and is not entered in made.
            if (code->addBinding(binding) != PE_RESULT_NO_ERROR) {
                delete binding;
                continue;
            }
            made[madeCount++] = binding;
        }
        if (madeCount == 0) {
            continue;
        }
        // The pass's programs are bound together once, so the pair a draw of the pass uses is
        // compiled and linked now rather than at that draw.
        Platform::cgGLHoldBinding();
        bool bound = true;
        for (int b = 0; b < madeCount; ++b) {
            // bind() stands on the left so that it runs for the second program even after the
            // first has failed.
            bound = made[b]->bind() && bound;
        }
        Platform::cgGLReleaseBinding();
        // The error check comes after the release, and stands on the left so that it is made even
        // when a bind has already failed.
        bound = checkCgErrors() && bound;
        Platform::cgGLHoldBinding();
        // All new bindings are unbound, including those of a failed pass, within one hold and
        // release pair like the binds.
        for (int b = 0; b < madeCount; ++b) {
            made[b]->unbind();
        }
        Platform::cgGLReleaseBinding();
        if (!bound && result == PE_RESULT_NO_ERROR) {
            result = PE_RESULT_UNKNOWN_ERROR;
        }
    }
    return result;
}

// Undoes createBindings by removing the binding stored under this interface's id from each code.
// Bindings for other interfaces stay in place, and other kinds of interface are ignored without an
// error.
PResult PCoreGLShader::releaseBindings(PRenderInterface* renderInterface)
{
    if (renderInterface == nullptr || !renderInterface->isA(&PCoreGLRenderInterface::classDescriptor)) {
        return PE_RESULT_NO_ERROR;
    }
    for (uint32_t i = 0; i < passCount; ++i) {
        for (PShaderProgramCode* code : {passes[i].vertexCode, passes[i].fragmentCode}) {
            if (code != nullptr) {
                code->removeBinding(renderInterface->getId());
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Shrinking keeps the array and strips the passes past the end; growing builds a new array and
// swaps it in only when all steps have succeeded. Going from 1 to 3 moves pass 0 and gives passes
// 1 and 2 fresh fixed states, so a new pass starts out as fixed function.
PResult PCoreGLShader::setPassCount(uint32_t count)
{
    // An equal count also lands here, runs the loop zero times and changes nothing.
    if (count <= passCount) {
        for (uint32_t i = count; i < passCount; ++i) {
            passes[i].dropFixedFunctionState();
            passes[i].clearMaps();
        }
        passCount = count;
        return PE_RESULT_NO_ERROR;
    }
    auto* grown = new (std::nothrow) PCoreGLShaderPass[count];
    if (grown == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = PE_RESULT_NO_ERROR;
    for (uint32_t i = 0; i < passCount && result == PE_RESULT_NO_ERROR; ++i) {
        grown[i].passState = passes[i].passState;
        // The fixed state is moved, not copied. Nulling the old pointer keeps a single owner,
        // since both arrays delete their states when they are destroyed.
        grown[i].fixedState = passes[i].fixedState;
        passes[i].fixedState = nullptr;
        result = grown[i].copyProgramsFrom(passes[i]);
    }
    for (uint32_t i = passCount; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        // The new state is sized to the present stream and parameter counts, so the mapping
        // setters can index it at once.
        grown[i].fixedState = makeFixedState(getStreamCount(), getParameterCount());
        if (grown[i].fixedState == nullptr) {
            result = PE_RESULT_OUT_OF_MEMORY;
        }
    }
    if (result != PE_RESULT_NO_ERROR) {
        // Give the moved states back, so the shader stays as it was.
        for (uint32_t i = 0; i < passCount; ++i) {
            if (grown[i].fixedState != nullptr) {
                passes[i].fixedState = grown[i].fixedState;
                grown[i].fixedState = nullptr;
            }
        }
        // Only states made for the added passes are still in grown, and this frees them along with
        // the array.
        delete[] grown;
        return result;
    }
    // The moved states are already nulled in the old array, so deleting it does not touch them.
    delete[] passes;
    passes = grown;
    passCapacity = count;
    passCount = count;
    return PE_RESULT_NO_ERROR;
}

// Makes the destination pass match the source: fixed state, pass state and programs. The
// destination gets its own copy of the fixed state, never a shared pointer, because each pass
// deletes its own.
PResult PCoreGLShader::copyPass(uint32_t source, uint32_t destination)
{
    if (source >= passCount || destination >= passCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (source == destination) {
        return PE_RESULT_NO_ERROR;
    }
    PCoreGLShaderPass& from = passes[source];
    PCoreGLShaderPass& to = passes[destination];
    // The destination's state is made to exist or not exist like the source's first. If memory
    // runs out here, the destination has not been changed yet.
    if (from.fixedState == nullptr) {
        to.dropFixedFunctionState();
    } else if (to.fixedState == nullptr) {
        to.fixedState = new (std::nothrow) PCoreGLFixedFunctionState();
        if (to.fixedState == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    to.passState = from.passState;
    PResult result =
        from.fixedState != nullptr ? to.fixedState->copyFrom(from.fixedState) : PE_RESULT_NO_ERROR;
    return result == PE_RESULT_NO_ERROR ? to.copyProgramsFrom(from) : result;
}

// Switching on removes the programs and their maps, as a pass runs one or the other. Switching on
// a pass that already has a fixed state leaves that state and its settings as they are; switching
// off deletes it and restores no programs.
PResult PCoreGLShader::setPassFixedFunction(uint32_t pass, bool on)
{
    if (pass >= passCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    PCoreGLShaderPass& p = passes[pass];
    if (!on) {
        p.dropFixedFunctionState();
        return PE_RESULT_NO_ERROR;
    }
    if (p.fixedState == nullptr) {
        p.vertexCode = nullptr;
        p.fragmentCode = nullptr;
        p.clearMaps();
        p.fixedState = new (std::nothrow) PCoreGLFixedFunctionState();
        if (p.fixedState == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PCoreGLShader::setPassFixedFunctionState(uint32_t pass, const PCoreGLFixedFunctionState& state)
{
    if (pass >= passCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // The pass must already be fixed function; this copies settings into its state and does not
    // switch the pass over.
    if (passes[pass].fixedState == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return passes[pass].fixedState->copyFrom(&state);
}

PResult PCoreGLShader::setPassState(uint32_t pass, const PCoreGLPassState& state)
{
    if (pass >= passCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    passes[pass].passState = state;
    return PE_RESULT_NO_ERROR;
}

// Expects getStreamCount() values. A pass without a fixed state gives PE_RESULT_NOT_INITIALIZED
// through setMappings.
PResult PCoreGLShader::setPassStreamMappings(uint32_t pass, const uint32_t* values)
{
    if (pass >= passCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    return setMappings(passes[pass].fixedState, values, getStreamCount(), kMaximumStreamMapping,
                       &PCoreGLFixedFunctionState::setStreamMapping);
}

PResult PCoreGLShader::setPassParameterMappings(uint32_t pass, const uint32_t* values)
{
    if (pass >= passCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    return setMappings(passes[pass].fixedState, values, getParameterCount(), kMaximumParameterMapping,
                       &PCoreGLFixedFunctionState::setParameterMapping);
}

PResult PCoreGLShader::setPassStreamMapping(uint32_t pass, uint32_t stream, uint32_t value)
{
    if (pass >= passCount || stream >= getStreamCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    PCoreGLFixedFunctionState* state = passes[pass].fixedState;
    return state == nullptr ? PE_RESULT_NOT_INITIALIZED : state->setStreamMapping(stream, value);
}

PResult PCoreGLShader::setPassParameterMapping(uint32_t pass, uint32_t parameter, uint32_t value)
{
    if (pass >= passCount || parameter >= getParameterCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    PCoreGLFixedFunctionState* state = passes[pass].fixedState;
    return state == nullptr ? PE_RESULT_NOT_INITIALIZED : state->setParameterMapping(parameter, value);
}

// Shared check of the texture setters below. state is written only when both indices are in range,
// and it is non-null exactly when the result is PE_RESULT_NO_ERROR, so callers must test the
// result before using it.
PResult PCoreGLShader::checkFixedPass(uint32_t pass, uint32_t unit, PCoreGLFixedFunctionState*& state) const
{
    if (unit >= kTextureUnitCount || pass >= passCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    state = passes[pass].fixedState;
    return state == nullptr ? PE_RESULT_INVALID_ARGUMENT : PE_RESULT_NO_ERROR;
}

PResult PCoreGLShader::setPassTextureEnvColor(uint32_t pass, uint32_t unit, uint32_t pname,
                                              const float* colour)
{
    PCoreGLFixedFunctionState* state = nullptr;
    PResult result = checkFixedPass(pass, unit, state);
    return result == PE_RESULT_NO_ERROR ? state->setTextureEnvColor(unit, pname, colour) : result;
}

PResult PCoreGLShader::setPassTextureEnvMode(uint32_t pass, uint32_t unit, uint32_t pname, uint32_t mode)
{
    PCoreGLFixedFunctionState* state = nullptr;
    PResult result = checkFixedPass(pass, unit, state);
    return result == PE_RESULT_NO_ERROR ? state->setTextureEnvMode(unit, pname, mode) : result;
}

PResult PCoreGLShader::setPassTexGenMode(uint32_t pass, uint32_t unit, uint32_t coordinate, uint32_t mode)
{
    PCoreGLFixedFunctionState* state = nullptr;
    PResult result = checkFixedPass(pass, unit, state);
    return result == PE_RESULT_NO_ERROR ? state->setTexGenMode(unit, coordinate, mode) : result;
}

PResult PCoreGLShader::setPassTexGenEnabled(uint32_t pass, uint32_t unit, bool enabled)
{
    PCoreGLFixedFunctionState* state = nullptr;
    PResult result = checkFixedPass(pass, unit, state);
    return result == PE_RESULT_NO_ERROR ? state->setTexGenEnabled(unit, enabled) : result;
}

// Turns a pass argument into the half-open range first to end. With 3 passes, -1 gives 0 to 3, 1
// gives 1 to 2, and 3 is out of range. A shader that has no group is refused first, since the
// defaults are worked out from the group's inputs and parameters.
PResult PCoreGLShader::getPassRange(const PShaderGroup* group, int32_t pass, uint32_t& first, uint32_t& end) const
{
    if (group == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    if (pass >= 0 && static_cast<uint32_t>(pass) >= passCount) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    first = pass < 0 ? 0 : static_cast<uint32_t>(pass);
    end = pass < 0 ? passCount : first + 1;
    return PE_RESULT_NO_ERROR;
}

// Chooses mappings from the render type names of the group's stream inputs, for one pass or, with
// a negative argument, for all. Passes without a fixed state are skipped without an error.
PResult PCoreGLShader::setDefaultStreamMappings(int32_t pass)
{
    const PShaderGroup* group = getShaderGroup();
    uint32_t first = 0;
    uint32_t end = 0;
    const PResult range = getPassRange(group, pass, first, end);
    if (range != PE_RESULT_NO_ERROR) {
        return range;
    }
    for (uint32_t p = first; p < end; ++p) {
        PCoreGLFixedFunctionState* state = passes[p].fixedState;
        if (state == nullptr) {
            continue;
        }
        // Counts the "ST" inputs met so far and starts again for each pass. Inputs Vertex, ST,
        // Normal, ST get vertex, texture coordinate 0, normal and texture coordinate 1; a
        // seventeenth ST reaches offset 16 and becomes unused.
        uint32_t texCoords = 0;
        for (uint32_t j = 0; j < group->getStreamInputCount(); ++j) {
            const PRenderType* type = group->getStreamInput(j)->renderType;
            // An input without a type gets an empty name, which matches none of the cases and so
            // stays unused.
            const char* name = type != nullptr ? type->getName() : "";
            uint32_t mapping = kFixedStreamUnused;
            if (std::strcmp(name, "Vertex") == 0 || std::strcmp(name, "ScreenVertex") == 0) {
                mapping = kFixedStreamVertex;
            } else if (std::strcmp(name, "Normal") == 0) {
                mapping = kFixedStreamNormal;
            } else if (std::strcmp(name, "Color") == 0) {
                mapping = kFixedStreamColor;
            } else if (std::strcmp(name, "ST") == 0) {
                mapping = kFixedStreamTexCoord0 + texCoords++;
                // Units beyond the sixteenth have no coordinate array.
                if (mapping > kFixedStreamTexCoord0 + 15) {
                    mapping = kFixedStreamUnused;
                }
            }
            (void)state->setStreamMapping(j, mapping);
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Parameter counterpart of setDefaultStreamMappings, choosing by the numeric parameter type
// instead of a name. Types 0 and 1 all map to the colour, while type 3 takes the next texture unit
// in order.
PResult PCoreGLShader::setDefaultParameterMappings(int32_t pass)
{
    const PShaderGroup* group = getShaderGroup();
    uint32_t first = 0;
    uint32_t end = 0;
    const PResult range = getPassRange(group, pass, first, end);
    if (range != PE_RESULT_NO_ERROR) {
        return range;
    }
    for (uint32_t p = first; p < end; ++p) {
        PCoreGLFixedFunctionState* state = passes[p].fixedState;
        if (state == nullptr) {
            continue;
        }
        uint32_t textures = 0;
        for (uint32_t j = 0; j < group->getParameterCount(); ++j) {
            const PShaderParameterDefinition* definition = group->getParameterDefinition(j);
            // A missing definition becomes ~0u, which equals none of the types tested below, so
            // its mapping is set to unused.
            const uint32_t type = definition != nullptr ? static_cast<uint32_t>(definition->type) : ~0u;
            uint32_t mapping = kFixedParameterUnused;
            if (type == 0 || type == 1) {
                mapping = kFixedParameterColor;
            } else if (type == 3) {
                mapping = kFixedParameterTexture0 + textures++;
                // Sixteen textures fit, at offsets 0 to 15; those after them are mapped as unused.
                if (mapping > kFixedParameterTexture0 + 15) {
                    mapping = kFixedParameterUnused;
                }
            }
            (void)state->setParameterMapping(j, mapping);
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Brings one pass in line with the group's pass of the same index, which must exist in both. Cg
// code in either stage replaces the fixed state; without any, an existing fixed state is kept.
PResult PCoreGLShader::updatePass(PShaderGroup* group, uint32_t index)
{
    PShaderGroupPass* groupPass = group->getPass(index);
    PCoreGLShaderPass& pass = passes[index];
    pass.passState.stateMask = groupPass->getStateMask();
    pass.groupPass = groupPass;
    PShaderProgramCode* vertex = pass.getVertexProgramCode(*groupPass);
    PShaderProgramCode* fragment = pass.getFragmentProgramCode(*groupPass);
    PResult result = PE_RESULT_NO_ERROR;
    if (vertex != nullptr || fragment != nullptr) {
        pass.dropFixedFunctionState();
        // Codes are compared by pointer, so analysis and map building are skipped while the pass
        // keeps the same pair.
        if (vertex != pass.vertexCode || fragment != pass.fragmentCode) {
            result = analyseCode(*group, vertex, true);
            if (result == PE_RESULT_NO_ERROR) {
                // The fragment code adds streams only when there is no vertex code, matching
                // buildShaderPassMaps, which takes the stream map from the vertex code first. Its
                // parameters are added either way.
                result = analyseCode(*group, fragment, vertex == nullptr);
            }
            pass.vertexCode = vertex;
            pass.fragmentCode = fragment;
            if (result == PE_RESULT_NO_ERROR) {
                // The maps are built after both analyses, because those add the streams and
                // parameters that the maps look up in the group.
                result = buildShaderPassMaps(pass, *group);
            }
        }
    }
    pass.passState.translateFrom(*groupPass);
    return result;
}

PResult PCoreGLShader::updateFromShaderGroup(PShaderGroup* group)
{
    if (group == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // An unchanged count means the group is as this shader last saw it, so calling this repeatedly
    // costs only the comparison.
    if (group->getChangeCount() == groupChangeStamp) {
        return PE_RESULT_NO_ERROR;
    }
    PResult result = PE_RESULT_NO_ERROR;
    // The pass count must agree first, since updatePass uses one index for both the group's passes
    // and this shader's.
    if (group->getPassCount() != passCount) {
        result = setPassCount(group->getPassCount());
    }
    for (uint32_t i = 0; i < passCount && result == PE_RESULT_NO_ERROR; ++i) {
        result = updatePass(group, i);
    }
    // Analysing a code may have added streams and parameters, which moved the change count.
    groupChangeStamp = group->getChangeCount();
    return result;
}

// Creates a one-pass shader in the group's database and fills in default mappings. The name is
// built from "gl" and the group's name, so a group "water" starts from "glwater".
PResult PCoreGLShader::createFixedFunctionShader(PShaderGroup* group)
{
    if (group == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PDatabase* database = group->getDatabase();
    const PUniqueName name(database, "gl%s", group->getName() != nullptr ? group->getName() : "");
    PCoreGLShader* shader = nullptr;
    if (name.c_str() == nullptr || database->createObject(name.c_str(), shader) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // The shader joins the group before the defaults are set, because getPassRange refuses a
    // shader without a group. setPassCount(1) then supplies the fixed state that the defaults are
    // written into.
    PResult result = group->addShader(shader);
    if (result == PE_RESULT_NO_ERROR) {
        result = shader->setPassCount(1);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Blending is set on the group's pass, not on the shader's own pass state.
    if (group->getInstancesRequireSorting() && group->getPass(0) != nullptr) {
        group->getPass(0)->setBlendStateSeparate(true, 6, 7, 6, 7);
    }
    result = shader->setDefaultStreamMappings(-1);
    return result == PE_RESULT_NO_ERROR ? shader->setDefaultParameterMappings(-1) : result;
}

// Reads one GLPASS in the layout save writes: an empty GLSTATE, then at most one fixed-function
// state, then the end of the pass. On success the parser has moved past that end, ready for the
// next pass.
PResult PCoreGLShader::loadPass(PParser& parser, PCoreGLShaderPass& pass)
{
    if (!parser.isCurrentElement(&passClass)) {
        printf("PCoreGLShader::load : %s: expected GLPASS\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    PResult result = detail::stepOn(parser, 1, "PCoreGLShader::load");
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (!parser.isCurrentElement(&stateClass)) {
        printf("PCoreGLShader::load : %s: a GLPASS needs its GLSTATE\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    // After these two steps the parser must stand on either the fixed-function state or the end
    // marker of the GLPASS.
    result = detail::stepOn(parser, 2, "PCoreGLShader::load");
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (parser.isCurrentElement(&PCoreGLFixedFunctionState::classDescriptor)) {
        if (pass.fixedState == nullptr) {
            pass.fixedState = new (std::nothrow) PCoreGLFixedFunctionState();
            if (pass.fixedState == nullptr) {
                return PE_RESULT_OUT_OF_MEMORY;
            }
        }
        result = pass.fixedState->load(parser, getStreamCount(), getParameterCount());
    } else {
        // setPassCount gives new passes a fixed state, so a file pass without one has to have it
        // removed.
        pass.dropFixedFunctionState();
    }
    if (result == PE_RESULT_NO_ERROR && !parser.isCurrentElement(PParser::getEndMarker())) {
        printf("PCoreGLShader::load : %s: a GLPASS holds more than its state\n", getName());
        result = PE_RESULT_CORRUPT_DATA;
    }
    return result == PE_RESULT_NO_ERROR ? detail::stepOn(parser, 1, "PCoreGLShader::load") : result;
}

PResult PCoreGLShader::load(PParser& parser)
{
    int32_t count = 0;
    // The count is checked before anything is allocated: a missing, negative or too large value
    // ends the load with the passes untouched.
    if (!parser.getAttributeValue(passCountId, &count) || count < 0 ||
        static_cast<uint32_t>(count) > kMaximumLoadedPasses) {
        printf("PCoreGLShader::load : a GLSHADER needs a \"passCount\" from 0 to %u\n", kMaximumLoadedPasses);
        return PE_RESULT_CORRUPT_DATA;
    }
    PResult result = setPassCount(static_cast<uint32_t>(count));
    if (result == PE_RESULT_NO_ERROR) {
        result = PShader::load(parser);
    }
    for (uint32_t i = 0; i < passCount && result == PE_RESULT_NO_ERROR; ++i) {
        // The parser's own status is checked before each pass, so an earlier read error is
        // returned as it is rather than as a wrong element.
        result = parser.getStatus() != PE_RESULT_NO_ERROR ? parser.getStatus() : loadPass(parser, passes[i]);
    }
    return result;
}

// Writes the pass count as an attribute, then the base class data, then one GLPASS per pass.
// loadPass depends on this order of elements, so the two must be changed together.
PResult PCoreGLShader::save(PParser& parser)
{
    const auto count = static_cast<int32_t>(passCount);
    PResult result = parser.setAttributeValue(passCountId, PAttributeType::Integer, &count);
    if (result == PE_RESULT_NO_ERROR) {
        result = PShader::save(parser);
    }
    for (uint32_t i = 0; i < passCount && result == PE_RESULT_NO_ERROR; ++i) {
        result = parser.beginElement(&passClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.beginElement(&stateClass);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
        // A pass without a fixed state writes only its empty GLSTATE, which loadPass reads as no
        // fixed function.
        if (result == PE_RESULT_NO_ERROR && passes[i].fixedState != nullptr) {
            result = passes[i].fixedState->save(parser);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endElement(&passClass);
        }
    }
    return result;
}

// Copies the passes into a clone, which must be a PCoreGLShader because of the unchecked cast. The
// clone gets its own fixed states, and the base class data is copied first.
PResult PCoreGLShader::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PShader::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PCoreGLShader*>(clone);
    result = copy->setPassCount(passCount);
    for (uint32_t i = 0; i < passCount && result == PE_RESULT_NO_ERROR; ++i) {
        PCoreGLShaderPass& to = copy->passes[i];
        const PCoreGLShaderPass& from = passes[i];
        to.passState = from.passState;
        // setPassCount may have given the clone's pass a fixed state of its own, so it is dropped
        // when the source has none.
        if (from.fixedState == nullptr) {
            to.dropFixedFunctionState();
        } else {
            if (to.fixedState == nullptr) {
                to.fixedState = new (std::nothrow) PCoreGLFixedFunctionState();
            }
            result =
                to.fixedState == nullptr ? PE_RESULT_OUT_OF_MEMORY : to.fixedState->copyFrom(from.fixedState);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = to.copyProgramsFrom(from);
        }
    }
    return result;
}

// Checks that the copied maps still fit the codes the clone ended up with: one entry per parameter
// in each stage, and one per stream of the first code. A code with 4 parameters and a map of 3
// gives PE_RESULT_LINK_INVALIDATED, before the base class completes the clone.
PResult PCoreGLShader::onCloneComplete()
{
    for (uint32_t i = 0; i < passCount; ++i) {
        const PCoreGLShaderPass& pass = passes[i];
        // The same choice as in buildShaderPassMaps, since the stream map was sized from that
        // code.
        const PShaderProgramCode* first = pass.vertexCode != nullptr ? pass.vertexCode : pass.fragmentCode;
        const bool fits = (pass.vertexCode == nullptr ||
                           pass.vertexCode->getParameterCount() == pass.vertexParameterMap.getCount()) &&
                          (pass.fragmentCode == nullptr ||
                           pass.fragmentCode->getParameterCount() == pass.fragmentParameterMap.getCount()) &&
                          (first == nullptr || first->getStreamCount() == pass.streamMap.getCount());
        if (!fits) {
            return PE_RESULT_LINK_INVALIDATED;
        }
    }
    return PShader::onCloneComplete();
}

} // namespace Ruviv

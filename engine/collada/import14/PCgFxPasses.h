#pragma once

#include "base/PError.h"
#include "collada/import14/PCgPassVisitors.h"
#include "render/PShaderParameter.h"

#include <cstdint>

namespace Ruviv {

class PColladaLoader1_4;
class PShaderGroup;
class PShaderProgram;
class domCgProfile;
class domEffect;
class domTechnique;

// Counts the passes of a technique.
class PCgPassCounter final : public PPassVisitor
{
public:
    PResult visitPass(domPass& pass) override;

    uint32_t count = 0;
};

// Loads each shader's program, from a code or include of the technique or profile, into the
// engine pass at the pass index, named by the free form of "vp" or "fp". A shader's result: 19 no
// code or include found, 6 a stage neither vertex nor fragment, else the program creation's result.
class PCgPassProgramHandler final : public PCgShaderVisitor
{
public:
    PCgPassProgramHandler(PColladaLoader1_4& loader, PShaderGroup& group, const domCgProfile& profile,
                          const domTechnique& technique)
        : loader(loader), group(group), profile(profile), technique(technique)
    {
    }
    PResult visitShader(domShader& shader) override;

private:
    PColladaLoader1_4& loader;
    PShaderGroup& group;
    const domCgProfile& profile;
    const domTechnique& technique;
};

// Gives the program parameters a shader's binds name the data type of the group parameter of that
// name. 7 without the engine pass, 6 for a stage without a program.
class PCgPassBinder final : public PCgShaderVisitor
{
public:
    explicit PCgPassBinder(PShaderGroup& group) : group(group) {}
    PResult visitShader(domShader& shader) override;

private:
    PShaderGroup& group;
};

// Carries each pass's render states into the engine pass at its pass index: every state with a
// "value" of the kinds the engine pass holds, in document order; parameter references and the
// stencil, fog, lighting and logic states are not read. 17 without the engine pass.
class PCgPassStateVisitor final : public PPassVisitor
{
public:
    explicit PCgPassStateVisitor(PShaderGroup& group) : group(group) {}
    PResult visitPass(domPass& pass) override;

    uint32_t passIndex = 0;

private:
    PShaderGroup& group;
};

// A program from the file the include's url names (through the document file rule), with its
// companion: a compiled program beside a source (".cg" → ".cgvpo" or ".cgfpo"), or the source
// beside a compiled program, which then comes first. Compiled codes are stored, never run. The
// program carries "CgSourceFileName" and "CgSourceFilePathName". Null with result 1 without url or
// name, 5 when the file does not open, 13 without memory, else the program creation's result.
PShaderProgram* loadCgProgramFile(PColladaLoader1_4& loader, const char* url, const char* name,
                                  const char* entry, uint32_t profile, bool vertex, PResult* result);

// The parameter type a semantic or parameter name stands for: the COLLADA semantics, the engine's
// type names, the effect semantics ("WorldViewProjection", "Diffuse", ...; letter case ignored) and
// the light and eye names, the first that knows it; unknown (50) otherwise.
PShaderParameterType lookupSemanticCode(const char* text);

// Converts a profile_CG effect into a shader group of one engine pass per pass of its first
// technique, kept in the effect's user object. 0 also when the profile has no technique; a group
// that cannot be made or given its passes ends it with that result.
PResult convertCgEffect(PColladaLoader1_4& loader, domEffect& effect, const domCgProfile& profile);

// The boolean a render-state text gives: a first letter t or f, else atoi's value not 0.
bool readRenderStateBoolean(const char* text);

} // namespace Ruviv

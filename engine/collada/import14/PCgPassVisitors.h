#pragma once

#include "base/PError.h"

#include <cstdint>
#include <string>

namespace Ruviv {

class domBind;
class domEffect;
class domPass;
class domShader;

// Visits the passes of a technique.
class PPassVisitor
{
public:
    virtual ~PPassVisitor() = default;
    virtual PResult visitPass(domPass& pass) = 0;
};

// Visits the shaders of each pass in order; the pass index counts the passes visited whole.
class PCgShaderVisitor : public PPassVisitor
{
public:
    // The shaders in document order; the first result that is not 0 ends the pass and is returned,
    // otherwise the pass index grows by one.
    PResult visitPass(domPass& pass) override;
    virtual PResult visitShader(domShader& shader) = 0;

    uint32_t passIndex = 0;
};

// Finds the Cg symbol a shader bind gives the parameter of a sid: the first bind whose param
// "ref" is the name searched makes its "symbol" the current name.
class PCgPassBindRemapper final : public PCgShaderVisitor
{
public:
    explicit PCgPassBindRemapper(const char* name) : searched(name), current(name) {}
    PResult visitShader(domShader& shader) override;
    const std::string& getName() const { return current; }

private:
    std::string searched;
    std::string current;
    bool found = false;
};

// The reverse: the first bind whose "symbol" is the name searched gives its param's "ref".
class PCgPassBindRemapperSymbolToRef final : public PCgShaderVisitor
{
public:
    explicit PCgPassBindRemapperSymbolToRef(const char* name) : searched(name), current(name) {}
    PResult visitShader(domShader& shader) override;
    const std::string& getName() const { return current; }

private:
    std::string searched;
    std::string current;
    bool found = false;
};

// Visits every pass of the first technique of the effect's first profile_CG; the first result
// that is not 0 ends the walk. 0 without such a technique.
PResult visitEffectPasses(const domEffect& effect, PPassVisitor& visitor);

// The Cg parameter name the binds of the effect's first profile_CG technique give the sid, and the
// sid a Cg parameter name stands for; the name itself when no bind maps it.
std::string mapParameterSidToCgName(const domEffect* effect, const char* sid);
std::string mapCgNameToParameterSid(const domEffect* effect, const char* name);

} // namespace Ruviv

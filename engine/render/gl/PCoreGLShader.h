#pragma once

#include "render/gl/PCoreGLPassState.h"
#include "render/PRenderInterface.h"
#include "render/PShader.h"
#include "render/PShaderPass.h"

#include <cstdint>

namespace Ruviv {

class PCameraNode;
class PCoreGLCgBinding;
class PCoreGLFixedFunctionState;
class PCoreGLRenderInterface;

// One pass of a GL shader: the group pass's render state translated to GL, and, for a pass
// without programs, its fixed-function state (null for a program pass).
class PCoreGLShaderPass : public PShaderPass
{
public:
    PCoreGLShaderPass() = default;
    ~PCoreGLShaderPass() override;

    // The first "CgSource" code of the group pass's vertex (fragment) program; null without one.
    PShaderProgramCode* getVertexProgramCode(const PShaderGroupPass& groupPass) override;
    PShaderProgramCode* getFragmentProgramCode(const PShaderGroupPass& groupPass) override;

    bool isFixedFunction() const { return fixedState != nullptr; }
    // Deletes the fixed-function state (the pass becomes a program pass).
    void dropFixedFunctionState();

    PCoreGLPassState passState;
    PCoreGLFixedFunctionState* fixedState = nullptr;
};

// The per-draw state of the GL shaders: the shader between beginShader and endShader, the pass
// between beginPass and endPass. One instance exists, in static storage: create hands it out while
// it is free; the render interface's destroyShaderContext deletes it, which resets the render
// state the passes applied and frees it again. Rendering thread only.
class PCoreGLShaderContext final : public PShaderContext
{
public:
    // The static context, constructed for this draw; null while it is in use.
    static PCoreGLShaderContext* create(PCoreGLRenderInterface* renderInterface, PCameraNode* camera,
                                        uint32_t passMask);
    // The storage is static: delete only runs the destructor.
    static void operator delete(void*) {}

    ~PCoreGLShaderContext() override;

    PShader* shader = nullptr;
    PCoreGLShaderPass* pass = nullptr;
    int32_t passIndex = -1;
    // The program bindings of a program pass between beginPass and endPass; null otherwise.
    PCoreGLCgBinding* vertexBinding = nullptr;
    PCoreGLCgBinding* fragmentBinding = nullptr;

    PCoreGLRenderInterface* getGLRenderInterface() const { return glRenderInterface; }

private:
    PCoreGLShaderContext(PCoreGLRenderInterface* renderInterface, PCameraNode* camera, uint32_t passMask);

    PCoreGLRenderInterface* glRenderInterface;
};

// The OpenGL form of a shader group ("GLSHADER"): one GL pass per group pass, brought up to date
// from the group whenever the group's change count moved. Made by the GL render interface when the
// group is first drawn, or by createFixedFunctionShader. Main thread.
class PCoreGLShader : public PShader
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor passClass;
    static PClassDescriptor stateClass;

    static constexpr uint32_t kTextureUnitCount = 16;
    // Most passes a file may give a shader; a damaged count fails the load instead of allocating.
    static constexpr uint32_t kMaximumLoadedPasses = 4096;
    static constexpr uint32_t kMaximumStreamMapping = 19;
    static constexpr uint32_t kMaximumParameterMapping = 39;

    PCoreGLShader(PDatabase* database, const char* name);
    ~PCoreGLShader() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Every fixed-function pass resizes its mappings; the first failure, then the count is stored.
    PResult setStreamCount(uint32_t count) override;
    PResult setParameterCount(uint32_t count) override;
    // For a GL render interface: compiles every pass's codes that have no binding for it yet and
    // links each pass's pair of programs (binds both together and unbinds them once), so a first
    // draw finds them ready; a bind or link failure is the result. releaseBindings deletes them.
    PResult createBindings(PRenderInterface* renderInterface) override;
    PResult releaseBindings(PRenderInterface* renderInterface) override;

    uint32_t beginShader(PShaderContext* context) override;
    bool beginPass(PShaderContext* context, uint32_t pass) override;
    bool bindShaderInstance(PShaderContext* context, PShaderInstance* instance) override;
    bool bindRenderInstance(PShaderContext* context, PRenderInstance* instance) override;
    bool bindStreams(PShaderContext* context, PRenderInstance* instance) override;
    bool unbindStreams(PShaderContext* context, PRenderInstance* instance) override;
    bool unbindRenderInstance(PShaderContext* context, PRenderInstance* instance) override;
    bool unbindShaderInstance(PShaderContext* context, PShaderInstance* instance) override;
    bool endPass(PShaderContext* context, uint32_t pass) override;
    bool endShader(PShaderContext* context) override;

    uint32_t getPassCount() const { return passCount; }
    PCoreGLShaderPass* getPass(uint32_t index) const { return index < passCount ? &passes[index] : nullptr; }
    uint32_t getGroupChangeStamp() const { return groupChangeStamp; }

    // Shrinking keeps the array and empties the dropped passes; new passes are fixed-function
    // passes with mappings sized to the shader's counts. 13 without memory.
    [[nodiscard]] PResult setPassCount(uint32_t count);
    // 3 out of range.
    [[nodiscard]] PResult copyPass(uint32_t source, uint32_t destination);
    // On: a program pass loses its codes and maps and gets a new fixed-function state (13 without
    // memory). Off: the state is deleted. 3 out of range.
    [[nodiscard]] PResult setPassFixedFunction(uint32_t pass, bool on);
    // 3 out of range, 5 for a pass without fixed-function state.
    [[nodiscard]] PResult setPassFixedFunctionState(uint32_t pass, const PCoreGLFixedFunctionState& state);
    [[nodiscard]] PResult setPassState(uint32_t pass, const PCoreGLPassState& state);
    // Values for every stream (parameter) of the shader: 3 out of range, 1 null, 21 without
    // fixed-function state, 5 at the first value above 19 (39); the earlier ones stay set.
    [[nodiscard]] PResult setPassStreamMappings(uint32_t pass, const uint32_t* values);
    [[nodiscard]] PResult setPassParameterMappings(uint32_t pass, const uint32_t* values);
    // 3 out of range, 21 without fixed-function state; the value is not checked.
    [[nodiscard]] PResult setPassStreamMapping(uint32_t pass, uint32_t stream, uint32_t value);
    [[nodiscard]] PResult setPassParameterMapping(uint32_t pass, uint32_t parameter, uint32_t value);
    // 3 for a unit of 16 or more or a pass out of range, 5 without fixed-function state, else the
    // fixed-function setter's result.
    [[nodiscard]] PResult setPassTextureEnvColor(uint32_t pass, uint32_t unit, uint32_t pname,
                                                 const float* colour);
    [[nodiscard]] PResult setPassTextureEnvMode(uint32_t pass, uint32_t unit, uint32_t pname, uint32_t mode);
    [[nodiscard]] PResult setPassTexGenMode(uint32_t pass, uint32_t unit, uint32_t coordinate, uint32_t mode);
    [[nodiscard]] PResult setPassTexGenEnabled(uint32_t pass, uint32_t unit, bool enabled);
    // From the owning group's stream render types and parameter types, for pass (-1: every pass);
    // program passes are left alone. 21 without group, 3 out of range.
    [[nodiscard]] PResult setDefaultStreamMappings(int32_t pass);
    [[nodiscard]] PResult setDefaultParameterMappings(int32_t pass);

    // Mirrors the group's passes when its change count differs from the stored stamp.
    [[nodiscard]] PResult updateFromShaderGroup(PShaderGroup* group);
    // A GL shader "gl" + the group's name (made unique) with one fixed-function pass and default
    // mappings; a group whose instances need sorting blends with source alpha. 1 null group, 13
    // when the shader cannot be made.
    [[nodiscard]] static PResult createFixedFunctionShader(PShaderGroup* group);

    // 6 for a missing or too large "passCount", a missing GLPASS or GLSTATE, or a bad GLFIXEDSTATE.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    // 22 when a pass's maps do not fit its codes.
    [[nodiscard]] PResult onCloneComplete() override;

private:
    [[nodiscard]] PResult checkFixedPass(uint32_t pass, uint32_t unit,
                                         PCoreGLFixedFunctionState*& state) const;
    // The passes [first, end) that pass names (-1: every pass); 21 without group, 3 out of range.
    [[nodiscard]] PResult getPassRange(const PShaderGroup* group, int32_t pass, uint32_t& first,
                                       uint32_t& end) const;
    [[nodiscard]] PResult updatePass(PShaderGroup* group, uint32_t index);
    [[nodiscard]] PResult loadPass(PParser& parser, PCoreGLShaderPass& pass);
    // The context as a GL context in a pass; null when the call does not fit.
    PCoreGLShaderContext* inPass(PShaderContext* context) const;

    uint32_t passCount = 0;
    PCoreGLShaderPass* passes = nullptr;
    uint32_t passCapacity = 0;
    uint32_t groupChangeStamp = 0xFFFFFFFFu;
};

// Builds the stream map and both parameter maps of a pass from its codes and the group.
[[nodiscard]] PResult buildShaderPassMaps(PShaderPass& pass, const PShaderGroup& group);

} // namespace Ruviv

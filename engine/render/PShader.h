#pragma once

#include "core/PObject.h"

#include <cstdint>

namespace Ruviv {

class PRenderInstance;
class PRenderInterface;
class PShaderContext;
class PShaderGroup;
class PShaderInstance;

// The draw protocol of a back-end shader. Every draw follows one order: beginShader (the pass
// count n); for each pass i below n that isPassEnabled: beginPass, bindShaderInstance, then per
// render instance bindRenderInstance, when that holds bindStreams, when that holds too the draw and
// unbindStreams, and unbindRenderInstance whenever bindRenderInstance held; then
// unbindShaderInstance and endPass; last endShader. Calls that do not fit the context's state (no
// pass begun, another pass index, a pass already begun) answer false and change nothing.
// Rendering thread only.
class PShaderInterface
{
public:
    PShaderInterface() = default;
    virtual ~PShaderInterface() = default;
    PShaderInterface(const PShaderInterface&) = delete;
    PShaderInterface& operator=(const PShaderInterface&) = delete;

    // Attaches the shader to the context; the number of passes.
    virtual uint32_t beginShader(PShaderContext* context) = 0;
    // Whether the pass takes part in this draw (its configuration shares a bit with the context's
    // pass mask).
    virtual bool isPassEnabled(PShaderContext* context, uint32_t pass) = 0;
    virtual bool beginPass(PShaderContext* context, uint32_t pass) = 0;
    virtual bool bindShaderInstance(PShaderContext* context, PShaderInstance* instance) = 0;
    virtual bool bindRenderInstance(PShaderContext* context, PRenderInstance* instance) = 0;
    virtual bool bindStreams(PShaderContext* context, PRenderInstance* instance) = 0;
    virtual bool unbindStreams(PShaderContext* context, PRenderInstance* instance) = 0;
    virtual bool unbindRenderInstance(PShaderContext* context, PRenderInstance* instance) = 0;
    virtual bool unbindShaderInstance(PShaderContext* context, PShaderInstance* instance) = 0;
    virtual bool endPass(PShaderContext* context, uint32_t pass) = 0;
    virtual bool endShader(PShaderContext* context) = 0;
};

// A back-end's compiled form of a shader group ("SHADER", abstract): owned by its group, which
// keeps its shaders in a list, and told the group's stream-input and parameter counts. Main thread,
// or the loading thread of its database.
class PShader : public PObject, public PShaderInterface
{
public:
    static PClassDescriptor classDescriptor;

    PShader(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Called by the group when it lists the shader: the group becomes the owner (5 when the owner
    // rule refuses it), then the shader takes the group's counts. The owner result.
    [[nodiscard]] PResult setShaderGroup(PShaderGroup* group);
    PShaderGroup* getShaderGroup() const;

    virtual PResult setStreamCount(uint32_t count) = 0;
    virtual PResult setParameterCount(uint32_t count) = 0;
    // Builds (and releases) what the back-end keeps per render interface for the shader's programs.
    virtual PResult createBindings(PRenderInterface* renderInterface) = 0;
    virtual PResult releaseBindings(PRenderInterface* renderInterface) = 0;

    uint32_t getStreamCount() const { return streamCount; }
    uint32_t getParameterCount() const { return parameterCount; }
    PShader* getNextShader() const { return nextShader; }
    void setNextShader(PShader* next) { nextShader = next; }

    bool isPassEnabled(PShaderContext* context, uint32_t pass) override;

    // Most streams or parameters a file may give a shader: the back-end sizes per-pass tables by
    // them before it reads their elements.
    static constexpr int32_t kMaximumLoadedCount = 65536;

    // 6 without "streamCount" or "parameterCount", or with one below 0 or above kMaximumLoadedCount.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

protected:
    // For the back-end's setStreamCount and setParameterCount.
    void storeStreamCount(uint32_t count) { streamCount = count; }
    void storeParameterCount(uint32_t count) { parameterCount = count; }

private:
    PShader* nextShader = nullptr;
    uint32_t streamCount = 0;
    uint32_t parameterCount = 0;
};

} // namespace Ruviv

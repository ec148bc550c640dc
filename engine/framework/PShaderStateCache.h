#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PRenderInstance;
class PRenderInterface;
class PShaderContext;
class PShaderGroup;
class PShaderInstance;
class PShaderInterface;

namespace Extra {

// The shader state of one render list being drawn: which group's shader was looked up last, which
// shader has begun, and which pass and shader instance are active in it, so that consecutive
// instances of one material and pass change no state. Lives for one list; main thread only.
class ShaderStateCache
{
public:
    // The context must outlive the cache; its render interface draws. (The back-end's shaders take no
    // traversal stamp when they begin, so the cache keeps none.)
    explicit ShaderStateCache(PShaderContext* context);
    ~ShaderStateCache() = default;
    ShaderStateCache(const ShaderStateCache&) = delete;
    ShaderStateCache& operator=(const ShaderStateCache&) = delete;

    // Looks up the back-end shader of the shader instance's group (once per group change).
    // PE_RESULT_INSUFFICIENT_INFORMATION without shader instance or group, or when the render
    // interface has no shader for the group.
    [[nodiscard]] PResult bindShaderGroup(PShaderInstance* shaderInstance);
    // Makes pass `pass` of the bound group's shader active with the shader instance bound, ending
    // and beginning only what differs from the active state. False when the pass is not enabled or
    // the shader refuses to begin it (or itself).
    bool beginPass(PShaderInstance* shaderInstance, uint32_t pass);
    // Ends whatever is active: the shader instance and pass, then the shader.
    void finish();
    // Draws the instance in every pass of the shader instance's group that beginPass accepts.
    // bindShaderGroup's failure; drawing failures are not reported.
    [[nodiscard]] PResult drawAllPasses(PRenderInstance* renderInstance, PShaderInstance* shaderInstance);
    // One draw of the instance in the pass active on the shader: bind, draw, unbind.
    // PE_RESULT_UNKNOWN_ERROR when the draw fails.
    [[nodiscard]] static PResult drawWithShader(PRenderInstance* renderInstance, PShaderContext* context,
                                                PShaderInterface* shader);

    PShaderInterface* getGroupShader() const { return groupShader; }
    PShaderContext* getContext() const { return context; }
    PRenderInterface* getRenderInterface() const { return renderInterface; }

private:
    // Unbinds the active shader instance and ends the active pass, when there is one.
    void endActivePass();

    PShaderGroup* boundGroup = nullptr;
    PShaderInterface* groupShader = nullptr;
    PShaderInterface* activeShader = nullptr;
    PShaderInstance* activeShaderInstance = nullptr;
    uint32_t activePass = 0;
    PShaderContext* context;
    PRenderInterface* renderInterface;
};

} // namespace Extra
} // namespace Ruviv

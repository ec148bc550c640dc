#pragma once

#include "base/PArray.h"
#include "render/PCgBinding.h"

#include <cstdint>

namespace Platform {
struct CgParameterRecord;
struct CgProgramRecord;
} // namespace Platform

namespace Ruviv {

class PCoreGLRenderInterface;
class PCoreGLShaderContext;
class PRenderInstance;
class PRenderStream;
class PShaderInstance;

// A "CgSource" code compiled and loaded for one GL render interface, with the handles of its
// streams and uniforms and the change stamp last sent per uniform. Made on first draw (or by a
// shader's createBindings), kept in the code's binding list, bound around each program pass.
// Rendering thread only, the interface's GL context current.
class PCoreGLCgBinding final : public PCgBinding
{
public:
    struct StreamHandle
    {
        Platform::CgParameterRecord* handle = nullptr;
        // The input's resource index, -1 without handle.
        int32_t resourceIndex = -1;
    };

    // A binding of the code for the interface; null with the result (13 without memory, 9 when the
    // code does not compile or load, else createCgProgram's result). result may be null.
    static PCoreGLCgBinding* create(PCoreGLRenderInterface* renderInterface, PShaderProgramCode* code,
                                    PResult* result);
    // Destroys the program while its render interface lives (the interface's end destroys it
    // otherwise).
    ~PCoreGLCgBinding() override;

    [[nodiscard]] PResult setMatrixParameter(uint32_t index, uint32_t count,
                                             const Vectormath::Aos::Matrix4& matrix) override;
    [[nodiscard]] PResult setVectorParameter(uint32_t index, uint32_t count,
                                             const Vectormath::Aos::Vector4& vector) override;
    [[nodiscard]] PResult setMatrixArrayElement(uint32_t index, uint32_t element, uint32_t count,
                                                const Vectormath::Aos::Matrix4& matrix) override;
    [[nodiscard]] PResult setVectorArrayElement(uint32_t index, uint32_t element, uint32_t count,
                                                const Vectormath::Aos::Vector4& vector) override;
    void* getParameterHandle(uint32_t index) const override;

    // Enables the profile and binds the program; false on a runtime error.
    bool bind();
    void unbind();

    // Feeds the uniforms set per material from the shader instance (map: the pass's parameter map
    // of this code). Constants and colours are sent only when their change stamp moved. False
    // without parameters or at the first runtime error.
    bool bindShaderInstanceParameters(PCoreGLShaderContext& context, const PShaderProgramCode& code,
                                      const PShaderInstance* instance, const PArray<int32_t>& map);
    // Feeds the uniforms set per object (matrices, object-space and list lights, bone count). False
    // without map or parameters, for an instance without node, or on a runtime error.
    bool bindRenderInstanceParameters(PCoreGLShaderContext& context, const PShaderProgramCode& code,
                                      PRenderInstance* renderInstance, const PArray<int32_t>& map);
    bool disableTextures(PCoreGLShaderContext& context, const PShaderProgramCode& code,
                         const PShaderInstance* instance, const PArray<int32_t>& map);
    // Points the code's stream inputs at the render instance's streams (streamMap: the pass's).
    bool bindStreams(PCoreGLShaderContext& context, PRenderInstance* renderInstance,
                     const PShaderProgramCode& code, const PArray<int32_t>& streamMap);
    bool unbindStreams(PCoreGLShaderContext& context, PRenderInstance* renderInstance,
                       const PShaderProgramCode& code, const PArray<int32_t>& streamMap);

    Platform::CgProgramRecord* getProgram() const { return program; }
    uint32_t getProfile() const { return profile; }
    bool isLoaded() const { return loaded; }

private:
    explicit PCoreGLCgBinding(uint32_t renderInterfaceId) : PCgBinding(renderInterfaceId) {}
    [[nodiscard]] PResult compile(PCoreGLRenderInterface& renderInterface, PShaderProgramCode& code);
    Platform::CgParameterRecord* uniform(uint32_t index) const;
    // Calls visit(handle, stream) for every stream input with a handle whose map entry names a
    // stream of the instance; false without instance or when a visit returns false.
    template <typename Visit>
    bool forEachMappedStream(PRenderInstance* renderInstance, const PArray<int32_t>& streamMap,
                             Visit visit) const;

    StreamHandle* streamHandles = nullptr;
    Platform::CgParameterRecord** uniformHandles = nullptr;
    uint32_t* changeStamps = nullptr;
    uint32_t streamCount = 0;
    uint32_t uniformCount = 0;
    Platform::CgProgramRecord* program = nullptr;
    uint32_t profile = 6145;
    bool loaded = false;
};

// The code's binding for the interface, made and listed on first use, then bound; null without
// code, when it cannot be made or when binding fails (the binding stays listed).
PCoreGLCgBinding* getOrCreateCgBinding(PCoreGLRenderInterface* renderInterface, PShaderProgramCode* code);

} // namespace Ruviv

#pragma once

#include "base/PError.h"
#include "math/Vectormath.h"
#include "render/PShaderProgram.h"

#include <cstdint>

namespace Ruviv {

class PRenderInstance;
class PRenderInterface;

// A program code compiled for one render interface (keyed by the interface's id), with setters of
// its uniforms by their index in the code's parameter list. The code record owns it. Rendering
// thread only.
class PCgBinding : public PShaderProgramCodeBinding
{
public:
    explicit PCgBinding(uint32_t renderInterfaceId) : PShaderProgramCodeBinding(renderInterfaceId) {}

    // 9 when the uniform has no handle (or the array no such element). count is not used.
    [[nodiscard]] virtual PResult setMatrixParameter(uint32_t index, uint32_t count,
                                                     const Vectormath::Aos::Matrix4& matrix) = 0;
    [[nodiscard]] virtual PResult setVectorParameter(uint32_t index, uint32_t count,
                                                     const Vectormath::Aos::Vector4& vector) = 0;
    [[nodiscard]] virtual PResult setMatrixArrayElement(uint32_t index, uint32_t element, uint32_t count,
                                                        const Vectormath::Aos::Matrix4& matrix) = 0;
    [[nodiscard]] virtual PResult setVectorArrayElement(uint32_t index, uint32_t element, uint32_t count,
                                                        const Vectormath::Aos::Vector4& vector) = 0;
    // The runtime's handle of uniform index; null without one.
    virtual void* getParameterHandle(uint32_t index) const = 0;
};

// Fills a custom uniform (type 49) through the binding's setters: once per material for entries
// of kind 1, once per drawn object for kind 0. The registrant owns it.
class PShaderCustomParameterProvider
{
public:
    virtual ~PShaderCustomParameterProvider() = default;
    virtual void setPerMaterial(PRenderInterface& renderInterface, PCgBinding& binding, uint32_t index,
                                uint32_t pass) = 0;
    virtual void setPerObject(PRenderInterface& renderInterface, PCgBinding& binding,
                              PRenderInstance& renderInstance, uint32_t index, uint32_t pass) = 0;
};

} // namespace Ruviv

/*
 * Runs a Cg shader program on the OpenGL interface: it builds and loads the program, looks up
 * handles for its uniforms and streams once, and then sends values and binds streams through those
 * handles. getOrCreateCgBinding attaches the binding to the program code, finds it again by render
 * interface id, and enables it for use. Uniform setters pick handles by index, while stream
 * binding walks a map from program streams to render instance entries.
 */
#include "render/gl/PCoreGLCgBinding.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "render/gl/PCoreGLCgHandler.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "render/gl/PCoreGLShader.h"
#include "render/PRenderInstance.h"
#include "cg/Cg.h"

#include <cstdio>
#include <new>

using namespace Platform;

namespace Ruviv {

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

// Element getCol(c)[r] goes to out[r * 4 + c], so row 1 of column 2 lands at index 6.
void rowMajor(const Matrix4& matrix, float* out)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            out[row * 4 + column] = matrix.getCol(column)[row];
        }
    }
}

// A null handle, from an index out of range or a uniform the program doesn't have, is reported as
// PE_RESULT_UNKNOWN_ERROR instead of reaching Cg.
PResult sendMatrix(CGparameter handle, const Matrix4& matrix)
{
    if (handle == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    // The transpose in row order is the matrix in column order: the same values reach the program.
    float elements[16];
    rowMajor(matrix, elements);
    cgGLSetMatrixParameterfr(handle, elements);
    return PE_RESULT_NO_ERROR;
}

PResult sendVector(CGparameter handle, const Vector4& vector)
{
    if (handle == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    const float elements[4] = {vector.getX(), vector.getY(), vector.getZ(), vector.getW()};
    cgGLSetParameter4fv(handle, elements);
    return PE_RESULT_NO_ERROR;
}

CGparameter arrayElement(CGparameter array, uint32_t element)
{
    return array != nullptr ? cgGetArrayParameter(array, static_cast<int32_t>(element)) : nullptr;
}

} // namespace

PCoreGLCgBinding* PCoreGLCgBinding::create(PCoreGLRenderInterface* renderInterface, PShaderProgramCode* code,
                                           PResult* result)
{
    PResult local = PE_RESULT_NO_ERROR;
    PResult& outcome = result != nullptr ? *result : local;
    if (renderInterface == nullptr || code == nullptr) {
        outcome = PE_RESULT_NULL_POINTER_ARGUMENT;
        return nullptr;
    }
    auto* binding = new (std::nothrow) PCoreGLCgBinding(renderInterface->getId());
    if (binding == nullptr) {
        outcome = PE_RESULT_OUT_OF_MEMORY;
        return nullptr;
    }
    outcome = binding->compile(*renderInterface, *code);
    if (outcome != PE_RESULT_NO_ERROR) {
        // The destructor also cleans up a half-built binding, including a program that was created
        // before the failure.
        delete binding;
        return nullptr;
    }
    return binding;
}

PResult PCoreGLCgBinding::compile(PCoreGLRenderInterface& renderInterface, PShaderProgramCode& code)
{
    const PResult created = createCgProgram(code, renderInterface.getCgContext(), program, false);
    if (created != PE_RESULT_NO_ERROR) {
        return created;
    }
    if (!checkCgErrors() || program == nullptr) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    cgGLLoadProgram(program);
    if (!checkCgErrors()) {
        return PE_RESULT_UNKNOWN_ERROR;
    }
    loaded = true;
    streamCount = code.getStreamCount();
    uniformCount = code.getParameterCount();
    // One block holds stream handles, uniform handles and change stamps, in that order so that
    // each part stays aligned. With 16-byte stream handles and 8-byte pointers, 2 streams and 3
    // uniforms take 32 + 24 + 12 = 68 bytes, with stamps at 56. streamHandles points at the start,
    // so freeing it frees all three.
    const size_t bytes =
        streamCount * sizeof(StreamHandle) + uniformCount * (sizeof(CGparameter) + sizeof(uint32_t));
    void* block = bytes != 0 ? PMemory::allocate(bytes) : nullptr;
    if (bytes != 0 && block == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    streamHandles = static_cast<StreamHandle*>(block);
    uniformHandles =
        reinterpret_cast<CGparameter*>(static_cast<uint8_t*>(block) + streamCount * sizeof(StreamHandle));
    changeStamps = reinterpret_cast<uint32_t*>(uniformHandles + uniformCount);
    for (uint32_t i = 0; i < uniformCount; ++i) {
        const char* name = code.getParameter(i)->name;
        // Unnamed uniforms and names Cg doesn't find get a null handle, which the setters turn
        // into an error result.
        uniformHandles[i] = name != nullptr && name[0] != '\0' ? cgGetNamedParameter(program, name) : nullptr;
        changeStamps[i] = 0xFFFFFFFFu;
    }
    for (uint32_t i = 0; i < streamCount; ++i) {
        const char* name = code.getStreamName(i);
        CGparameter handle = name != nullptr ? cgGetNamedParameter(program, name) : nullptr;
        new (&streamHandles[i]) StreamHandle{
            handle, handle != nullptr ? static_cast<int32_t>(cgGetParameterResourceIndex(handle)) : -1};
    }
    profile = code.profile;
    // Code without a profile of its own gets the latest one the GL supports for its kind, fragment
    // or vertex.
    if (profile == kCgProfileUnknown) {
        profile = static_cast<uint32_t>(cgGLGetLatestProfile(
            code.profileType == kShaderProfileTypeFragment ? kCgGLFragment : kCgGLVertex));
    }
    return checkCgErrors() ? PE_RESULT_NO_ERROR : PE_RESULT_UNKNOWN_ERROR;
}

PCoreGLCgBinding::~PCoreGLCgBinding()
{
    // The program lives in a Cg context that comes from the render interface, so it is destroyed
    // only while that interface can still be found; the handle memory is freed either way.
    if (program != nullptr &&
        PRenderInterface::findRenderInterface(static_cast<uint32_t>(getContextKey())) != nullptr) {
        cgDestroyProgram(program);
    }
    PMemory::freeAligned(streamHandles);
}

CGparameter PCoreGLCgBinding::uniform(uint32_t index) const
{
    return index < uniformCount ? uniformHandles[index] : nullptr;
}

PResult PCoreGLCgBinding::setMatrixParameter(uint32_t index, uint32_t, const Matrix4& matrix)
{
    return sendMatrix(uniform(index), matrix);
}

PResult PCoreGLCgBinding::setVectorParameter(uint32_t index, uint32_t, const Vector4& vector)
{
    return sendVector(uniform(index), vector);
}

PResult PCoreGLCgBinding::setMatrixArrayElement(uint32_t index, uint32_t element, uint32_t,
                                                const Matrix4& matrix)
{
    return sendMatrix(arrayElement(uniform(index), element), matrix);
}

PResult PCoreGLCgBinding::setVectorArrayElement(uint32_t index, uint32_t element, uint32_t,
                                                const Vector4& vector)
{
    return sendVector(arrayElement(uniform(index), element), vector);
}

void* PCoreGLCgBinding::getParameterHandle(uint32_t index) const
{
    return uniform(index);
}

bool PCoreGLCgBinding::bind()
{
    if (!loaded) {
        return true;
    }
    // The profile is enabled before the program is bound, and unbind undoes the two in reverse.
    cgGLEnableProfile(static_cast<int32_t>(profile));
    if (!checkCgErrors()) {
        return false;
    }
    cgGLBindProgram(program);
    return checkCgErrors();
}

void PCoreGLCgBinding::unbind()
{
    cgGLUnbindProgram(static_cast<int32_t>(profile));
    cgGLDisableProfile(static_cast<int32_t>(profile));
}

// Visits the program streams that have both a handle and a mapped render instance entry. With a
// map of {2, -1, 0}, stream 0 takes entry 2, stream 1 is skipped and stream 2 takes entry 0. Gaps
// don't count as failure; false means a null instance or a visitor that stopped the walk.
template <typename Visit>
bool PCoreGLCgBinding::forEachMappedStream(PRenderInstance* renderInstance, const PArray<int32_t>& streamMap,
                                           Visit visit) const
{
    if (renderInstance == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < streamCount && i < streamMap.getCount(); ++i) {
        const int32_t entry = streamMap.getData()[i];
        PRenderStream* stream =
            entry >= 0 ? renderInstance->getArrayEntry(static_cast<uint32_t>(entry)) : nullptr;
        if (stream != nullptr && streamHandles[i].handle != nullptr &&
            !visit(streamHandles[i].handle, stream)) {
            return false;
        }
    }
    return true;
}

// Stops at the first stream that raises a Cg error; streams bound before it stay bound until
// unbindStreams is run with the same map.
bool PCoreGLCgBinding::bindStreams(PCoreGLShaderContext& context, PRenderInstance* renderInstance,
                                   const PShaderProgramCode&, const PArray<int32_t>& streamMap)
{
    PCoreGLRenderInterface* renderInterface = context.getGLRenderInterface();
    return renderInterface != nullptr &&
           forEachMappedStream(renderInstance, streamMap,
                               [renderInterface](CGparameter handle, PRenderStream* stream) {
                                   renderInterface->bindStreamToParameter(handle, stream);
                                   return checkCgErrors();
                               });
}

bool PCoreGLCgBinding::unbindStreams(PCoreGLShaderContext& context, PRenderInstance* renderInstance,
                                     const PShaderProgramCode&, const PArray<int32_t>& streamMap)
{
    PCoreGLRenderInterface* renderInterface = context.getGLRenderInterface();
    return renderInterface != nullptr &&
           forEachMappedStream(renderInstance, streamMap,
                               [renderInterface](CGparameter handle, PRenderStream*) {
                                   renderInterface->unbindStreamFromParameter(handle);
                                   return true;
                               });
}

// A binding already on the code is reused and only bound again. If that bind fails, null is
// returned but the binding stays on the code.
PCoreGLCgBinding* getOrCreateCgBinding(PCoreGLRenderInterface* renderInterface, PShaderProgramCode* code)
{
    if (code == nullptr || renderInterface == nullptr) {
        return nullptr;
    }
    auto* binding = static_cast<PCoreGLCgBinding*>(code->findBinding(renderInterface->getId()));
    if (binding == nullptr) {
        binding = PCoreGLCgBinding::create(renderInterface, code, nullptr);
        if (binding == nullptr || code->addBinding(binding) != PE_RESULT_NO_ERROR) {
            // Until addBinding succeeds, this function owns the binding; delete also covers the
            // null left by a failed create.
            delete binding;
            return nullptr;
        }
    }
    return binding->bind() ? binding : nullptr;
}

} // namespace Ruviv

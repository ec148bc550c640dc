// Vertex streams and textures fed to the inputs of vertex and fragment programs.
#include "render/gl/PCoreGLRenderInterface.h"

#include "core/PDataType.h"
#include "render/PDataBlock.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "cg/Cg.h"

#include <cstring>

namespace Ruviv {

namespace {

// Free and active records are chained through next; the active one holding the parameter is
// found by walking.
PCoreGLRenderInterface::PStreamBinding* takeRecord(PCoreGLRenderInterface::PStreamBinding*& freeList,
                                                   PCoreGLRenderInterface::PStreamBinding*& activeList)
{
    // Moves the head of the free list to the head of the active list; an empty free list gives
    // null and changes neither.
    PCoreGLRenderInterface::PStreamBinding* record = freeList;
    if (record != nullptr) {
        freeList = record->next;
        record->next = activeList;
        activeList = record;
    }
    return record;
}

} // namespace

// Points a program input at a stream's data and records the binding for unbinding and instancing.
// A per-instance stream also gets a cursor that advanceProgramInstanceInputs moves through the
// data.
void PCoreGLRenderInterface::bindStreamToParameter(Platform::CgParameterRecord* parameter, PRenderStream* stream)
{
    PDataBlock* block = stream != nullptr ? stream->getDataBlock() : nullptr;
    const PDataBlockStream* definition = block != nullptr && stream->getSubStream() >= 0
                                             ? block->getStream(static_cast<uint32_t>(stream->getSubStream()))
                                             : nullptr;
    // Tested before a record is taken, so a call turned away here uses up none of the fixed pool.
    if (parameter == nullptr || block == nullptr || definition == nullptr || freeStreamBindings == nullptr) {
        return;
    }
    PStreamBinding* record = takeRecord(freeStreamBindings, activeStreamBindings);
    const PRenderType* renderType = stream->getRenderType();
    record->perInstance = renderType != nullptr && renderType->isPerInstance() ? 1 : 0;
    if (record->perInstance != 0) {
        record->base = stream->getData();
        record->current = record->base;
        const PDataType* type = definition->dataType;
        const uint32_t elements = block->getElementCount();
        // The end lies after the last element's own bytes, not after a whole stride. Ten elements
        // with a stride of 16 and a size of 12 end at 9 * 16 + 12 = 156. The 64-bit product can't
        // overflow as a 32-bit one could, and an empty block ends at its base.
        record->end = record->base != nullptr && elements != 0 && type != nullptr
                          ? record->base + uint64_t{elements - 1} * definition->stride + type->getSize()
                          : record->base;
        record->stride = definition->stride;
        record->dataType = definition->dataType != nullptr ? definition->dataType->getId() : kDataTypeNotFound;
    }
    record->parameter = parameter;
    record->clientStateEnabled = 1;
    const void* pointer = nullptr;
    uint32_t stride = 0, components = 0, type = 0;
    if (!resolveStreamPointer(stream, pointer, stride, components, type)) {
        return;
    }
    // A GL normal has three components, whatever number the stream's type gives.
    if (Platform::cgGetParameterResource(parameter) == Platform::kCgResourceNormal0) {
        components = 3;
    }
    Platform::cgGLSetParameterPointer(parameter, static_cast<int32_t>(components), type,
                                      static_cast<int32_t>(stride), pointer);
    Platform::cgGLEnableClientState(parameter);
}

void PCoreGLRenderInterface::unbindStreamFromParameter(Platform::CgParameterRecord* parameter)
{
    // The walk holds the address of the pointer leading to each record, so the head needs no
    // special case. After a removal that pointer already leads to the next record, and the loop
    // goes on to release further records of the same parameter.
    for (PStreamBinding** link = &activeStreamBindings; *link != nullptr;) {
        PStreamBinding* record = *link;
        if (record->parameter != parameter) {
            link = &record->next;
            continue;
        }
        record->parameter = nullptr;
        // The flag is already 0 when resetProgramInstanceInputs has turned the array off.
        if (record->clientStateEnabled != 0) {
            Platform::cgGLDisableClientState(parameter);
        }
        *link = record->next;
        *record = PStreamBinding();
        // Clearing the record also clears its next pointer, so the active list had to be joined up
        // before that and the free link set after it.
        record->next = freeStreamBindings;
        freeStreamBindings = record;
    }
}

// Rewinds per-instance inputs before a run of instances. Their arrays are turned off so the
// program reads the constant value that advanceProgramInstanceInputs sets instead of one element
// per vertex.
void PCoreGLRenderInterface::resetProgramInstanceInputs()
{
    for (PStreamBinding* record = activeStreamBindings; record != nullptr; record = record->next) {
        if (record->perInstance != 0) {
            record->current = record->base;
            Platform::cgGLDisableClientState(record->parameter);
            record->clientStateEnabled = 0;
        }
    }
}

// Sends the current element and then steps on, so the first call after a reset sends element 0.
// With three elements, a stride of 16 and a size of 12, the cursor passes at 0, 16 and 32 (32 + 12
// = 44, the end). At 48 it fails, and the parameter keeps the third element's value.
void PCoreGLRenderInterface::advanceProgramInstanceInputs()
{
    for (PStreamBinding* record = activeStreamBindings; record != nullptr; record = record->next) {
        const PDataType* type = getRenderDataType(record->dataType);
        if (record->perInstance != 0 && record->current != nullptr && type != nullptr &&
            record->current + type->getSize() <= record->end) {
            // The element's bytes, at most four floats of them, the rest zero: neither a short element
            // nor more instances than elements read past the stream's data.
            const size_t bytes = type->getSize() < sizeof(float) * 4 ? type->getSize() : sizeof(float) * 4;
            float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            std::memcpy(values, record->current, bytes);
            Platform::cgGLSetParameter4fv(record->parameter, values);
            record->current += record->stride;
        }
    }
}

void PCoreGLRenderInterface::bindTextureToParameter(PTexture* texture, Platform::CgParameterRecord* parameter)
{
    // When there is no GL data for the texture, the parameter is left as it was.
    if (PCoreGLTextureRTTData* data = bindTextureData(texture)) {
        Platform::cgGLSetTextureParameter(parameter, data->textureName);
        Platform::cgGLEnableTextureParameter(parameter);
    }
}

} // namespace Ruviv

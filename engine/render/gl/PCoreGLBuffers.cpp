/*
 * Moves vertex, index and pixel data between engine objects and OpenGL buffer objects, and points
 * the fixed-function vertex arrays at it. A data block or index source gets a binding with its own
 * buffer name, taken from a freelist and linked in a ring. Two sets of dynamic buffers are mapped
 * for streaming, and addresses inside those mappings are later turned back into buffer offsets.
 * Array and element binds go through two cached names that must match the GL state. Per-instance
 * float streams are also recorded, to be replayed as constant attributes.
 */
#include "render/gl/PCoreGLRenderInterface.h"

#include "base/PFreelistAllocator.h"
#include "core/PDataType.h"
#include "render/gl/PCoreGLExtensions.h"
#include "render/PDataBlock.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Ruviv {

namespace {

// GL type and component count of each built-in data type, by id.
struct GLTypeShape
{
    GLenum type;
    uint32_t components;
};
// The data type id is the index here, so entries must keep the order of the ids.
constexpr GLTypeShape kDataTypeShapes[] = {
    {GL_FLOAT, 1},
    {GL_FLOAT, 2},
    {GL_FLOAT, 3},
    {GL_FLOAT, 4}, // float
    {GL_INT, 1},
    {GL_INT, 2},
    {GL_INT, 3},
    {GL_INT, 4}, // uint
    {GL_SHORT, 1},
    {GL_SHORT, 2},
    {GL_SHORT, 3},
    {GL_SHORT, 4}, // short
    {GL_UNSIGNED_SHORT, 1},
    {GL_UNSIGNED_SHORT, 2},
    {GL_UNSIGNED_SHORT, 3},
    {GL_UNSIGNED_SHORT, 4},
    {GL_UNSIGNED_BYTE, 1},
    {GL_UNSIGNED_BYTE, 2},
    {GL_UNSIGNED_BYTE, 3},
    {GL_UNSIGNED_BYTE, 4},
    {GL_INT, 1},
    {GL_INT, 2},
    {GL_INT, 3},
    {GL_INT, 4}, // int
    {GL_HALF_FLOAT_ARB, 1},
    {GL_HALF_FLOAT_ARB, 2},
    {GL_HALF_FLOAT_ARB, 3},
    {GL_HALF_FLOAT_ARB, 4},
    {GL_UNSIGNED_BYTE, 1}, // char
    {GL_FLOAT, 12},
    {GL_FLOAT, 16}, // float3x4, float4x4
    {GL_INT, 1},    // 11_11_10
    {GL_SHORT, 1},
    {GL_SHORT, 2},
    {GL_SHORT, 3},
    {GL_SHORT, 4}, // shortun
    {GL_FLOAT, 0}, // NULL
};

// A null type or an id beyond the table gives GL_FLOAT with 0 components, the same shape as the
// table's last entry.
GLTypeShape shapeOf(const PDataType* type)
{
    if (type == nullptr || type->getId() >= sizeof kDataTypeShapes / sizeof kDataTypeShapes[0]) {
        return {GL_FLOAT, 0};
    }
    return kDataTypeShapes[type->getId()];
}

bool hasBufferObjects(const PCoreGLExtensions& gl)
{
    return gl.glBindBuffer != nullptr && gl.glGenBuffers != nullptr && gl.glBufferData != nullptr &&
           gl.glDeleteBuffers != nullptr && gl.glMapBuffer != nullptr && gl.glUnmapBuffer != nullptr;
}

// Generation and deletion are left out because mapping works on names that createDynamicBuffers
// has already made.
bool canStream(const PCoreGLExtensions& gl)
{
    return gl.glBindBuffer != nullptr && gl.glBufferData != nullptr && gl.glMapBuffer != nullptr &&
           gl.glUnmapBuffer != nullptr;
}

// An address ending in 4 is moved up by (16 - 4) & 15 = 12 bytes; the outer mask turns the 16 of
// an already aligned address into 0.
uint8_t* alignUp16(uint8_t* pointer)
{
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    return pointer + ((16 - (address & 15u)) & 15u);
}

// Looks for the pointer in either mapped range and, on a hit, replaces it with its byte offset,
// the form GL expects while a buffer is bound. With a base of 0x1000 and a size of 256, 0x1040
// becomes offset 64, while 0x1100 is just outside. A miss leaves both output arguments unchanged.
bool translate(uint8_t* const (&bases)[2], const uint32_t (&names)[2], uint32_t size, const void*& pointer,
               uint32_t& bufferName)
{
    const auto* at = static_cast<const uint8_t*>(pointer);
    for (int set = 0; set < 2; ++set) {
        if (bases[set] != nullptr && at >= bases[set] && at < bases[set] + size) {
            pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(at - bases[set]));
            bufferName = names[set];
            return true;
        }
    }
    return false;
}

} // namespace

// Checks the entry points and the allocation before it generates a buffer name, so a null result
// leaves neither a name nor a ring entry behind. The new binding has no storage yet; the create
// methods fill it through the matching update method.
PCoreGLRenderInterface::PCoreGLBufferBinding*
PCoreGLRenderInterface::createBufferBinding(PRenderInterfaceBoundData*& ring, PRenderInterfaceBound* owner)
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (!hasBufferObjects(gl) || getBufferBindingFreelist() == nullptr) {
        return nullptr;
    }
    void* element = getBufferBindingFreelist()->allocate();
    if (element == nullptr) {
        return nullptr;
    }
    auto* binding = new (element) PCoreGLBufferBinding(owner);
    linkData(ring, binding);
    gl.glGenBuffers(1, &binding->bufferName);
    return binding;
}

PRenderInterfaceBoundData* PCoreGLRenderInterface::createIndexSourceData(PRenderIndexSource* indexSource)
{
    PCoreGLBufferBinding* binding = createBufferBinding(indexSourceRing, indexSource);
    return binding == nullptr ? nullptr : updateIndexSourceData(indexSource, binding, 0xFFFFFFFFu);
}

PRenderInterfaceBoundData* PCoreGLRenderInterface::createDataBlockData(PDataBlock* dataBlock)
{
    PCoreGLBufferBinding* binding = createBufferBinding(dataBlockRing, dataBlock);
    return binding == nullptr ? nullptr : updateDataBlockData(dataBlock, binding, 0xFFFFFFFFu);
}

// Every update uploads the whole block, whatever the mask says.
PRenderInterfaceBoundData*
PCoreGLRenderInterface::updateDataBlockData(PDataBlock* dataBlock, PRenderInterfaceBoundData* data, uint32_t)
{
    auto* binding = static_cast<PCoreGLBufferBinding*>(data);
    bindArrayBuffer(binding->bufferName);
    PCoreGLExtensions::get().glBufferData(GL_ARRAY_BUFFER, dataBlock->getSize(), dataBlock->getData(),
                                          GL_STREAM_DRAW);
    return binding;
}

// The device never holds 8-bit indices: they are widened to 16 bits.
PRenderInterfaceBoundData* PCoreGLRenderInterface::updateIndexSourceData(PRenderIndexSource* indexSource,
                                                                         PRenderInterfaceBoundData* data,
                                                                         uint32_t dirtyMask)
{
    auto* binding = static_cast<PCoreGLBufferBinding*>(data);
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    const PDataType* type = indexSource->getIndexType();
    const uint32_t elementSize = type != nullptr ? type->getSize() : 0;
    const bool narrow = type != nullptr && type->getBaseType() == kDataTypeUchar;
    const auto* indices = static_cast<const uint8_t*>(indexSource->getIndices());
    // Room for the whole index array: the source may hold more indices than it draws.
    const ptrdiff_t bytes = static_cast<ptrdiff_t>(indexSource->getCount()) * elementSize * (narrow ? 2 : 1);
    // Storage is respecified only when the size bit is set; other updates write into the storage
    // already there, which must be large enough for the current count.
    if ((dirtyMask & PRenderInterfaceBound::kDirtySize) != 0 && gl.glBufferData != nullptr &&
        gl.glBindBuffer != nullptr) {
        bindElementBuffer(binding->bufferName);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    }
    if (gl.glBufferSubData != nullptr && gl.glBindBuffer != nullptr && gl.glMapBuffer != nullptr &&
        indices != nullptr) {
        bindElementBuffer(binding->bufferName);
        if (narrow) {
            // Widening writes straight into the mapped buffer, which saves a temporary array.
            if (auto* wide = static_cast<uint16_t*>(gl.glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY))) {
                for (uint32_t i = 0; i < indexSource->getCount(); ++i) {
                    wide[i] = indices[i];
                }
                gl.glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
            }
        } else {
            gl.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0,
                               static_cast<ptrdiff_t>(indexSource->getCount()) * elementSize, indices);
        }
    }
    return binding;
}

// Takes a binding out of use in a fixed order: cached bind, GL name, ring, destructor, freelist.
// The data must be a live binding on the given ring, and arrayTarget says which of the two cached
// names may hold it.
void PCoreGLRenderInterface::releaseBufferBinding(PRenderInterfaceBoundData*& ring,
                                                  PRenderInterfaceBoundData* data, bool arrayTarget)
{
    auto* binding = static_cast<PCoreGLBufferBinding*>(data);
    // GL drops the binding of a deleted buffer and may hand the same name out again. If the cache
    // still held that name, the next bind of the new buffer would be skipped and GL would be left
    // with no buffer bound.
    if (arrayTarget && currentArrayBuffer == binding->bufferName) {
        bindArrayBuffer(0);
    } else if (!arrayTarget && currentElementBuffer == binding->bufferName) {
        bindElementBuffer(0);
    }
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (gl.glDeleteBuffers != nullptr) {
        gl.glDeleteBuffers(1, &binding->bufferName);
    }
    // The binding has to leave the ring while it is still alive, or the ring would keep a pointer
    // to a recycled element.
    unlinkData(ring, binding);
    binding->~PCoreGLBufferBinding();
    getBufferBindingFreelist()->free(binding);
}

void PCoreGLRenderInterface::releaseDataBlockData(PRenderInterfaceBoundData* data)
{
    releaseBufferBinding(dataBlockRing, data, true);
}

void PCoreGLRenderInterface::releaseIndexSourceData(PRenderInterfaceBoundData* data)
{
    releaseBufferBinding(indexSourceRing, data, false);
}

// Skips the GL call when the name is already current, which is right only as long as nothing binds
// GL_ARRAY_BUFFER behind this cache.
void PCoreGLRenderInterface::bindArrayBuffer(uint32_t name)
{
    if (name != currentArrayBuffer) {
        PCoreGLExtensions::get().glBindBuffer(GL_ARRAY_BUFFER, name);
        currentArrayBuffer = name;
    }
}

void PCoreGLRenderInterface::bindElementBuffer(uint32_t name)
{
    if (name != currentElementBuffer) {
        PCoreGLExtensions::get().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
        currentElementBuffer = name;
    }
}

// Returns write-only memory for the device copy, or null when the source has no binding or GL
// refuses the mapping. The buffer can't be drawn from until unmapIndexSource ends the mapping.
void* PCoreGLRenderInterface::mapIndexSource(PRenderIndexSource* indexSource)
{
    auto* binding = static_cast<PCoreGLBufferBinding*>(indexSource->bind(*this));
    if (binding == nullptr) {
        return nullptr;
    }
    bindElementBuffer(binding->bufferName);
    return PCoreGLExtensions::get().glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY);
}

void* PCoreGLRenderInterface::mapDataBlock(PDataBlock* dataBlock)
{
    auto* binding = static_cast<PCoreGLBufferBinding*>(dataBlock->bind(*this));
    if (binding == nullptr) {
        return nullptr;
    }
    bindArrayBuffer(binding->bufferName);
    return PCoreGLExtensions::get().glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
}

// The mapped memory is the device copy: nothing is uploaded on unmap.
void PCoreGLRenderInterface::unmapIndexSource(PRenderIndexSource* indexSource)
{
    if (auto* binding = static_cast<PCoreGLBufferBinding*>(indexSource->bind(*this))) {
        // Other buffers may have been bound since the map call, and glUnmapBuffer acts on whatever
        // the target holds now.
        bindElementBuffer(binding->bufferName);
        PCoreGLExtensions::get().glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    }
}

void PCoreGLRenderInterface::unmapDataBlock(PDataBlock* dataBlock)
{
    if (auto* binding = static_cast<PCoreGLBufferBinding*>(dataBlock->bind(*this))) {
        bindArrayBuffer(binding->bufferName);
        PCoreGLExtensions::get().glUnmapBuffer(GL_ARRAY_BUFFER);
    }
}

// Sizes the two dynamic sets, or frees them when all three sizes are zero. A zero size for only
// one kind leaves that kind's buffers as they were. The error returns come before any GL call, so
// the old buffers survive them.
PResult PCoreGLRenderInterface::createDynamicBuffers(uint32_t vertexBytes, uint32_t indexCount16,
                                                     uint32_t indexCount32)
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (gl.glGenBuffers == nullptr || gl.glDeleteBuffers == nullptr || gl.glBufferData == nullptr ||
        gl.glBindBuffer == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    // 64-bit sums: counts near 2^30 would wrap the 32-bit sizes.
    const uint64_t region16 = (2ull * indexCount16 + 127) / 128 * 128;
    // The 16-bit indices come first and the 32-bit ones follow their rounded region. For 100 and
    // 50 indices, 200 bytes round up to 256, 200 more follow, and the 16 spare bytes make 472.
    uint64_t indexBytes = region16 + 4ull * indexCount32;
    if (indexBytes != 0) {
        // mapDynamicBuffers may move the start up by as much as 15 bytes to align it, and the
        // spare bytes keep the last index inside the buffer.
        indexBytes += 16;
    }
    if (indexBytes > 0xFFFFFFFFull) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (vertexBytes == 0 && indexBytes == 0) {
        if (dynamicVertexBuffers[0] != 0 || dynamicVertexBuffers[1] != 0) {
            // Unbinding goes first so that the cached name can't outlive the buffer it stands for.
            bindArrayBuffer(0);
            gl.glDeleteBuffers(2, dynamicVertexBuffers);
            dynamicVertexBuffers[0] = dynamicVertexBuffers[1] = 0;
            dynamicVertexBytes = 0;
        }
        if (dynamicIndexBuffers[0] != 0 || dynamicIndexBuffers[1] != 0) {
            bindElementBuffer(0);
            gl.glDeleteBuffers(2, dynamicIndexBuffers);
            dynamicIndexBuffers[0] = dynamicIndexBuffers[1] = 0;
            dynamicIndexBytes = 0;
            dynamic16BitRegionBytes = 0;
        }
    } else {
        if (vertexBytes != 0) {
            if (dynamicVertexBuffers[0] == 0 || dynamicVertexBuffers[1] == 0) {
                gl.glGenBuffers(2, dynamicVertexBuffers);
            }
            for (uint32_t name : dynamicVertexBuffers) {
                bindArrayBuffer(name);
                gl.glBufferData(GL_ARRAY_BUFFER, vertexBytes, nullptr, GL_STREAM_DRAW);
            }
            dynamicVertexBytes = vertexBytes;
        }
        if (indexBytes != 0) {
            if (dynamicIndexBuffers[0] == 0 || dynamicIndexBuffers[1] == 0) {
                gl.glGenBuffers(2, dynamicIndexBuffers);
            }
            for (uint32_t name : dynamicIndexBuffers) {
                bindElementBuffer(name);
                gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<ptrdiff_t>(indexBytes), nullptr,
                                GL_STREAM_DRAW);
            }
            dynamicIndexBytes = static_cast<uint32_t>(indexBytes);
            dynamic16BitRegionBytes = static_cast<uint32_t>(region16);
        }
    }
    // Old mapping addresses no longer describe the buffers, so neither set translates pointers
    // until it is mapped again.
    for (int set = 0; set < 2; ++set) {
        mappedVertexPointers[set] = nullptr;
        mappedIndexPointers[set] = nullptr;
    }
    return PE_RESULT_NO_ERROR;
}

// Hands out write pointers into one of the two sets and records where each mapping starts. An
// invalid set, missing entry points or a failed mapping show up only as null pointers, so callers
// must check each one. Output arguments the caller doesn't need may be null.
void PCoreGLRenderInterface::mapDynamicBuffers(uint32_t set, void** vertices, uint16_t** indices16,
                                               uint32_t** indices32)
{
    void* vertexPointer = nullptr;
    uint8_t* indexPointer = nullptr;
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (set < 2 && canStream(gl)) {
        bindArrayBuffer(dynamicVertexBuffers[set]);
        bindElementBuffer(dynamicIndexBuffers[set]);
        bool failed = false;
        // The second attempt runs only if the vertex mapping failed. It also helps when an earlier
        // GL error was still pending, because the first glGetError call reads and clears it.
        for (int attempt = 0; attempt < 2 && vertexPointer == nullptr; ++attempt) {
            failed = false;
            // Orphaning first lets the driver hand out fresh memory while earlier draws still read.
            if (dynamicVertexBytes != 0) {
                gl.glBufferData(GL_ARRAY_BUFFER, dynamicVertexBytes, nullptr, GL_STREAM_DRAW);
                if (glGetError() == GL_NO_ERROR) {
                    vertexPointer = gl.glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
                }
                failed = failed || vertexPointer == nullptr;
            }
            if (dynamicIndexBytes != 0) {
                gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, dynamicIndexBytes, nullptr, GL_STREAM_DRAW);
                // A second attempt respecifies the storage, which ends any mapping from the first,
                // so the old pointer must be dropped.
                indexPointer = nullptr;
                if (glGetError() == GL_NO_ERROR) {
                    indexPointer =
                        static_cast<uint8_t*>(gl.glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY));
                }
                failed = failed || indexPointer == nullptr;
            }
            // Without vertex bytes vertexPointer stays null, and the loop would map the index
            // buffer a second time for nothing.
            if (dynamicVertexBytes == 0) {
                break;
            }
        }
        if (failed) {
            (void)glGetError();
        }
        // The start of the mapping is recorded, not the aligned pointer handed out: offsets for
        // the draws count from the start of the buffer.
        mappedVertexPointers[set] = static_cast<uint8_t*>(vertexPointer);
        mappedIndexPointers[set] = indexPointer;
        if (indexPointer != nullptr) {
            // As the 16-bit region is a multiple of 128 bytes, aligning the start also puts the
            // 32-bit indices behind it on a 16-byte boundary.
            indexPointer = alignUp16(indexPointer);
        }
    }
    if (vertices != nullptr) {
        *vertices = vertexPointer;
    }
    if (indices16 != nullptr) {
        *indices16 = reinterpret_cast<uint16_t*>(indexPointer);
    }
    if (indices32 != nullptr) {
        *indices32 = indexPointer != nullptr
                         ? reinterpret_cast<uint32_t*>(indexPointer + dynamic16BitRegionBytes)
                         : nullptr;
    }
}

// Ends the mappings so that draws may read the buffers. The recorded start addresses stay, because
// data pointers handed out from the mapping are still compared against them afterwards.
PResult PCoreGLRenderInterface::unmapDynamicBuffers(uint32_t set)
{
    if (set > 1) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (!canStream(gl)) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    if (dynamicVertexBuffers[set] != 0) {
        bindArrayBuffer(dynamicVertexBuffers[set]);
        gl.glUnmapBuffer(GL_ARRAY_BUFFER);
    }
    if (dynamicIndexBuffers[set] != 0) {
        bindElementBuffer(dynamicIndexBuffers[set]);
        gl.glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    }
    return PE_RESULT_NO_ERROR;
}

bool PCoreGLRenderInterface::findDynamicVertexBuffer(const void*& pointer, uint32_t& bufferName) const
{
    return translate(mappedVertexPointers, dynamicVertexBuffers, dynamicVertexBytes, pointer, bufferName);
}

bool PCoreGLRenderInterface::findDynamicIndexBuffer(const void*& pointer, uint32_t& bufferName) const
{
    return translate(mappedIndexPointers, dynamicIndexBuffers, dynamicIndexBytes, pointer, bufferName);
}

// Doesn't force a device copy into being: an object that isn't bound automatically and has no
// binding yet gives null, and resolveStreamPointer then falls back to client memory. Existing
// bindings with pending changes go through bind first.
PCoreGLRenderInterface::PCoreGLBufferBinding*
PCoreGLRenderInterface::getBufferBinding(PRenderInterfaceBound* object)
{
    if (object == nullptr) {
        return nullptr;
    }
    if (object->isAutomaticBind()) {
        return static_cast<PCoreGLBufferBinding*>(object->bind(*this));
    }
    const PRenderInterfaceBound::PBinding* binding = object->findBinding(getId());
    if (binding == nullptr || binding->handle == nullptr) {
        return nullptr;
    }
    if (binding->dirtyMask != 0) {
        return static_cast<PCoreGLBufferBinding*>(object->bind(*this));
    }
    return static_cast<PCoreGLBufferBinding*>(binding->handle);
}

// Finds where a stream's data lives and leaves the matching buffer bound, because the gl*Pointer
// calls take their source from the current GL_ARRAY_BUFFER. Dynamic buffers are tried first, then
// the block's own buffer, then client memory with buffer 0 bound. Without a block or a valid
// sub-stream it returns false and leaves the outputs untouched.
bool PCoreGLRenderInterface::resolveStreamPointer(PRenderStream* stream, const void*& pointer,
                                                  uint32_t& stride, uint32_t& components, uint32_t& type)
{
    PDataBlock* block = stream != nullptr ? stream->getDataBlock() : nullptr;
    const PDataBlockStream* definition = block != nullptr && stream->getSubStream() >= 0
                                             ? block->getStream(static_cast<uint32_t>(stream->getSubStream()))
                                             : nullptr;
    if (block == nullptr || definition == nullptr) {
        return false;
    }
    const GLTypeShape shape = shapeOf(definition->dataType);
    stride = definition->stride;
    components = shape.components;
    type = shape.type;
    const void* data = block->getData();
    uint32_t bufferName = 0;
    if (data != nullptr && findDynamicVertexBuffer(data, bufferName)) {
        bindArrayBuffer(bufferName);
        // After translation data is an offset, so a block 64 bytes into the buffer with a stream
        // offset of 12 gives 76.
        pointer = static_cast<const uint8_t*>(data) + definition->offset;
    } else if (PCoreGLBufferBinding* binding = getBufferBinding(block)) {
        bindArrayBuffer(binding->bufferName);
        pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(definition->offset));
    } else {
        bindArrayBuffer(0);
        pointer = static_cast<const uint8_t*>(block->getData()) + definition->offset;
    }
    return true;
}

// The setter must run after resolveStreamPointer, which binds the buffer it reads from. An
// unresolved stream changes nothing, the client state included.
void PCoreGLRenderInterface::setArrayPointer(PRenderStream* stream, ArrayPointerSetter setter,
                                             uint32_t clientState)
{
    const void* pointer = nullptr;
    uint32_t stride = 0, components = 0, type = 0;
    if (resolveStreamPointer(stream, pointer, stride, components, type)) {
        setter(static_cast<int32_t>(components), type, static_cast<int32_t>(stride), pointer);
        glEnableClientState(clientState);
        // Positions are left out, and only float data qualifies because
        // advanceClientInstanceStreams copies elements as floats.
        if (stream->getRenderType() != nullptr && stream->getRenderType()->isPerInstance() &&
            type == GL_FLOAT && clientState != GL_VERTEX_ARRAY) {
            rememberInstanceStream(stream, clientState);
        }
    }
}

// The constant attributes read the stream's memory on the CPU, so the record points at the block's
// own data; its element count bounds the stepping.
void PCoreGLRenderInterface::rememberInstanceStream(PRenderStream* stream, uint32_t clientState)
{
    PDataBlock* block = stream->getDataBlock();
    const PDataBlockStream* definition = block->getStream(static_cast<uint32_t>(stream->getSubStream()));
    const auto* data = static_cast<const uint8_t*>(block->getData());
    // Streams with no CPU data, no elements or no free record are skipped without notice; their
    // array stays enabled.
    if (data == nullptr || instanceStreamCount == kMaxInstanceStreams || stream->getElementCount() == 0) {
        return;
    }
    PInstanceStream& record = instanceStreams[instanceStreamCount++];
    record.base = data + definition->offset;
    record.current = record.base;
    record.stride = definition->stride;
    record.end = record.base + size_t{stream->getElementCount()} * record.stride;
    record.components = shapeOf(definition->dataType).components;
    record.clientState = clientState;
    GLint unit = GL_TEXTURE0;
    // Texture coordinates belong to the unit active when the array was set, so it is read back now
    // and used when the record is replayed.
    if (clientState == GL_TEXTURE_COORD_ARRAY) {
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &unit);
    }
    record.textureUnit = static_cast<uint32_t>(unit);
}

// Prepares the recorded streams for a new run of copies: each goes back to its first element, and
// its array is switched off, since an enabled array would override the constant attribute sent
// later. The records themselves are kept.
void PCoreGLRenderInterface::resetClientInstanceStreams()
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    for (uint32_t i = 0; i < instanceStreamCount; ++i) {
        PInstanceStream& record = instanceStreams[i];
        record.current = record.base;
        if (record.clientState == GL_TEXTURE_COORD_ARRAY && gl.glClientActiveTexture != nullptr) {
            gl.glClientActiveTexture(record.textureUnit);
        }
        glDisableClientState(record.clientState);
    }
}

// Reads the element's own components only (a missing fourth is 1), and stays on the last element
// once the copies outnumber the stream.
void PCoreGLRenderInterface::advanceClientInstanceStreams()
{
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    for (uint32_t i = 0; i < instanceStreamCount; ++i) {
        PInstanceStream& record = instanceStreams[i];
        float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // The cap of 4 keeps the 12- and 16-component matrix types from overrunning v; only their
        // first four floats are sent.
        std::memcpy(v, record.current, std::min<uint32_t>(record.components, 4) * sizeof(float));
        if (record.clientState == GL_COLOR_ARRAY) {
            glColor4f(v[0], v[1], v[2], v[3]);
        } else if (record.clientState == GL_NORMAL_ARRAY) {
            glNormal3f(v[0], v[1], v[2]);
        } else if (gl.glMultiTexCoord4f != nullptr) {
            gl.glMultiTexCoord4f(record.textureUnit, v[0], v[1], v[2], v[3]);
        } else if (record.textureUnit == GL_TEXTURE0) {
            glTexCoord4f(v[0], v[1], v[2], v[3]);
        }
        // With 3 elements of 16 bytes, the offset goes 0, 16, 32 and then stays, since 32 + 16
        // isn't below 48.
        if (record.current + record.stride < record.end) {
            record.current += record.stride;
        }
    }
}

void PCoreGLRenderInterface::setVertexArray(PRenderStream* stream)
{
    setArrayPointer(stream, glVertexPointer, GL_VERTEX_ARRAY);
}

// glNormalPointer takes no component count: normals always have three.
void PCoreGLRenderInterface::setNormalArray(PRenderStream* stream)
{
    setArrayPointer(
        stream,
        [](int32_t, uint32_t type, int32_t stride, const void* pointer) {
            glNormalPointer(type, stride, pointer);
        },
        GL_NORMAL_ARRAY);
}

void PCoreGLRenderInterface::setColourArray(PRenderStream* stream)
{
    setArrayPointer(stream, glColorPointer, GL_COLOR_ARRAY);
}

void PCoreGLRenderInterface::setTexCoordArray(PRenderStream* stream)
{
    setArrayPointer(stream, glTexCoordPointer, GL_TEXTURE_COORD_ARRAY);
}

// Reads a frame-buffer rectangle into the block's device buffer; the block's CPU memory isn't
// written here. It takes blocks with exactly one stream of 1, 3 or 4 components, and checks sizes
// and layout before it touches GL state.
PResult PCoreGLRenderInterface::readPixelsToDataBlock(PDataBlock* dataBlock, uint32_t width, uint32_t height,
                                                      int32_t x, int32_t y)
{
    if (dataBlock == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // The product is taken in 64 bits, as 65536 x 65536 would wrap to 0 and pass the check.
    if (static_cast<uint64_t>(dataBlock->getElementCount()) < static_cast<uint64_t>(width) * height) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    const PDataBlockStream* stream = dataBlock->getStream(0);
    if (dataBlock->getStreamCount() != 1 || stream == nullptr || stream->dataType == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    GLenum format = 0;
    switch (stream->dataType->getComponentCount()) {
    case 1:
        format = GL_LUMINANCE;
        break;
    case 3:
        format = GL_RGB;
        break;
    case 4:
        format = GL_RGBA;
        break;
    default:
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // The pixels must fit the device buffer, which is the block's size: a stride below the pixel
    // size would make GL write past it.
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * height * stream->dataType->getSize();
    if (pixelBytes > dataBlock->getSize()) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    if (gl.glBindBuffer == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    auto* binding = static_cast<PCoreGLBufferBinding*>(dataBlock->bind(*this));
    if (binding == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // Bound directly, because the cached binds cover only the array and element targets.
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, binding->bufferName);
    glReadBuffer(attachmentMask == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0_EXT);
    // Rows are packed without padding to match pixelBytes: 5 RGB byte pixels take 15 bytes, but an
    // alignment of 4 would start the rows 16 bytes apart.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const GLTypeShape kindShape = shapeOf(getRenderDataType(stream->dataType->getBaseType()));
    // With a pack buffer bound, the null pointer means offset 0 in that buffer.
    glReadPixels(x, y, static_cast<GLsizei>(width), static_cast<GLsizei>(height), format, kindShape.type,
                 nullptr);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv

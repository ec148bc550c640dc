#pragma once

#include "base/PError.h"
#include "render/PRenderInterface.h"

#include <cstddef>
#include <cstdint>

namespace Platform {
struct CgContextRecord;
struct CgParameterRecord;
} // namespace Platform

namespace Ruviv {

class PCubeMapTexture;
class PFreelistAllocator;
struct PImageFilter;
class PRenderInterfaceBound;
class PRenderStream;

// One row of a texel-format table: how texels of the format go to and come from OpenGL. A row
// whose pixel format is 0 is not supported; components is 0 for block-compressed formats.
struct PCoreGLTextureFormat
{
    uint32_t texelFormat = 0;
    uint32_t pixelFormat = 0;
    uint32_t internalFormat = 0;
    uint32_t dataType = 0;
    uint32_t components = 0;
};

// The render interface over OpenGL 1.x/2.x plus extensions on a compatibility context: device data
// of data blocks, index sources and textures, streaming buffers, client arrays, texel-format
// tables, one framebuffer object for render targets, and pixel read-back. Every operation needs
// the interface's context current on the calling thread: main thread only. The live count, the
// buffer-binding freelist, the format tables and the device limits are process-wide and unlocked.
class PCoreGLRenderInterface : public PRenderInterface
{
public:
    static PClassDescriptor classDescriptor;

    static constexpr uint32_t kTexelFormatCount = 35;
    static constexpr uint32_t kAttachmentCount = 5;
    static constexpr uint32_t kDepthStencilAttachment = 4;
    static constexpr uint32_t kDepthStencilBit = 1u << 4;

    // The buffer object of a data block or an index source; from the "PCoreGLBufferBinding" freelist.
    class PCoreGLBufferBinding : public PRenderInterfaceBoundData
    {
    public:
        explicit PCoreGLBufferBinding(PRenderInterfaceBound* owner) : PRenderInterfaceBoundData(owner) {}
        uint32_t bufferName = 0;
    };
    // The texture object of a texture: its name, the pixel-unpack buffer of a lock (0 = none), its
    // target, and whether its storage was allocated empty for rendering.
    class PCoreGLTextureRTTData : public PRenderInterfaceBoundData
    {
    public:
        explicit PCoreGLTextureRTTData(PRenderInterfaceBound* owner) : PRenderInterfaceBoundData(owner) {}
        uint32_t textureName = 0;
        uint32_t pixelBuffer = 0;
        uint64_t pixelBufferBytes = 0;
        uint32_t target = 0;
        bool storageAllocated = false;
    };
    // A texture attached to the framebuffer object (null = none); the fourth value is kept unread.
    struct PTargetAttachment
    {
        PTexture* texture = nullptr;
        uint32_t face = 0;
        uint32_t mipLevel = 0;
        uint32_t value = 0;
    };

    // One vertex stream fed to a program input: the pool record bindStreamToParameter takes.
    // Per-instance streams keep their base and current element, advanced once per drawn instance.
    struct PStreamBinding
    {
        PStreamBinding* next = nullptr;
        Platform::CgParameterRecord* parameter = nullptr;
        const uint8_t* base = nullptr;
        const uint8_t* current = nullptr;
        // Just past the stream's last element.
        const uint8_t* end = nullptr;
        uint32_t stride = 0;
        uint32_t dataType = 37;
        uint8_t clientStateEnabled = 0;
        uint8_t perInstance = 0;
    };
    static constexpr uint32_t kStreamBindingCount = 16;

    // Creates the buffer-binding freelist when this is the first live GL interface.
    PCoreGLRenderInterface();
    // Releases every remaining device data of bound objects, releases the context; the last live
    // interface destroys the freelist.
    ~PCoreGLRenderInterface() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Binds the interface to a window's context (null: to the context current now) and sets the
    // defaults: clear colour (0.1, 0.1, 0.8, 0.5), clear depth 1, depth test with less-or-equal,
    // smooth shading, nicest perspective hint, unpack alignment 1. 21 with one diagnostic (the SDL
    // or GL reason) when no context can be made current or none is; nothing is changed then.
    [[nodiscard]] PResult initialise(const PWindowContext* windowContext) override;
    // Formats into a 16384-character buffer (longer texts are cut) and prints it.
    // The draw calls this process issued to GL since it started, the triangles they asked for (points
    // and lines count none) and the elements (vertices or indices) they read. Main thread only.
    struct DrawCounts
    {
        uint64_t draws = 0;
        uint64_t triangles = 0;
        uint64_t elements = 0;
    };
    static const DrawCounts& getDrawCounts();
    static void printWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Clear values and viewport. setViewport sets viewport and scissor; while no render target is
    // attached it is also the window's viewport, restored when the last target is detached.
    void setClearColour(float red, float green, float blue, float alpha) override;
    void setClearDepth(float depth) override { clearDepth = depth; }
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Scissor rectangle only; the clear stencil is applied at once.
    void setScissor(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void setClearStencil(uint32_t value) override;
    const float* getClearColour() const { return clearColour; }
    float getClearDepth() const { return clearDepth; }
    const int32_t* getDefaultViewport() const { return defaultViewport; }

    // Device data of the render data objects.
    PRenderInterfaceBoundData* createIndexSourceData(PRenderIndexSource* indexSource) override;
    PRenderInterfaceBoundData* createDataBlockData(PDataBlock* dataBlock) override;
    PRenderInterfaceBoundData* createTextureData(PTexture* texture) override;
    PRenderInterfaceBoundData* updateIndexSourceData(PRenderIndexSource* indexSource,
                                                     PRenderInterfaceBoundData* data,
                                                     uint32_t dirtyMask) override;
    PRenderInterfaceBoundData* updateDataBlockData(PDataBlock* dataBlock, PRenderInterfaceBoundData* data,
                                                   uint32_t dirtyMask) override;
    PRenderInterfaceBoundData* updateTextureData(PTexture* texture, PRenderInterfaceBoundData* data,
                                                 uint32_t dirtyMask) override;
    void releaseTextureData(PRenderInterfaceBoundData* data) override;
    void releaseDataBlockData(PRenderInterfaceBoundData* data) override;
    void releaseIndexSourceData(PRenderInterfaceBoundData* data) override;

    // Plain draws: count vertices from first, or the index source's indices (8-bit indices go as
    // 16-bit, from its buffer when it has one). True when GL reported no error.
    bool drawArrays(uint32_t primitive, uint32_t first, uint32_t count) override;
    bool drawIndexSource(PRenderIndexSource* indexSource) override;
    // Indices inside a dynamic index buffer are drawn from that buffer, others from client memory.
    bool drawElements(uint32_t primitive, uint32_t count, uint32_t indexType, const void* indices) override;
    bool drawRangeElements(uint32_t primitive, uint32_t lowest, uint32_t highest, uint32_t count,
                           uint32_t indexType, const void* indices) override;
    // One plain draw per instance, each after the per-instance program inputs stepped on; true when
    // every draw was.
    bool drawArraysInstanced(uint32_t primitive, uint32_t first, uint32_t count,
                             uint32_t instanceCount) override;
    bool drawIndexSourceInstanced(PRenderIndexSource* indexSource, uint32_t instanceCount) override;

    // Frame: beginScene clears the masked buffers (colour, depth and stencil with the stored clear
    // values); true.
    bool beginScene(uint32_t clearMask) override;
    bool clear(uint32_t clearMask) override;
    // Loads the texture matrix; the matrix mode stays GL_TEXTURE.
    void setTextureMatrix(const float* matrix) override;
    // The group's GL shader, made on first use and brought up to date with the group; null when
    // it cannot be made.
    PShaderInterface* getShaderInterface(PShaderGroup* shaderGroup) override;
    PShaderContext* createShaderContext(PCameraNode* camera, uint32_t passMask) override;
    bool destroyShaderContext(PShaderContext* context) override;
    // 24.
    [[nodiscard]] PResult reserved22(uint32_t a, uint32_t b) override;
    [[nodiscard]] PResult reserved23(uint32_t a, uint32_t b) override;

    // Fixed render state and debug drawing: not applied by this interface yet, 24 and nothing
    // changed.
    [[nodiscard]] PResult setBlendFunc(uint8_t enable, uint32_t source, uint32_t destination) override;
    [[nodiscard]] PResult setBlendFuncSeparate(uint8_t enable, uint32_t sourceColour,
                                               uint32_t destinationColour, uint32_t sourceAlpha,
                                               uint32_t destinationAlpha) override;
    [[nodiscard]] PResult setBlendColour(float red, float green, float blue, float alpha) override;
    [[nodiscard]] PResult setAlphaFunc(uint8_t enable, uint32_t function, float reference) override;
    [[nodiscard]] PResult setAlphaToCoverage(uint8_t enable, uint32_t level) override;
    [[nodiscard]] PResult setBlendEquation(uint32_t colourEquation, uint32_t alphaEquation) override;
    [[nodiscard]] PResult setDepthTest(uint8_t enable, uint32_t function) override;
    [[nodiscard]] PResult setDepthMask(uint8_t enable) override;
    [[nodiscard]] PResult setCullMode(uint32_t mode) override;
    [[nodiscard]] PResult setPolygonMode(uint32_t fill) override;
    [[nodiscard]] PResult setPolygonOffset(uint8_t enable, float factor, float units) override;
    [[nodiscard]] PResult setColourMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) override;
    [[nodiscard]] PResult setPointSize(float size) override;
    [[nodiscard]] PResult setPointSpriteMask(uint32_t textureUnitMask) override;
    [[nodiscard]] PResult setStencilSeparate(uint8_t enable, uint32_t frontFunction, uint32_t frontReference,
                                             uint32_t frontMask, uint32_t frontFail, uint32_t frontDepthFail,
                                             uint32_t frontPass, uint32_t frontWriteMask,
                                             uint32_t backFunction, uint32_t backReference, uint32_t backMask,
                                             uint32_t backFail, uint32_t backDepthFail, uint32_t backPass,
                                             uint32_t backWriteMask) override;
    [[nodiscard]] PResult setDepthBounds(uint8_t enable, float minimum, float maximum) override;
    [[nodiscard]] PResult drawDebugPrimitives(uint32_t primitive, const float* positions,
                                              const float* colours, const uint32_t* indices, uint32_t count,
                                              const float* matrix) override;
    [[nodiscard]] PResult drawDebugPrimitivesColoured(uint32_t primitive, const float* positions,
                                                      const Vectormath::Aos::Vector4& colour,
                                                      const uint32_t* indices, uint32_t count,
                                                      const float* matrix) override;
    [[nodiscard]] PResult drawDebugTexture(PTexture* texture, float x0, float y0, float x1,
                                           float y1) override;
    // String markers for a GL debugger: 1 for a null text, 24 without the marker extension.
    [[nodiscard]] PResult setDebugMarker(const char* text) override;
    [[nodiscard]] PResult beginDebugMarker(const char* text) override;
    [[nodiscard]] PResult endDebugMarker() override;

    // Buffers. Map answers the write-only mapping of the object's buffer, null without one.
    void* mapIndexSource(PRenderIndexSource* indexSource) override;
    void* mapDataBlock(PDataBlock* dataBlock) override;
    void unmapIndexSource(PRenderIndexSource* indexSource) override;
    void unmapDataBlock(PDataBlock* dataBlock) override;
    // Two sets of streaming buffers: vertex bytes, and an index buffer with a 16-bit region (rounded
    // up to 128 bytes) then a 32-bit region. All 0 deletes them. 21 without buffer objects.
    [[nodiscard]] PResult createDynamicBuffers(uint32_t vertexBytes, uint32_t indexCount16,
                                               uint32_t indexCount32) override;
    // Orphans and maps set 0 or 1; the pointers stay null for another set or a failed map.
    void mapDynamicBuffers(uint32_t set, void** vertices, uint16_t** indices16,
                           uint32_t** indices32) override;
    // 3 for a set above 1, 21 without buffer objects. The set's pointers stay recorded: draws turn
    // them into offsets in its buffers.
    [[nodiscard]] PResult unmapDynamicBuffers(uint32_t set) override;
    uint32_t getDynamicVertexBytes() const { return dynamicVertexBytes; }
    uint32_t getDynamicIndexBytes() const { return dynamicIndexBytes; }
    uint32_t getDynamic16BitRegionBytes() const { return dynamic16BitRegionBytes; }
    // Reads pixels into the device buffer of a one-stream block of 1, 3 or 4 components: 17 when it
    // has fewer elements than pixels, 5 for another shape, 21 without buffer objects, 13 without a
    // buffer.
    [[nodiscard]] PResult readPixelsToDataBlock(PDataBlock* dataBlock, uint32_t width, uint32_t height,
                                                int32_t x, int32_t y) override;

    // The buffer binding to draw an object with: bound when it binds automatically, else only an
    // existing binding (refreshed when dirty); null when none.
    PCoreGLBufferBinding* getBufferBinding(PRenderInterfaceBound* object);
    // Turns a pointer into a dynamic set's memory into an offset in that set's buffer; false and
    // nothing changed for a pointer outside both sets.
    bool findDynamicVertexBuffer(const void*& pointer, uint32_t& bufferName) const;
    bool findDynamicIndexBuffer(const void*& pointer, uint32_t& bufferName) const;
    // glBindBuffer only when the name differs from the one last bound here.
    void bindArrayBuffer(uint32_t name);
    void bindElementBuffer(uint32_t name);
    uint32_t getCurrentArrayBuffer() const { return currentArrayBuffer; }
    uint32_t getCurrentElementBuffer() const { return currentElementBuffer; }
    // Fixed-function client arrays from a render stream; nothing without its block or definition.
    void setVertexArray(PRenderStream* stream);
    void setNormalArray(PRenderStream* stream);
    void setColourArray(PRenderStream* stream);
    void setTexCoordArray(PRenderStream* stream);
    // Per-instance streams (render types with the per-instance flag) are bound like the others and
    // remembered, as fixed-function arrays (float data in memory) or as program inputs: the
    // instanced draws reset them (their arrays off, back at their first element) and before each
    // copy advance them, giving every copy the next element as a constant colour, normal, texture
    // coordinate or program input. clear forgets the fixed-function ones (each instance's stream
    // binding starts so); program inputs leave with their binding.
    void clearInstanceStreams() { instanceStreamCount = 0; }
    void resetInstanceStreams();
    void advanceInstanceStreams();

    // Program inputs. The program context is made by the first initialise and destroyed with the
    // interface (its programs with it); null before.
    Platform::CgContextRecord* getCgContext() const { return cgContext; }
    // Points the program input at the stream's data and enables it; nothing without the stream's
    // block or definition, or when all 16 records are in use. A normal input takes three components.
    void bindStreamToParameter(Platform::CgParameterRecord* parameter, PRenderStream* stream);
    void unbindStreamFromParameter(Platform::CgParameterRecord* parameter);
    // Points a sampler at the texture's GL name and enables it; nothing when the texture gets no
    // device data.
    void bindTextureToParameter(PTexture* texture, Platform::CgParameterRecord* parameter);

    // Textures.
    void bindTexture(PTexture* texture) override;
    // The GL target of the texture's data, GL_TEXTURE_2D when it gets none.
    uint32_t getTextureTarget(PTexture* texture);
    // Locks map a pixel-unpack buffer for a region of a level (null outside the level or without
    // pixel buffers); unlocks upload from it unless flags bit 0 (discard), and keep it for the next
    // lock with flags bit 1.
    void* lockTexture(PTexture* texture, PTextureLock& lock, uint8_t flag) override;
    void* lockTextureDefault(PTexture* texture) override;
    void unlockTexture(PTexture* texture, PTextureLock& lock, uint32_t flags) override;
    void unlockTextureDefault(PTexture* texture, uint32_t flags) override;
    void* lockTextureRegion(PTexture* texture, PTextureLockRegion& region, uint8_t flag) override;
    void unlockTextureRegion(PTexture* texture, PTextureLockRegion& region, uint32_t flags) override;
    void setGLTextureSettings(PCoreGLTextureRTTData* data, PTexture* texture, uint32_t highestLevel,
                              bool generateMipmaps);
    void uploadTextureImages(PTexture* texture, uint32_t target, uint32_t pixelFormat,
                             uint32_t internalFormat, uint32_t type);
    // A new heap buffer of bytes / 2 floats widened from half floats (free with PMemory::freeAligned);
    // null for null data or without memory.
    static float* expandHalfFloats(const void* data, uint64_t bytes);
    void generateMipmaps(PCoreGLTextureRTTData* data);
    // The name bound to a target on the active texture unit.
    static uint32_t getBoundTexture(uint32_t target);

    // Render targets and read-back. Results: 24 without framebuffer objects, 5 for a bad index, an
    // unsupported format or an incomplete framebuffer (the previous attachment state is kept), 9
    // when the texture gets no device data.
    [[nodiscard]] PResult setColourTarget(uint32_t index, PTexture* texture, uint32_t face, uint32_t mipLevel,
                                          uint32_t value) override;
    [[nodiscard]] PResult getColourTarget(uint32_t index, PTexture*& texture, uint32_t& face,
                                          uint32_t& mipLevel) const override;
    [[nodiscard]] PResult setDepthStencilTarget(PTexture* texture, uint32_t face, uint32_t mipLevel,
                                                uint32_t value) override;
    [[nodiscard]] PResult getDepthStencilTarget(PTexture*& texture, uint32_t& face,
                                                uint32_t& mipLevel) const override;
    // Copies the framebuffer into the texture (nothing for an attached one, which holds the image).
    [[nodiscard]] PResult copyToTexture(PTexture* texture, uint32_t face) override;
    // The window viewport's size and the pitch of its rows read as red, green, blue bytes (3 x
    // width rounded up to 4).
    [[nodiscard]] PResult getFramebufferSize(uint32_t& width, uint32_t& height,
                                             uint32_t& pitch) const override;
    [[nodiscard]] PResult getViewportSize(uint32_t& width, uint32_t& height) const override;
    // Reads the attached target (colour 0, else depth) in its own format with tight rows, or the
    // window's viewport as RGB rows at getFramebufferSize's pitch. 17 when bufferSize is below
    // what the read writes (nothing read).
    [[nodiscard]] PResult readPixels(void* buffer, size_t bufferSize) override;
    [[nodiscard]] PResult readTargetPixels(void* buffer, size_t bufferSize, PTexture* texture);
    // Bytes readTargetPixels writes for that texture (null: the attached target, else the window).
    uint64_t getReadPixelsSize(PTexture* texture) const;
    uint32_t allocateRenderTargetStorage(uint32_t& textureName, uint32_t width, uint32_t height,
                                         uint32_t target, const PCoreGLTextureFormat& row, bool automipmap,
                                         uint32_t mipLevels);
    void setDrawBuffers(uint32_t mask);
    void restoreDefaultFramebuffer();
    void detachTexture(PTexture* texture, uint32_t face);
    uint32_t getAttachmentMask() const { return attachmentMask; }
    uint32_t getFramebufferObject() const { return framebufferObject; }
    static bool isDepthTexelFormat(uint32_t format) { return format >= 31 && format <= 33; }

    // Texture filters: read the source, which must be attached as colour target 0 or as the depth
    // target, run the filter's callback over it and upload what the callback wrote into the
    // destination. filterTexture runs the callback once (pass count 1) and uploads into the face
    // and mip level given; filterTextures takes exactly one filter, source and destination, runs
    // the filter's passes over the same two images with the first two values, and uploads level 0.
    // 24 for a null or unattached source, a null destination, a mip level other than 0, counts
    // other than one, or a destination of a format or shape that cannot be uploaded; 5 without a
    // callback; 3 for a cube face above 5; 13 without memory; 17 when the destination gets no
    // device data or the source cannot be read whole; 21 without the compressed upload entry point.
    // Main thread, with this interface's context current; the callback runs on it too.
    [[nodiscard]] PResult filterTextures(const PImageFilter* filters, uint32_t filterCount,
                                         PTexture* const* sources, uint32_t sourceCount,
                                         PTexture* const* destinations, uint32_t destinationCount,
                                         uintptr_t valueA, uintptr_t valueB, uintptr_t valueC) override;
    [[nodiscard]] PResult filterTexture(const PImageFilter* filter, PTexture* source, PTexture* destination,
                                        uintptr_t valueA, uintptr_t valueB, uint32_t face,
                                        uint32_t mipLevel) override;

    // Process-wide state.
    static uint32_t getLiveCount();
    static PFreelistAllocator* getBufferBindingFreelist();
    // The texel-format tables (rows of unsupported or unknown formats are zero); built by the first
    // initialise.
    static const PCoreGLTextureFormat& getTextureFormat(uint32_t format);
    static const PCoreGLTextureFormat& getRenderTargetFormat(uint32_t format);
    // Rebuilds both tables from the flags: ATI float textures and NV float buffers (the vendor
    // float rows are used only where the driver has them; the ARB rows stand in otherwise).
    static void buildTexelFormatTables(bool atiTextureFloat, bool nvFloatBuffer);
    static bool isATITextureFloat();
    static void setATITextureFloat(bool on);
    static float getMaxAnisotropy();
    static const float* getPointSizeRange();
    static const float* getLineWidthRange();

private:
    // The two kinds of per-instance stream: fixed-function client arrays stay on the last element
    // once the copies outnumber the stream; program inputs become constant inputs and stop at
    // their stream's last element.
    void resetClientInstanceStreams();
    void advanceClientInstanceStreams();
    void resetProgramInstanceInputs();
    void advanceProgramInstanceInputs();

    void linkData(PRenderInterfaceBoundData*& ring, PRenderInterfaceBoundData* data);
    void unlinkData(PRenderInterfaceBoundData*& ring, PRenderInterfaceBoundData* data);
    PCoreGLBufferBinding* createBufferBinding(PRenderInterfaceBoundData*& ring, PRenderInterfaceBound* owner);
    void releaseBufferBinding(PRenderInterfaceBoundData*& ring, PRenderInterfaceBoundData* data,
                              bool arrayTarget);
    void unbindRing(PRenderInterfaceBoundData*& ring);
    // The pointer GL takes for a stream's data after binding the right array buffer; null without
    // a block or definition.
    bool resolveStreamPointer(PRenderStream* stream, const void*& pointer, uint32_t& stride,
                              uint32_t& components, uint32_t& type);
    // glVertexPointer and its kin: components, GL type, stride, pointer.
    using ArrayPointerSetter = void (*)(int32_t, uint32_t, int32_t, const void*);
    void setArrayPointer(PRenderStream* stream, ArrayPointerSetter setter, uint32_t clientState);
    PCoreGLTextureRTTData* bindTextureData(PTexture* texture);
    // Attaches (name != 0) or detaches the texture at a framebuffer attachment point.
    void attach(uint32_t attachmentPoint, uint32_t target, uint32_t name, uint32_t mipLevel);
    [[nodiscard]] PResult setTarget(uint32_t index, PTexture* texture, uint32_t face, uint32_t mipLevel,
                                    uint32_t value);
    bool isAttached(const PTexture* texture) const;
    // The texture a read-back reads: the given one, else colour target 0, else the depth target;
    // null for the window.
    PTexture* getReadSource(PTexture* texture) const;

    struct PInstanceStream
    {
        const uint8_t* base = nullptr;
        const uint8_t* current = nullptr;
        const uint8_t* end = nullptr;
        uint32_t stride = 0;
        uint32_t components = 0;
        uint32_t clientState = 0;
        uint32_t textureUnit = 0;
    };
    static constexpr uint32_t kMaxInstanceStreams = 16;
    void rememberInstanceStream(PRenderStream* stream, uint32_t clientState);

    PInstanceStream instanceStreams[kMaxInstanceStreams];
    uint32_t instanceStreamCount = 0;
    uint32_t currentArrayBuffer = 0;
    uint32_t currentElementBuffer = 0;
    void* window = nullptr;
    void* glContext = nullptr;
    uint32_t framebufferObject = 0;
    uint32_t attachmentMask = 0;
    PTargetAttachment attachments[kAttachmentCount];
    int32_t defaultViewport[4] = {0, 0, 0, 0};
    float clearColour[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float clearDepth = 1.0f;
    uint32_t dynamicVertexBytes = 0;
    uint32_t dynamicIndexBytes = 0;
    uint32_t dynamic16BitRegionBytes = 0;
    uint32_t dynamicVertexBuffers[2] = {0, 0};
    uint32_t dynamicIndexBuffers[2] = {0, 0};
    uint8_t* mappedVertexPointers[2] = {nullptr, nullptr};
    uint8_t* mappedIndexPointers[2] = {nullptr, nullptr};
    PRenderInterfaceBoundData* textureRing = nullptr;
    PRenderInterfaceBoundData* dataBlockRing = nullptr;
    PRenderInterfaceBoundData* indexSourceRing = nullptr;
    Platform::CgContextRecord* cgContext = nullptr;
    PStreamBinding streamBindings[kStreamBindingCount];
    PStreamBinding* freeStreamBindings = nullptr;
    PStreamBinding* activeStreamBindings = nullptr;
};

} // namespace Ruviv

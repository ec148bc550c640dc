#pragma once

#include "base/PError.h"
#include "base/PSimpleList.h"
#include "core/PBase.h"

#include <cstddef>
#include <cstdint>

namespace Vectormath::Aos {
class Vector4;
}

namespace Ruviv {

class PCameraNode;
class PDataBlock;
class PRenderIndexSource;
class PRenderInstance;
class PRenderInterface;
class PRenderInterfaceBound;
class PShaderGroup;
class PShaderInterface;
class PTexture;
struct PImageFilter;

// What a render interface is initialised with: the window and its OpenGL context, as the
// platform window hands them out.
struct PWindowContext
{
    void* window = nullptr;
    void* glContext = nullptr;
};

// A lock of one texture level for writing: the data pointer and the row pitch in bytes are filled
// in by the lock.
struct PTextureLock
{
    uint32_t reserved = 0;
    void* data = nullptr;
    uint32_t rowPitch = 0;
    uint32_t mipLevel = 0;
    uint32_t cubeFace = 0;
    uint8_t flag = 1;
};

// A lock of a rectangle of one texture level.
struct PTextureLockRegion : PTextureLock
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Base of the data a render interface makes for one bound object (a vertex buffer, an index
// buffer, a texture record): the handle a binding keeps. The ring links let the interface keep all
// its data of one kind together. Owned by the render interface that made it, which deletes it in
// its release operation.
class PRenderInterfaceBoundData
{
public:
    explicit PRenderInterfaceBoundData(PRenderInterfaceBound* owner) : owner(owner) {}
    virtual ~PRenderInterfaceBoundData() = default;
    PRenderInterfaceBoundData(const PRenderInterfaceBoundData&) = delete;
    PRenderInterfaceBoundData& operator=(const PRenderInterfaceBoundData&) = delete;

    PRenderInterfaceBound* getOwner() const { return owner; }

    PRenderInterfaceBoundData* ringNext = nullptr;
    PRenderInterfaceBoundData* ringPrevious = nullptr;

private:
    PRenderInterfaceBound* owner;
};

// The per-draw shader state the shader back-end keeps between the begin and the end of a shader:
// the interface and camera it draws for, the passes it draws, and a word of state already applied
// (0 at construction). Made and destroyed by the render interface.
class PShaderContext
{
public:
    PShaderContext(PRenderInterface* renderInterface, PCameraNode* camera, uint32_t passMask)
        : renderInterface(renderInterface), camera(camera), passMask(passMask)
    {
    }
    virtual ~PShaderContext() = default;
    PShaderContext(const PShaderContext&) = delete;
    PShaderContext& operator=(const PShaderContext&) = delete;

    PRenderInterface* getRenderInterface() const { return renderInterface; }
    PCameraNode* getCamera() const { return camera; }
    uint32_t getPassMask() const { return passMask; }
    uint32_t getAppliedState() const { return appliedState; }
    void setAppliedState(uint32_t state) { appliedState = state; }

private:
    PRenderInterface* renderInterface;
    PCameraNode* camera;
    uint32_t passMask;
    uint32_t appliedState = 0;
};

// The abstract graphics back-end: one object per graphics context through which every device
// resource is made and every draw, clear, render-target switch and piece of fixed render state
// goes. Each interface carries a unique non-zero id (never reused) and sits in the engine-wide list
// of live interfaces, by which bound objects find out whether an interface still exists.
//
// Results: 0 success, 3 index out of range, 5 invalid argument or incomplete render target, 9 device
// error, 13 out of memory, 17 buffer too small or a needed binding missing, 21 a device entry point
// is missing, 24 not supported (nothing changed). Draws answer true when the device reported no
// error; maps and locks answer null on failure. Main thread only; the id counter and the list are
// not locked.
class PRenderInterface : public PBase, public PSimpleListElement<PRenderInterface>
{
public:
    static PClassDescriptor classDescriptor;

    // Clear-mask bits of beginScene and clear; other bits are ignored.
    static constexpr uint32_t kClearColour = 1u << 0;
    static constexpr uint32_t kClearDepth = 1u << 1;
    static constexpr uint32_t kClearStencil = 1u << 3;

    // Takes the next id and enters the list of live interfaces.
    PRenderInterface();
    // Leaves the list; its id is not given out again.
    ~PRenderInterface() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }
    uint32_t getId() const { return id; }

    // The live interface of that id; null for 0 and for an interface that no longer exists.
    static PRenderInterface* findRenderInterface(uint32_t id);
    // The most recently constructed live interface; getNext walks on to older ones.
    static PRenderInterface* getFirstRenderInterface();

    // The name of a primitive kind ("points" ... "pointsprite"), "UNKNOWN" for another value; and the
    // kind of a name, 10 (none) for a name not in the table.
    static const char* getPrimitiveName(uint32_t kind);
    static uint32_t getPrimitiveType(const char* name);

    // Binding protocol. Create operations return the new data, or null for none (the object then
    // records no binding and asks again on its next bind). Update operations get the dirty mask
    // gathered since the last update and return the data to keep. Release operations delete the
    // data; they are called once per data object. Render instances get no data by default.
    virtual PRenderInterfaceBoundData* createRenderInstanceData(PRenderInstance* renderInstance);
    virtual PRenderInterfaceBoundData* createIndexSourceData(PRenderIndexSource* indexSource) = 0;
    virtual PRenderInterfaceBoundData* createDataBlockData(PDataBlock* dataBlock) = 0;
    virtual PRenderInterfaceBoundData* createTextureData(PTexture* texture) = 0;
    virtual PRenderInterfaceBoundData* updateRenderInstanceData(PRenderInstance* renderInstance,
                                                                PRenderInterfaceBoundData* data,
                                                                uint32_t dirtyMask);
    virtual PRenderInterfaceBoundData* updateIndexSourceData(PRenderIndexSource* indexSource,
                                                             PRenderInterfaceBoundData* data, uint32_t dirtyMask) = 0;
    virtual PRenderInterfaceBoundData* updateDataBlockData(PDataBlock* dataBlock, PRenderInterfaceBoundData* data,
                                                           uint32_t dirtyMask) = 0;
    virtual PRenderInterfaceBoundData* updateTextureData(PTexture* texture, PRenderInterfaceBoundData* data,
                                                         uint32_t dirtyMask) = 0;
    virtual void releaseTextureData(PRenderInterfaceBoundData* data) = 0;
    virtual void releaseDataBlockData(PRenderInterfaceBoundData* data) = 0;
    virtual void releaseIndexSourceData(PRenderInterfaceBoundData* data) = 0;
    virtual void releaseRenderInstanceData(PRenderInterfaceBoundData* data);

    // Frame: begin (true by default), clear of the masked buffers, end (true by default).
    virtual bool beginScene(uint32_t clearMask);
    virtual bool endScene();
    virtual bool clear(uint32_t clearMask) = 0;

    // Binds the interface to a window's context (null: to the context current now). Non-zero when
    // it cannot; nothing is changed then.
    [[nodiscard]] virtual PResult initialise(const PWindowContext* windowContext) = 0;
    // The back-end shader of a shader group, made on first use; null when there is none.
    virtual PShaderInterface* getShaderInterface(PShaderGroup* shaderGroup) = 0;
    virtual void bindTexture(PTexture* texture) = 0;
    // Sixteen floats, column by column.
    virtual void setTextureMatrix(const float* matrix) = 0;
    [[nodiscard]] virtual PResult reserved22(uint32_t a, uint32_t b) = 0;
    [[nodiscard]] virtual PResult reserved23(uint32_t a, uint32_t b) = 0;

    // Buffer mappings for writing, and texture locks (whole level, or a region of one).
    virtual void* mapIndexSource(PRenderIndexSource* indexSource) = 0;
    virtual void* mapDataBlock(PDataBlock* dataBlock) = 0;
    virtual void* lockTexture(PTexture* texture, PTextureLock& lock, uint8_t flag) = 0;
    virtual void* lockTextureDefault(PTexture* texture) = 0;
    virtual void unmapIndexSource(PRenderIndexSource* indexSource) = 0;
    virtual void unmapDataBlock(PDataBlock* dataBlock) = 0;
    virtual void unlockTexture(PTexture* texture, PTextureLock& lock, uint32_t flags) = 0;
    virtual void unlockTextureDefault(PTexture* texture, uint32_t flags) = 0;
    virtual void* lockTextureRegion(PTexture* texture, PTextureLockRegion& region, uint8_t flag) = 0;
    virtual void unlockTextureRegion(PTexture* texture, PTextureLockRegion& region, uint32_t flags) = 0;

    // Draws. Primitive kinds are the engine's (0-9); index types the data-type kinds 4 (32-bit),
    // 12 (16-bit) and 16 (8-bit), any other value meaning 16-bit. Instanced draws with 0 instances
    // draw nothing and answer true.
    virtual bool drawArrays(uint32_t primitive, uint32_t first, uint32_t count) = 0;
    virtual bool drawElements(uint32_t primitive, uint32_t count, uint32_t indexType,
                              const void* indices) = 0;
    virtual bool drawIndexSource(PRenderIndexSource* indexSource) = 0;
    virtual bool drawRangeElements(uint32_t primitive, uint32_t lowest, uint32_t highest, uint32_t count,
                                   uint32_t indexType, const void* indices) = 0;
    virtual bool drawArraysInstanced(uint32_t primitive, uint32_t first, uint32_t count,
                                     uint32_t instanceCount) = 0;
    virtual bool drawIndexSourceInstanced(PRenderIndexSource* indexSource, uint32_t instanceCount) = 0;
    virtual bool reserved40(uint32_t a, uint32_t b);
    // Draws what the interface's own per-frame processing produced for a processing handle (the
    // context a processed render instance is drawn with). 24 by default: the OpenGL back-end
    // processes nothing itself and draws nothing here.
    [[nodiscard]] virtual PResult drawProcessed(uintptr_t handle);
    // The extension record the interface hands to packet jobs: data a job carries and the bytes it
    // reserves for it in its work area. False by default: none (the OpenGL back-end has none).
    virtual bool getExtensionRecord(const void*& data, uint32_t& size);

    // Shader contexts: made for a camera and a pass mask, destroyed (true) by the same interface.
    virtual PShaderContext* createShaderContext(PCameraNode* camera, uint32_t passMask) = 0;
    virtual bool destroyShaderContext(PShaderContext* context) = 0;

    // Viewport (also the scissor rectangle), scissor, and the values clear uses.
    virtual void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void setScissor(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void setClearColour(float red, float green, float blue, float alpha) = 0;
    virtual void setClearStencil(uint32_t value) = 0;
    virtual void setClearDepth(float depth) = 0;

    // Render targets (colour index 0-3, or depth and stencil; a null texture detaches) and read-back.
    [[nodiscard]] virtual PResult setColourTarget(uint32_t index, PTexture* texture, uint32_t face,
                                                  uint32_t mipLevel, uint32_t value) = 0;
    [[nodiscard]] virtual PResult getColourTarget(uint32_t index, PTexture*& texture, uint32_t& face,
                                                  uint32_t& mipLevel) const = 0;
    [[nodiscard]] virtual PResult setDepthStencilTarget(PTexture* texture, uint32_t face, uint32_t mipLevel,
                                                        uint32_t value) = 0;
    [[nodiscard]] virtual PResult getDepthStencilTarget(PTexture*& texture, uint32_t& face,
                                                        uint32_t& mipLevel) const = 0;
    [[nodiscard]] virtual PResult copyToTexture(PTexture* texture, uint32_t face) = 0;
    [[nodiscard]] virtual PResult readPixelsToDataBlock(PDataBlock* dataBlock, uint32_t width,
                                                        uint32_t height, int32_t x, int32_t y) = 0;
    [[nodiscard]] virtual PResult getFramebufferSize(uint32_t& width, uint32_t& height,
                                                     uint32_t& pitch) const = 0;
    [[nodiscard]] virtual PResult getViewportSize(uint32_t& width, uint32_t& height) const = 0;
    // 17 when bufferSize is below what the read writes (nothing read).
    [[nodiscard]] virtual PResult readPixels(void* buffer, size_t bufferSize) = 0;

    // Streaming buffers: two sets of a vertex buffer and an index buffer with 16-bit and 32-bit
    // regions; map set 0 or 1 each frame.
    [[nodiscard]] virtual PResult createDynamicBuffers(uint32_t vertexBytes, uint32_t indexCount16,
                                                       uint32_t indexCount32) = 0;
    virtual void mapDynamicBuffers(uint32_t set, void** vertices, uint16_t** indices16,
                                   uint32_t** indices32) = 0;
    [[nodiscard]] virtual PResult unmapDynamicBuffers(uint32_t set) = 0;

    // Texture filters over render-target textures; 24 by default.
    // The values are pointer-sized: a filter's callback may take a pointer through them.
    [[nodiscard]] virtual PResult filterTextures(const PImageFilter* filters, uint32_t filterCount,
                                                 PTexture* const* sources, uint32_t sourceCount,
                                                 PTexture* const* destinations, uint32_t destinationCount,
                                                 uintptr_t valueA, uintptr_t valueB, uintptr_t valueC);
    [[nodiscard]] virtual PResult filterTexture(const PImageFilter* filter, PTexture* source, PTexture* destination,
                                                uintptr_t valueA, uintptr_t valueB, uint32_t face, uint32_t mipLevel);

    // Slots kept for implementations; each answers its fixed result by default (24 or 0).
    [[nodiscard]] virtual PResult reserved62(uint32_t a);
    [[nodiscard]] virtual PResult reserved63(uint32_t a, uint32_t b);
    [[nodiscard]] virtual PResult reserved64(uint32_t a);
    [[nodiscard]] virtual PResult reserved65(uint32_t a);
    [[nodiscard]] virtual PResult reserved66();
    [[nodiscard]] virtual PResult reserved67(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                             uint32_t f, uint32_t g, uint32_t h);
    [[nodiscard]] virtual PResult reserved68(uint32_t a, uint32_t b);

    // Fixed render state outside of shader passes. Enable flags are non-zero for on; compare
    // functions, blend factors and equations, cull modes, polygon fills and stencil operations are
    // the engine's values, translated by the implementation.
    [[nodiscard]] virtual PResult setBlendFunc(uint8_t enable, uint32_t source, uint32_t destination) = 0;
    [[nodiscard]] virtual PResult setBlendFuncSeparate(uint8_t enable, uint32_t sourceColour,
                                                       uint32_t destinationColour, uint32_t sourceAlpha,
                                                       uint32_t destinationAlpha) = 0;
    [[nodiscard]] virtual PResult setBlendColour(float red, float green, float blue, float alpha) = 0;
    [[nodiscard]] virtual PResult setAlphaFunc(uint8_t enable, uint32_t function, float reference) = 0;
    [[nodiscard]] virtual PResult setAlphaToCoverage(uint8_t enable, uint32_t level) = 0;
    [[nodiscard]] virtual PResult setBlendEquation(uint32_t colourEquation, uint32_t alphaEquation) = 0;
    [[nodiscard]] virtual PResult setDepthTest(uint8_t enable, uint32_t function) = 0;
    [[nodiscard]] virtual PResult setDepthMask(uint8_t enable) = 0;
    [[nodiscard]] virtual PResult setCullMode(uint32_t mode) = 0;
    [[nodiscard]] virtual PResult setPolygonMode(uint32_t fill) = 0;
    [[nodiscard]] virtual PResult setPolygonOffset(uint8_t enable, float factor, float units) = 0;
    [[nodiscard]] virtual PResult setColourMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) = 0;
    [[nodiscard]] virtual PResult setPointSize(float size) = 0;
    [[nodiscard]] virtual PResult setPointSpriteMask(uint32_t textureUnitMask) = 0;
    [[nodiscard]] virtual PResult
    setStencilSeparate(uint8_t enable, uint32_t frontFunction, uint32_t frontReference, uint32_t frontMask,
                       uint32_t frontFail, uint32_t frontDepthFail, uint32_t frontPass,
                       uint32_t frontWriteMask, uint32_t backFunction, uint32_t backReference,
                       uint32_t backMask, uint32_t backFail, uint32_t backDepthFail, uint32_t backPass,
                       uint32_t backWriteMask) = 0;
    // setStencilSeparate with the same seven values for both faces.
    [[nodiscard]] virtual PResult setStencil(uint8_t enable, uint32_t function, uint32_t reference,
                                             uint32_t mask, uint32_t fail, uint32_t depthFail, uint32_t pass,
                                             uint32_t writeMask);
    [[nodiscard]] virtual PResult setDepthBounds(uint8_t enable, float minimum, float maximum) = 0;

    // Debug drawing: positions and colours are four floats per vertex, indices 32-bit, the matrix 16
    // floats (null: identity); colours, indices and matrix may be null. And debugger markers.
    [[nodiscard]] virtual PResult drawDebugPrimitives(uint32_t primitive, const float* positions,
                                                      const float* colours, const uint32_t* indices,
                                                      uint32_t count, const float* matrix) = 0;
    [[nodiscard]] virtual PResult drawDebugPrimitivesColoured(uint32_t primitive, const float* positions,
                                                              const Vectormath::Aos::Vector4& colour,
                                                              const uint32_t* indices, uint32_t count,
                                                              const float* matrix) = 0;
    [[nodiscard]] virtual PResult drawDebugTexture(PTexture* texture, float x0, float y0, float x1,
                                                   float y1) = 0;
    [[nodiscard]] virtual PResult setDebugMarker(const char* text) = 0;
    [[nodiscard]] virtual PResult beginDebugMarker(const char* text) = 0;
    [[nodiscard]] virtual PResult endDebugMarker() = 0;

private:
    uint32_t id;
};

} // namespace Ruviv

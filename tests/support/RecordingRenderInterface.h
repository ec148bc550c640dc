/*
 * Stands in for a rendering backend in tests: code under test calls the overridden operations, and
 * the test then reads the log, the counters and the last mask. The public result fields are set by
 * the test beforehand and decide how later calls answer, which makes failure paths reachable
 * without a device. State that is set is only written down, never applied, so the getters don't
 * reflect it. The object must outlive everything that still holds one of its handles, because its
 * destructor checks that all have been released.
 */
#pragma once

#include "render/PRenderInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// A render interface without a device that writes down every call it gets, in order, one line per
// call: the operation's name and its arguments, objects by name ("null" for none), data handles as
// "#n" (n counts the handles this interface made, from 1), floats as %g. A create answers a new
// handle (none while refuseCreate is set), an update answers the handle it got, a release deletes
// it. Draws answer drawResult, state operations stateResult; maps and locks answer null. The
// destructor fails the running test when handles are left unreleased.
class RecordingRenderInterface : public Ruviv::PRenderInterface
{
public:
    // Checks the live count through a GoogleTest expectation, so an instance is meant to be
    // destroyed while a test is running.
    ~RecordingRenderInterface() override;

    // The calls so far joined with separator, and those whose name starts with prefix.
    std::string log(const char* separator = "\n") const;
    // Returns copies in call order, so the result stays valid after clearLog. Add the opening
    // bracket to the prefix to match one operation exactly, as some names begin with another's
    // full name.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    // Empties the lines only. The counters, lastMask, the live count and the numbering go on: if
    // two handles were made before, the next one is still #3.
    void clearLog() { calls.clear(); }
    // Handles made and not yet released.
    int getLiveData() const { return live; }

    // Public so that tests can index single lines or check the size. Each recorded call adds
    // exactly one entry at the end.
    std::vector<std::string> calls;
    // Affects index source, data block and texture creation from the next call on; handles already
    // made stay valid. Refused attempts still count in creates.
    bool refuseCreate = false;
    // Read at the moment of each call, so a test can let some draws succeed and later ones fail.
    // It covers clear as well as the array, element and index source draws, but not the debug
    // draws.
    bool drawResult = true;
    // Also answers initialise, copyToTexture, the dynamic buffer create and unmap, the debug draws
    // and the markers. The reserved operations, the pixel reads and the getters have fixed answers
    // and ignore it.
    Ruviv::PResult stateResult = Ruviv::PE_RESULT_NO_ERROR;
    // Counts of create, update and release operations of every kind, and the last dirty mask.
    int creates = 0;
    // Goes up even when the handle passed in is null.
    int updates = 0;
    // Includes releases of null, so this can't be used to work out how many handles are left;
    // getLiveData is the count for that.
    int releases = 0;
    // Holds the mask of the latest update only, whichever kind of object it was for. It starts at
    // 0, so check updates as well to tell a mask of 0 from no update at all.
    uint32_t lastMask = 0;

    // Unlike the three creates below it, this one always answers null, and its update does too.
    Ruviv::PRenderInterfaceBoundData* createRenderInstanceData(Ruviv::PRenderInstance* instance) override;
    Ruviv::PRenderInterfaceBoundData* createIndexSourceData(Ruviv::PRenderIndexSource* source) override;
    Ruviv::PRenderInterfaceBoundData* createDataBlockData(Ruviv::PDataBlock* block) override;
    Ruviv::PRenderInterfaceBoundData* createTextureData(Ruviv::PTexture* texture) override;
    Ruviv::PRenderInterfaceBoundData* updateRenderInstanceData(Ruviv::PRenderInstance* instance,
                                                               Ruviv::PRenderInterfaceBoundData* data,
                                                               uint32_t mask) override;
    Ruviv::PRenderInterfaceBoundData* updateIndexSourceData(Ruviv::PRenderIndexSource* source,
                                                            Ruviv::PRenderInterfaceBoundData* data,
                                                            uint32_t mask) override;
    Ruviv::PRenderInterfaceBoundData* updateDataBlockData(Ruviv::PDataBlock* block,
                                                          Ruviv::PRenderInterfaceBoundData* data,
                                                          uint32_t mask) override;
    Ruviv::PRenderInterfaceBoundData* updateTextureData(Ruviv::PTexture* texture,
                                                        Ruviv::PRenderInterfaceBoundData* data,
                                                        uint32_t mask) override;
    // The four releases share one path, which doesn't check that a handle goes back through the
    // release for its own kind; a mismatch shows only in the log.
    void releaseTextureData(Ruviv::PRenderInterfaceBoundData* data) override;
    void releaseDataBlockData(Ruviv::PRenderInterfaceBoundData* data) override;
    void releaseIndexSourceData(Ruviv::PRenderInterfaceBoundData* data) override;
    void releaseRenderInstanceData(Ruviv::PRenderInterfaceBoundData* data) override;

    bool beginScene(uint32_t clearMask) override;
    bool endScene() override;
    bool clear(uint32_t clearMask) override;
    Ruviv::PResult initialise(const Ruviv::PWindowContext* windowContext) override;
    Ruviv::PShaderInterface* getShaderInterface(Ruviv::PShaderGroup* group) override;
    void bindTexture(Ruviv::PTexture* texture) override;
    void setTextureMatrix(const float* matrix) override;
    Ruviv::PResult reserved22(uint32_t a, uint32_t b) override;
    Ruviv::PResult reserved23(uint32_t a, uint32_t b) override;

    // These maps and locks have no failure setting, since null is their only answer. Unmaps and
    // unlocks are accepted without a map before them.
    void* mapIndexSource(Ruviv::PRenderIndexSource* source) override;
    void* mapDataBlock(Ruviv::PDataBlock* block) override;
    void* lockTexture(Ruviv::PTexture* texture, Ruviv::PTextureLock& lock, uint8_t flag) override;
    void* lockTextureDefault(Ruviv::PTexture* texture) override;
    void unmapIndexSource(Ruviv::PRenderIndexSource* source) override;
    void unmapDataBlock(Ruviv::PDataBlock* block) override;
    void unlockTexture(Ruviv::PTexture* texture, Ruviv::PTextureLock& lock, uint32_t flags) override;
    void unlockTextureDefault(Ruviv::PTexture* texture, uint32_t flags) override;
    void* lockTextureRegion(Ruviv::PTexture* texture, Ruviv::PTextureLockRegion& region,
                            uint8_t flag) override;
    void unlockTextureRegion(Ruviv::PTexture* texture, Ruviv::PTextureLockRegion& region,
                             uint32_t flags) override;

    bool drawArrays(uint32_t primitive, uint32_t first, uint32_t count) override;
    bool drawElements(uint32_t primitive, uint32_t count, uint32_t indexType, const void* indices) override;
    bool drawIndexSource(Ruviv::PRenderIndexSource* source) override;
    bool drawRangeElements(uint32_t primitive, uint32_t lowest, uint32_t highest, uint32_t count,
                           uint32_t indexType, const void* indices) override;
    bool drawArraysInstanced(uint32_t primitive, uint32_t first, uint32_t count,
                             uint32_t instanceCount) override;
    bool drawIndexSourceInstanced(Ruviv::PRenderIndexSource* source, uint32_t instanceCount) override;

    // The caller owns the context until it passes it to destroyShaderContext, which deletes it.
    Ruviv::PShaderContext* createShaderContext(Ruviv::PCameraNode* camera, uint32_t passMask) override;
    bool destroyShaderContext(Ruviv::PShaderContext* context) override;

    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void setScissor(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void setClearColour(float red, float green, float blue, float alpha) override;
    void setClearStencil(uint32_t value) override;
    void setClearDepth(float depth) override;

    Ruviv::PResult setColourTarget(uint32_t index, Ruviv::PTexture* texture, uint32_t face, uint32_t mipLevel,
                                   uint32_t value) override;
    // Being const, this and the other getters can't add to calls, so a test can't see from the log
    // that they were used.
    Ruviv::PResult getColourTarget(uint32_t index, Ruviv::PTexture*& texture, uint32_t& face,
                                   uint32_t& mipLevel) const override;
    Ruviv::PResult setDepthStencilTarget(Ruviv::PTexture* texture, uint32_t face, uint32_t mipLevel,
                                         uint32_t value) override;
    Ruviv::PResult getDepthStencilTarget(Ruviv::PTexture*& texture, uint32_t& face,
                                         uint32_t& mipLevel) const override;
    Ruviv::PResult copyToTexture(Ruviv::PTexture* texture, uint32_t face) override;
    Ruviv::PResult readPixelsToDataBlock(Ruviv::PDataBlock* block, uint32_t width, uint32_t height, int32_t x,
                                         int32_t y) override;
    // Sizes are reported as 0 with a success result, whatever setViewport was given.
    Ruviv::PResult getFramebufferSize(uint32_t& width, uint32_t& height, uint32_t& pitch) const override;
    Ruviv::PResult getViewportSize(uint32_t& width, uint32_t& height) const override;
    Ruviv::PResult readPixels(void* buffer, size_t bufferSize) override;

    Ruviv::PResult createDynamicBuffers(uint32_t vertexBytes, uint32_t indexCount16,
                                        uint32_t indexCount32) override;
    // Any of the three outputs may be null if the caller doesn't need it.
    void mapDynamicBuffers(uint32_t set, void** vertices, uint16_t** indices16,
                           uint32_t** indices32) override;
    Ruviv::PResult unmapDynamicBuffers(uint32_t set) override;

    Ruviv::PResult setBlendFunc(uint8_t enable, uint32_t source, uint32_t destination) override;
    Ruviv::PResult setBlendFuncSeparate(uint8_t enable, uint32_t sourceColour, uint32_t destinationColour,
                                        uint32_t sourceAlpha, uint32_t destinationAlpha) override;
    Ruviv::PResult setBlendColour(float red, float green, float blue, float alpha) override;
    Ruviv::PResult setAlphaFunc(uint8_t enable, uint32_t function, float reference) override;
    Ruviv::PResult setAlphaToCoverage(uint8_t enable, uint32_t level) override;
    Ruviv::PResult setBlendEquation(uint32_t colourEquation, uint32_t alphaEquation) override;
    Ruviv::PResult setDepthTest(uint8_t enable, uint32_t function) override;
    Ruviv::PResult setDepthMask(uint8_t enable) override;
    Ruviv::PResult setCullMode(uint32_t mode) override;
    Ruviv::PResult setPolygonMode(uint32_t fill) override;
    Ruviv::PResult setPolygonOffset(uint8_t enable, float factor, float units) override;
    Ruviv::PResult setColourMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) override;
    Ruviv::PResult setPointSize(float size) override;
    Ruviv::PResult setPointSpriteMask(uint32_t mask) override;
    Ruviv::PResult setStencilSeparate(uint8_t enable, uint32_t frontFunction, uint32_t frontReference,
                                      uint32_t frontMask, uint32_t frontFail, uint32_t frontDepthFail,
                                      uint32_t frontPass, uint32_t frontWriteMask, uint32_t backFunction,
                                      uint32_t backReference, uint32_t backMask, uint32_t backFail,
                                      uint32_t backDepthFail, uint32_t backPass,
                                      uint32_t backWriteMask) override;
    Ruviv::PResult setDepthBounds(uint8_t enable, float minimum, float maximum) override;
    Ruviv::PResult drawDebugPrimitives(uint32_t primitive, const float* positions, const float* colours,
                                       const uint32_t* indices, uint32_t count, const float* matrix) override;
    Ruviv::PResult drawDebugPrimitivesColoured(uint32_t primitive, const float* positions,
                                               const Vectormath::Aos::Vector4& colour,
                                               const uint32_t* indices, uint32_t count,
                                               const float* matrix) override;
    Ruviv::PResult drawDebugTexture(Ruviv::PTexture* texture, float x0, float y0, float x1,
                                    float y1) override;
    // Marker strings are logged in quotes, so a marker named sky gives setDebugMarker("sky").
    Ruviv::PResult setDebugMarker(const char* text) override;
    Ruviv::PResult beginDebugMarker(const char* text) override;
    Ruviv::PResult endDebugMarker() override;

private:
    // The operation name passed to these helpers becomes the start of the log line, so it has to
    // match the public method's name for callsStartingWith to find it.
    Ruviv::PRenderInterfaceBoundData* create(const char* operation, Ruviv::PRenderInterfaceBound* owner);
    Ruviv::PRenderInterfaceBoundData* update(const char* operation, Ruviv::PRenderInterfaceBound* owner,
                                             Ruviv::PRenderInterfaceBoundData* data, uint32_t mask);
    void release(const char* operation, Ruviv::PRenderInterfaceBoundData* data);
    void record(const char* operation, const std::vector<std::string>& arguments);

    // Goes up in create and down in release for a handle that isn't null; nothing else changes it.
    // It differs from creates once a create was refused: one success and one refusal leave creates
    // at 2 and this at 1.
    int live = 0;
    // One sequence for all kinds of handle, so a texture made after a data block gets #2. Numbers
    // of released handles aren't used again, which keeps lines about old and new handles apart.
    uint32_t nextSerial = 1;
};

} // namespace TestSupport

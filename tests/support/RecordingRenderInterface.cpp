/*
 * Turns render interface calls into lines of text that a test can compare, without touching a
 * device. Small helpers give each argument a form that stays the same from run to run, and record
 * joins them into one line before the operation answers a fixed or settable result. Data handles
 * take a longer path: create, update and release also keep counters, and the live count is checked
 * when the object is destroyed. The const getters can't append to the log, so they leave no line.
 * Nothing here locks, so calls have to come from one thread at a time.
 */
#include "support/RecordingRenderInterface.h"

#include "core/PObject.h"
#include "math/Vectormath.h"
#include "render/PDataBlock.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderInstance.h"
#include "render/PShaderGroup.h"
#include "render/PTexture.h"
#include "scene/PCameraNode.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace TestSupport {

using namespace Ruviv;

namespace {

// A handle this interface made, numbered for the log.
class RecordedData final : public PRenderInterfaceBoundData
{
public:
    // The serial is fixed for the handle's lifetime, so a handle carries the same number in its
    // create, update and release lines.
    RecordedData(PRenderInterfaceBound* owner, uint32_t serial)
        : PRenderInterfaceBoundData(owner), serial(serial)
    {
    }
    const uint32_t serial;
};

// The text overloads are picked by argument type. A bare uint8_t would promote to int and land on
// the int32_t version, so the operations below write uint32_t{enable} to name this one. Either way
// the log shows digits and not a character.
std::string text(uint32_t value)
{
    return std::to_string(value);
}

std::string text(int32_t value)
{
    return std::to_string(value);
}

// %g keeps six significant digits and drops trailing zeros: 1.0f gives "1", 0.25f gives "0.25" and
// 1234567.0f gives "1.23457e+06". Values that differ only beyond the sixth digit therefore read
// the same in the log.
std::string text(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

// Used for masks, where the bits matter more than the amount: 5 gives "0x5" and 0 gives "0x0". The
// longest result, "0xffffffff", needs 11 bytes with its terminator and so fits the buffer.
std::string hex(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", value);
    return buffer;
}

// Takes engine objects through their PObject base and logs the name, which keeps addresses out of
// the log. Two objects with the same name can't be told apart there.
std::string text(const PObject* object)
{
    if (object == nullptr) {
        return "null";
    }
    return object->getName() != nullptr ? object->getName() : "unnamed";
}

std::string text(const PRenderInterfaceBoundData* data)
{
    if (data == nullptr) {
        return "null";
    }
    // Only a handle made by create has a serial. For another type the cast yields null, and the
    // log shows "#foreign" instead of reading a member that isn't there.
    const auto* recorded = dynamic_cast<const RecordedData*>(data);
    return recorded != nullptr ? "#" + std::to_string(recorded->serial) : "#foreign";
}

// Raw memory is logged only as present or absent. An address would change between runs and break a
// comparison with an expected line; the contents are not read.
std::string pointer(const void* value)
{
    return value != nullptr ? "ptr" : "null";
}

// The quotes keep a string apart from a missing one: the string null is logged as "null" in
// quotes, a null pointer as the bare word. Quotes inside the string are not escaped.
std::string text(const char* value)
{
    return value != nullptr ? std::string("\"") + value + "\"" : "null";
}

} // namespace

// EXPECT_EQ reports a failure without stopping the destructor. The count is signed, so more
// releases than creates leave it negative and fail the test too. Whatever holds handles from this
// interface has to release them before it is destroyed.
RecordingRenderInterface::~RecordingRenderInterface()
{
    EXPECT_EQ(live, 0) << "handles left unreleased";
}

// The separator goes between lines only: "clear(0x1)" and "endScene()" joined with "|" give
// "clear(0x1)|endScene()". An empty log gives an empty string.
std::string RecordingRenderInterface::log(const char* separator) const
{
    std::string joined;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (i != 0) {
            joined += separator;
        }
        joined += calls[i];
    }
    return joined;
}

// The prefix is matched against the whole line, not just the operation name. "drawArrays" also
// finds drawArraysInstanced lines, while "drawArrays(" finds only the plain call. An empty prefix
// matches every line, and a line shorter than the prefix never matches.
std::vector<std::string> RecordingRenderInterface::callsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        if (call.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(call);
        }
    }
    return found;
}

// Builds a line such as "setViewport(0,0,640,480)", or "endScene()" for an empty argument list.
// There are no spaces after the commas, so expected strings in tests must leave them out too.
void RecordingRenderInterface::record(const char* operation, const std::vector<std::string>& arguments)
{
    std::string line = operation;
    line += '(';
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i != 0) {
            line += ',';
        }
        line += arguments[i];
    }
    line += ')';
    calls.push_back(line);
}

// Shared path for index sources, data blocks and textures. The attempt is counted before the
// refusal check, so creates includes refused ones, while live and the serial move only when a
// handle is really made. A create, a refused create and another create log "->#1", "->null" and
// "->#2".
PRenderInterfaceBoundData* RecordingRenderInterface::create(const char* operation,
                                                            PRenderInterfaceBound* owner)
{
    ++creates;
    if (refuseCreate) {
        record(operation, {text(owner)});
        // The result is added to the line record has just pushed, so nothing may be recorded
        // between the two statements.
        calls.back() += "->null";
        return nullptr;
    }
    ++live;
    auto* data = new RecordedData(owner, nextSerial++);
    record(operation, {text(owner)});
    calls.back() += "->" + text(data);
    return data;
}

// Hands back the handle it was given, so an update never changes which handle the owner holds or
// the live count. A null handle is logged as "null" and comes back as null.
PRenderInterfaceBoundData* RecordingRenderInterface::update(const char* operation,
                                                            PRenderInterfaceBound* owner,
                                                            PRenderInterfaceBoundData* data, uint32_t mask)
{
    ++updates;
    lastMask = mask;
    record(operation, {text(owner), text(data), hex(mask)});
    return data;
}

// Takes over the handle and deletes it, so the caller must not use it afterwards. A null handle
// still adds to releases and to the log but leaves live alone.
void RecordingRenderInterface::release(const char* operation, PRenderInterfaceBoundData* data)
{
    ++releases;
    // The line is written before the delete because text reads the serial out of the handle.
    record(operation, {text(data)});
    if (data != nullptr) {
        --live;
        delete data;
    }
}

// Render instances get no handle here, whatever refuseCreate says. The call bypasses create, so
// the line has no "->" part and neither live nor the serial moves; only creates goes up.
PRenderInterfaceBoundData* RecordingRenderInterface::createRenderInstanceData(PRenderInstance* instance)
{
    ++creates;
    record("createRenderInstanceData", {text(instance)});
    return nullptr;
}

PRenderInterfaceBoundData* RecordingRenderInterface::createIndexSourceData(PRenderIndexSource* source)
{
    return create("createIndexSourceData", source);
}

PRenderInterfaceBoundData* RecordingRenderInterface::createDataBlockData(PDataBlock* block)
{
    return create("createDataBlockData", block);
}

PRenderInterfaceBoundData* RecordingRenderInterface::createTextureData(PTexture* texture)
{
    return create("createTextureData", texture);
}

// Counts and logs like update but answers null instead of the handle passed in, in keeping with
// createRenderInstanceData, which never makes one.
PRenderInterfaceBoundData* RecordingRenderInterface::updateRenderInstanceData(PRenderInstance* instance,
                                                                              PRenderInterfaceBoundData* data,
                                                                              uint32_t mask)
{
    ++updates;
    lastMask = mask;
    record("updateRenderInstanceData", {text(instance), text(data), hex(mask)});
    return nullptr;
}

PRenderInterfaceBoundData* RecordingRenderInterface::updateIndexSourceData(PRenderIndexSource* source,
                                                                           PRenderInterfaceBoundData* data,
                                                                           uint32_t mask)
{
    return update("updateIndexSourceData", source, data, mask);
}

PRenderInterfaceBoundData* RecordingRenderInterface::updateDataBlockData(PDataBlock* block,
                                                                         PRenderInterfaceBoundData* data,
                                                                         uint32_t mask)
{
    return update("updateDataBlockData", block, data, mask);
}

PRenderInterfaceBoundData*
RecordingRenderInterface::updateTextureData(PTexture* texture, PRenderInterfaceBoundData* data, uint32_t mask)
{
    return update("updateTextureData", texture, data, mask);
}

void RecordingRenderInterface::releaseTextureData(PRenderInterfaceBoundData* data)
{
    release("releaseTextureData", data);
}

void RecordingRenderInterface::releaseDataBlockData(PRenderInterfaceBoundData* data)
{
    release("releaseDataBlockData", data);
}

void RecordingRenderInterface::releaseIndexSourceData(PRenderInterfaceBoundData* data)
{
    release("releaseIndexSourceData", data);
}

void RecordingRenderInterface::releaseRenderInstanceData(PRenderInterfaceBoundData* data)
{
    release("releaseRenderInstanceData", data);
}

// Scene begin and end report success whatever drawResult holds, so a test that makes draws fail
// still gets through the scene calls around them.
bool RecordingRenderInterface::beginScene(uint32_t clearMask)
{
    record("beginScene", {hex(clearMask)});
    return true;
}

bool RecordingRenderInterface::endScene()
{
    record("endScene", {});
    return true;
}

// Answers drawResult like the draws, not the fixed true of beginScene and endScene.
bool RecordingRenderInterface::clear(uint32_t clearMask)
{
    record("clear", {hex(clearMask)});
    return drawResult;
}

// The window context is only checked for null and never read. Setting stateResult to an error
// beforehand lets a test follow the path of a failed start.
PResult RecordingRenderInterface::initialise(const PWindowContext* windowContext)
{
    record("initialise", {pointer(windowContext)});
    return stateResult;
}

// Answers null for every group, so code under test has to cope with having no shader interface.
PShaderInterface* RecordingRenderInterface::getShaderInterface(PShaderGroup* group)
{
    record("getShaderInterface", {text(group)});
    return nullptr;
}

void RecordingRenderInterface::bindTexture(PTexture* texture)
{
    record("bindTexture", {text(texture)});
}

void RecordingRenderInterface::setTextureMatrix(const float* matrix)
{
    record("setTextureMatrix", {pointer(matrix)});
}

// Both reserved operations answer unsupported regardless of stateResult, so changing that field
// doesn't affect them.
PResult RecordingRenderInterface::reserved22(uint32_t a, uint32_t b)
{
    record("reserved22", {text(a), text(b)});
    return PE_RESULT_UNSUPPORTED;
}

PResult RecordingRenderInterface::reserved23(uint32_t a, uint32_t b)
{
    record("reserved23", {text(a), text(b)});
    return PE_RESULT_UNSUPPORTED;
}

// No memory stands behind the maps and locks in this class. The caller gets null and must not
// write through it, yet the request and the matching unmap still show in the log.
void* RecordingRenderInterface::mapIndexSource(PRenderIndexSource* source)
{
    record("mapIndexSource", {text(source)});
    return nullptr;
}

void* RecordingRenderInterface::mapDataBlock(PDataBlock* block)
{
    record("mapDataBlock", {text(block)});
    return nullptr;
}

// Logs the level and face the caller put into the lock and leaves the structure as it was; nothing
// is filled in for the caller to read back.
void* RecordingRenderInterface::lockTexture(PTexture* texture, PTextureLock& lock, uint8_t flag)
{
    record("lockTexture", {text(texture), text(lock.mipLevel), text(lock.cubeFace), text(uint32_t{flag})});
    return nullptr;
}

void* RecordingRenderInterface::lockTextureDefault(PTexture* texture)
{
    record("lockTextureDefault", {text(texture)});
    return nullptr;
}

void RecordingRenderInterface::unmapIndexSource(PRenderIndexSource* source)
{
    record("unmapIndexSource", {text(source)});
}

void RecordingRenderInterface::unmapDataBlock(PDataBlock* block)
{
    record("unmapDataBlock", {text(block)});
}

void RecordingRenderInterface::unlockTexture(PTexture* texture, PTextureLock& lock, uint32_t flags)
{
    record("unlockTexture", {text(texture), text(lock.mipLevel), text(lock.cubeFace), text(flags)});
}

void RecordingRenderInterface::unlockTextureDefault(PTexture* texture, uint32_t flags)
{
    record("unlockTextureDefault", {text(texture), text(flags)});
}

// A lock of a 16 by 32 region at 4, 8 with flag 1 on a texture named sky gives
// "lockTextureRegion(sky,4,8,16,32,1)". The region is read but not changed.
void* RecordingRenderInterface::lockTextureRegion(PTexture* texture, PTextureLockRegion& region, uint8_t flag)
{
    record("lockTextureRegion", {text(texture), text(region.x), text(region.y), text(region.width),
                                 text(region.height), text(uint32_t{flag})});
    return nullptr;
}

void RecordingRenderInterface::unlockTextureRegion(PTexture* texture, PTextureLockRegion& region,
                                                   uint32_t flags)
{
    record("unlockTextureRegion", {text(texture), text(region.x), text(region.y), text(region.width),
                                   text(region.height), text(flags)});
}

// This and the other array, element and index source draws log their numbers unchecked, so a count
// of 0 is recorded like any other, and then answer drawResult.
bool RecordingRenderInterface::drawArrays(uint32_t primitive, uint32_t first, uint32_t count)
{
    record("drawArrays", {text(primitive), text(first), text(count)});
    return drawResult;
}

// The indices show only as "ptr" or "null", so a test can tell whether a pointer was passed but
// not which indices it held.
bool RecordingRenderInterface::drawElements(uint32_t primitive, uint32_t count, uint32_t indexType,
                                            const void* indices)
{
    record("drawElements", {text(primitive), text(count), text(indexType), pointer(indices)});
    return drawResult;
}

bool RecordingRenderInterface::drawIndexSource(PRenderIndexSource* source)
{
    record("drawIndexSource", {text(source)});
    return drawResult;
}

bool RecordingRenderInterface::drawRangeElements(uint32_t primitive, uint32_t lowest, uint32_t highest,
                                                 uint32_t count, uint32_t indexType, const void* indices)
{
    record("drawRangeElements",
           {text(primitive), text(lowest), text(highest), text(count), text(indexType), pointer(indices)});
    return drawResult;
}

bool RecordingRenderInterface::drawArraysInstanced(uint32_t primitive, uint32_t first, uint32_t count,
                                                   uint32_t instanceCount)
{
    record("drawArraysInstanced", {text(primitive), text(first), text(count), text(instanceCount)});
    return drawResult;
}

bool RecordingRenderInterface::drawIndexSourceInstanced(PRenderIndexSource* source, uint32_t instanceCount)
{
    record("drawIndexSourceInstanced", {text(source), text(instanceCount)});
    return drawResult;
}

// The context is allocated here and has to come back through destroyShaderContext to be freed. It
// is not a data handle: refuseCreate doesn't stop it, and neither creates nor live counts it, so
// the destructor's check says nothing about contexts.
PShaderContext* RecordingRenderInterface::createShaderContext(PCameraNode* camera, uint32_t passMask)
{
    record("createShaderContext", {text(camera), hex(passMask)});
    return new PShaderContext(this, camera, passMask);
}

// Deletes the context, after which the caller's pointer is dead. Null is harmless, since deleting
// null does nothing, and the answer is true in that case as well.
bool RecordingRenderInterface::destroyShaderContext(PShaderContext* context)
{
    record("destroyShaderContext", {pointer(context)});
    delete context;
    return true;
}

void RecordingRenderInterface::setViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    record("setViewport", {text(x), text(y), text(width), text(height)});
}

void RecordingRenderInterface::setScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    record("setScissor", {text(x), text(y), text(width), text(height)});
}

void RecordingRenderInterface::setClearColour(float red, float green, float blue, float alpha)
{
    record("setClearColour", {text(red), text(green), text(blue), text(alpha)});
}

void RecordingRenderInterface::setClearStencil(uint32_t value)
{
    record("setClearStencil", {text(value)});
}

void RecordingRenderInterface::setClearDepth(float depth)
{
    record("setClearDepth", {text(depth)});
}

// The target is logged but not stored, so getColourTarget won't report it afterwards.
PResult RecordingRenderInterface::setColourTarget(uint32_t index, PTexture* texture, uint32_t face,
                                                  uint32_t mipLevel, uint32_t value)
{
    record("setColourTarget", {text(index), text(texture), text(face), text(mipLevel), text(value)});
    return stateResult;
}

// Always reports that no texture is bound. The outputs are cleared before the index is looked at,
// so they hold defined values even when the call fails.
PResult RecordingRenderInterface::getColourTarget(uint32_t index, PTexture*& texture, uint32_t& face,
                                                  uint32_t& mipLevel) const
{
    texture = nullptr;
    face = 0;
    mipLevel = 0;
    // Indices 0 to 3 are accepted; 4 and above answer invalid argument.
    return index < 4 ? PE_RESULT_NO_ERROR : PE_RESULT_INVALID_ARGUMENT;
}

PResult RecordingRenderInterface::setDepthStencilTarget(PTexture* texture, uint32_t face, uint32_t mipLevel,
                                                        uint32_t value)
{
    record("setDepthStencilTarget", {text(texture), text(face), text(mipLevel), text(value)});
    return stateResult;
}

// Reports no target even after setDepthStencilTarget, and has no index that could make it fail.
PResult RecordingRenderInterface::getDepthStencilTarget(PTexture*& texture, uint32_t& face,
                                                        uint32_t& mipLevel) const
{
    texture = nullptr;
    face = 0;
    mipLevel = 0;
    return PE_RESULT_NO_ERROR;
}

PResult RecordingRenderInterface::copyToTexture(PTexture* texture, uint32_t face)
{
    record("copyToTexture", {text(texture), text(face)});
    return stateResult;
}

// Answers unsupported whatever stateResult says and leaves the block untouched, so a caller can't
// take its contents as pixels.
PResult RecordingRenderInterface::readPixelsToDataBlock(PDataBlock* block, uint32_t width, uint32_t height,
                                                        int32_t x, int32_t y)
{
    record("readPixelsToDataBlock", {text(block), text(width), text(height), text(x), text(y)});
    return PE_RESULT_UNSUPPORTED;
}

// Reports success with every size zero, as getViewportSize does. A caller that works out an aspect
// ratio from these has to handle a height of 0.
PResult RecordingRenderInterface::getFramebufferSize(uint32_t& width, uint32_t& height, uint32_t& pitch) const
{
    width = 0;
    height = 0;
    pitch = 0;
    return PE_RESULT_NO_ERROR;
}

PResult RecordingRenderInterface::getViewportSize(uint32_t& width, uint32_t& height) const
{
    width = 0;
    height = 0;
    return PE_RESULT_NO_ERROR;
}

PResult RecordingRenderInterface::readPixels(void* buffer, size_t bufferSize)
{
    // The size is a size_t, which on 64-bit targets converts equally well to several text
    // overloads and would be ambiguous, hence the direct to_string.
    record("readPixels", {pointer(buffer), std::to_string(bufferSize)});
    return PE_RESULT_UNSUPPORTED;
}

PResult RecordingRenderInterface::createDynamicBuffers(uint32_t vertexBytes, uint32_t indexCount16,
                                                       uint32_t indexCount32)
{
    record("createDynamicBuffers", {text(vertexBytes), text(indexCount16), text(indexCount32)});
    return stateResult;
}

// Returns nothing, so the null pointers it writes are the caller's only sign that there is no
// memory. Only the set number is logged.
void RecordingRenderInterface::mapDynamicBuffers(uint32_t set, void** vertices, uint16_t** indices16,
                                                 uint32_t** indices32)
{
    record("mapDynamicBuffers", {text(set)});
    // Each output is optional. One that is passed gets overwritten with null, so the caller can't
    // go on with a pointer left from an earlier map.
    if (vertices != nullptr) {
        *vertices = nullptr;
    }
    if (indices16 != nullptr) {
        *indices16 = nullptr;
    }
    if (indices32 != nullptr) {
        *indices32 = nullptr;
    }
}

PResult RecordingRenderInterface::unmapDynamicBuffers(uint32_t set)
{
    record("unmapDynamicBuffers", {text(set)});
    return stateResult;
}

// The enable byte is logged as the number it is, here and in the other state operations: 255 stays
// "255" and isn't reduced to 1. Nothing compares a call with the state set before, so repeated
// identical calls each get a line.
PResult RecordingRenderInterface::setBlendFunc(uint8_t enable, uint32_t source, uint32_t destination)
{
    record("setBlendFunc", {text(uint32_t{enable}), text(source), text(destination)});
    return stateResult;
}

PResult RecordingRenderInterface::setBlendFuncSeparate(uint8_t enable, uint32_t sourceColour,
                                                       uint32_t destinationColour, uint32_t sourceAlpha,
                                                       uint32_t destinationAlpha)
{
    record("setBlendFuncSeparate", {text(uint32_t{enable}), text(sourceColour), text(destinationColour),
                                    text(sourceAlpha), text(destinationAlpha)});
    return stateResult;
}

PResult RecordingRenderInterface::setBlendColour(float red, float green, float blue, float alpha)
{
    record("setBlendColour", {text(red), text(green), text(blue), text(alpha)});
    return stateResult;
}

PResult RecordingRenderInterface::setAlphaFunc(uint8_t enable, uint32_t function, float reference)
{
    record("setAlphaFunc", {text(uint32_t{enable}), text(function), text(reference)});
    return stateResult;
}

PResult RecordingRenderInterface::setAlphaToCoverage(uint8_t enable, uint32_t level)
{
    record("setAlphaToCoverage", {text(uint32_t{enable}), text(level)});
    return stateResult;
}

PResult RecordingRenderInterface::setBlendEquation(uint32_t colourEquation, uint32_t alphaEquation)
{
    record("setBlendEquation", {text(colourEquation), text(alphaEquation)});
    return stateResult;
}

PResult RecordingRenderInterface::setDepthTest(uint8_t enable, uint32_t function)
{
    record("setDepthTest", {text(uint32_t{enable}), text(function)});
    return stateResult;
}

PResult RecordingRenderInterface::setDepthMask(uint8_t enable)
{
    record("setDepthMask", {text(uint32_t{enable})});
    return stateResult;
}

PResult RecordingRenderInterface::setCullMode(uint32_t mode)
{
    record("setCullMode", {text(mode)});
    return stateResult;
}

PResult RecordingRenderInterface::setPolygonMode(uint32_t fill)
{
    record("setPolygonMode", {text(fill)});
    return stateResult;
}

PResult RecordingRenderInterface::setPolygonOffset(uint8_t enable, float factor, float units)
{
    record("setPolygonOffset", {text(uint32_t{enable}), text(factor), text(units)});
    return stateResult;
}

PResult RecordingRenderInterface::setColourMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    record("setColourMask",
           {text(uint32_t{red}), text(uint32_t{green}), text(uint32_t{blue}), text(uint32_t{alpha})});
    return stateResult;
}

PResult RecordingRenderInterface::setPointSize(float size)
{
    record("setPointSize", {text(size)});
    return stateResult;
}

PResult RecordingRenderInterface::setPointSpriteMask(uint32_t mask)
{
    record("setPointSpriteMask", {hex(mask)});
    return stateResult;
}

// Fifteen values: the enable byte, then seven for the front face and the same seven for the back.
// The compare and write masks of both faces are in hex and the rest in decimal, so an expected
// line has to mix the two forms in this order.
PResult RecordingRenderInterface::setStencilSeparate(
    uint8_t enable, uint32_t frontFunction, uint32_t frontReference, uint32_t frontMask, uint32_t frontFail,
    uint32_t frontDepthFail, uint32_t frontPass, uint32_t frontWriteMask, uint32_t backFunction,
    uint32_t backReference, uint32_t backMask, uint32_t backFail, uint32_t backDepthFail, uint32_t backPass,
    uint32_t backWriteMask)
{
    record("setStencilSeparate", {text(uint32_t{enable}), text(frontFunction), text(frontReference),
                                  hex(frontMask), text(frontFail), text(frontDepthFail), text(frontPass),
                                  hex(frontWriteMask), text(backFunction), text(backReference), hex(backMask),
                                  text(backFail), text(backDepthFail), text(backPass), hex(backWriteMask)});
    return stateResult;
}

PResult RecordingRenderInterface::setDepthBounds(uint8_t enable, float minimum, float maximum)
{
    record("setDepthBounds", {text(uint32_t{enable}), text(minimum), text(maximum)});
    return stateResult;
}

// Answers stateResult, not drawResult, although it draws. The count is logged as given and is not
// checked against the arrays.
PResult RecordingRenderInterface::drawDebugPrimitives(uint32_t primitive, const float* positions,
                                                      const float* colours, const uint32_t* indices,
                                                      uint32_t count, const float* matrix)
{
    record("drawDebugPrimitives", {text(primitive), pointer(positions), pointer(colours), pointer(indices),
                                   text(count), pointer(matrix)});
    return stateResult;
}

// The single colour is logged by value, so opaque white appears as "1,1,1,1" where
// drawDebugPrimitives can only show whether a colour array was there.
PResult RecordingRenderInterface::drawDebugPrimitivesColoured(uint32_t primitive, const float* positions,
                                                              const Vectormath::Aos::Vector4& colour,
                                                              const uint32_t* indices, uint32_t count,
                                                              const float* matrix)
{
    record("drawDebugPrimitivesColoured",
           {text(primitive), pointer(positions), text(colour.getX()), text(colour.getY()),
            text(colour.getZ()), text(colour.getW()), pointer(indices), text(count), pointer(matrix)});
    return stateResult;
}

PResult RecordingRenderInterface::drawDebugTexture(PTexture* texture, float x0, float y0, float x1, float y1)
{
    record("drawDebugTexture", {text(texture), text(x0), text(y0), text(x1), text(y1)});
    return stateResult;
}

// The parameter is called marker here, unlike in the header, because a parameter named text would
// hide the helper the body calls.
PResult RecordingRenderInterface::setDebugMarker(const char* marker)
{
    record("setDebugMarker", {text(marker)});
    return stateResult;
}

PResult RecordingRenderInterface::beginDebugMarker(const char* marker)
{
    record("beginDebugMarker", {text(marker)});
    return stateResult;
}

// Pairing isn't tracked: an end without a begin is logged like any other. A test that cares about
// nesting has to check the order of the lines.
PResult RecordingRenderInterface::endDebugMarker()
{
    record("endDebugMarker", {});
    return stateResult;
}

} // namespace TestSupport

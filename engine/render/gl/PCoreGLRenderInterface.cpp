/*
 * Sets up and tears down the OpenGL render interface and keeps the device facts its instances
 * share. The constructor prepares the stream records and the shared freelist; initialise then
 * needs a current GL context, reads the device limits once, loads the extensions and brings GL to
 * a known state. Data bound to the interface hangs on circular lists, which the destructor empties
 * before it lets go of the context. The static getters answer from the shared values.
 */
#include "render/gl/PCoreGLRenderInterface.h"

#include "base/PFreelistAllocator.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "render/gl/detail/PGLContextInfo.h"
#include "render/gl/PCoreGLExtensions.h"
#include "render/gl/PCoreGLPassState.h"
#include "render/gl/PCoreGLRenderState.h"
#include "render/PRenderInterfaceBound.h"
#include "cg/Cg.h"
#include "window/GLWindow.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

namespace Ruviv {

namespace {

// Counts living interfaces: the first creates the buffer binding freelist and the last deletes it.
uint32_t liveCount = 0;
PFreelistAllocator* bufferBindingFreelist = nullptr;
bool deviceLimitsRead = false;
float maxAnisotropy = 1.0f;
float pointSizeRange[2] = {1.0f, 1.0f};
float lineWidthRange[2] = {1.0f, 1.0f};
bool atiTextureFloat = false;
// Tells a flag that was set to false from one not yet set, so initialise queries the extension
// just in the second case.
bool atiTextureFloatKnown = false;

constexpr uint32_t kBindingsPerBlock = 10;

} // namespace

PClassDescriptor PCoreGLRenderInterface::classDescriptor(&PRenderInterface::classDescriptor);

PCoreGLRenderInterface::PCoreGLRenderInterface()
{
    // A failed allocation leaves no freelist; buffer creation then answers no data.
    if (liveCount == 0 && bufferBindingFreelist == nullptr) {
        bufferBindingFreelist = new (std::nothrow)
            PFreelistAllocator(sizeof(PCoreGLBufferBinding), kBindingsPerBlock, "PCoreGLBufferBinding");
    }
    ++liveCount;
    // Stops one short of the end, so the last record is not linked to an element past the array.
    for (uint32_t i = 0; i + 1 < kStreamBindingCount; ++i) {
        streamBindings[i].next = &streamBindings[i + 1];
    }
    freeStreamBindings = &streamBindings[0];
}

// The rings are emptied while the context has not yet been released here, and the freelist goes
// last because buffer bindings come from it.
PCoreGLRenderInterface::~PCoreGLRenderInterface()
{
    if (cgContext != nullptr) {
        Platform::cgDestroyContext(cgContext);
    }
    unbindRing(textureRing);
    unbindRing(dataBlockRing);
    unbindRing(indexSourceRing);
    // A context that initialise found already current was not made current here, so it stays
    // current.
    if (window != nullptr) {
        std::string ignored;
        (void)Platform::GLWindow::makeContextCurrent(nullptr, nullptr, ignored);
    }
    if (--liveCount == 0) {
        delete bufferBindingFreelist;
        bufferBindingFreelist = nullptr;
    }
}

// Each unbind calls this interface's release operation, which unlinks the data from the ring.
void PCoreGLRenderInterface::unbindRing(PRenderInterfaceBoundData*& ring)
{
    while (ring != nullptr) {
        PRenderInterfaceBoundData* first = ring;
        first->getOwner()->unbind(*this);
        // Should the unbind leave the entry at the head, it is unlinked here; otherwise the loop
        // would meet the same entry forever.
        if (ring == first) {
            unlinkData(ring, first);
        }
    }
}

// The ring is circular and doubly linked, and new data goes in just before the head, that is, at
// the tail: adding C to A, B gives A, B, C and back to A. The data must not be in a ring already,
// as its links are overwritten.
void PCoreGLRenderInterface::linkData(PRenderInterfaceBoundData*& ring, PRenderInterfaceBoundData* data)
{
    if (ring == nullptr) {
        data->ringNext = data;
        data->ringPrevious = data;
        ring = data;
        return;
    }
    data->ringNext = ring;
    data->ringPrevious = ring->ringPrevious;
    ring->ringPrevious->ringNext = data;
    ring->ringPrevious = data;
}

void PCoreGLRenderInterface::unlinkData(PRenderInterfaceBoundData*& ring, PRenderInterfaceBoundData* data)
{
    // Null links mean the data is in no ring, so unlinking twice does nothing. This is why both
    // links are cleared at the end.
    if (data->ringNext == nullptr) {
        return;
    }
    if (data->ringNext == data) {
        ring = nullptr;
    } else {
        data->ringPrevious->ringNext = data->ringNext;
        data->ringNext->ringPrevious = data->ringPrevious;
        if (ring == data) {
            ring = data->ringNext;
        }
    }
    data->ringNext = nullptr;
    data->ringPrevious = nullptr;
}

// Makes the given window's context current, or with a null argument uses the one that already is.
// The early returns come before window and glContext are stored, so a failed call leaves both
// members as they were.
PResult PCoreGLRenderInterface::initialise(const PWindowContext* windowContext)
{
    if (windowContext != nullptr) {
        std::string error;
        if (!Platform::GLWindow::makeContextCurrent(windowContext->window, windowContext->glContext, error)) {
            printWarning("Ruviv::PCoreGLRenderInterface::initialise: %s\n", error.c_str());
            return PE_RESULT_NOT_INITIALIZED;
        }
    }
    const Extra::PGLContextInfo info = Extra::PGLContextInfo::query();
    if (info.version == 0) {
        printWarning("Ruviv::PCoreGLRenderInterface::initialise: no OpenGL context is current\n");
        return PE_RESULT_NOT_INITIALIZED;
    }
    // The version is ten times the major number plus the minor: 13 is OpenGL 1.3, and 12 would be
    // reported as 1.2.
    if (info.version < 13) {
        printWarning("Ruviv::PCoreGLRenderInterface::initialise: OpenGL %d.%d is too old, 1.3 is needed\n",
                     info.version / 10, info.version % 10);
        return PE_RESULT_NOT_INITIALIZED;
    }
    if (windowContext != nullptr) {
        window = windowContext->window;
        glContext = windowContext->glContext;
    } else {
        window = nullptr;
        glContext = nullptr;
    }
    // Done by the first initialise to get this far; later interfaces reuse the values and tables.
    if (!deviceLimitsRead) {
        // The utility may have run before any context existed; the flag is read here then.
        if (!atiTextureFloatKnown) {
            setATITextureFloat(info.hasExtension("GL_ATI_texture_float"));
        }
        buildTexelFormatTables(atiTextureFloat, info.hasExtension("GL_NV_float_buffer"));
        // Anisotropic filtering became core in OpenGL 4.6; without it or the extension the maximum
        // stays 1.
        if (info.hasExtension("GL_EXT_texture_filter_anisotropic") || info.version >= 46) {
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
        }
        glGetFloatv(GL_POINT_SIZE_RANGE, pointSizeRange);
        glGetFloatv(GL_LINE_WIDTH_RANGE, lineWidthRange);
        deviceLimitsRead = true;
    }
    PPointAndLineWidthRanges& ranges = getPointAndLineWidthRanges();
    ranges.minimumPointSize = pointSizeRange[0];
    ranges.maximumPointSize = pointSizeRange[1];
    ranges.minimumLineWidth = lineWidthRange[0];
    ranges.maximumLineWidth = lineWidthRange[1];
    (void)PCoreGLExtensions::load();
    const PCoreGLExtensions& gl = PCoreGLExtensions::get();
    // The extensions had to be loaded by now: resetPassState below also calls through them.
    if (gl.framebufferObjects) {
        gl.glGenFramebuffersEXT(1, &framebufferObject);
    }
    setClearColour(0.1f, 0.1f, 0.8f, 0.5f);
    setClearDepth(1.0f);
    glClearDepth(1.0);
    // GL and the shared record of the state outside of passes start out alike.
    getDefaultPassState().setDefaults();
    resetPassState(kAllPassStateBits);
    // Comes after the reset, because the record's defaults use GL_LESS as the depth function.
    applyDepthTest(true, GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Image levels are tightly packed: rows of odd width must not be padded to 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The window's viewport until the first setViewport.
    glGetIntegerv(GL_VIEWPORT, defaultViewport);
    // A second initialise keeps the Cg context it has, so programs made in it stay valid.
    if (cgContext == nullptr) {
        cgContext = Platform::cgCreateContext();
    }
    return PE_RESULT_NO_ERROR;
}

void PCoreGLRenderInterface::printWarning(const char* format, ...)
{
    char buffer[16384];
    va_list arguments;
    va_start(arguments, format);
    // Text that doesn't fit is cut to 16383 characters plus the closing null.
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    printMessage(buffer);
}

void PCoreGLRenderInterface::setClearColour(float red, float green, float blue, float alpha)
{
    clearColour[0] = red;
    clearColour[1] = green;
    clearColour[2] = blue;
    clearColour[3] = alpha;
}

void PCoreGLRenderInterface::setViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    glViewport(x, y, width, height);
    // glClear ignores the viewport but obeys the scissor box, so the matching box keeps clears
    // inside the viewport.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    // A viewport set while attachmentMask is non-zero does not replace the remembered window
    // viewport.
    if (attachmentMask == 0) {
        defaultViewport[0] = x;
        defaultViewport[1] = y;
        defaultViewport[2] = width;
        defaultViewport[3] = height;
    }
}

uint32_t PCoreGLRenderInterface::getLiveCount()
{
    return liveCount;
}

// Null while no interface lives, and also when the allocation in the constructor failed.
PFreelistAllocator* PCoreGLRenderInterface::getBufferBindingFreelist()
{
    return bufferBindingFreelist;
}

bool PCoreGLRenderInterface::isATITextureFloat()
{
    return atiTextureFloat;
}

// To affect the texel format tables that initialise builds, this must be called before they are
// built. Marking the flag as known stops initialise from replacing it with its own query.
void PCoreGLRenderInterface::setATITextureFloat(bool on)
{
    atiTextureFloat = on;
    atiTextureFloatKnown = true;
}

// Gives 1 until an initialise has read the device's value.
float PCoreGLRenderInterface::getMaxAnisotropy()
{
    return maxAnisotropy;
}

// Points at two shared floats, the minimum and then the maximum; both are 1 until the device has
// been read.
const float* PCoreGLRenderInterface::getPointSizeRange()
{
    return pointSizeRange;
}

const float* PCoreGLRenderInterface::getLineWidthRange()
{
    return lineWidthRange;
}

} // namespace Ruviv

#include "framework/PCoreGLRenderBackEnd.h"

#include "render/gl/PCoreGLRenderInterface.h"
#include "render/gl/PUtilityCoreGL.h"

#include <new>

namespace Ruviv {

namespace {

// The table is used only with interfaces its own create made.
PCoreGLRenderInterface* coreGL(PRenderInterface* renderInterface)
{
    return static_cast<PCoreGLRenderInterface*>(renderInterface);
}

PResult initialise(PRenderInterface* renderInterface, const PPlatformInfo& platform)
{
    // Without a context handle there is nothing to make current: the interface binds to the context
    // current now, and fails with 21 when there is none.
    if (platform.context == nullptr) {
        return coreGL(renderInterface)->initialise(nullptr);
    }
    const PWindowContext context{platform.nativeWindow, platform.context};
    return coreGL(renderInterface)->initialise(&context);
}

void destroy(PRenderInterface* renderInterface)
{
    delete coreGL(renderInterface);
}

// Flag 1 clears colour, flag 2 depth and stencil, each with the interface's stored clear values.
void beginScene(PRenderInterface* renderInterface, uint32_t clearFlags)
{
    uint32_t mask = 0;
    if ((clearFlags & 1u) != 0) {
        mask |= PRenderInterface::kClearColour;
    }
    if ((clearFlags & 2u) != 0) {
        mask |= PRenderInterface::kClearDepth | PRenderInterface::kClearStencil;
    }
    (void)renderInterface->beginScene(mask);
}

void endScene(PRenderInterface* renderInterface)
{
    (void)renderInterface->endScene();
}

void setViewport(PRenderInterface* renderInterface, int x, int y, uint32_t width, uint32_t height)
{
    coreGL(renderInterface)->setViewport(x, y, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

PResult getFrameBufferInfo(PRenderInterface* renderInterface, uint32_t& width, uint32_t& height,
                           uint32_t& pitch)
{
    return coreGL(renderInterface)->getFramebufferSize(width, height, pitch);
}

// The buffer holds the rows getFrameBufferInfo described; a read that would need more (an attached
// render target larger than the window) is refused by the interface.
PResult readFrameBuffer(PRenderInterface* renderInterface, void* pixels)
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    (void)coreGL(renderInterface)->getFramebufferSize(width, height, pitch);
    return coreGL(renderInterface)->readPixels(pixels, static_cast<size_t>(pitch) * height);
}

const PRenderBackEnd coreGLBackEnd{
    createCoreGLRenderInterface, initialise,     destroy, beginScene, endScene, setViewport,
    getFrameBufferInfo,          readFrameBuffer};

} // namespace

PRenderInterface* createCoreGLRenderInterface()
{
    return new (std::nothrow) PCoreGLRenderInterface();
}

const PRenderBackEnd& getCoreGLRenderBackEnd()
{
    return coreGLBackEnd;
}

void installCoreGLRenderBackEnd()
{
    registerCoreGLUtility();
    setRenderBackEnd(&coreGLBackEnd);
}

} // namespace Ruviv

#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PRenderInterface;

// What the render interface binds to: the current window's native handle and OpenGL context.
struct PPlatformInfo
{
    void* nativeWindow = nullptr;
    void* context = nullptr;
};

// The render back-end the application skeleton starts: how it makes, initialises and deletes its
// render interface and the few interface operations the skeleton itself calls. A back-end library
// (the OpenGL one) installs its table before the application initialises. Without a table, or when
// create answers null, the application runs without a render interface: its window still opens, and
// the default Render clears each frame and screenshots read the frame through the window.
struct PRenderBackEnd
{
    // A new render interface, or null when none can be made.
    PRenderInterface* (*create)() = nullptr;
    // Binds the interface to the window and context; 0, or the reason it cannot render.
    PResult (*initialise)(PRenderInterface* renderInterface, const PPlatformInfo& platform) = nullptr;
    void (*destroy)(PRenderInterface* renderInterface) = nullptr;
    // Starts a scene, clearing the buffers the flags name (1 colour, 2 depth and stencil).
    void (*beginScene)(PRenderInterface* renderInterface, uint32_t clearFlags) = nullptr;
    void (*endScene)(PRenderInterface* renderInterface) = nullptr;
    void (*setViewport)(PRenderInterface* renderInterface, int x, int y, uint32_t width,
                        uint32_t height) = nullptr;
    // Size of the current target and the row pitch ((3 x width + 3) rounded down to 4); 0 on success.
    PResult (*getFrameBufferInfo)(PRenderInterface* renderInterface, uint32_t& width, uint32_t& height,
                                  uint32_t& pitch) = nullptr;
    // Red, green, blue pixels, bottom row first, rows at that pitch; 0 on success.
    PResult (*readFrameBuffer)(PRenderInterface* renderInterface, void* pixels) = nullptr;
};

// Installs the back-end (kept by pointer; it must outlive every application); null removes it.
// Main thread, before the application initialises.
void setRenderBackEnd(const PRenderBackEnd* backEnd);
// The installed back-end, or null.
const PRenderBackEnd* getRenderBackEnd();

} // namespace Ruviv

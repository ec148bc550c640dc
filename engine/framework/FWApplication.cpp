/*
 * Keeps one process-wide pointer to the current application, and the mouse state as the window
 * reports it. A click is the difference between two button states, the one beginInputFrame saved
 * and the one noteMouseButton wrote since.
 */
#include "framework/FWApplication.h"

namespace Ruviv {

namespace {

FWApplication* currentApplication = nullptr;

} // namespace

FWApplication::FWApplication()
{
    currentApplication = this;
}

FWApplication::~FWApplication()
{
    // A replaced application that is destroyed late must leave the newer one current.
    if (currentApplication == this) {
        currentApplication = nullptr;
    }
}

bool FWApplication::onInit(int, char**)
{
    return true;
}

void FWApplication::onMouseMove(int, int) {}

void FWApplication::onMouseDelta(int, int) {}

void FWApplication::onMouseButton(int, bool) {}

void FWApplication::onMouseWheel(int) {}

FWApplication* FWApplication::getCurrentApplication()
{
    return currentApplication;
}

void FWApplication::markRenderBuffersDirty()
{
    if (currentApplication != nullptr) {
        currentApplication->setRenderBuffersDirty();
    }
}

void FWApplication::getMousePosition(int& x, int& y) const
{
    x = mousePositionX;
    y = mousePositionY;
}

void FWApplication::beginInputFrame()
{
    // Has to run before the turn's reports; after them both states would match and no click would
    // show.
    mouseLeftDownBefore = mouseLeftDown;
    mouseWheelNotches = 0;
}

void FWApplication::noteMouseMove(int x, int y)
{
    mousePositionX = x;
    mousePositionY = y;
}

void FWApplication::noteMouseButton(int button, bool down)
{
    if (button == 0) {
        mouseLeftDown = down;
    }
}

void FWApplication::noteMouseWheel(int notches)
{
    mouseWheelNotches += notches;
}

} // namespace Ruviv

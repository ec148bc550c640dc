#pragma once

#include "framework/FWDisplayInfo.h"
#include "framework/FWFramePacer.h"

namespace Ruviv {

// Abstract base of every framework application: its display and start-up records, the hooks the
// window calls, the quit request and the mouse as the window last reported it. Derived
// constructors adjust the records; the window reads them once, when it is created. Main thread only.
class FWApplication
{
public:
    // Records the object as the current application (the last constructed one wins).
    FWApplication();
    // The current application stops being current when it is destroyed.
    virtual ~FWApplication();
    FWApplication(const FWApplication&) = delete;
    FWApplication& operator=(const FWApplication&) = delete;

    // Called once when the window has been created; false ends the program.
    virtual bool onInit(int argc, char** argv);
    // Called when the window closes after a successful onInit.
    virtual void onShutdown() {}
    // Every loop turn before the frame; false asks the window to close.
    virtual bool onUpdate() { return true; }
    // Runs one frame.
    virtual void onIdle() = 0;
    // The client area has a new size.
    virtual void onSize(const FWDisplayInfo& info) = 0;
    // Cursor position in client pixels.
    virtual void onMouseMove(int x, int y);
    // Raw mouse motion.
    virtual void onMouseDelta(int dx, int dy);
    // Only button 0 (left) is reported.
    virtual void onMouseButton(int button, bool down);
    // Whole wheel notches (120 wheel units each), positive away from the user.
    virtual void onMouseWheel(int notches);
    // How the message loop paces the frames from now on (FWFramePacer.h); default: to the display.
    virtual FWFramePacing getFramePacing() const { return FWFramePacing::Display; }

    // The running application; null when none exists.
    static FWApplication* getCurrentApplication();

    FWDisplayInfo& getDisplayInfo() { return displayInfo; }
    FWStartupInfo& getStartupInfo() { return startupInfo; }
    void requestQuit(bool quit) { quitRequested = quit; }
    // Set when objects that need the framework's render buffers (animation network instances) were
    // added to a database in play; the application's frame re-sizes the buffers and clears it.
    void setRenderBuffersDirty() { renderBuffersDirty = true; }
    bool areRenderBuffersDirty() const { return renderBuffersDirty; }
    // Sets the flag of the current application; nothing when there is none.
    static void markRenderBuffersDirty();
    bool isQuitRequested() const { return quitRequested; }

    // The mouse as the window reported it. A frame starts when the window begins a loop turn.
    // True while the left button is down.
    bool isMouseButtonDown() const { return mouseLeftDown; }
    // True when the left button is down now and was up when the frame started.
    bool isMouseButtonClicked() const { return mouseLeftDown && !mouseLeftDownBefore; }
    // Cursor position in window pixels, x to the right, y downwards.
    void getMousePosition(int& x, int& y) const;
    // Wheel notches received since the frame started, positive away from the user.
    int getMouseWheel() const { return mouseWheelNotches; }

    // The window's reports of the mouse, before the matching hook; the window calls these.
    void beginInputFrame();
    void noteMouseMove(int x, int y);
    void noteMouseButton(int button, bool down);
    void noteMouseWheel(int notches);

protected:
    FWDisplayInfo displayInfo;
    FWStartupInfo startupInfo;
    bool quitRequested = false;
    bool renderBuffersDirty = false;

private:
    int mousePositionX = 0;
    int mousePositionY = 0;
    bool mouseLeftDown = false;
    bool mouseLeftDownBefore = false;
    int mouseWheelNotches = 0;
};

} // namespace Ruviv

#pragma once

#include "Presentation/PAnimationTransitionController.h"

#include "framework/FWGLWindow.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "input/HeadlessInputBackEnd.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace MenuBench {

// The application and its one OpenGL window (offscreen unless SDL_VIDEODRIVER says otherwise) that a
// menu benchmark program keeps for its whole run; the window closes and the back ends are cleared when
// it goes.
class BenchWindow
{
public:
    BenchWindow(int width, int height)
        : windowWidth(static_cast<uint32_t>(width)), windowHeight(static_cast<uint32_t>(height))
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Ruviv::setInputBackEnd(&input);
        Ruviv::installCoreGLRenderBackEnd();
        PAnimationTransitionController::registerClass();
        owner = std::make_unique<Ruviv::PApplication>();
        owner->getDisplayInfo().mode = 0;
        owner->getDisplayInfo().width = width;
        owner->getDisplayInfo().height = height;
        window =
            std::make_unique<Ruviv::FWGLWindow>(0, nullptr, owner->getDisplayInfo(), owner->getStartupInfo());
    }
    ~BenchWindow()
    {
        window->close();
        window.reset();
        owner.reset();
        Ruviv::setRenderBackEnd(nullptr);
        Ruviv::setInputBackEnd(nullptr);
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    bool isOpen() const { return window->isInitialised() && owner->getRenderInterface() != nullptr; }
    Ruviv::PApplication& application() const { return *owner; }

    // Clears the frame and draws the databases in order, as the game draws a state's layers, then reads
    // the frame back, so the frame is finished before the next starts; false when the frame read is not
    // the window's size.
    bool drawFrame(const std::vector<uint32_t>& databases)
    {
        backEnd().beginScene(owner->getRenderInterface(), 7);
        drawDatabases(databases);
        return finishFrame();
    }
    // The same for layers of databases, drawn layer after layer.
    bool drawFrame(const std::vector<std::vector<uint32_t>>& layers)
    {
        backEnd().beginScene(owner->getRenderInterface(), 7);
        for (const std::vector<uint32_t>& layer : layers) {
            drawDatabases(layer);
        }
        return finishFrame();
    }

private:
    static const Ruviv::PRenderBackEnd& backEnd() { return Ruviv::getCoreGLRenderBackEnd(); }

    void drawDatabases(const std::vector<uint32_t>& databases) const
    {
        for (uint32_t database : databases) {
            (void)Ruviv::Extra::renderDatabase(database, owner->getRenderInterface(), windowWidth,
                                               windowHeight, 0xFFFFFFFFu, nullptr, nullptr);
        }
    }

    // Ends the scene and reads the frame back; false when it is not the window's size.
    bool finishFrame()
    {
        Ruviv::PRenderInterface* renderInterface = owner->getRenderInterface();
        backEnd().endScene(renderInterface);
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t pitch = 0;
        if (backEnd().getFrameBufferInfo(renderInterface, width, height, pitch) !=
                Ruviv::PE_RESULT_NO_ERROR ||
            width != windowWidth || height != windowHeight) {
            return false;
        }
        frame.resize(static_cast<size_t>(pitch) * height);
        (void)backEnd().readFrameBuffer(renderInterface, frame.data());
        return true;
    }

    uint32_t windowWidth;
    uint32_t windowHeight;
    std::vector<uint8_t> frame;
    Platform::HeadlessInputBackEnd input;
    std::unique_ptr<Ruviv::PApplication> owner;
    std::unique_ptr<Ruviv::FWGLWindow> window;
};

} // namespace MenuBench

#pragma once

#include "Presentation/PAnimationTransitionController.h"

#include "framework/FWGLWindow.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "input/HeadlessInputBackEnd.h"

#include <cstdlib>
#include <memory>

namespace MenuBench {

// The application and its one OpenGL window (offscreen unless SDL_VIDEODRIVER says otherwise) that a
// menu benchmark program keeps for its whole run; the window closes and the back ends are cleared when
// it goes.
class BenchWindow
{
public:
    BenchWindow(int width, int height)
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

private:
    Platform::HeadlessInputBackEnd input;
    std::unique_ptr<Ruviv::PApplication> owner;
    std::unique_ptr<Ruviv::FWGLWindow> window;
};

} // namespace MenuBench

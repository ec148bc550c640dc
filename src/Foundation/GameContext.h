#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>
#include <string>

namespace Ruviv {
class PApplication;
class PRenderInterface;
} // namespace Ruviv

// Where game code finds the running application and the engine objects it created at start-up: the
// application, its render interface, the main render database and the root directory every game file
// opens from. The application creates one context in its first set-up step and never destroys it;
// the newest context is the current one from its construction on. Main thread only.
class GameContext
{
public:
    // Stores the four values, makes this the current context and hands rootDirectory (a "file:" URL)
    // to setRootDirectory, so game files open from it from now on. The application and the render
    // interface stay owned by the caller.
    GameContext(Ruviv::PApplication* application, uint32_t mainRenderDatabase,
                Ruviv::PRenderInterface* renderInterface, std::string rootDirectory);
    // The current context stops being current when it is destroyed (tests; the game keeps its one).
    virtual ~GameContext();
    GameContext(const GameContext&) = delete;
    GameContext& operator=(const GameContext&) = delete;

    Ruviv::PApplication* getApplication() const { return application; }
    Ruviv::PRenderInterface* getRenderInterface() const { return renderInterface; }
    uint32_t getMainRenderDatabase() const { return mainRenderDatabase; }
    const std::string& getRootDirectory() const { return rootDirectory; }

    // The application's drawing size in pixels (width, height); (0, 0) without an application.
    Vector2i getDisplaySize() const;
    // Width / height of the display size; 1.0 when the height is 0 (a minimised window).
    float getAspectRatio() const;

private:
    Ruviv::PApplication* application;
    Ruviv::PRenderInterface* renderInterface;
    uint32_t mainRenderDatabase;
    std::string rootDirectory;
};

// The current context; null before the application's first set-up step.
GameContext* getGameContext();
// The current context's application (the game's application class derives from it); null without a
// context.
Ruviv::PApplication* getApplication();

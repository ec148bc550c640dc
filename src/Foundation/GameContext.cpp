/*
 * Keeps one pointer to the newest context, through which the free functions below reach the
 * application. Constructing a context redirects both that pointer and the root directory;
 * destroying one touches the pointer alone.
 */
#include "Foundation/GameContext.h"

#include "Foundation/RootDirectory.h"

#include "framework/PApplication.h"

#include <utility>

namespace {

GameContext* currentContext = nullptr;

} // namespace

GameContext::GameContext(Ruviv::PApplication* application, uint32_t mainRenderDatabase,
                         Ruviv::PRenderInterface* renderInterface, std::string rootDirectory)
    : application(application), renderInterface(renderInterface), mainRenderDatabase(mainRenderDatabase),
      rootDirectory(std::move(rootDirectory))
{
    currentContext = this;
    // Reads the member, not the parameter of the same name, which has already been moved from.
    setRootDirectory(this->rootDirectory);
}

GameContext::~GameContext()
{
    // Destroying an older context leaves the newer one current. Destroying the current one gives
    // null, not the context before it.
    if (currentContext == this) {
        currentContext = nullptr;
    }
}

Vector2i GameContext::getDisplaySize() const
{
    if (application == nullptr) {
        return Vector2i(0, 0);
    }
    return Vector2i(static_cast<int32_t>(application->getWidth()),
                    static_cast<int32_t>(application->getHeight()));
}

float GameContext::getAspectRatio() const
{
    Vector2i size = getDisplaySize();
    if (size.y == 0) {
        return 1.0f;
    }
    // Divides in double and rounds once to float: 1920 by 1080 gives about 1.778.
    return static_cast<float>(static_cast<double>(size.x) / static_cast<double>(size.y));
}

GameContext* getGameContext()
{
    return currentContext;
}

Ruviv::PApplication* getApplication()
{
    return currentContext != nullptr ? currentContext->getApplication() : nullptr;
}

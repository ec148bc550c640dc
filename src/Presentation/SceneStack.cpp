/*
 * Keeps borrowed scene pointers in a vector whose last element is the top scene.
 */
#include "Presentation/SceneStack.h"

void SceneStack::pushScene(Scene* scene)
{
    scenes.push_back(scene);
}

void SceneStack::popScene()
{
    if (!scenes.empty()) {
        scenes.pop_back();
    }
}

Scene* SceneStack::getTopScene() const
{
    return scenes.empty() ? nullptr : scenes.back();
}

#pragma once

#include "Foundation/Singleton.h"

#include <vector>

class Scene;

// The client world's stack of scenes: the client world pushes its bottom scene when it starts, menus and
// overlays push theirs on top. Builders that need the current scene (palette textures, controllers,
// fonts, text) take the top; while the stack is empty they log once and build nothing. The stack points
// at scenes its callers own. Main thread only.
class SceneStack : public Singleton<SceneStack>
{
public:
    void pushScene(Scene* scene);
    // Removes the top scene; nothing on an empty stack.
    void popScene();
    // The top scene, null while the stack is empty.
    Scene* getTopScene() const;

private:
    std::vector<Scene*> scenes;
};

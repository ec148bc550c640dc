#pragma once

#include "Menus/MenuHost.h"

#include "Application/State.h"

#include "Foundation/Vector2.h"

#include <cstdint>
#include <string>
#include <vector>

class Menu;
class MenuBubble;
class MenuDude;
class MenuStack;
class MenuTreeBackground;
class Scene;
struct SceneGeometryNode;

// The front end (state 2): the menus, the two menu characters, the two bubbles, the drifting trees
// and the backdrop, drawn in three layers (0: the hidden backdrop, the trees and the bubbles, seen only
// through the bubbles; 1: the backdrop; 2: the characters and the menus). Everything is built on enter
// and torn down on leave; the three layer databases are made on the first enter and kept. Main thread
// only.
class MenuState final : public State, public MenuHost
{
public:
    // One top-level menu: its registered name and how it is made (smallLayout: a display no wider than
    // 3:2, for the menus that have a compact layout).
    struct MenuEntry
    {
        const char* name = "";
        Menu* (*make)(bool smallLayout) = nullptr;
    };

    MenuState() = default;
    ~MenuState() override;

    void enter() override;
    void leave() override;
    void update(float dt) override;

    void showMenu(const std::string& name) override;
    void back() override;
    Menu* getMenu(const std::string& name);
    void reloadCurrentMenu();
    void placeCharacters(const Vector2& first, const Vector2& second);
    void swapCharacters();
    void endFloating();
    void showBubble(int32_t i, const Vector2& position);
    void setBubbleOpaque(int32_t i);
    void setBubbleTransparent(int32_t i);
    void hideBubbles();
    void startGameSequence();
    void stopCharacters();
    void letCharactersEnter() { charactersMayEnter = true; }

    MenuStack* getMenuStack() const { return menuStack; }
    const std::vector<Scene*>& getScenes() const { return scenes; }
    const std::vector<MenuDude*>& getCharacters() const { return characters; }
    const std::vector<MenuBubble*>& getBubbles() const { return bubbles; }
    MenuTreeBackground* getTreeBackground() const { return treeBackground; }
    bool isStartingGame() const { return startingGame; }
    bool mayCharactersEnter() const { return charactersMayEnter; }

    // The six top-level menus in the order they are made.
    static const std::vector<MenuEntry>& getMenuTable();
    // True for a display aspect ratio of at most 3:2 (with a small margin).
    static bool wantsSmallLayout(float aspect);

private:
    void setUp();
    void makeLayers();
    void fitLayersTo(float aspect);
    void refitLayers();
    void updateCharacters(float dt);
    void sendIdleCharacterIn(MenuDude& character);
    void stepGameStart();

    MenuStack* menuStack = nullptr;
    std::vector<Scene*> scenes;
    SceneGeometryNode* backgroundNode = nullptr;
    SceneGeometryNode* hiddenBackgroundNode = nullptr;
    std::vector<MenuDude*> characters;
    std::vector<MenuBubble*> bubbles;
    MenuTreeBackground* treeBackground = nullptr;
    bool startingGame = false;
    bool charactersMayEnter = false;
    // The display aspect the layers' cameras and quads were last made for.
    float layersAspect = 0.0f;
};

/*
 * Runs the front end as three scenes: layer 0 takes the coloured backdrop, the tree background and
 * the bubbles, layer 1 a white backdrop cut open by the stencil, and layer 2 the characters and
 * menus. Content is created in the client's top scene, so a guard pushes the right layer first.
 * Entering builds everything, each update refits the layers and advances their content, and
 * leaving tears it down; a non-null menu stack marks the built state. A game start spans several
 * updates: the menu hides, the bubbles grow, the characters fall, and then the game is started.
 */
#include "Menus/MenuState.h"

#include "Menus/FancyPlayMenu.h"
#include "Menus/LeaderboardsMenu.h"
#include "Menus/CreditsMenu.h"
#include "Menus/MainMenu.h"
#include "Menus/Menu.h"
#include "Menus/MenuBubble.h"
#include "Menus/MenuDude.h"
#include "Menus/MenuStack.h"
#include "Menus/MenuTreeBackground.h"
#include "Menus/SettingsMenu.h"
#include "Menus/SimplePlayMenu.h"

#include "Client/Client.h"
#include "Client/Model.h"
#include "Client/PaletteManager.h"
#include "Networking/NetworkManager.h"
#include "Saves/SaveManager.h"
#include "Application/StateManager.h"

#include "Presentation/ContentManager.h"
#include "Presentation/PaletteController.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/Shader.h"

#include "Foundation/Constants.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/GameContext.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/Rectangle.h"

#include "core/PDatabase.h"
#include "core/PFileStream.h"
#include "dialog/MessageBox.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkHandler.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PRenderNode.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"

#include <algorithm>

namespace {

constexpr int32_t kLayerCount = 3;
constexpr int32_t kCharacterCount = 2;
constexpr int32_t kBubbleCount = 2;
constexpr int32_t kCornerCount = 4;
constexpr float kSmallLayoutAspect = 1.501f;
constexpr int32_t kLocalPlay = 0;
constexpr int32_t kStartFromProgress = 1;

// Stencil compare functions and operations of the engine's passes.
constexpr uint32_t kCompareNotEqual = 5;
constexpr uint32_t kCompareAlways = 7;
constexpr uint32_t kKeep = 0;
constexpr uint32_t kReplace = 2;

// Without a game context the display counts as square, which also selects the small layout, since
// 1.0 is below 1.501.
float aspectRatio()
{
    const GameContext* context = getGameContext();
    return context != nullptr ? context->getAspectRatio() : 1.0f;
}

// The scene on top of the client's scene stack for the life of the guard.
class LayerOnTop
{
public:
    explicit LayerOnTop(Scene* scene) { Client::getInstance().pushScene(scene); }
    ~LayerOnTop() { Client::getInstance().popScene(); }
    // A copied guard would pop the scene stack twice for one push.
    LayerOnTop(const LayerOnTop&) = delete;
    LayerOnTop& operator=(const LayerOnTop&) = delete;
};

// One operation serves all three outcomes, so replace writes the reference to each covered pixel
// even where the stencil or depth test fails, and keep leaves the buffer unchanged. A shader
// without a pass is left as it is.
void setStencil(Shader* shader, uint32_t function, uint32_t reference, uint32_t operation)
{
    Ruviv::PShaderGroupPass* pass = shader->getFirstPass();
    if (pass == nullptr) {
        return;
    }
    Ruviv::PStencilSet stencil;
    stencil.function = function;
    stencil.reference = reference;
    stencil.failOperation = operation;
    stencil.depthFailOperation = operation;
    stencil.passOperation = operation;
    pass->setStencilState(true, stencil);
}

// A quad over the whole display at depth z in the top scene, drawn with the instance.
SceneGeometryNode* addFullScreenQuad(float z, Ruviv::PShaderInstance* instance)
{
    Scene* scene = Client::getInstance().getTopScene();
    if (scene == nullptr) {
        return nullptr;
    }
    const float aspect = aspectRatio();
    SceneGeometry quad;
    // At aspect 1.6 the rectangle starts at (-1.6, -1) and measures 3.2 by 2. Its width is fixed
    // here, which is why refitLayers rebuilds the quads when the aspect changes.
    quad.fromRectangles({Rectanglef(-aspect, -1.0f, 2.0f * aspect, 2.0f)}, z);
    SceneGeometryNode* node = scene->addGeometryAsNodeToCurrent(quad, nullptr);
    // Without an instance the quad keeps the shaders it was made with.
    if (node != nullptr && node->renderNode != nullptr && instance != nullptr) {
        Scene::replaceShadersInNodeAndDelete(node->renderNode, instance, true);
        node->shader = nullptr;
    }
    return node;
}

// The backdrop of layer 1: plain white wherever the bubbles did not write 1.
SceneGeometryNode* addBackground()
{
    ContentManager& content = ContentManager::getInstance();
    Shader* shader = content.getPaletteShader("MenuStateBackground", "mesh_vert", "font_frag", false);
    if (shader == nullptr) {
        Log::write("MenuState: the backdrop's shader cannot be made");
        return nullptr;
    }
    // The stencil state sits on the shader's pass, not on the instance made below, so setting it
    // at the first reference is enough. A pixel holding 1 fails the not-equal test and keeps what
    // layer 0 drew; one holding 0 is painted white.
    if (content.isFirstShaderReference(shader)) {
        setStencil(shader, kCompareNotEqual, 1, kKeep);
    }
    Ruviv::PShaderInstance* instance = shader->createShaderInstance();
    if (instance != nullptr) {
        Scene* scene = Client::getInstance().getTopScene();
        Ruviv::PTexture* white = scene != nullptr ? scene->loadTexture("white", 1) : nullptr;
        (void)instance->setParameterTextureByName("texture", instance, white, 0,
                                                  Ruviv::getDefaultLinkHandler());
        (void)instance->setParameterVector4ByName("tint", Vectormath::Aos::Vector4(1.0f, 1.0f, 1.0f, 1.0f),
                                                  0);
    }
    return addFullScreenQuad(MENU_Z_BACKGROUND, instance);
}

// The hidden backdrop of layer 0: the menu palette's three background swatches over the display,
// clearing the stencil to 0 everywhere first.
SceneGeometryNode* addHiddenBackground()
{
    ContentManager& content = ContentManager::getInstance();
    Shader* shader = content.getPaletteShader("MenuStateHiddenBackgroundQuad", "background_vert",
                                              "background_frag", false);
    if (shader == nullptr) {
        Log::write("MenuState: the hidden backdrop's shader cannot be made");
        return nullptr;
    }
    // Always passing, with replace and reference 0, wipes what earlier drawing left in the
    // stencil. A leftover 1 would keep a hole in the white backdrop of layer 1 where no bubble is
    // any more.
    if (content.isFirstShaderReference(shader)) {
        setStencil(shader, kCompareAlways, 0, kReplace);
        if (Ruviv::PShaderGroup* group = shader->getGroup()) {
            group->setDefaultRenderSortPriority(0);
        }
    }
    Ruviv::PShaderInstance* instance = shader->createShaderInstance();
    if (instance != nullptr) {
        // The three swatches share one palette column, so the first one's x serves as the type for
        // all of them and just the y values are passed separately.
        const Vector2 first = getPaletteTexCoord(SHADER_PALETTE_COLUMN, SHADER_SWATCH_DOWN_1);
        const Vector2 second = getPaletteTexCoord(SHADER_PALETTE_COLUMN, SHADER_SWATCH_DOWN_2);
        const Vector2 third = getPaletteTexCoord(SHADER_PALETTE_COLUMN, SHADER_SWATCH_DOWN_3);
        (void)instance->setParameterFloatByName("swatchType", first.x, 0);
        (void)instance->setParameterFloatByName("swatchID1", first.y, 0);
        (void)instance->setParameterFloatByName("swatchID2", second.y, 0);
        (void)instance->setParameterFloatByName("swatchID3", third.y, 0);
    }
    return addFullScreenQuad(MENU_Z_HIDDEN_BACKGROUND_FILL, instance);
}

// The list is emptied too, because setUp appends to these vectors on the next entry and would
// otherwise leave deleted pointers in front of the new ones.
template <typename T> void deleteAll(std::vector<T*>& list)
{
    for (T* item : list) {
        delete item;
    }
    list.clear();
}

} // namespace

// Holds factories instead of menus, so each setUp can build a fresh set that the menu stack then
// owns. The names are the keys showMenu and getMenu look up, and the flag asks for the small
// layout, which the leaderboards alone take into account.
const std::vector<MenuState::MenuEntry>& MenuState::getMenuTable()
{
    static const std::vector<MenuEntry> table = {
        {"mainmenu", [](bool) -> Menu* { return new MainMenu(); }},
        {"creditsmenu", [](bool) -> Menu* { return new CreditsMenu(); }},
        {"leaderboardsmenu", [](bool small) -> Menu* { return new LeaderboardsMenu(small); }},
        {"playmenu", [](bool) -> Menu* { return new SimplePlayMenu(); }},
        {"fancyplaymenu", [](bool) -> Menu* { return new FancyPlayMenu(); }},
        {"settingsmenu", [](bool) -> Menu* { return new SettingsMenu(); }},
    };
    return table;
}

bool MenuState::wantsSmallLayout(float aspect)
{
    return aspect <= kSmallLayoutAspect;
}

MenuState::~MenuState()
{
    // leave nulls the menu stack, so a state that has already been left is not torn down a second
    // time.
    if (menuStack != nullptr) {
        leave();
    }
}

void MenuState::enter()
{
    NetworkManager::getInstance().disconnect();
    setUp();
    hideBubbles();
    // A game start sets this flag and leave does not reset it; still set on the next entry, it
    // would make the first update carry on with the start sequence.
    startingGame = false;
    if (PaletteManager* palettes = Client::getInstance().getPaletteManager()) {
        palettes->setPalettes(MENU_PALETTE, "color-base", 0.0f);
    }
    std::string first = DEBUGGING_FIRST_MENU;
    if (menuStack->getMenu(first) == nullptr) {
        Log::write("MenuState: the first menu \"" + first + "\" is not known; showing \"mainmenu\"");
        first = "mainmenu";
    }
    // A first menu whose layout is there but could not be read offers nothing to choose and no way to
    // play: the player is told which file it is, and the game ends instead of showing an empty screen.
    // (A root without the layout at all, as the program tests' own roots, shows the empty menu.)
    const Menu* menu = menuStack->getMenu(first);
    const std::string layout = getMenuPath(first);
    if (menu != nullptr && menu->getItems().empty() && menu->getToggles().empty() && menu->getSliders().empty() &&
        Ruviv::PFileStream(layout.c_str(), getRootDirectory().c_str(), true).isOpen()) {
        const std::string text = "The menu layout " + layout +
                                 " cannot be read, so there is nothing to choose and the game cannot go on. "
                                 "The log pimloxlog.txt says what is wrong; reinstalling the game's files mends it.";
        Log::write("MenuState: " + text);
        Platform::showAlert(text);
        // This is a request, so the function runs on and still shows the menu below.
        requestOrderlyQuit();
    }
    showMenu(first);
}

void MenuState::makeLayers()
{
    const float aspect = aspectRatio();
    for (int32_t i = 0; i < kLayerCount; ++i) {
        // The databases outlive leave while the scenes do not. On the first entry the size grows
        // from 0 to 3 and each pass creates one; on later entries it is already 3 and the new
        // scenes reuse them.
        if (databases.size() < static_cast<size_t>(kLayerCount)) {
            const std::string name = "MenuLayer" + std::to_string(i) + ".ruvv";
            uint32_t id = 0;
            if (Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id) != Ruviv::PE_RESULT_NO_ERROR) {
                Log::write("MenuState: the layer database " + name + " cannot be created");
            } else {
                // Nothing loads into it from a file: it is ready at once.
                Ruviv::PDatabaseRegistry::getDatabase(id)->setLoaded();
            }
            addDatabase(id);
        }
        scenes.push_back(new Scene(databases[static_cast<size_t>(i)]));
    }
    fitLayersTo(aspect);
}

void MenuState::fitLayersTo(float aspect)
{
    // Remembered so that refitLayers can tell when the display has changed shape.
    layersAspect = aspect;
    for (Scene* scene : scenes) {
        LayerOnTop top(scene);
        if (Ruviv::PCameraNode* camera = scene->getCamera()) {
            camera->setOrthographic(-aspect, aspect, -aspect, aspect);
            camera->lookAt(Vectormath::Aos::Point3(0.0f, 0.0f, 30.0f),
                           Vectormath::Aos::Point3(0.0f, 0.0f, 0.0f),
                           Vectormath::Aos::Vector3(0.0f, 1.0f, 0.0f));
        }
    }
}

void MenuState::refitLayers()
{
    // The window may get its final size after the state was entered (a start-up resize); the layers'
    // projections and full-screen quads follow the display, or the front end would be drawn squeezed.
    const float aspect = aspectRatio();
    // An exact comparison is enough here, because the stored value came from the same aspectRatio
    // call and stays equal until the display changes.
    if (aspect == layersAspect) {
        return;
    }
    fitLayersTo(aspect);
    destroyGeometryNode(hiddenBackgroundNode);
    destroyGeometryNode(backgroundNode);
    {
        // A new quad goes into whichever scene is on top, so each layer is pushed in turn before
        // its backdrop is made.
        LayerOnTop top(scenes[0]);
        hiddenBackgroundNode = addHiddenBackground();
    }
    LayerOnTop top(scenes[1]);
    backgroundNode = addBackground();
}

// Builds the state from the bottom layer up. The scenes must exist before any guard can push them,
// and the layer 0 block closes before layer 1 is pushed, so each object is made with its own layer
// on top. The entry flag is set again because stopCharacters clears it.
void MenuState::setUp()
{
    menuStack = new MenuStack();
    charactersMayEnter = true;
    makeLayers();
    {
        LayerOnTop top(scenes[0]);
        hiddenBackgroundNode = addHiddenBackground();
        treeBackground = new MenuTreeBackground();
        for (int32_t i = 0; i < kBubbleCount; ++i) {
            bubbles.push_back(new MenuBubble(i));
        }
    }
    {
        LayerOnTop top(scenes[1]);
        backgroundNode = addBackground();
    }
    // This guard lasts to the end of the function, so the menus, whose layouts addMenu loads at
    // once, are also made with layer 2 on top.
    LayerOnTop top(scenes[2]);
    for (int32_t i = 0; i < kCharacterCount; ++i) {
        characters.push_back(new MenuDude(i));
    }
    const bool small = wantsSmallLayout(aspectRatio());
    for (const MenuEntry& entry : getMenuTable()) {
        menuStack->addMenu(entry.name, entry.make(small));
    }
}

// Destroys the content before the scenes that hold it, so the scenes go last. The nulled menu
// stack turns update, showMenu, back and getMenu into no-ops until the next setUp.
void MenuState::leave()
{
    destroyGeometryNode(backgroundNode);
    backgroundNode = nullptr;
    delete treeBackground;
    treeBackground = nullptr;
    delete menuStack;
    menuStack = nullptr;
    destroyGeometryNode(hiddenBackgroundNode);
    hiddenBackgroundNode = nullptr;
    deleteAll(bubbles);
    deleteAll(characters);
    deleteAll(scenes);
}

void MenuState::update(float dt)
{
    if (menuStack == nullptr) {
        return;
    }
    // Comes first, so the rest of the update already works with layers that match the display.
    refitLayers();
    {
        LayerOnTop top(scenes[2]);
        // Runs before the menus, so the characters look at the selection as the previous update
        // left it.
        updateCharacters(dt);
        menuStack->update(dt);
    }
    {
        LayerOnTop top(scenes[1]);
        for (MenuBubble* bubble : bubbles) {
            bubble->update(dt);
        }
    }
    treeBackground->update(dt);
    if (startingGame) {
        // Comes last, when both guards have popped their layers and the loops over characters and
        // bubbles are done, because this step may start the game.
        stepGameStart();
    }
}

// Points each character at the selected item, or at the origin while no menu is shown, and then
// advances it. The idle test follows the update, so a figure that has just become idle can be sent
// in again in the same frame.
void MenuState::updateCharacters(float dt)
{
    Menu* current = menuStack->getCurrentMenu();
    for (MenuDude* character : characters) {
        character->setLookTarget(current != nullptr ? current->getSelectedItemPosition()
                                                    : Vector2(0.0f, 0.0f));
        character->update(dt);
        if (charactersMayEnter && character->isIdle()) {
            sendIdleCharacterIn(*character);
        }
    }
}

void MenuState::sendIdleCharacterIn(MenuDude& character)
{
    // A corner no character holds, the idle one's own last corner included, so the two never walk
    // in from the same place.
    std::vector<int32_t> free;
    for (int32_t corner = 0; corner < kCornerCount; ++corner) {
        const bool taken = std::any_of(characters.begin(), characters.end(), [corner](const MenuDude* other) {
            return other->getCorner() == corner;
        });
        if (!taken) {
            free.push_back(corner);
        }
    }
    if (!free.empty()) {
        // Two characters hold at most two of the four corners, so two or three remain. With
        // corners 0 and 3 held the list is 1, 2, and a draw of 1 picks corner 2.
        character.enterFromCorner(free[static_cast<size_t>(randomBelow(static_cast<int32_t>(free.size())))]);
    }
}

// Called on each update of a game start. The first bubble's scale triggers the fall of both
// characters, and the first character alone decides when the game begins.
void MenuState::stepGameStart()
{
    if (bubbles[0]->hasReachedFallScale()) {
        for (MenuDude* character : characters) {
            // The trigger stays true over many frames, so without this test the falling state
            // would be set anew in each of them.
            if (!character->isFalling()) {
                character->startFalling();
            }
        }
    }
    if (characters[0]->hasFallenOut()) {
        SaveManager& saves = SaveManager::getInstance();
        // The saves are read again before the furthest level is taken from them, so the game
        // starts from the stored progress.
        saves.reloadAll();
        StateManager::getInstance().startGame(kLocalPlay, saves.getFurthestLevel(), kStartFromProgress,
                                              false);
    }
}

// The switch is not immediate: the stack makes it in a later update, after the current menu has
// hidden. Before setUp and after leave the request is dropped.
void MenuState::showMenu(const std::string& name)
{
    if (menuStack != nullptr) {
        menuStack->showMenu(name);
    }
}

void MenuState::back()
{
    if (menuStack != nullptr) {
        menuStack->back();
    }
}

Menu* MenuState::getMenu(const std::string& name)
{
    return menuStack != nullptr ? menuStack->getMenu(name) : nullptr;
}

void MenuState::reloadCurrentMenu()
{
    if (menuStack == nullptr) {
        return;
    }
    // Layer 2 goes on top as it does in setUp and update, so whatever the menu makes while
    // reloading lands in the same scene as before.
    LayerOnTop top(scenes[2]);
    menuStack->reloadCurrent();
}

// Player 0 floats at the first position and the other character at the second.
void MenuState::placeCharacters(const Vector2& first, const Vector2& second)
{
    for (MenuDude* character : characters) {
        character->startFloating(character->getPlayerIndex() == 0 ? first : second);
    }
}

// Exchanges the places of the two characters, including float target and centre, so each takes
// over the other's floating motion and not just its spot.
void MenuState::swapCharacters()
{
    if (characters.size() < 2) {
        return;
    }
    MenuDude& a = *characters[0];
    MenuDude& b = *characters[1];
    // All six values are read before anything is written. With a at x -1 and b at x 1, reading a's
    // position after its move would give 1, and b would stay where it was.
    const Vector2 p0 = a.getPosition();
    const Vector2 p1 = b.getPosition();
    const Vector2 t0 = a.getFloatTarget();
    const Vector2 t1 = b.getFloatTarget();
    const Vector2 c0 = a.getFloatCentre();
    const Vector2 c1 = b.getFloatCentre();
    a.moveTo(p1);
    b.moveTo(p0);
    a.setFloatTarget(t1);
    b.setFloatTarget(t0);
    a.setFloatCentre(c1);
    b.setFloatCentre(c0);
    // A step of 0 puts the eyes on the moved figures at once without advancing them in time.
    a.updateEyes(0.0f);
    b.updateEyes(0.0f);
}

void MenuState::endFloating()
{
    for (MenuDude* character : characters) {
        character->stopFloating();
    }
    for (MenuBubble* bubble : bubbles) {
        bubble->hide();
    }
}

void MenuState::showBubble(int32_t i, const Vector2& position)
{
    // An index outside the list is ignored: 2 with two bubbles, -1, or any index while nothing is
    // set up and the list is empty.
    if (i >= 0 && static_cast<size_t>(i) < bubbles.size()) {
        bubbles[static_cast<size_t>(i)]->show(position);
    }
}

void MenuState::setBubbleOpaque(int32_t i)
{
    if (i >= 0 && static_cast<size_t>(i) < bubbles.size()) {
        bubbles[static_cast<size_t>(i)]->setOpaque();
    }
}

void MenuState::setBubbleTransparent(int32_t i)
{
    if (i >= 0 && static_cast<size_t>(i) < bubbles.size()) {
        bubbles[static_cast<size_t>(i)]->setTransparent();
    }
}

void MenuState::hideBubbles()
{
    for (MenuBubble* bubble : bubbles) {
        bubble->hide();
    }
}

// Starts the sequence and returns at once; from then on update calls stepGameStart each frame,
// which waits for the first bubble to grow far enough.
void MenuState::startGameSequence()
{
    if (menuStack != nullptr) {
        menuStack->hideCurrent();
    }
    startingGame = true;
    for (MenuBubble* bubble : bubbles) {
        bubble->startGrowing();
    }
}

void MenuState::stopCharacters()
{
    // Without this, updateCharacters would send a figure back in as soon as it was idle again. The
    // next setUp allows entering once more.
    charactersMayEnter = false;
    for (MenuDude* character : characters) {
        character->walkAway();
    }
}

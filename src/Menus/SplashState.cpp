#include "Menus/SplashState.h"

#include "Menus/detail/PopupLayer.h"

#include "Saves/SaveManager.h"
#include "Application/MenuInputManager.h"
#include "Application/SoundManager.h"
#include "Application/StateManager.h"

#include "Presentation/ContentManager.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/Log.h"

#include "render/PRenderNode.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"

#include <string>

namespace {

// The screens are drawn for this shape and fill the window's height.
constexpr float kScreenAspect = 16.0f / 9.0f;
// The black behind the screens, which fills the window beside a screen narrower than the window.
constexpr float kBackgroundDepth = -1.0f;
constexpr float kFirstBlankDuration = 0.2f;
// Time left below this counts as none: a phase's seconds counted down in frame times would otherwise
// keep a rounding rest and last a frame longer.
constexpr float kTimeLeftEpsilon = 1.0e-4f;

// The window's height is 2 units through the camera below.
Rectanglef fullScreenRectangle()
{
    const float w = kScreenAspect * 2.0f;
    return Rectanglef(-w / 2.0f, -1.0f, w, 2.0f);
}

} // namespace

SplashState::SplashState() = default;

SplashState::~SplashState()
{
    destroyQuads();
}

bool SplashState::isAudioLoading() const
{
    const SoundManager* sound = getSoundManager();
    return sound != nullptr && sound->isLoading();
}

bool SplashState::isAnyButtonDown() const
{
    return MenuInputManager::getInstance().isAnyMenuButtonDown();
}

void SplashState::enter()
{
    timer = 0.0f;
    if (databases.empty()) {
        // In the game root's folder, as every popup's database (the shared helper marks it loaded).
        const uint32_t id = openPopupDatabase("splashstate.ruvv", *this);
        scene = std::make_unique<Scene>(id);
    }
    const uint32_t id = databases.front();
    Ruviv::PDatabase* database = lockDatabase(id, kDatabaseExclusive);
    Ruviv::PRootNode* root = scene->getRootNode();
    if (database == nullptr || root == nullptr) {
        unlockDatabase(id);
        phase = kPhaseDone;
        return;
    }
    fitCamera();
    background = Scene::addTexturedQuad(database, root, SPLASHSCREEN_BLANK,
                                        Rectanglef(-10.0f, -2.0f, 20.0f, 4.0f), kBackgroundDepth);
    for (const std::string& texture : {SPLASHSCREEN_SCREEN1, SPLASHSCREEN_SCREEN2}) {
        // A screen whose picture the game lacks is left out rather than shown as an empty white quad.
        if (ContentManager::getInstance().getTexture(texture) == nullptr) {
            Log::write("SPLASH: no texture \"" + texture + "\"; its screen is left out");
            continue;
        }
        screens.push_back(Scene::addTexturedQuad(database, root, texture, fullScreenRectangle()));
    }
    blank = Scene::addTexturedQuad(database, root, SPLASHSCREEN_BLANK, fullScreenRectangle());
    for (SceneGeometryNode* screen : screens) {
        hide(screen);
    }
    show(blank);
    timer = kFirstBlankDuration;
    // A button held while the state starts does not count as a press.
    buttonHeld = true;
    phase = kPhaseFirstBlank;
    currentScreen = 0;
    unlockDatabase(id);
}

// Seen through this camera, as through the popups', the window spans -aspect..aspect across and -1..1
// up (the camera divides its vertical bounds by the aspect). The window's size can become known after
// the state is entered, so the camera follows it every update.
void SplashState::fitCamera()
{
    Ruviv::PCameraNode* camera = scene != nullptr ? scene->getCamera() : nullptr;
    if (camera == nullptr) {
        return;
    }
    const float aspect = popupAspectRatio();
    camera->setIsPerspective(false);
    camera->setOrthographic(-aspect, aspect, -aspect, aspect);
    camera->lookAt(Vectormath::Aos::Point3(0.0f, 0.0f, 30.0f), Vectormath::Aos::Point3(0.0f, 0.0f, 0.0f),
                   Vectormath::Aos::Vector3(0.0f, 1.0f, 0.0f));
}

void SplashState::show(SceneGeometryNode* node)
{
    Ruviv::PRootNode* root = scene != nullptr ? scene->getRootNode() : nullptr;
    if (node != nullptr && node->renderNode != nullptr && root != nullptr) {
        node->detach();
        (void)root->addChild(node->renderNode);
    }
}

void SplashState::hide(SceneGeometryNode* node)
{
    if (node != nullptr) {
        node->detach();
    }
}

bool SplashState::isScreenShown(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= screens.size()) {
        return false;
    }
    const SceneGeometryNode* node = screens[static_cast<size_t>(index)];
    return node != nullptr && node->renderNode != nullptr && node->renderNode->getParent() != nullptr;
}

bool SplashState::isBlankShown() const
{
    return blank != nullptr && blank->renderNode != nullptr && blank->renderNode->getParent() != nullptr;
}

void SplashState::update(float dt)
{
    ContentManager& content = ContentManager::getInstance();
    if (!content.isPreloadFinished()) {
        content.preloadStep();
    }
    if (phase == kPhaseDone && isAudioLoading()) {
        return;
    }
    fitCamera();
    const bool pressed = isAnyButtonDown();
    if (pressed && !buttonHeld && static_cast<size_t>(currentScreen) < screens.size()) {
        if (SPLASHSCREEN_SKIP_SCREEN_ON_BUTTON_PRESS) {
            phase = kPhaseScreen;
            timer = 0.0f;
        } else {
            timer = SPLASHSCREEN_REDUCED_SCREEN_DURATION;
        }
    }
    buttonHeld = pressed;
    timer -= dt;
    if (timer > kTimeLeftEpsilon) {
        return;
    }
    const size_t index = static_cast<size_t>(currentScreen);
    switch (phase) {
    case kPhaseFirstBlank:
    case kPhaseBlank:
        hide(blank);
        if (index < screens.size()) {
            show(screens[index]);
        }
        timer = phase == kPhaseFirstBlank ? SPLASHSCREEN_ESRB_DURATION : SPLASHSCREEN_SCREEN_DURATION;
        phase = kPhaseScreen;
        break;
    case kPhaseScreen:
        if (index < screens.size()) {
            hide(screens[index]);
        }
        show(blank);
        timer = SPLASHSCREEN_BLACK_DURATION;
        ++currentScreen;
        phase = static_cast<size_t>(currentScreen) >= screens.size() ? kPhaseDone : kPhaseBlank;
        break;
    case kPhaseDone:
        SaveManager::getInstance().reloadAll();
        (void)StateManager::getInstance().changeState(kMenuStateId);
        break;
    default:
        break;
    }
}

void SplashState::destroyQuads()
{
    for (SceneGeometryNode* screen : screens) {
        destroyGeometryNode(screen);
    }
    screens.clear();
    destroyGeometryNode(blank);
    blank = nullptr;
    destroyGeometryNode(background);
    background = nullptr;
}

void SplashState::leave()
{
    destroyQuads();
    scene.reset();
    releaseDatabases();
}

/*
 * Draws an overlay quad across the camera's view with the "cave" shader and fades it in and out.
 * The constructor builds the quad, its shader instance and its node, which stays out of the scene
 * until show attaches it and starts the fade. Each update while active places the quad, passes the
 * characters' screen positions to the shader and moves the fade. hide only turns the fade round;
 * the node leaves the scene once the fade reaches zero.
 */
#include "Presentation/Cave.h"

#include "Presentation/ClientServices.h"
#include "Presentation/ContentManager.h"
#include "Presentation/PaletteController.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/Shader.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/GameContext.h"

#include "core/PLinkHandler.h"
#include "render/PRenderNode.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"

#include <algorithm>

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// The quad before scaling: 250 units wide and high, its top-left corner at the origin.
constexpr float kQuadSize = 250.0f;
// The engine's blend factors SRC_ALPHA and ONE_MINUS_SRC_ALPHA, its depth function LESS, its wrap mode
// clamp to edge and its nearest filter.
constexpr uint32_t kBlendSourceAlpha = 6;
constexpr uint32_t kBlendOneMinusSourceAlpha = 7;
constexpr uint32_t kDepthLess = 1;
constexpr uint32_t kClampToEdge = 2;
constexpr uint32_t kNearest = 0;
// The group's sort priority -1, as the engine keeps it.
constexpr uint32_t kSortPriority = 0xFFFFFFFFu;
// The prefixes of the two characters' parameters, by client slot.
constexpr const char* kCharacterPrefixes[2] = {"pim", "lox"};

float aspectRatio()
{
    const GameContext* context = getGameContext();
    return context != nullptr ? context->getAspectRatio() : 1.0f;
}

// The pass states and the group parameters of a "cave" shader made just now.
void setUpShader(Shader& shader, Scene& scene)
{
    Ruviv::PShaderGroup* group = shader.getGroup();
    Ruviv::PShaderGroupPass* pass = shader.getFirstPass();
    if (group == nullptr || pass == nullptr) {
        return;
    }
    // The overlay neither tests nor writes depth, so it covers what is already drawn and blocks
    // nothing drawn later.
    pass->setDepthTestState(false, kDepthLess);
    pass->setDepthWriteState(false);
    pass->setBlendState(true, kBlendSourceAlpha, kBlendOneMinusSourceAlpha);
    pass->setAlphaTestState(true, Ruviv::kCompareAlways, 0.0f);
    group->setDefaultRenderSortPriority(kSortPriority);
    Ruviv::PTexture* palette = scene.loadTexture(PALETTES_DEFAULT, kClampToEdge, -1, false);
    if (palette != nullptr) {
        // A magnified lookup then returns one palette texel instead of a mix of neighbouring
        // colours.
        palette->setMagFilter(kNearest);
        static_cast<void>(
            group->setParameterTextureByName("basePalette", group, palette, 0, Ruviv::getDefaultLinkHandler()));
    }
    const Vector2 pim = getPaletteTexCoord(PALETTES_COORDINATE_PIM_X, PALETTES_COORDINATE_TUK_Y);
    const Vector2 lox = getPaletteTexCoord(PALETTES_COORDINATE_LOX_X, PALETTES_COORDINATE_TUK_Y);
    static_cast<void>(group->setParameterFloatByName("pimColorX", pim.x, 0));
    static_cast<void>(group->setParameterFloatByName("loxColorX", lox.x, 0));
    // Both coordinates were taken with the same row constant, so one y serves both characters.
    static_cast<void>(group->setParameterFloatByName("tukColorY", pim.y, 0));
}

} // namespace

Cave::Cave()
{
    Scene* scene = SceneStack::getInstance().getTopScene();
    if (scene == nullptr) {
        return;
    }
    SceneGeometry geometry;
    geometry.fromRectangles({Rectanglef(0.0f, 0.0f, kQuadSize, kQuadSize)}, 0.0f);
    ContentManager& content = ContentManager::getInstance();
    Shader* shader = content.getShader("cave", "cave_vert", "cave_frag", false);
    if (shader == nullptr) {
        return;
    }
    // The pass states and group parameters belong to the shared shader, so they are set at its
    // first reference and later ones reuse them.
    if (content.isFirstShaderReference(shader)) {
        setUpShader(*shader, *scene);
    }
    instance = shader->createShaderInstance();
    setFloat("aspect", aspectRatio());
    setFloat("transition", 0.0f);
    node.reset(scene->addGeometryAsNode(geometry, instance, DRAW_ORDER_CAVE_OVERLAY, true));
    // Adding the geometry also puts the node in the scene; detaching it keeps the quad undrawn
    // until show.
    if (node != nullptr) {
        node->detach();
    }
}

Cave::~Cave() = default;

void Cave::show()
{
    if (active) {
        return;
    }
    // Set before the checks below, so the fade still advances when there is no scene or node to
    // attach to.
    active = true;
    state = kFadingIn;
    Scene* scene = SceneStack::getInstance().getTopScene();
    if (scene == nullptr || node == nullptr || node->renderNode == nullptr) {
        return;
    }
    const uint32_t database = scene->getDatabaseHandle(DRAW_ORDER_CAVE_OVERLAY);
    if (lockDatabase(database, kDatabaseExclusive) != nullptr) {
        static_cast<void>(scene->getRootNode(DRAW_ORDER_CAVE_OVERLAY)->addChild(node->renderNode));
    }
    unlockDatabase(database);
}

void Cave::hide()
{
    if (active) {
        // The fade goes on from its current value: hidden at 0.4, it falls from 0.4 to 0 without a
        // jump.
        state = kFadingOut;
    }
}

void Cave::update(float dt)
{
    if (!active) {
        return;
    }
    ClientServices& client = getClientServices();
    Scene* scene = SceneStack::getInstance().getTopScene();
    const float zoom = client.getCameraZoom();
    // Without a camera the quad stays where it was last placed.
    if (scene != nullptr && scene->getCamera() != nullptr && zoom > 0.0f && node != nullptr &&
        node->renderNode != nullptr) {
        const Vector3 eye = scene->getCamera()->getLocalMatrix().getTranslation();
        const float half = zoom / 2.0f;
        // Keeps the quad's size in proportion to the view: at twice CAMERA_ZOOM it is 500 units
        // wide.
        const float scale = zoom / CAMERA_ZOOM;
        Matrix4 placement = Matrix4::scale(Vector3(scale));
        // The quad's origin is its top-left corner, so it goes half a view left of and above the
        // eye: at zoom 200 and aspect 2, 100 left and 50 up.
        placement.setTranslation(Vector3(eye.getX() - half, eye.getY() + half / aspectRatio(), 0.0f));
        node->renderNode->setLocalMatrix(placement);
        setFloat("zoom", zoom);
    }
    for (int32_t slot = 0; slot < 2; ++slot) {
        const std::string prefix = kCharacterPrefixes[slot];
        float x = kAbsentPosition;
        float y = kAbsentPosition;
        if (client.getCharacterScreenPosition(slot, x, y)) {
            setFloat((prefix + "Fluctuation").c_str(), client.getCharacterPhaseSine(slot));
        } else {
            // Whatever the failed query left in x and y is overwritten, so the shader gets the
            // absent position; the fluctuation keeps its last value.
            x = y = kAbsentPosition;
        }
        setPosition((prefix + "Position").c_str(), x, y);
    }
    if (state == kFadingIn) {
        fadeBy(1.0f, dt);
    } else if (state == kFadingOut) {
        fadeBy(-1.0f, dt);
    }
}

void Cave::fadeBy(float direction, float dt)
{
    // The duration is that of a full fade: if it were 2 s, a dt of 0.5 would move the fade by
    // 0.25.
    fade = std::clamp(fade + direction * dt / CAVE_FADE_DURATION, 0.0f, 1.0f);
    setFloat("transition", fade);
    // The clamp returns the bounds themselves, so the exact comparisons hold at both ends.
    if (fade == 1.0f) {
        state = kShown;
    } else if (fade == 0.0f) {
        state = kHidden;
        if (node != nullptr) {
            node->detach();
        }
        // Stops further updates and lets the next show attach the node again.
        active = false;
    }
}

void Cave::setFloat(const char* name, float value)
{
    if (instance != nullptr) {
        static_cast<void>(instance->setParameterFloatByName(name, value, 0));
    }
}

void Cave::setPosition(const char* name, float x, float y)
{
    if (instance != nullptr) {
        static_cast<void>(instance->setParameterVector4ByName(name, Vector4(x, y, 0.0f, 0.0f), 0));
    }
}

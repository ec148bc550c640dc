/*
 * Animates bubbles with three overlapping ripples and prepares the shaders of the gravity leak,
 * level select and menu variants. The helpers at the top obtain a shader by name and make an
 * instance of it; the base controller puts that instance on the model and keeps the ripple clock.
 * Each update retires finished wobbles, adds new ones and passes on the time, the start times, the
 * origins and the bubble's projected centre. Stencil, aspect, texture and tint are set on the
 * shader's group or pass instead, which outlast a single controller.
 */
#include "Presentation/BubblePaletteControllers.h"

#include "Presentation/PaletteTarget.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"
#include "Presentation/Shader.h"

#include "Foundation/Color.h"
#include "Foundation/Constants.h"
#include "Foundation/Random.h"

#include "core/PLinkHandler.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"

#include <algorithm>
#include <numbers>

namespace {

using Vectormath::Aos::Vector4;

// Has to stay 3: update reads wobbles[0] to wobbles[2] and packs them into the first three
// components of a vector.
constexpr size_t kWobbleCount = 3;
constexpr uint32_t kClampToEdge = 2;

void setGroupAspect(const Shader* shader)
{
    if (shader != nullptr && shader->getGroup() != nullptr) {
        (void)shader->getGroup()->setParameterFloatByName("aspect", getDisplayAspect(), 0);
    }
}

// Null for a part other than 0 or 1; the controller's constructor checks the same range before it
// sets the swatches.
Ruviv::PShaderInstance* gravityLeakInstance(int32_t part)
{
    if (part != 0 && part != 1) {
        return nullptr;
    }
    bool first = false;
    Shader* shader = PaletteController::obtainShader(std::string("gravityLeakPaletteController") + partSuffix(part),
                                                     "bubble_vert", "background_frag", true, first);
    // Pass and group state is shared by the instances made from this shader, so it is set once,
    // when the shader is first obtained.
    if (first) {
        setStencilEqual(shader->getFirstPass(), part == 0 ? 0 : 255);
        setGroupAspect(shader);
    }
    return shader != nullptr ? shader->createShaderInstance() : nullptr;
}

// The group's texture and tint, which the bubble program multiplies: without them it draws black. Set
// on every bubble made, as the menu bubbles do, since the texture lives in the top scene's database
// while the group outlives it: a hub loaded again gets a texture of its own scene.
void setTextureAndTint(Shader* shader, const char* textureName, const Vector4& tint)
{
    Ruviv::PShaderGroup* group = shader != nullptr ? shader->getGroup() : nullptr;
    if (group == nullptr) {
        return;
    }
    Scene* scene = SceneStack::getInstance().getTopScene();
    // Without a top scene the texture parameter is set to null instead of keeping its former
    // value.
    Ruviv::PTexture* texture = scene != nullptr ? scene->loadTexture(textureName, kClampToEdge) : nullptr;
    (void)group->setParameterTextureByName("texture", group, texture, 0, Ruviv::getDefaultLinkHandler());
    (void)group->setParameterVector4ByName("tint", tint, 0);
}

// The stencil reference is state of the pass, not of an instance, so the shader's name includes
// the stencil value as well as the part: bubbles with different values must not share a pass.
Ruviv::PShaderInstance* levelSelectInstance(int32_t part, int32_t stencilValue)
{
    bool first = false;
    Shader* shader = PaletteController::obtainShader(
        std::string("levelSelectBubblePaletteController") + partSuffix(part) + std::to_string(stencilValue),
        "bubble_vert", "black_frag", false, first);
    // The inside of the bubble, which its level's decorations show through, in the colour of its texture.
    setTextureAndTint(shader, "level_bubble", Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    if (first) {
        Ruviv::PShaderGroupPass* pass = shader->getFirstPass();
        setStencil(pass, part == 0 ? kCompareLess : kCompareGreater, static_cast<uint32_t>(stencilValue),
                   kStencilReplace);
        if (shader->getGroup() != nullptr) {
            shader->getGroup()->setInstancesRequireSorting(true);
        }
        setGroupAspect(shader);
        if (pass != nullptr) {
            // With the depth test off, the stencil comparison decides where the bubble shows,
            // whatever was drawn in front of it.
            pass->setDepthTestState(false, kCompareLess);
        }
    }
    Ruviv::PShaderInstance* made = shader != nullptr ? shader->createShaderInstance() : nullptr;
    if (made != nullptr) {
        made->setRenderSortPriority(kLastSortPriority);
    }
    return made;
}

// Leaves the first-use flag unread: texture, tint and aspect are set again on every call. Colour
// channels go from 0 to 255 down to 0 to 1, so 51 becomes 0.2, and the tint's alpha is fixed at 1.
Shader* menuBubbleShader(int32_t index)
{
    bool first = false;
    Shader* shader = PaletteController::obtainShader("menububblepalettecontroller" + std::to_string(index),
                                                     "bubble_vert", "black_frag", false, first);
    if (shader == nullptr || shader->getGroup() == nullptr) {
        return shader;
    }
    const Color colour(MENU_BUBBLE_COLOR, 255);
    setTextureAndTint(shader, "radial_gradient",
                      Vector4(colour.red() / 255.0f, colour.green() / 255.0f, colour.blue() / 255.0f, 1.0f));
    setGroupAspect(shader);
    return shader;
}

} // namespace

BubblePaletteController::BubblePaletteController(PaletteTarget& model, Ruviv::PShaderInstance* bubbleInstance)
    : owner(&model)
{
    instance = bubbleInstance;
    // The bubble program takes other streams than the model's own shader: without binding them again
    // the render instances keep no position stream and draw nothing.
    putOn(model.getRootNode(), true);
    // Each new wobble is placed by the end of those already listed, so they have to be added one
    // after another.
    while (wobbles.size() < kWobbleCount) {
        addWobble();
    }
    setFloat("maxAmplitude", GRAVITY_LEAKS_RIPPLE_AMPLITUDE_UNOCCUPIED);
    effect = makeWobbleEffect(model);
}

BubblePaletteController::~BubblePaletteController()
{
    delete effect;
}

// Clock and wobbles are replaced together because the start times are measured on that clock. A
// list shorter than three is topped up by the next update; of a longer one only the first three
// reach the shader.
void BubblePaletteController::setWobbles(float newTime, std::vector<Wobble> newWobbles)
{
    time = newTime;
    wobbles = std::move(newWobbles);
}

void BubblePaletteController::addWobble()
{
    const float duration = GRAVITY_LEAKS_RIPPLE_DURATION;
    float latest = 0.0f;
    for (const Wobble& wobble : wobbles) {
        latest = std::max(latest, wobble.start + duration);
    }
    // The second bound is the latest end less the part of a ripple that may not overlap. With a
    // duration of 2 and an overlap of 0.25, a wobble running from 8 to 10 gives 10 - 0.75 * 2 =
    // 8.5, half a second after its start.
    const float start =
        randomFloat(time, latest - (1.0f - GRAVITY_LEAKS_RIPPLE_OVERLAP_TIME) * duration);
    const float origin = randomFloat(-std::numbers::pi_v<float>, std::numbers::pi_v<float>);
    wobbles.push_back({start, origin});
}

void BubblePaletteController::update(float dt)
{
    Scene* scene = SceneStack::getInstance().getTopScene();
    Ruviv::PCameraNode* camera = scene != nullptr ? scene->getCamera() : nullptr;
    Ruviv::PNode* root = owner->getRootNode();
    if (camera != nullptr && root != nullptr) {
        root->updateGlobalMatrix();
        const Vectormath::Aos::Vector3 position = owner->getPosition();
        const Vector4 clip =
            camera->getViewProjection() * Vector4(position.getX(), -position.getY(), position.getZ(), 1.0f);
        // Dividing by w gives the centre in normalised device coordinates: x 2 and y -1 with w 4
        // become 0.5 and -0.25. When w is 0 the division is skipped and the centre sent earlier
        // stays.
        if (clip.getW() != 0.0f) {
            setVector("center", Vector4(clip.getX() / clip.getW(), clip.getY() / clip.getW(), 0.0f, 0.0f));
        }
    }
    time += dt;
    const float duration = GRAVITY_LEAKS_RIPPLE_DURATION;
    // Finished wobbles go before the refill, so that at least three are present when they are
    // indexed below.
    std::erase_if(wobbles, [&](const Wobble& wobble) { return wobble.start + duration <= time; });
    while (wobbles.size() < kWobbleCount) {
        addWobble();
    }
    // Moves the clock and the starts back by the same amount, which keeps the floats small and
    // precise over a long run without changing any ripple. Time 7.5 with starts 7, 8 and 8.4
    // becomes time 0.5 with starts 0, 1 and 1.4.
    float earliest = time;
    for (const Wobble& wobble : wobbles) {
        earliest = std::min(earliest, wobble.start);
    }
    if (earliest > 0.0f) {
        time -= earliest;
        for (Wobble& wobble : wobbles) {
            wobble.start -= earliest;
        }
    }
    setFloat("time", time);
    setVector("wobblesStartTimes", Vector4(wobbles[0].start, wobbles[1].start, wobbles[2].start, 1.0f));
    setVector("wobblesStartOrigins", Vector4(wobbles[0].origin, wobbles[1].origin, wobbles[2].origin, 1.0f));
    if (effect != nullptr) {
        effect->update(dt);
    }
}

GravityLeakPaletteController::GravityLeakPaletteController(PaletteTarget& model, int32_t part)
    : BubblePaletteController(model, gravityLeakInstance(part))
{
    if (part != 0 && part != 1) {
        return;
    }
    // The swatch type is the x of the palette's shader column, and the three swatch IDs are the y
    // of this part's background rows, so together they address three palette cells.
    setFloat("swatchType", getPaletteTexCoord(SHADER_PALETTE_COLUMN, 1).x);
    const char* names[3] = {"swatchID1", "swatchID2", "swatchID3"};
    for (int32_t i = 0; i < 3; ++i) {
        setFloat(names[i], getPaletteTexCoord(SHADER_PALETTE_COLUMN, backgroundRow(part, i)).y);
    }
}

LevelSelectBubblePaletteController::LevelSelectBubblePaletteController(PaletteTarget& model, int32_t part,
                                                                       int32_t stencilValue)
    : BubblePaletteController(model, levelSelectInstance(part, stencilValue))
{
}

MenuBubblePaletteController::MenuBubblePaletteController(PaletteTarget& model, int32_t index)
    : BubblePaletteController(model, nullptr)
{
    // The base constructor ran with a null instance, so its putOn and amplitude steps are repeated
    // here once the real instance exists.
    shader = menuBubbleShader(index);
    instance = shader != nullptr ? shader->createShaderInstance() : nullptr;
    putOn(model.getRootNode(), true);
    setFloat("maxAmplitude", GRAVITY_LEAKS_RIPPLE_AMPLITUDE_UNOCCUPIED);
    Ruviv::PShaderGroupPass* pass = shader != nullptr ? shader->getFirstPass() : nullptr;
    if (pass != nullptr) {
        // The comparison passes everywhere and all three outcomes replace, so the bubble writes 1
        // to the stencil over its whole shape, even where the depth test hides it.
        Ruviv::PStencilSet stencil;
        stencil.function = kCompareAlways;
        stencil.reference = 1;
        stencil.failOperation = kStencilReplace;
        stencil.depthFailOperation = kStencilReplace;
        stencil.passOperation = kStencilReplace;
        pass->setStencilState(true, stencil);
    }
}

/*
 * Turns decoration settings into models in the top scene, then moves and shades those models frame
 * by frame. DecorationObjects owns one chunk's decorations; its createAll either builds them at
 * once or only stores the offset, and its update then builds one a frame. That update makes a
 * single DecorationFrame and passes it along, so the camera and the players are read once for the
 * whole chunk. Within a decoration the cloud drift runs first, the parallax places the model from
 * it, and a mask's layer or the shader values come last. Until create has made a model, a
 * decoration's update returns at once.
 */
#include "Levels/DecorationObjects.h"

#include "Levels/DecorationSets.h"
#include "Levels/Level.h"

#include "Application/LevelGameQueries.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/DecorationModel.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/SaveServices.h"
#include "Foundation/StringUtils.h"

#include "render/PShaderInstance.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// The start kind of a level entered through limbo.
constexpr int32_t kLimboStartKind = 4;
// The wrap mode "repeat" of the decorations' gradient texture.
constexpr uint32_t kRepeat = 1;

// The order must match the ShaderParameter enum: updateShader stores the lookup of name i in
// shaderParameters[i], and the setters read that slot back by its enum value.
constexpr const char* kShaderParameterNames[DecorationObject::kShaderParameterCount] = {
    "caveEnabled", "zoom", "pimPosition", "loxPosition", "pimFluctuation", "loxFluctuation"};

// Model names already reported as missing; the main thread's, so each is logged once per run.
std::set<std::string>& missingModels()
{
    static std::set<std::string> names;
    return names;
}

// Null when the model has no controller or the controller has no instance; setFloat and setVector
// accept that null and write nothing.
Ruviv::PShaderInstance* shaderInstanceOf(const DecorationModel& model)
{
    const PaletteController* controller = model.getPaletteController();
    return controller != nullptr ? controller->getInstance() : nullptr;
}

// A negative index marks a parameter without a place in the shader. It has to be tested before the
// cast, which would turn -1 into 4294967295.
void setFloat(Ruviv::PShaderInstance* instance, int32_t index, float value)
{
    if (instance != nullptr && index >= 0) {
        (void)instance->setParameterFloat(uint32_t(index), value);
    }
}

void setVector(Ruviv::PShaderInstance* instance, int32_t index, const Vector4& value)
{
    if (instance != nullptr && index >= 0) {
        (void)instance->setParameterVector4(uint32_t(index), value);
    }
}

} // namespace

// Both ends of the range count, hence the + 1. If the range ran from 10 to 14, its count would be
// 5 and the value 7 would give 7 mod 5 + 10 = 12; the value 12 would share that layer.
int32_t decorationBubbleDrawOrder(int32_t value)
{
    return positiveModulo(value, DRAW_ORDER_DECORATION_BUBBLE_END - DRAW_ORDER_DECORATION_BUBBLE_START + 1) +
           DRAW_ORDER_DECORATION_BUBBLE_START;
}

// Pairs a mask with what it masks: create puts a masked decoration on the layer of its maskValue,
// and update shows the layer of the masker number, both through decorationBubbleDrawOrder. Equal
// numbers therefore meet on one layer.
uint32_t decorationMaskLayer(int32_t value)
{
    const Scene* scene = SceneStack::getInstance().getTopScene();
    return scene != nullptr ? scene->getDatabaseHandle(decorationBubbleDrawOrder(value)) : 0u;
}

std::string getDecorationPalette(const std::string& paletteField, int32_t startKind)
{
    // Tested before the start kind, so a decoration without a palette of its own gets none in
    // limbo either.
    if (paletteField.empty()) {
        return "";
    }
    return startKind == kLimboStartKind ? DECORATION_LIMBO_PALETTE : paletteField;
}

bool isCaveLevelAt(const Level* level, int32_t column)
{
    if (level == nullptr) {
        return false;
    }
    const std::string levelName = level->getChunkName(column);
    const SaveServices& saves = saveServices();
    // The order of the tests matters: the code is asked for only once the name is known to be
    // non-empty and listed.
    return !levelName.empty() && saves.hasLevel(levelName) && saves.getLevelCode(levelName) == CAVE_LEVEL;
}

DecorationFrame::DecorationFrame(const Level* level)
    : camera(getClientServices().getCamera()), caveEnabled(level != nullptr && level->isCaveEnabled())
{
    // A camera not zoomed yet (zoom 0) keeps the factor 1.
    if (camera != nullptr && camera->getZoom() > 0.0f) {
        zoom = camera->getZoom();
        const Rectanglef view = camera->getVisibleRect();
        viewLeft = view.getLeft();
        viewRight = view.getRight();
        const float effect = DECORATION_PARALLAX_ZOOM_EFFECT;
        // At zoom = CAMERA_ZOOM the factor is exactly 1, whatever the effect. With an effect of
        // 0.5 and twice that zoom it is 0.5 + 0.5 / 2 = 0.75, so zooming in weakens the parallax.
        parallaxFactor = (1.0f - effect) + effect / (zoom / CAMERA_ZOOM);
    }
}

const DecorationFrame::Player& DecorationFrame::getPlayer(int32_t slot)
{
    // Both slots are read on the first request and kept for the frame. The flag rather than the
    // result marks the read, so absent characters are not asked for again. The slot must be 0 or
    // 1; it is not checked.
    if (!playersRead) {
        playersRead = true;
        ClientServices& client = getClientServices();
        for (int32_t i = 0; i < 2; ++i) {
            float x = 0.0f;
            float y = 0.0f;
            players[i].present = client.getCharacterScreenPosition(i, x, y);
            if (players[i].present) {
                players[i].screenPosition = Vector4(x, y, 0.0f, 0.0f);
                players[i].phaseSine = client.getCharacterPhaseSine(i);
            }
        }
    }
    return players[slot];
}

// Only copies settings and computes the centre; the model waits for create. homeX is declared
// before currentX, which is initialised from it, so that member order must stay. A box at x 4 with
// width 3 has its home at 5.5.
DecorationObject::DecorationObject(const DecorationSettings& settings, std::string modelName, Level* level)
    : masker(settings.masker), parallaxSpeed(settings.parallaxSpeed),
      homeX(settings.position.x + settings.size.x / 2.0f), currentX(homeX), mirrored(settings.mirror),
      level(level), modelName(toLowerCase(modelName)), settings(settings)
{
}

// Defined here because the header only forward-declares DecorationModel, and unique_ptr needs the
// complete type to delete it.
DecorationObject::~DecorationObject() = default;

void DecorationObject::create(const Vector2& offset)
{
    // Set before the model is attempted, so a model that cannot be made is tried once. Otherwise
    // DecorationObjects::update would spend its one creation a frame on the same failure.
    created = true;
    chunkOffset = offset;
    const bool front = settings.depth <= 1.0f;
    int32_t layer = DRAW_ORDER_DECORATION;
    // The first match wins: a mask goes to the mask layer at any depth, and a front decoration
    // (depth up to 1) keeps the default layer even when it is masked.
    if (settings.masker != 0) {
        layer = DRAW_ORDER_DECO_MASKS;
    } else if (front) {
        layer = DRAW_ORDER_DEFAULT;
    } else if (settings.masked) {
        layer = decorationBubbleDrawOrder(settings.maskValue);
    }
    model.reset(getClientServices().createDecorationModel(modelName, layer));
    if (model == nullptr) {
        if (missingModels().insert(modelName).second) {
            Log::write("decoration: the model \"" + modelName +
                       "\" cannot be made; its decorations stay empty");
        }
        return;
    }
    model->setScale(settings.scale.x * DECORATION_MODEL_SCALE, settings.scale.y * DECORATION_MODEL_SCALE);
    model->setAnchoredSize(settings.size);
    model->disableAutoUpright();
    model->setUpright(settings.up);
    const Vector2 centre = settings.position + offset + settings.size / 2.0f;
    // A greater depth gives a smaller z within either group; front decorations count down from a
    // base of their own.
    const float z = (front ? Z_DEPTHS_FRONT_DECORATION : Z_DEPTHS_DECORATION_START) - settings.depth;
    placed = Vector3(centre.x, centre.y, z);
    model->setWorldPosition(placed);

    Scene* scene = SceneStack::getInstance().getTopScene();
    Ruviv::PTexture* gradient = scene != nullptr ? scene->loadTexture("radial_gradient", kRepeat) : nullptr;
    if (settings.masker != 0) {
        // The masker controller takes the side as its part: 1 for a decoration of the upper world, else 0.
        model->setPaletteController(new DecorationMaskerPaletteController(
            *model, settings.up ? 1 : 0, settings.swatch1Column, settings.swatch1Row, settings.masker));
    } else {
        PaletteController* controller = nullptr;
        if (settings.masked) {
            controller = new DecorationPaletteController(
                *model, gradient, settings.swatch1Column, settings.swatch1Row, settings.swatch2Column,
                settings.swatch2Row, settings.depth, settings.maskValue);
        } else {
            // The level is looked up by the centre's column in the level, chunk offset included: a
            // centre at 105.5 asks for column 105.
            const bool cave = isCaveLevelAt(level, int32_t(std::trunc(centre.x)));
            controller = new DecorationPaletteController(
                *model, gradient, settings.swatch1Column, settings.swatch1Row, settings.swatch2Column,
                settings.swatch2Row, settings.up, settings.depth, cave);
        }
        model->setPaletteController(controller);
        const std::string palette =
            getDecorationPalette(settings.palette, level != nullptr ? level->getGame().getStartKind() : 0);
        // An empty name is not passed on, which leaves the controller with its own palette.
        if (!palette.empty()) {
            controller->setPalette(palette);
        }
    }
    if (mirrored) {
        // Negating the x axis in the base matrix mirrors the model left to right, apart from the
        // scale set above.
        Matrix4 flip = Matrix4::identity();
        flip.setElem(0, 0, -1.0f);
        model->setBaseMatrix(flip);
    }
    // Has to follow setPaletteController, since the instance is reached through the controller.
    shaderInstance = shaderInstanceOf(*model);
    // A cloud starts at full speed in the direction of its sign: -0.5 gives velocity -0.5 and a
    // limit of 0.5. A speed of 0 gives a limit of 0, which updateCloud takes as no drift.
    cloudVelocity = settings.cloudSpeed;
    cloudLeftBound = settings.cloudLeftBound;
    cloudRightBound = settings.cloudRightBound;
    cloudMaxSpeed = std::fabs(settings.cloudSpeed);
    cloudAcceleration = LEVEL_CLOUDS_ACCELERATION;
    // Marks the parameter indices as not looked up, so updateShader fetches them for the instance
    // just stored.
    shaderParameters[0] = -1;
}

// Gathers a frame for this decoration alone; a loop over several should share one through the
// other overload.
void DecorationObject::update(float dt, const Vector3& cameraPosition)
{
    DecorationFrame frame(level);
    update(dt, cameraPosition, frame);
}

void DecorationObject::update(float dt, const Vector3& cameraPosition, DecorationFrame& frame)
{
    if (!created || model == nullptr) {
        return;
    }
    // Runs before the parallax, which starts from the currentX written here.
    updateCloud(dt);
    if (DECORATION_PARALLAX_ENABLED) {
        updateParallax(cameraPosition, frame);
    }
    if (masker != 0) {
        getClientServices().showDatabase(decorationMaskLayer(masker));
        return;
    }
    // Tests the position after this frame's parallax. A decoration outside the span still drifts
    // and moves, but its shader values wait until it comes near the view.
    if (frame.isSpanVisible(placed.getX(), DEBUGGING_DECORATION_SHADER_UPDATE_WIDTH)) {
        updateShader(frame);
    }
}

// Lets a cloud swing around its home. With home 10 and right bound 2, passing 12 turns the
// acceleration negative; the cloud slows, turns somewhat beyond 12 and heads left until it passes
// the left bound.
void DecorationObject::updateCloud(float dt)
{
    if (cloudMaxSpeed == 0.0f) {
        return;
    }
    if (currentX < homeX - cloudLeftBound) {
        // The sign is set, not flipped, so the frames spent beyond the bound keep pulling the same
        // way.
        cloudAcceleration = std::fabs(cloudAcceleration);
    }
    if (currentX > homeX + cloudRightBound) {
        cloudAcceleration = -std::fabs(cloudAcceleration);
    }
    cloudVelocity = std::clamp(cloudVelocity + cloudAcceleration * dt, -cloudMaxSpeed, cloudMaxSpeed);
    currentX += cloudVelocity * dt;
}

void DecorationObject::updateParallax(const Vector3& cameraPosition, const DecorationFrame& frame)
{
    if (parallaxSpeed == 0.0f || masker != 0 || model == nullptr || frame.getCamera() == nullptr) {
        return;
    }
    const float home = currentX + chunkOffset.x;
    // Speed times factor is the share of the camera's distance that the decoration follows: 0
    // stays at home, 1 stays with the camera. With home 20, camera 30, speed 0.3 and factor 1 it
    // stands at 20 + 10 * 0.3 = 23.
    const float x = home + (cameraPosition.getX() - home) * parallaxSpeed * frame.getParallaxFactor();
    if (x != placed.getX()) {
        placed.setX(x);
        model->setWorldPosition(placed);
    }
}

void DecorationObject::updateShader(DecorationFrame& frame)
{
    if (model == nullptr) {
        return;
    }
    Ruviv::PShaderInstance* instance = shaderInstance;
    // The lookup by name waits for the first shader update; later frames use the stored indices.
    if (shaderParameters[0] == -1 && instance != nullptr) {
        for (int32_t i = 0; i < kShaderParameterCount; ++i) {
            shaderParameters[size_t(i)] = instance->findParameter(kShaderParameterNames[i], 0);
        }
    }
    setPlayerParameters(0, frame.getPlayer(0));
    setPlayerParameters(1, frame.getPlayer(1));
    setFloat(instance, shaderParameters[kZoom], frame.getZoom());
    setFloat(instance, shaderParameters[kCaveEnabled], frame.isCaveEnabled() ? 1.0f : 0.0f);
}

// For an absent character nothing is written, rather than the zeros of an empty Player.
void DecorationObject::setPlayerParameters(int32_t player, const DecorationFrame::Player& character)
{
    if (model == nullptr || !character.present) {
        return;
    }
    Ruviv::PShaderInstance* instance = shaderInstance;
    const bool pim = player == 0;
    setVector(instance, shaderParameters[pim ? kPimPosition : kLoxPosition], character.screenPosition);
    setFloat(instance, shaderParameters[pim ? kPimFluctuation : kLoxFluctuation], character.phaseSine);
}

void DecorationObjects::add(const DecorationSettings& settings)
{
    const std::string modelName = getDecorationModelName(settings.imageName, settings.tileIndex);
    if (!modelName.empty()) {
        addNamed(settings, modelName);
    }
}

void DecorationObjects::addNamed(const DecorationSettings& settings, const std::string& modelName)
{
    // Held by pointer because a DecorationObject can be neither copied nor moved, which a growing
    // vector would need.
    objects.push_back(std::make_unique<DecorationObject>(settings, modelName, level));
}

void DecorationObjects::createAll(const Vector2& chunkOffset)
{
    const bool delayed = DEBUGGING_ENABLE_DELAYED_DECORATION_SPAWNING && level != nullptr &&
                         level->countLoadedChunkSlots() >= 3;
    for (const auto& object : objects) {
        if (delayed) {
            // createDeferred reads this offset later, so it must be stored even though nothing is
            // built yet.
            object->setChunkOffset(chunkOffset);
        } else {
            object->create(chunkOffset);
        }
    }
}

void DecorationObjects::update(float dt, const Vector3& cameraPosition)
{
    // The frame's camera and view are read only for decorations to update.
    if (objects.empty()) {
        return;
    }
    DecorationFrame frame(level);
    // One creation a frame for the chunk: twelve waiting decorations take twelve frames, in the
    // order they were added. The one just created is updated in the same frame, while those still
    // waiting return at once.
    int32_t budget = 1;
    for (const auto& object : objects) {
        if (DEBUGGING_ENABLE_DELAYED_DECORATION_SPAWNING && !object->isCreated() && budget >= 1) {
            object->createDeferred();
            --budget;
        }
        object->update(dt, cameraPosition, frame);
    }
}

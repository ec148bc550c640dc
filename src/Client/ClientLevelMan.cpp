/*
 * Draws a level man and runs its score display and colour change. State messages choose the
 * animation and move the model, while update advances the model, eyes, boards and blend. For a
 * score, setScore builds the diamond sign, showScoreboard opens it, and the sign's
 * onScoreboardShown callback starts the transformation that updateTransform carries to its end. A
 * level man with a level code takes a shorter path: its constructor builds the players' board and
 * goes straight to the final colour. Both paths share danceStep, which picks the target swatches,
 * and the transformation's shader instance.
 */
#include "Client/ClientLevelMan.h"

#include "Client/Client.h"
#include "Client/DiamondScoreBoard.h"
#include "Client/EyeShape.h"
#include "Client/EyeStates.h"
#include "Client/Eyes.h"
#include "Client/LevelmanSettings.h"
#include "Client/LimboScoreboard.h"
#include "Client/Model.h"

#include "Application/SFXSystem.h"
#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Foundation/SaveServices.h"
#include "Foundation/StringUtils.h"
#include "Levels/ParticleAreaData.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/SFXFactory.h"
#include "Particles/ParticleFactory.h"
#include "Presentation/ContentManager.h"
#include "Presentation/LevelServices.h"
#include "Presentation/PaletteController.h"
#include "Presentation/Scene.h"
#include "Presentation/Shader.h"
#include "Server/TotemDances.h"

#include "core/PLinkHandler.h"
#include "render/PShaderInstance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The colour-and-shadow palette controller.
constexpr int32_t kLevelManPaletteKind = 1;
// The eyes' shader variant of the level-select characters.
constexpr int32_t kLevelManEyeShader = 4;
// The eyes stand this far in front of the model.
constexpr float kEyeDepthRaise = 3.0f;
constexpr uint32_t kClampToEdge = 2;
constexpr int32_t kIdleAnimation = 0;
constexpr int32_t kWalkAnimation = 1;
constexpr int32_t kJumpUpAnimation = 2;
// No basic animation: the named one plays.
constexpr int32_t kNamedAnimation = -1;

// The message's eighteen eye values over the record's defaults, in the order the level man sends them.
EyeShape eyeShapeOf(const LevelManPacket& message)
{
    EyeShape shape;
    shape.eyeSwatch = Vector2i(PALETTES_COORDINATE_LEVELMAN_EYES_X, PALETTES_COORDINATE_LEVELMAN_EYES_Y);
    // Position in this list is the only link between a received value and its field, so the order
    // must match the sender's. The swatch is not sent and stays the one set above.
    float* fields[LevelManPacket::kEyeShapeValues] = {
        &shape.anomalyLeftHeight,
        &shape.anomalyLeftOffsetX,
        &shape.anomalyLeftOffsetY,
        &shape.anomalyLeftWidth,
        &shape.anomalyRightHeight,
        &shape.anomalyRightOffsetX,
        &shape.anomalyRightOffsetY,
        &shape.anomalyRightWidth,
        &shape.centerOffsetX,
        &shape.centerOffsetY,
        &shape.height,
        &shape.maxDownAngle,
        &shape.maxUpAngle,
        &shape.stanceOffsetFocusedX,
        &shape.stanceOffsetX,
        &shape.stanceOffsetY,
        &shape.stanceWidth,
        &shape.width,
    };
    for (size_t i = 0; i < LevelManPacket::kEyeShapeValues; ++i) {
        *fields[i] = message.eyeShape[i];
    }
    return shape;
}

// The ease-in-out cubic from 0 to 1.
float easeInOutCubic01(float t)
{
    // The two halves meet at the middle: t 0.25 gives 0.0625, t 0.5 gives 0.5 from the second
    // half, and t 1 gives exactly 1, which updateTransform relies on to finish.
    const float u = 2.0f * t;
    if (u < 1.0f) {
        return u * u * u / 2.0f;
    }
    const float v = u - 2.0f;
    return (v * v * v + 2.0f) / 2.0f;
}

void playSoundAt(const Vector2& position, SoundEffect sound)
{
    // Without a sound system the effect is skipped.
    if (SFXSystem* sounds = Client::getInstance().getSFXSystem()) {
        sounds->playSoundByIndex(position.x, position.y, int(sound), 0);
    }
}

Vector2i shadowSwatch()
{
    return Vector2i(LEVELMAN_SWATCH_SHADOW_ID_X, LEVELMAN_SWATCH_SHADOW_ID_Y);
}

// The falling motes of a platinum transformation around the level man.
ParticleAreaData platinumArea(const Vector2& at)
{
    ParticleAreaData area;
    // The position is cut to whole units towards zero, so 10.9 becomes 10. The region is fixed
    // where the level man stands at this moment.
    area.area = Rectanglei(int32_t(at.x) - SCOREMAN_TRANSFORM_REGION_OFFSET_X,
                           int32_t(at.y) - SCOREMAN_TRANSFORM_REGION_OFFSET_Y,
                           SCOREMAN_TRANSFORM_REGION_WIDTH, SCOREMAN_TRANSFORM_REGION_HEIGHT);
    area.gravityEffect = PARTICLE_REGION_GRAVITY_EFFECT;
    area.airFriction = PARTICLE_REGION_AIRFRICTION_EFFECT;
    area.speedMin = PARTICLE_REGION_MIN_VELOCITY;
    area.speedMax = PARTICLE_REGION_MAX_VELOCITY;
    area.density = SCOREMAN_TRANSFORM_REGION_DENSITY;
    area.fadeInPercent = PARTICLE_REGION_FADEIN_PERCENTAGE;
    area.fadeOutPercent = PARTICLE_REGION_LIFETIME_FADEOUT_PERCENTAGE;
    area.lifetimeMin = PARTICLE_REGION_MIN_LIFETIME;
    area.lifetimeMax = PARTICLE_REGION_MAX_LIFETIME;
    area.depthMin = PARTICLE_REGION_MIN_DEPTH;
    area.depthMax = PARTICLE_REGION_MAX_DEPTH;
    area.reappearanceMin = PARTICLE_REGION_FREQUENCY_REAPPEARENCE_MIN;
    area.reappearanceMax = PARTICLE_REGION_FREQUENCY_REAPPEARENCE_MAX;
    area.sizeMin = PARTICLE_REGION_MIN_SIZE;
    area.sizeMax = PARTICLE_REGION_MAX_SIZE;
    area.secretLevelFireworks = false;
    return area;
}

} // namespace

// Both facings start from the message's flip, but only facing changes later; modelFacing remembers
// how the model was built and decides what counts as walking backwards.
ClientLevelMan::ClientLevelMan(const LevelManPacket& message)
    : ClientObject(message), LevelSelectBubbleOwner(message, this), facing(message.flip),
      modelFacing(message.flip), eyesUnmirrored(message.fixedEyes), dances(std::make_unique<TotemDances>())
{
    // The message counts from 0 and the names from 1: family 0 with index 2 gives the model
    // "levelman_1_3" and the settings "family_1".
    const std::string family = std::to_string(int64_t(message.family) + 1);
    modelName = "levelman_" + family + "_" + std::to_string(int64_t(message.indexInFamily) + 1);
    settingsName = "family_" + family;
    // Without settings the box size and the swatch keep their initial values. This has to come
    // before the model is made, which takes the swatch.
    if (const LevelmanSettings* settings = ContentManager::getInstance().getLevelManSettings(settingsName)) {
        boxSize = settings->getBox(modelName).getSize();
        paletteSwatch = settings->getPalette(modelName);
    }

    model.reset(Model::createAnimatedFromFile(this, level, modelName + ".ruvv", kLevelManPaletteKind,
                                              paletteSwatch, shadowSwatch(), "levelman", -1));
    model->setUniformScale(LEVELMAN_MODEL_SCALE);
    // The depth shifts by one layer distance for each level number, so level 3 lies three
    // distances from the front depth.
    model->setDepth(Z_DEPTHS_LEVELMEN_FRONT -
                    float(message.levelNumber) * Z_DEPTHS_LEVELMEN_DISTANCE_PER_LAYER);
    model->setBoxSize(boxSize);
    model->setPosition(message.position.x, message.position.y);

    // A level man built facing left stays mirrored for good; later facings only turn its eyes.
    Vectormath::Aos::Matrix4 base = Vectormath::Aos::Matrix4::identity();
    if (facing < 0) {
        base.setElem(0, 0, -1.0f);
    }
    model->setBaseMatrix(base);

    // The eyes are built on the model's own nodes, so the model must exist before them and outlive
    // them.
    eyes = std::make_unique<Eyes>(this, model->getRootNode(), "Eye", "OmhoogKijkBot", "Hip", "Spine01",
                                  eyeShapeOf(message), facing, -1, false, kLevelManEyeShader);
    eyes->setDepth(eyes->getDepth() + kEyeDepthRaise);
    eyes->clearLookTarget();
    eyeState = std::make_unique<LevelManEyeState>(this);

    // Last, because the board is placed by the model's position and floor edge, and the final
    // colour replaces the shader on the finished model.
    if (!levelCode.empty()) {
        createLimboScoreboard();
    }
}

ClientLevelMan::~ClientLevelMan()
{
    // The parts that refer to this object or the model's nodes go while the model still exists;
    // left to the language, the members would be destroyed in reverse order of declaration.
    dances.reset();
    diamondScoreboard.reset();
    limboScoreboard.reset();
    eyeState.reset();
    eyes.reset();
    // The instance comes off the nodes first: the model's teardown deletes what its nodes hold.
    if (transformShader != nullptr) {
        Scene::replaceShadersInNode(model->getRootNode(), nullptr, true);
        delete transformShader;
    }
    model.reset();
}

Vector2 ClientLevelMan::getPosition() const
{
    return model->getPositionXY();
}

void ClientLevelMan::applyState(const StatePacket& message, float frameTime)
{
    const auto& state = static_cast<const LevelManPacket&>(message);
    LevelSelectBubbleOwner::applyState(message, frameTime);
    // Standing still keeps the last facing, so the eyes do not turn when the level man stops.
    if (state.velocity.x != 0.0f) {
        facing = state.velocity.x > 0.0f ? 1 : -1;
    }
    // Runs before the model is moved, so the tile kind is looked up at the place the previous
    // message gave.
    chooseAnimation(state);
    model->setRotationY(std::numbers::pi_v<float> / 2.0f);
    model->setPosition(state.position.x, state.position.y);
}

void ClientLevelMan::chooseAnimation(const LevelManPacket& state)
{
    const Vector2 v = state.velocity;
    const Vector2 at = model->getPositionXY();
    const int32_t kind = level != nullptr ? getLevelServices().getTileKindAt(*level, at.x, at.y) : 1;
    // Vertical speed changes its meaning in the mirrored world, tile kind 0. There a y velocity of
    // 5 becomes -5 and counts as a jump, while in the other world it is a fall. Without a level
    // the kind is taken as 1.
    const float side = kind == 0 ? -1.0f : 1.0f;
    if (state.inAir) {
        // A vertical speed of exactly 0 in the air plays the fall.
        if (v.y * side < 0.0f) {
            startAnimation(kJumpUpAnimation, "", 0.0f);
        } else {
            startAnimation(kNamedAnimation, "FallDown", 0.0f);
        }
        return;
    }
    // Speeds below 1 count as standing. At 0.5 the eyes already turn, since applyState reacts to
    // any speed but 0, yet the body stays idle.
    if (std::fabs(v.x) < 1.0f) {
        startAnimation(kIdleAnimation, "", 0.0f);
        return;
    }
    // Walking against the way the model was built to face is walking backwards.
    const bool withModel = (v.x > 0.0f) == (modelFacing >= 0);
    // A velocity of -3 on a model built facing left matches and plays the walk with value 3; on
    // one built facing right it plays the backwards walk, also with 3, since the value carries no
    // direction.
    if (withModel) {
        startAnimation(kWalkAnimation, "", std::fabs(v.x));
    } else {
        startAnimation(kNamedAnimation, "WalkingBackwards", std::fabs(v.x));
    }
}

void ClientLevelMan::startAnimation(int32_t basic, const std::string& name, float value)
{
    // Recorded before the controller is looked up, so the choice can be read even when the model
    // has no controller.
    lastAnimation.name = basic == kNamedAnimation ? name : AnimationController::getAnimationName(basic);
    lastAnimation.value = value;
    AnimationController* controller = model->getAnimationController();
    if (controller == nullptr) {
        return;
    }
    if (basic == kNamedAnimation) {
        controller->startAnimation(name, value, true);
    } else {
        controller->play(basic, value);
    }
}

void ClientLevelMan::update(float frameTime)
{
    LevelSelectBubbleOwner::update(frameTime);
    model->update(frameTime);
    eyes->update(frameTime);
    eyeState->update(frameTime);
    // A sign made by setScore is not advanced until showScoreboard has opened it.
    if (scoreboardActive && diamondScoreboard != nullptr) {
        diamondScoreboard->update(frameTime);
    }
    if (transforming) {
        updateTransform(frameTime);
    }
    if (limboScoreboard != nullptr) {
        limboScoreboard->update(frameTime);
    }
}

void ClientLevelMan::setScore(int32_t newCollected, int32_t newTotal, int32_t step)
{
    // Only stored here: the step takes effect when the sign reports that it is open.
    collected = newCollected;
    total = newTotal;
    danceStep = step;
    // The board made by an earlier score goes with its nodes before the new one is built.
    diamondScoreboard.reset();
    scoreboardActive = false;
    diamondScoreboard = std::make_unique<DiamondScoreBoard>(this);
    diamondScoreboard->setAnchor(getPosition());
    diamondScoreboard->setCounts(collected, total);
    diamondScoreboard->setContentColour(hexToColor(SCOREMAN_CONTENT_COLOR));
    diamondScoreboard->setOwnerSize(boxSize);
}

void ClientLevelMan::showScoreboard()
{
    if (diamondScoreboard == nullptr) {
        return;
    }
    // Read afresh, since the level man may have walked on since setScore anchored the sign.
    const Vector2 at = getPosition();
    diamondScoreboard->show(at.x, at.y, getWorldSide());
    playSoundAt(at, SoundEffect::ScoreRvl);
    scoreboardActive = true;
}

void ClientLevelMan::onScoreboardShown(Scoreboard* board)
{
    // The pointer comparison ignores reports from any board but the current sign. Steps count from
    // 0 and the levels from 1: with a gold level of 5, step 3 would change nothing and step 4
    // would start the transformation.
    if (board == nullptr || board != diamondScoreboard.get() || danceStep < SCOREMAN_GOLD_LEVEL - 1) {
        return;
    }
    transforming = true;
    eyeState->onTransform();
    // The swatches must be chosen before the shader is applied, which copies them into its
    // parameters.
    chooseTransformSwatches();
    applyTransformShader();
}

void ClientLevelMan::chooseTransformSwatches()
{
    // The highest step is tested first, so a platinum step is not taken for gold.
    if (danceStep >= SCOREMAN_PLATINUM_LEVEL - 1) {
        transformSwatch =
            Vector2i(SCOREMAN_TRANSFORM_SWATCH_ID_X_PLATINUM, SCOREMAN_TRANSFORM_SWATCH_ID_Y_PLATINUM);
        transformShadowSwatch = Vector2i(SCOREMAN_TRANSFORM_SWATCH_ID_X_PLATINUM_SHADOW,
                                         SCOREMAN_TRANSFORM_SWATCH_ID_Y_PLATINUM_SHADOW);
    } else if (danceStep < SCOREMAN_GOLD_LEVEL - 1) {
        // onScoreboardShown turns such steps away, so here it is finishTransform that asks for the
        // family's own colours.
        transformSwatch = paletteSwatch;
        transformShadowSwatch = shadowSwatch();
    } else {
        transformSwatch = Vector2i(SCOREMAN_TRANSFORM_SWATCH_ID_X_GOLD, SCOREMAN_TRANSFORM_SWATCH_ID_Y_GOLD);
        transformShadowSwatch =
            Vector2i(SCOREMAN_TRANSFORM_SWATCH_ID_X_GOLD_SHADOW, SCOREMAN_TRANSFORM_SWATCH_ID_Y_GOLD_SHADOW);
    }
}

void ClientLevelMan::applyTransformShader()
{
    ContentManager& content = ContentManager::getInstance();
    Shader* shader =
        content.getPaletteShader("levelman_transform_shader", "mesh_vert", "levelman_transform_frag", false);
    // Blending is a setting of the shared shader, so only its first user switches it on.
    if (shader != nullptr && content.isFirstShaderReference(shader)) {
        shader->enableBlending();
    }
    // Swatch cells become palette texture coordinates: p and s are the present colour and shadow,
    // t and u the target pair, and i the colour passed through on the way.
    const Vector2 p = getPaletteTexCoord(paletteSwatch.x, paletteSwatch.y);
    const Vector2 s = getPaletteTexCoord(LEVELMAN_SWATCH_SHADOW_ID_X, LEVELMAN_SWATCH_SHADOW_ID_Y);
    const Vector2 i =
        getPaletteTexCoord(SCOREMAN_TRANSFORM_INTERLUDE_COLOR_X, SCOREMAN_TRANSFORM_INTERLUDE_COLOR_Y);
    const Vector2 t = getPaletteTexCoord(transformSwatch.x, transformSwatch.y);
    const Vector2 u = getPaletteTexCoord(transformShadowSwatch.x, transformShadowSwatch.y);
    Scene* scene = Client::getInstance().getTopScene();
    Ruviv::PTexture* gradient = scene != nullptr ? scene->loadTexture("gradient", kClampToEdge) : nullptr;

    // The instances the transformation replaces leave the main render database, so a level man
    // transformed again (a hub level man shown a new score) leaves none behind.
    const PaletteController* palette = model->getPaletteController();
    // Fetched before the controller is removed, since it can only be reached through it. On a
    // repeated transformation there is no controller any more, the pointer is null and deleting it
    // does nothing.
    Ruviv::PShaderInstance* paletteInstance = palette != nullptr ? palette->getInstance() : nullptr;
    model->removePaletteController();
    delete paletteInstance;
    delete transformShader;
    transformShader = shader != nullptr ? shader->createShaderInstance() : nullptr;
    if (transformShader == nullptr) {
        return;
    }
    if (gradient != nullptr) {
        (void)transformShader->setParameterObjectByName("texture", gradient, 0,
                                                        Ruviv::getDefaultLinkHandler());
    }
    // For the four swatches the type parameter takes the x coordinate and the id parameter the y.
    // Names given here must match the shader's, as the result of setting them is ignored.
    const struct
    {
        const char* name;
        float value;
    } parameters[] = {
        {"swatchType1", p.x},       {"swatchId1", p.y},          {"swatchType2", s.x},
        {"swatchId2", s.y},         {"swatchType3", t.x},        {"swatchId1Transform", t.y},
        {"swatchType4", u.x},       {"swatchId2Transform", u.y}, {"delta", 0.0f},
        {"interludeColorId1", i.x}, {"interludeColorId2", i.y},
    };
    for (const auto& parameter : parameters) {
        (void)transformShader->setParameterFloatByName(parameter.name, parameter.value, 0);
    }
    transformDelta = 0.0f;
    // The nodes receive the instance only once its parameters are filled in.
    Scene::replaceShadersInNode(model->getRootNode(), transformShader, true);
}

void ClientLevelMan::setTransformDelta(float delta)
{
    // Kept even without a shader instance, so the blend still runs its course and can be asked
    // for.
    transformDelta = delta;
    if (transformShader != nullptr) {
        (void)transformShader->setParameterFloatByName("delta", delta, 0);
    }
}

void ClientLevelMan::updateTransform(float dt)
{
    transformTime += dt;
    // Clamped so that a frame running past the duration lands on exactly 1; the comparison that
    // ends the transformation depends on that.
    const float t = std::clamp(inverseLerp(0.0f, SCOREMAN_TRANSFORM_DURATION, transformTime), 0.0f, 1.0f);
    const float delta = easeInOutCubic01(t);
    setTransformDelta(delta);
    // Tests for the middle or later, because a frame rarely hits 0.5 itself. The flag keeps the
    // burst from repeating in later frames, and one long frame can both burst and finish.
    if (delta >= 0.5f && !transformSoundPlayed) {
        burst();
    }
    if (delta == 1.0f) {
        transforming = false;
    }
}

void ClientLevelMan::burst()
{
    const Vector2 at = getPosition();
    playSoundAt(at, SoundEffect::ScoremanTransform);
    // Set before the particle factory is checked, so a missing factory does not make the sound
    // play again every frame.
    transformSoundPlayed = true;
    ParticleFactory* particles = Client::getInstance().getParticleFactory();
    if (particles == nullptr) {
        return;
    }
    (void)particles->createEnemyDeath(at.x, at.y, SCOREMAN_TRANSFORM_MASS, transformSwatch.x,
                                      transformSwatch.y, Vector2(0.0f, 0.0f), 1, false, false);
    // Gold gets the burst alone; platinum adds the falling motes.
    if (danceStep >= SCOREMAN_PLATINUM_LEVEL - 1) {
        particles->createPlatinumTransform(platinumArea(at));
    }
}

void ClientLevelMan::createLimboScoreboard()
{
    limboScoreboard = std::make_unique<LimboScoreboard>(
        model->getPositionXY().x, model->getFloorEdgeY() - LEVELMAN_LIMBO_SCOREBOARD_EXTRA_HEIGHT,
        getWorldSide());
    // The level code is turned into the level's name, under which the players' records are kept.
    const SaveServices& saves = saveServices();
    const std::string levelName = saves.getLevelNameFromCode(levelCode);
    int32_t maxEncountered = 0;
    int32_t maxCollected = 0;
    // A slot without a profile holds no progress and gives no record.
    for (const PlayerLevelRecord& record : saves.getPlayerLevelRecords(levelName)) {
        if (!record.unlocked) {
            continue;
        }
        // The remote player counts here but not in the collected maximum. If a local record has
        // best 5 and last 10, and the remote one best 12 and last 20, the step is worked out from
        // 5 collected of 20 encountered.
        maxEncountered = std::max(maxEncountered, record.last);
        // The remote player's count is shown but earns this machine's level man no colour.
        if (!record.remote) {
            maxCollected = std::max(maxCollected, record.best);
        }
        limboScoreboard->setCollectedCount(record.slot, record.best);
    }
    limboScoreboard->setEncounteredCount(maxEncountered);
    // Replaces the step a score would have set, so the swatches chosen next follow the saved
    // progress.
    danceStep = dances->getStepForProgress(maxCollected, maxEncountered);
    finishTransform();
}

void ClientLevelMan::finishTransform()
{
    chooseTransformSwatches();
    applyTransformShader();
    // Must come last, since applying the shader starts it at delta 0. The transforming flag stays
    // untouched, so updateTransform does not run and neither sound nor burst follows.
    setTransformDelta(1.0f);
}

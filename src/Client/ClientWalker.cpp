/*
 * Draws the crawling enemy in three sizes that share all behaviour and differ only in a table of
 * model, scales, eyes and offsets. Messages set the place, facing, side and death timer; each
 * frame then adds the death shake, runs the common enemy update and lets the eyes follow the
 * facing. The eyes stay hidden from construction until the respawn emitter is destroyed.
 */
#include "Client/ClientWalker.h"

#include "Client/EyeBlinker.h"
#include "Client/EyeControllers.h"
#include "Client/EyeShape.h"
#include "Client/Eyes.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Foundation/Easing.h"
#include "Foundation/Random.h"
#include "Networking/EnemyPackets.h"
#include "Presentation/LevelServices.h"

#include <algorithm>

namespace {

constexpr int32_t kEnemyEyeShader = 4;

// What tells the three walkers apart.
struct WalkerLook
{
    const char* modelFile;
    float modelScale;
    float soulScale;
    EyeShape (*eyeShape)();
    float modelOffsetY;
    // How far the body reaches towards the camera from its origin, in its model's units
    // (assets/models/crawler.xml, big_slider.xml, huge_crawler.xml).
    float bodyFront;
};

// Unknown kinds become 0, so 7 or -1 is drawn, scaled and reported as the small crawler.
int32_t knownSizeKind(int32_t sizeKind)
{
    return sizeKind >= 0 && sizeKind <= 2 ? sizeKind : 0;
}

WalkerLook lookOf(int32_t sizeKind)
{
    switch (sizeKind) {
    case 1:
        return {"big_slider.ruvv", ENEMY_LARGE_CRAWLER_MODEL_SCALE, ENEMY_LARGE_CRAWLER_SOUL_SCALE,
                &EyeShape::makeBigCrawler, ENEMY_LARGE_CRAWLER_MODEL_OFFSET_Y, 5.2f};
    case 2:
        return {"huge_crawler.ruvv", ENEMY_HUGE_CRAWLER_MODEL_SCALE, ENEMY_HUGE_CRAWLER_SOUL_SCALE,
                &EyeShape::makeHugeCrawler, ENEMY_HUGE_CRAWLER_MODEL_OFFSET_Y, 8.4f};
    default:
        return {"crawler.ruvv", ENEMY_SMALL_CRAWLER_MODEL_SCALE, ENEMY_SMALL_CRAWLER_SOUL_SCALE,
                &EyeShape::makeCrawler, ENEMY_SMALL_CRAWLER_MODEL_OFFSET_Y, 2.3f};
    }
}

} // namespace

// Static because its result is passed to the base class constructor, before any member of this
// class exists.
EnemySettings ClientWalker::makeSettings(int32_t sizeKind)
{
    const int32_t kind = knownSizeKind(sizeKind);
    const WalkerLook look = lookOf(kind);
    EnemySettings settings;
    settings.modelFile = look.modelFile;
    settings.soulModelFile = "crawler_spirit.ruvv";
    settings.modelScale = look.modelScale;
    settings.soulScale = look.soulScale;
    settings.sizeKind = kind;
    return settings;
}

// Grows from 0 to the full amplitude with the square of the time passed: with half the time left,
// t is 0.5 and the shake is a quarter of the maximum. A death time of zero avoids the division and
// gives the full amplitude.
float ClientWalker::shakeAmplitude(float deathTimeLeft)
{
    const float t =
        ENEMY_DEATH_ANIMATION_TIME != 0.0f ? 1.0f - deathTimeLeft / ENEMY_DEATH_ANIMATION_TIME : 1.0f;
    return ease(EasingType::EaseInQuad, 0.0f, ENEMY_DEATH_SHAKE_AMPLITUDE, std::clamp(t, 0.0f, 1.0f));
}

ClientWalker::ClientWalker(const WalkerPacket& message)
    : ClientEnemy(message, makeSettings(message.sizeKind), message.position),
      sizeKind(knownSizeKind(message.sizeKind))
{
    facing = -1;
    // Both models get their side from the message in applyState() instead.
    model->clearFollowSplit();
    soulModel->clearFollowSplit();
    const WalkerLook look = lookOf(sizeKind);
    // The body's reach is in model units and must be scaled before it serves as a depth, or the
    // eyes would not fit the drawn body.
    eyes = std::make_unique<Eyes>(this, look.eyeShape(), getEyeBaseDepth(look.bodyFront * look.modelScale), 1, -1,
                                  false, kEnemyEyeShader);
    verticalOffset = look.modelOffsetY;
    showEyes(false);
    blinker = std::make_unique<EyeBlinker>(this);
    eyeController->setBobEnabled(true);
}

ClientWalker::~ClientWalker() = default;

void ClientWalker::applyState(const StatePacket& message, float)
{
    const auto& state = static_cast<const WalkerPacket&>(message);
    setPosition(state.position);
    setSoul(state.soulPosition, state.soulVisible);
    // lastDirection is not changed here, so repeated messages with facing 0 agree: after a
    // direction of 1, each of them gives -1.
    if (state.facing == 0) {
        // Standing: it keeps looking back the way it came from.
        facing = -lastDirection;
    } else {
        lastDirection = state.facing;
        facing = state.facing;
    }
    const int32_t side =
        level != nullptr ? getLevelServices().getTileKindAt(*level, state.centre.x, state.centre.y) : 1;
    // The body takes the side its centre lies on and the soul the opposite one, so side 1 gives
    // the soul 0.
    model->setUpright(side);
    soulModel->setUpright(side == 1 ? 0 : 1);
    dying = state.dying;
    deathTimeLeft = state.dyingTimer;
}

void ClientWalker::update(float frameTime)
{
    if (dying) {
        const float amplitude = shakeAmplitude(deathTimeLeft);
        // Shifts the place before the base update so that this frame shows it; the next message
        // sets the reported position again.
        setPosition(position + Vector2(randomFloat(-amplitude, amplitude), 0.0f));
    }
    ClientEnemy::update(frameTime);
    updateEyes();
}

void ClientWalker::updateEyes()
{
    Eyes* shown = getEyes();
    if (dying) {
        shown->close();
        return;
    }
    const int32_t f = getFacing();
    // A lastFacing of 0 means that no facing has been shown yet, so the first one is taken without
    // a pan.
    if (f != lastFacing && lastFacing != 0) {
        shown->startPan(ENEMY_CRAWLER_EYES_PAN_DURATION, f);
    }
    lastFacing = f;
}

void ClientWalker::onEmitterDestroyed(ParticleEmitter* emitter)
{
    // Other emitters also end up here; only the respawn one reveals the eyes.
    if (emitter == respawnEmitter) {
        showEyes(true);
        blinker->blink(1, EYES_BLINK_ENEMY_RESPAWN_DURATION);
    }
    ClientEnemy::onEmitterDestroyed(emitter);
}

/*
 * Draws what the enemies share: body, soul, eyes and the respawn effect that comes before them.
 * The constructor builds the models, takes the body out of the scene and starts the effect; when
 * the effect ends, onEmitterDestroyed leads through endRespawn to showBody, which puts the body
 * back. A non-null respawnEmitter means the respawn is still running, and setSoul keeps the soul
 * hidden for that time. Messages only set positions and targets, and update moves the models to
 * them each frame.
 */
#include "Client/ClientEnemy.h"

#include "Client/Client.h"
#include "Client/EyeBlinker.h"
#include "Client/EyeControllers.h"
#include "Client/Eyes.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/LevelServices.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"

#include "render/PRenderNode.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"

#include <algorithm>

using Vectormath::Aos::Vector3;

namespace {

// The body's palette kind: one swatch of the enemies' column.
constexpr int32_t kBodyPaletteKind = 2;

// Compares the pointer without following it, so it may be asked about an emitter that has already
// been deleted.
bool managerHolds(const ParticleEmitter* emitter)
{
    const ParticleManager* manager = Client::getInstance().getParticleManager();
    if (emitter == nullptr || manager == nullptr) {
        return false;
    }
    const std::vector<ParticleEmitter*>& held = manager->getEmitters();
    return std::find(held.begin(), held.end(), emitter) != held.end();
}

// Puts the node under the root of the top scene's layer unless it already has a parent.
void attachToLayer(Ruviv::PNode* node, int32_t layer)
{
    // A node that already has a parent stays where it is, so repeated calls do not add it twice.
    Scene* scene = Client::getInstance().getTopScene();
    if (node == nullptr || node->getParent() != nullptr || scene == nullptr) {
        return;
    }
    if (Ruviv::PRootNode* root = scene->getRootNode(layer)) {
        (void)root->addChild(node);
    }
}

} // namespace

ClientEnemy::ClientEnemy(const StatePacket& message, EnemySettings settings, const Vector2& position)
    : ClientObject(message), animated(settings.animated)
{
    const Vector2i body(PALETTES_COORDINATE_ENEMIES_X, PALETTES_COORDINATE_ENEMIES_Y);
    const Vector2i none(0, 0);
    if (animated) {
        model.reset(Model::createAnimatedFromFile(this, level, settings.modelFile, kBodyPaletteKind, body,
                                                  none, settings.animationSet, -1));
    } else {
        model.reset(Model::createFromFile(level, settings.modelFile, kBodyPaletteKind, body, none, -1));
    }
    model->setUniformScale(settings.modelScale);
    model->setDepth(Z_DEPTHS_ENEMY);

    // Without a level the enemy counts as starting on side 1.
    startSide = level != nullptr ? getLevelServices().getTileKindAt(*level, position.x, position.y) : 1;

    soulModel.reset(Model::createFromFile(level, settings.soulModelFile, 0, none, none, -1));
    soulPaletteController = std::make_unique<SoulPaletteController>(*soulModel, startSide);
    soulModel->setUniformScale(settings.soulScale);
    soulModel->setDepth(Z_DEPTHS_ENEMY);
    soulShown = soulModel->getRootNode() != nullptr && soulModel->getRootNode()->getParent() != nullptr;

    // Hidden until the respawn effect ends.
    if (Ruviv::PNode* root = model->getRootNode()) {
        // The parent has to be remembered before the detach, because showBody needs it to put the
        // body back.
        modelParent = root->getParent();
        (void)root->detach();
    }

    eyeController = std::make_unique<EnemyEyeController>(this);

    // Without a factory respawnEmitter stays null, and the first update ends the respawn at once.
    if (ParticleFactory* factory = Client::getInstance().getParticleFactory()) {
        const Vector3 at = model->getPosition();
        respawnEmitter = factory->createRespawn(at.getX(), at.getY(), settings.sizeKind);
    }
}

ClientEnemy::~ClientEnemy()
{
    if (respawnEmitter != nullptr) {
        if (ParticleManager* manager = Client::getInstance().getParticleManager()) {
            // The member is cleared before the removal. Should the removal report back through
            // onEmitterDestroyed, the emitter no longer matches and no body is shown by an enemy
            // being destroyed.
            ParticleEmitter* emitter = respawnEmitter;
            respawnEmitter = nullptr;
            manager->remove(emitter);
        }
    }
    model.reset();
    soulModel.reset();
    eyes.reset();
    eyeController.reset();
    blinker.reset();
    soulPaletteController.reset();
}

float ClientEnemy::getModelDepth() const
{
    return model->getPosition().getZ();
}

float ClientEnemy::getEyeBaseDepth(float frontDepth) const
{
    // A little clear of the body's surface, so the depth test never lets the body win.
    constexpr float kClearance = 0.25f;
    // The eyes' own offset is subtracted because they already stand that far in front. If it were
    // 2, a front depth of 3 would add 1.25, and one of 1 would add nothing.
    return getModelDepth() + std::max(0.0f, frontDepth + kClearance - Eyes::kDepthInFront);
}

void ClientEnemy::update(float frameTime)
{
    // Waits for the first update because createObject sets the runtime id, which the emitter is
    // given as listener, only after construction.
    if (firstUpdate) {
        firstUpdate = false;
        if (managerHolds(respawnEmitter)) {
            respawnEmitter->addListener(int32_t(getRuntimeId()));
        } else {
            // No effect was made, or a level clear deleted it first: the enemy is there at once.
            onEmitterDestroyed(respawnEmitter);
        }
    }
    // The first update puts the soul on the body, so it does not glide in from its default
    // position. After that each update closes a fixed share of the gap: with a smoothing of 10, a
    // gap of 100 shrinks to 90, then to 81.
    if (!soulPlaced) {
        soulPlaced = true;
        soulPosition = position;
    } else {
        // A divisor below 1 would overshoot the target and swing ever wider.
        soulPosition += (soulTarget - soulPosition) / std::max(ENEMY_SOUL_SMOOTHING, 1.0f);
    }
    soulModel->setPosition(soulPosition.x, soulPosition.y);
    model->setPosition(position.x, position.y + model->getUpSign() * verticalOffset);
    if (animated) {
        model->update(frameTime);
    }
    // The look target is worked out and applied before the eyes update below, so that they use
    // this frame's target.
    eyeController->update();
    eyeController->applyLookTarget();
    // When the subclass updates the eyes again this frame, a placement here would be replaced before
    // anything reads it, so it is left to that update; a turn-around slide moves on with every
    // update and so still takes both.
    if (eyes != nullptr && (!updatesEyesAgain() || eyes->isPanning())) {
        eyes->update(frameTime);
    }
    // The emitter's y axis points the other way: a position y of 5 becomes -5.
    if (respawnEmitter != nullptr) {
        respawnEmitter->setPosition(Vector3(position.x, -position.y, Z_DEPTHS_PARTICLES));
    }
    if (blinker != nullptr) {
        blinker->update(frameTime);
    }
}

void ClientEnemy::setSoul(const Vector2& target, bool visible)
{
    // During the respawn the target is still stored but the soul stays hidden. endRespawn does not
    // show it; the next call with visible set does.
    if (respawnEmitter != nullptr) {
        visible = false;
    }
    soulTarget = target;
    soulShown = visible;
    Ruviv::PNode* root = soulModel->getRootNode();
    if (visible) {
        attachToLayer(root, -1);
    } else if (root != nullptr) {
        (void)root->detach();
    }
}

void ClientEnemy::onEmitterDestroyed(ParticleEmitter* emitter)
{
    // Null matches null on purpose: update passes the null pointer when no effect was made, and
    // the respawn must end then too.
    if (emitter == respawnEmitter) {
        endRespawn();
    }
}

void ClientEnemy::endRespawn()
{
    // Cleared at once, since update would otherwise go on positioning an emitter that is gone.
    respawnEmitter = nullptr;
    showBody(true);
}

void ClientEnemy::showBody(bool shown)
{
    // The flag is recorded even when the model has no root node to show.
    bodyShown = shown;
    Ruviv::PNode* root = model->getRootNode();
    if (root == nullptr) {
        return;
    }
    if (!shown) {
        (void)root->detach();
    } else if (root->getParent() == nullptr && modelParent != nullptr) {
        (void)modelParent->addChild(root);
    }
}

void ClientEnemy::showEyes(bool shown)
{
    // Does nothing while there are no eyes or they have no node, so it can be called before a
    // subclass has made them.
    SceneGeometryNode* node = eyes != nullptr ? eyes->getNode() : nullptr;
    if (node == nullptr) {
        return;
    }
    if (shown) {
        attachToLayer(node->renderNode, DRAW_ORDER_EYES);
    } else {
        node->detach();
    }
}

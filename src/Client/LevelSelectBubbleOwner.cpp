/*
 * Runs a level-select character's bubble and the camera's flight into it. Each state message
 * passes through applyState, which makes, opens or closes the bubble and steps the take-over,
 * while update only advances the bubble's growth. The two depend on each other: a take-over starts
 * once update has brought the growth to 1, and the level is entered once it has fallen back to 0.
 * A take-over begins only with a bubble present, and endTeleport is what clears it.
 */
#include "Client/LevelSelectBubbleOwner.h"

#include "Client/Client.h"
#include "Client/ClientObject.h"
#include "Client/LevelSelectBubble.h"
#include "Client/Model.h"

#include "Application/InGameState.h"
#include "Application/InputManager.h"
#include "Application/NetworkServices.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/Easing.h"
#include "Foundation/SaveServices.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/Camera.h"
#include "Server/Server.h"

#include <algorithm>

namespace {

// The open and teleport flags of a level man's or a secret man's message; both clear for another.
void readBubbleFlags(const StatePacket& message, bool& open, bool& teleport)
{
    open = false;
    teleport = false;
    if (const auto* levelMan = dynamic_cast<const LevelManPacket*>(&message)) {
        open = levelMan->hasRiders;
        teleport = levelMan->bothPlayersAboard;
    } else if (const auto* secretMan = dynamic_cast<const SecretManPacket*>(&message)) {
        open = secretMan->hasRiders;
        teleport = secretMan->bothPlayersAboard;
    }
}

// Without a bubble the in-game state gets level number 0; outside the in-game state nothing is
// told.
void tellGameState(const LevelSelectBubble* bubble, bool teleporting)
{
    if (auto* game = StateManager::getInstance().getInGameState()) {
        game->setTeleportBubble(bubble != nullptr ? bubble->getLevelNumber() : 0, teleporting);
    }
}

} // namespace

// For another packet type levelCode stays empty, and applyState then makes no bubble.
LevelSelectBubbleOwner::LevelSelectBubbleOwner(const StatePacket& creation, ClientObject* owner)
    : owner(owner)
{
    if (const auto* levelMan = dynamic_cast<const LevelManPacket*>(&creation)) {
        levelCode = levelMan->limboCode;
    } else if (const auto* secretMan = dynamic_cast<const SecretManPacket*>(&creation)) {
        levelCode = secretMan->levelName;
    }
}

LevelSelectBubbleOwner::~LevelSelectBubbleOwner()
{
    // A level change can take the character away in the middle of the take-over; the camera and the
    // in-game state must not stay held by a bubble that is gone.
    if (teleporting) {
        // The members are destroyed after this body, so endTeleport can still read the level
        // number from the bubble.
        endTeleport();
    }
}

void LevelSelectBubbleOwner::createBubble(const Vector2& position, int32_t side, std::string code)
{
    bubble = std::make_unique<LevelSelectBubble>(position, side, saveServices().getLevelNumberFromCode(code));
}

void LevelSelectBubbleOwner::onBubbleEntered()
{
    // Returning before entered is set leaves isEntered() false on a machine that is not the
    // authority; applyState calls this again with each message there, to no effect.
    if (!getNetworkServices().isAuthority()) {
        return;
    }
    InputManager::getInstance().blockInput();
    auto message = std::make_unique<LevelMenBubbleEnteredMessage>();
    message->levelNumber = saveServices().getLevelNumberFromCode(levelCode);
    message->kind = uint8_t(kStartFromHub);
    Server::getInstance().queueMessage(std::move(message));
    // Keeps the following messages from queueing the level a second time while the bubble stays
    // closed.
    entered = true;
}

// Releases the camera without restoring the saved zoom or position. The time goes back to 0 so
// that a later take-over starts its glide from the beginning.
void LevelSelectBubbleOwner::endTeleport()
{
    if (Camera* camera = Client::getInstance().getCamera()) {
        camera->setFrozen(false);
    }
    teleportTime = 0.0f;
    teleporting = false;
    tellGameState(bubble.get(), false);
}

void LevelSelectBubbleOwner::applyState(const StatePacket& message, float dt)
{
    const Model* model = owner->getModel();
    // The model may not exist at construction, so the bubble is made by the first message that
    // finds one. Later messages keep that bubble.
    if (!levelCode.empty() && bubble == nullptr && model != nullptr) {
        createBubble(model->getPositionXY(), model->isUpright(), levelCode);
    }
    bool openFlag = false;
    bool teleportFlag = false;
    readBubbleFlags(message, openFlag, teleportFlag);

    // Comes before the open check: a message that clears the teleport flag but keeps the open flag
    // ends the take-over and opens the bubble again in the same call.
    if (!teleportFlag && teleporting) {
        endTeleport();
    }
    if (openFlag && !teleporting) {
        if (bubble != nullptr) {
            bubble->open();
            if (model != nullptr) {
                bubble->setPosition(model->getPositionXY());
            }
            Camera* camera = Client::getInstance().getCamera();
            // A teleport flag that comes while the bubble is still growing is not lost, since each
            // message is tested again. The camera's view is saved once, here, because driveCamera
            // blends from it on every step.
            if (bubble->isFullyOpen() && teleportFlag && camera != nullptr) {
                savedZoom = camera->getZoom();
                savedCameraPosition = camera->getPosition();
                teleporting = true;
                tellGameState(bubble.get(), true);
            }
        }
    } else if (bubble != nullptr) {
        // Also reached during a take-over with the open flag still set; this is what makes the
        // bubble shrink around the players.
        bubble->close();
    }

    if (teleporting) {
        driveCamera(dt);
        // The bubble was full when the take-over began, so growth 0 means that it has shrunk away
        // since.
        if (bubble->isFullyClosed() && !entered) {
            onBubbleEntered();
        }
    }
}

void LevelSelectBubbleOwner::driveCamera(float dt)
{
    Camera* camera = Client::getInstance().getCamera();
    if (camera == nullptr) {
        return;
    }
    teleportTime += dt;
    // u falls from 1 to 0 over the shrink and the fade together, and t follows it with easing. At
    // t = 1 the camera has its saved zoom and position, at t = 0 the teleport zoom and the goal;
    // halfway through, u and t are 0.5 and the view lies midway. The clamp keeps t within 0 to 1
    // when messages go on after that time.
    const float u = 1.0f - teleportTime / (LIMBO_BUBBLE_GROW_TIME + LEVEL_FADE_TIME);
    const float t = std::clamp(easeInOutQuad(0.0f, 1.0f, u), 0.0f, 1.0f);
    const float zoom = CAMERA_TELEPORT_ZOOM + (savedZoom - CAMERA_TELEPORT_ZOOM) * t;
    // y grows downwards: the goal stands above an upright bubble and below a mirrored one.
    const float k = bubble->getSide() == 1 ? 1.0f : -1.0f;
    const Vector2 centre = bubble->getPosition();
    const Vector2 goal(centre.x, centre.y - k * CAMERA_TELEPORT_Y_OFFSET);
    const Vector2 at(goal.x + (savedCameraPosition.x - goal.x) * t,
                     goal.y + (savedCameraPosition.y - goal.y) * t);
    camera->setZoom(zoom);
    camera->setPosition(at);
    // Near the level's ends the goal would show what lies beyond them.
    camera->clampToLevel();
    camera->setFrozen(true);
}

void LevelSelectBubbleOwner::update(float dt)
{
    if (bubble != nullptr) {
        bubble->update(dt);
    }
}

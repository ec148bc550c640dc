/*
 * Takes the character with index 2 through wuzState. The first input while its box is within the
 * camera's width turns 0 into 1 and starts the music; crowning sets 2 from either earlier state
 * and stops it. The activation check passes only at 0, so it cannot restart the music for a
 * crowned character.
 */
#include "Server/ServerTuk.h"

#include "Application/InputManager.h"
#include "Foundation/Constants.h"
#include "Foundation/RewardManager.h"
#include "Networking/SFXFactory.h"
#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"

namespace {

constexpr int32_t kWuz = 2;
constexpr int32_t kWuzSlot = 2;
// "wuz_crowned" in the sound list.
constexpr uint32_t kCrownedSound = 40;

} // namespace

void ServerTuk::checkWuzActivation()
{
    if (characterIndex != kWuz || wuzState != 0) {
        return;
    }
    const Camera* camera = getClientServices().getCamera();
    if (camera == nullptr) {
        return;
    }
    const Rectanglef visible = camera->getVisibleRect();
    const float x = box->getPosition().x;
    if (x < visible.getLeft() || x > visible.getRight()) {
        return;
    }
    const PlayerInputState input = InputManager::getInstance().getInputState(kWuzSlot);
    if (input.moveX != 0.0f || input.jumpDown != 0 || input.jumpUp != 0) {
        wuzState = 1;
        getLevelServices().startWuzMusic();
    }
}

void ServerTuk::crownWuz()
{
    if (characterIndex != kWuz || wuzState == 2) {
        return;
    }
    Server::getInstance().getSfxFactory()->createSound(box->getPosition(), kCrownedSound);
    // Set before the calls below; while it stays 2, a repeated call returns at the top, so sound
    // and reward are not repeated.
    wuzState = 2;
    if (RewardManager* rewards = RewardManager::instance()) {
        rewards->unlockReward(REWARDS_KING_WUZ_ID);
    }
    if (isRiding()) {
        startJump();
    }
    resetCollisionFilter();
    getLevelServices().stopWuzMusic();
}

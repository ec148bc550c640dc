/*
 * Applies the messages about collected diamonds, secret crystals and totem scores to the score,
 * the saves, the rewards and the pads. The handlers for diamonds, diamond rain, crystals and totem
 * scores test the message's amounts, ids or names first and return early when these don't fit.
 * What passes changes the world or the saves, and the reward checks come after that, because they
 * read the saves just updated. Score, sound, particle, reward and leaderboard objects may each be
 * absent, in which case that part is skipped and the rest still runs.
 */
#include "Client/GameEventHandler.h"

#include "Client/Client.h"

#include "Application/InGameState.h"
#include "Application/ScoreHelper.h"
#include "Application/InputManager.h"
#include "Application/MenuServices.h"
#include "Application/NetworkServices.h"
#include "Application/SFXSystem.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/LeaderboardManager.h"
#include "Foundation/Log.h"
#include "Foundation/RewardManager.h"
#include "Foundation/SaveServices.h"
#include "Levels/Level.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/SFXFactory.h"
#include "Particles/ParticleFactory.h"
#include "Presentation/ContentManifest.h"
#include "Presentation/LevelServices.h"
#include "Server/PhysicsBox.h"
#include "Server/PlayerCharacter.h"
#include "Server/Server.h"
#include "Server/ServerDiamond.h"
#include "Server/ServerLevelMan.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

namespace {

// Null when there is no in-game state, so callers test the result before they use it.
InGameState* findGameState()
{
    return StateManager::getInstance().getInGameState();
}

void unlock(int32_t rewardId)
{
    if (RewardManager* rewards = RewardManager::instance()) {
        rewards->unlockReward(rewardId);
    }
}

void uploadScore()
{
    if (LeaderboardManager* board = LeaderboardManager::instance()) {
        board->uploadScore();
    }
}

// A pulse on the pad of a player slot 0-2; other numbers have no pad.
void vibrate(int32_t slot, float fadeIn, float full, float fadeOut, float smallMotor, float largeMotor)
{
    if (slot >= 0 && slot < InputManager::kSlotCount) {
        InputManager::getInstance().getPlayerVibrations(slot).addVibration(fadeIn, full, fadeOut, smallMotor,
                                                                           largeMotor);
    }
}

// A theme names palette files: a bare file name only.
bool isBareName(const std::string& name)
{
    // The slash test stands beside the general name check, so a name with a folder part is refused
    // whatever isSafeContentName makes of it.
    return name.find('/') == std::string::npos && isSafeContentName(name);
}

} // namespace

// A removal loop of the peer's length is bounded by the largest block a collection reports: a core's.
void GameEventHandler::handleDiamondCollected(const DiamondCollectedPacket& message)
{
    // An amount of 0 passes and does nothing, and the constant itself is still accepted.
    if (message.amount < 0 || message.amount > ENEMY_DIAMONDS_SPAWNED_ON_DEATH) {
        Log::write("Diamonds collected with amount " + std::to_string(message.amount) + " are dropped");
        return;
    }
    const std::string chunk = getLevelServices().getChunkNameAtCamera();
    // Only the machine with authority adds to the score, while the removal below runs on either
    // one.
    const bool counts = getNetworkServices().isAuthority();
    InGameState* game = findGameState();
    Server& server = Server::getInstance();
    for (int64_t i = 0; i < message.amount; ++i) {
        // The sum is made in 64 bits so that a start id near the top of the range can't wrap. With
        // startId 2147483646 and amount 3, the ids 2147483646 and 2147483647 are handled and the
        // loop then stops.
        const int64_t id = int64_t(message.startId) + i;
        if (id > std::numeric_limits<int32_t>::max()) {
            break;
        }
        if (counts && game != nullptr) {
            game->getScoreHelper().addCollected(chunk, int32_t(id));
        }
        server.getCollection()->removeByRuntimeId(int32_t(id));
    }
}

void GameEventHandler::handleCollectedDiamondRain(const CollectedDiamondRainPacket& message)
{
    Server& server = Server::getInstance();
    // The id is unsigned in the message. One above the int32_t maximum would turn negative in the
    // cast, so it counts as no collector.
    ServerObject* collector = message.collectorId <= uint32_t(std::numeric_limits<int32_t>::max())
                                  ? server.findObject(int32_t(message.collectorId))
                                  : nullptr;
    if (collector == nullptr || !collector->hasBox()) {
        return;
    }
    const int32_t count = DIAMOND_RAIN_NR_DIAMONDS;
    // The diamonds take the ids firstId + 1 to firstId + count, so testing the last one covers
    // them all. With firstId 500 and a count of 8 they would be 501 to 508.
    if (int64_t(message.firstId) + count > std::numeric_limits<int32_t>::max()) {
        Log::write("A diamond rain with first id " + std::to_string(message.firstId) + " is dropped");
        return;
    }
    // Spreads the diamonds evenly over a full circle: a count of 8 gives steps of pi / 4, so i = 2
    // gets pi / 2 and the last one 7 pi / 4. The test for 0 keeps the division valid.
    const float step = count > 0 ? 2.0f * std::numbers::pi_v<float> / float(count) : 0.0f;
    const Vector2 at = collector->getBox()->getPosition();
    const ServerObjectHandle source(collector);
    for (int32_t i = 0; i < count; ++i) {
        ServerDiamond* diamond =
            server.getFactory()->createDiamond(collector->getLevel(), at, int32_t(message.firstId) + 1 + i);
        // A diamond that could not be made leaves its id unused, so the others keep the ids and
        // angles that follow from their index.
        if (diamond != nullptr) {
            diamond->launch(float(i) * step, float(i) * DIAMOND_ERUPTION_DELAY, source, message.getAge());
        }
    }
    // Only a collector of type Tuk that is also a PlayerCharacter gets the pulse, on the pad of
    // its own character index.
    if (collector->getObjectType() == int32_t(ObjectType::Tuk)) {
        if (const auto* character = dynamic_cast<const PlayerCharacter*>(collector)) {
            vibrate(character->getCharacterIndex(), VIBRATION_DIAMOND_RAIN_FADEIN_DURATION,
                    VIBRATION_DIAMOND_RAIN_FULL_DURATION, VIBRATION_DIAMOND_RAIN_FADEOUT_DURATION,
                    VIBRATION_DIAMOND_RAIN_SM_INTENSITY, VIBRATION_DIAMOND_RAIN_LM_INTENSITY);
        }
    }
}

void GameEventHandler::handleCollectedSecretDiamond(const CollectedSecretDiamondPacket& message)
{
    if (!isBareName(message.theme)) {
        Log::write("A secret diamond with the theme \"" + message.theme + "\" is dropped");
        return;
    }
    // Both pads pulse, whoever took the crystal.
    for (int32_t slot : {0, 1}) {
        vibrate(slot, VIBRATION_SECRET_DIAMOND_FADEIN_DURATION, VIBRATION_SECRET_DIAMOND_FULL_DURATION,
                VIBRATION_SECRET_DIAMOND_FADEOUT_DURATION, VIBRATION_SECRET_DIAMOND_SM_INTENSITY,
                VIBRATION_SECRET_DIAMOND_LM_INTENSITY);
    }
    LevelServices& levels = getLevelServices();
    if (Level* level = levels.getLevel()) {
        // The loaded chunks' firework areas burst into their particles; the palettes follow the
        // camera's colour shifts every frame, so the new theme's zones need no picking here.
        level->startFireworks();
        level->setTheme(message.theme);
        // The chunk is looked up at the crystal's own x, not at the camera, so the flag goes to
        // the level where the crystal lay.
        const std::string chunk = levels.getChunkNameAt(*level, message.position.x);
        SaveServices& saves = saveServices();
        // A chunk without an entry in the saves gets no flag, and nothing is written for it.
        if (saves.hasLevel(chunk)) {
            saves.setSecretFlag(chunk);
            saves.saveAll();
        }
    }
    // Tested after the flag is set, so the crystal just taken counts towards the full set.
    if (saveServices().allSecretFlagsSet()) {
        unlock(REWARDS_ALL_CRYSTALS_ID);
    }
    unlock(REWARDS_FIRST_CRYSTAL_ID);
    if (ParticleFactory* particles = Client::getInstance().getParticleFactory()) {
        particles->createTripleObjectDeath(message.position.x, message.position.y);
    }
    if (SFXSystem* sounds = Client::getInstance().getSFXSystem()) {
        sounds->playSoundByIndex(message.position.x, message.position.y, int(SoundEffect::SecretGet), 0);
    }
    uploadScore();
}

void GameEventHandler::handleTotemScore(const TotemScorePacket& message)
{
    SaveServices& saves = saveServices();
    // The number -1 stands for a score without a level: it is shown but not saved. Another number
    // must have a name in the saves, or the message is dropped before anything is shown.
    if (message.levelNumber != -1 && saves.getLevelNameOfNumber(message.levelNumber).empty()) {
        Log::write("A totem score for level number " + std::to_string(message.levelNumber) + " is dropped");
        return;
    }
    // The keeper id comes from the peer too: only a level man of this world shows the score.
    if (auto* keeper =
            dynamic_cast<ServerLevelMan*>(Server::getInstance().findObject(int32_t(message.scoreKeeperId)))) {
        keeper->showScore(message.done, message.total, message.danceStep);
    }
    if (message.levelNumber == -1) {
        return;
    }
    // Completion is recorded before the reward tests below, which ask the saves about all levels
    // and must see this result.
    saves.completeLevel(message.levelNumber, message.done, message.total);
    saves.saveAll();
    if (saves.allLevelsUnlocked()) {
        unlock(REWARDS_COLLECTION_COMPLETE_ID);
    }
    // A full score, such as 5 of 5, earns the first reward. Only then can the set of full scores
    // have become complete, so that test is nested here.
    if (message.done == message.total) {
        unlock(REWARDS_SMALL_ZEN_ID);
        if (saves.allNormalLevelsFullScore()) {
            unlock(REWARDS_FULL_ZEN_ID);
        }
    }
    if (saves.allNormalLevelsCompletionFlag()) {
        unlock(REWARDS_BRAIN_DAMAGE_ID);
    }
    InGameState* game = findGameState();
    if (game != nullptr) {
        // The reward needs the flag to be unset when the score arrives. The flag is then cleared
        // in either case, so the next score starts afresh.
        if (!game->getPacketFlag()) {
            unlock(REWARDS_MINT_CONDITION_ID);
        }
        game->setPacketFlag(false);
    }
    uploadScore();
}

void GameEventHandler::handleStartFinalSequence(const StartFinalSequencePacket&)
{
    getMenuServices().startFinalSequence();
    unlock(REWARDS_PARTY_ID);
}

/*
 * Turns game messages, whether made on this machine or received from a peer, into their effects
 * here: sounds, particles, pad pulses, eye reactions, new player characters and changes of level.
 * Handlers that name an object look it up by runtime id and do nothing when it is gone, since it
 * can vanish before its message is applied. Two lists carry work across frames: own tik-tak
 * launches that wait out half a round trip, and bubble spawns whose spawner does not exist yet.
 * Both are worked off by update, which therefore has to run every frame. The services class at the
 * end creates the handler and registers it as a receiver.
 */
#include "Client/GameEventHandler.h"

#include "Client/Client.h"
#include "Client/ClientInhabitant.h"
#include "Client/ClientLevelMan.h"
#include "Client/ClientTuk.h"
#include "Client/EyeStates.h"

#include "Application/InGameState.h"
#include "Application/InputManager.h"
#include "Application/NetworkServices.h"
#include "Application/SFXSystem.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/LeaderboardManager.h"
#include "Foundation/Log.h"
#include "Foundation/RewardManager.h"
#include "Foundation/SaveServices.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/NetworkManager.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectType.h"
#include "Networking/SFXFactory.h"
#include "Levels/Level.h"
#include "Particles/ParticleFactory.h"
#include "Presentation/Camera.h"
#include "Presentation/LevelServices.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Tile kinds of the level's cells that colour a landing.
constexpr int32_t kTileKindTikTak = 3;
// The two gate kinds do more than pick a colour: handleHardLanding also draws a second effect
// along the whole gate for them.
constexpr int32_t kTileKindPimGate = 5;
constexpr int32_t kTileKindLoxGate = 6;

// (x - a) / (b - a), and 0 when a equals b.
float inverseLerp(float a, float b, float x)
{
    // With a = 2, b = 10 and x = 4 this gives 0.25. The result is not limited to 0..1, so x = 18
    // gives 2; callers that need the range clamp it themselves.
    return a == b ? 0.0f : (x - a) / (b - a);
}

// The client object of the runtime id when it is a player character, else null.
ClientTuk* findPlayer(uint32_t runtimeId)
{
    // The object type is checked before the static cast, so an id that belongs to another kind of
    // object gives null just as an unknown id does.
    ClientObject* object = Client::getInstance().findObject(runtimeId);
    return object != nullptr && object->getObjectType() == ObjectType::Tuk ? static_cast<ClientTuk*>(object)
                                                                           : nullptr;
}

// A pulse on the pad of a player slot; other slots (a peer's character index is only known to be a
// byte) get none.
void vibrate(int32_t slot, float fadeIn, float full, float fadeOut, float smallMotor, float largeMotor)
{
    // The slot indexes per-pad storage, so the range check has to come before the pad is fetched.
    if (slot >= 0 && slot < InputManager::kSlotCount) {
        InputManager::getInstance().getPlayerVibrations(slot).addVibration(fadeIn, full, fadeOut, smallMotor,
                                                                           largeMotor);
    }
}

// A sound played at once on this machine, started again even while it still plays.
void playSound(const Vector2& position, SoundEffect sound)
{
    if (SFXSystem* sounds = Client::getInstance().getSFXSystem()) {
        sounds->playSoundByIndex(position.x, position.y, int(sound), 0);
    }
}

// As above, with a value handed to the sound; the landing sound passes its normalised force here.
void playSound(const Vector2& position, SoundEffect sound, float parameter)
{
    if (SFXSystem* sounds = Client::getInstance().getSFXSystem()) {
        sounds->playSoundByIndexWithValue(position.x, position.y, int(sound), parameter, 0);
    }
}

// Shared by the real and the shown-only death, so both feel the same on the pad.
void vibrateForDeath(int32_t slot)
{
    vibrate(slot, VIBRATION_DEATH_FADEIN_DURATION, VIBRATION_DEATH_FULL_DURATION,
            VIBRATION_DEATH_FADEOUT_DURATION, VIBRATION_DEATH_SM_INTENSITY, VIBRATION_DEATH_LM_INTENSITY);
}

// The eyes of level men are not on this machine's client objects yet.
// The client's particle factory; null before the client world starts.
ParticleFactory* particles()
{
    return Client::getInstance().getParticleFactory();
}

// A palette swatch, column and row.
struct Swatch
{
    int32_t column;
    int32_t row;
};

// The swatch of a character: Lox's for 1, Wuz's for 2, Pim's for any other index.
Swatch characterSwatch(int32_t characterIndex)
{
    const int32_t column = characterIndex == 1   ? PALETTES_COORDINATE_LOX_X
                           : characterIndex == 2 ? PALETTES_COORDINATE_WUZ_X
                                                 : PALETTES_COORDINATE_PIM_X;
    return {column, PALETTES_COORDINATE_TUK_Y};
}

// The swatch a landing splash takes from the tile kind under it.
Swatch landingSwatch(int32_t tileKind)
{
    switch (tileKind) {
    case kTileKindTikTak:
        return {PALETTES_COORDINATE_TIKTAK_X, PALETTES_COORDINATE_TIKTAK_Y};
    case kTileKindPimGate:
        return {PALETTES_COORDINATE_PIMGATE_X, PALETTES_COORDINATE_PIMGATE_Y};
    case kTileKindLoxGate:
        return {PALETTES_COORDINATE_LOXGATE_X, PALETTES_COORDINATE_LOXGATE_Y};
    // Covers each tile kind not named above, so an unknown kind from a message still yields a
    // valid swatch.
    default:
        return {PALETTES_COORDINATE_SPLIT_X, PALETTES_COORDINATE_SPLIT_Y};
    }
}

// The burst of a character's death, real or shown only.
void showDeathBurst(const Vector2& position, float weight, Swatch swatch, const Vector2& velocity)
{
    // Without a factory the burst is skipped silently; the sound and the pulse of a death do not
    // depend on it.
    if (ParticleFactory* factory = particles()) {
        factory->createPlayerDeath(position.x, position.y, weight, swatch.column, swatch.row, velocity);
    }
}

} // namespace

// The network manager is kept by reference, so it has to outlive the handler; its round trip time
// sets the wait of delayed launches.
GameEventHandler::GameEventHandler(NetworkManager& network) : network(network) {}

GameEventHandler::~GameEventHandler() = default;

void GameEventHandler::update(float dt)
{
    // By index: an applied message may append new waiting messages behind the walk.
    for (size_t index = 0; index < delayedMessages.size();) {
        // The wait counts down in the unit of dt. A round trip of 0.1 gives a wait of 0.05; with a
        // dt of 0.02 it goes to 0.03, 0.01 and then below zero, so the third update applies the
        // message.
        delayedMessages[index].second -= dt;
        if (delayedMessages[index].second <= 0.0f) {
            // Applied while still listed, so the operation knows it for the waiting copy.
            delayedMessages[index].first->apply(dt);
            // New messages are appended behind this one, so the index still names the applied
            // entry. The index is not advanced, because the next entry moves into its place.
            delayedMessages.erase(delayedMessages.begin() + std::ptrdiff_t(index));
        } else {
            ++index;
        }
    }
    // Retries each waiting spawn in order of arrival. An entry leaves the list when trySpawnBubble
    // reports it settled, which covers both a spawned bubble and a dropped message.
    for (size_t index = 0; index < pendingBubbleSpawns.size();) {
        if (trySpawnBubble(*pendingBubbleSpawns[index])) {
            pendingBubbleSpawns.erase(pendingBubbleSpawns.begin() + std::ptrdiff_t(index));
        } else {
            ++index;
        }
    }
}

// Returns whether the message is settled, not whether a bubble appeared: false means the spawner
// is not known yet and the caller should keep the message, true means there is nothing left to
// try.
bool GameEventHandler::trySpawnBubble(const SpawnBubblePacket& message)
{
    ServerObject* spawner = Server::getInstance().getCollection()->findByRuntimeId(int32_t(message.spawnerId));
    if (spawner == nullptr) {
        return false;
    }
    // The id may come from a peer and name any object, so the type is checked before the spawn
    // call.
    if (spawner->getObjectType() != int32_t(ObjectType::GravityLeakSpawner)) {
        Log::write("A bubble spawn names object " + std::to_string(message.spawnerId) +
                   ", which spawns no bubbles, and is dropped");
        // Reported as settled, because waiting would not turn this object into a spawner; false
        // would put the message in the waiting list and log it again on every update.
        return true;
    }
    spawner->spawnLeak(int32_t(message.leakId));
    return true;
}

bool GameEventHandler::isDelayed(const NetworkMessage& message) const
{
    // Compares addresses, not contents: two launches with equal values stay distinct, and just the
    // stored copy itself counts as delayed. The list holds pointers, so a message keeps its
    // address when the list grows.
    return std::any_of(delayedMessages.begin(), delayedMessages.end(),
                       [&message](const auto& entry) { return entry.first.get() == &message; });
}

// An own launch in network mode 1 is handled in two passes. The first stores a copy and returns
// without any effect; the second, made from update with that copy, passes the isDelayed test and
// does the launch. A peer's launch, or one in another mode, takes effect at once.
void GameEventHandler::handleTikTak(const TikTakPacket& message)
{
    if (message.isMadeLocally() && getNetworkServices().getMode() == 1 && !isDelayed(message)) {
        auto copy = std::make_unique<TikTakPacket>();
        copy->y = message.y;
        copy->leftX = message.leftX;
        copy->rightX = message.rightX;
        copy->force = message.force;
        copy->landed = message.landed;
        copy->sequence = message.sequence;
        // Half the round trip is about the time a message needs to reach the peer, so both
        // machines launch at nearly the same moment. For a round trip of 0.12 the wait is 0.06.
        delayedMessages.emplace_back(std::move(copy), network.getRoundTripTime() * 0.5f);
        return;
    }
    Server& server = Server::getInstance();
    const Vector2 middle((message.leftX + message.rightX) * 0.5f, message.y);
    // The launch runs first because its result decides on the sound: when it reports false, the
    // empty tik-tak sound is made at the middle of the span.
    if (!PhysicsBox::launchFromTikTak(message.y, message.leftX, message.rightX, message.force,
                                      message.landed)) {
        server.getSfxFactory()->createTikTakEmpty(message.force, middle);
    }
    // A peer's launch is answered with its sequence number, so the sender can match the answer to
    // the launch. Own launches, including delayed copies, need no answer.
    if (!message.isMadeLocally()) {
        auto received = std::make_unique<TiktakReceivedPacket>();
        received->sequence = message.sequence;
        server.queueMessage(std::move(received));
    }
    if (ParticleFactory* factory = particles()) {
        factory->createTikTakEffect(middle.x, middle.y, message.leftX, message.rightX, message.force);
    }
}

// The pulse grows with the size of the force; its sign is dropped, so launches on either side of
// the split feel alike.
void GameEventHandler::handleLaunchedFromTiktak(const LaunchedFromTiktakPacket& message)
{
    ClientTuk* player = findPlayer(message.runtimeId);
    if (player == nullptr) {
        return;
    }
    player->getEyeState().onLaunchedFromTikTak();
    // Not clamped: a launch past the normalising maximum shakes harder.
    const float t =
        inverseLerp(VIBRATION_TIKTAK_NORM_MIN, VIBRATION_TIKTAK_NORM_MAX, std::fabs(message.force));
    vibrate(player->getCharacterIndex(), VIBRATION_TIKTAK_FADEIN_DURATION, VIBRATION_TIKTAK_FULL_DURATION,
            VIBRATION_TIKTAK_FADEOUT_DURATION, t * VIBRATION_TIKTAK_SM_MULTIPLIER,
            t * VIBRATION_TIKTAK_LM_MULTIPLIER);
}

void GameEventHandler::handleAttemptJumpTikTak(const AttemptJumpTikTakPacket& message)
{
    ClientTuk* player = findPlayer(message.runtimeId);
    if (player == nullptr) {
        return;
    }
    playSound(player->getPosition(), SoundEffect::TiktakJump);
    if (ParticleFactory* factory = particles()) {
        // The effect sits 2.5 units from the tik-tak's line, on the side the gravity sign points
        // to: for y = 10 it is at 12.5 with sign 1 and at 7.5 with sign -1. The x is the player's,
        // not the middle of the tik-tak.
        const Vector2 at(player->getPosition().x, message.y + 2.5f * message.gravitySign);
        factory->createAttemptJumpTikTak(at.x, at.y, message.leftX, message.rightX, message.gravitySign);
    }
    vibrate(player->getCharacterIndex(), VIBRATION_TIKTAK_JUMP_ATTEMPT_FADEIN_DURATION,
            VIBRATION_TIKTAK_JUMP_ATTEMPT_FULL_DURATION, VIBRATION_TIKTAK_JUMP_ATTEMPT_FADEOUT_DURATION,
            VIBRATION_TIKTAK_JUMP_ATTEMPT_SM_INTENSITY, VIBRATION_TIKTAK_JUMP_ATTEMPT_LM_INTENSITY);
}

// Splash and sound have separate force thresholds, so a landing may have one without the other.
// Any object can splash; the eye reaction, the pulse and the landing sound are for players, and a
// bouncer has a sound of its own.
void GameEventHandler::handleHardLanding(const HardLandingPacket& message)
{
    ClientObject* object = Client::getInstance().findObject(message.runtimeId);
    if (object == nullptr) {
        return;
    }
    ClientTuk* player = findPlayer(message.runtimeId);
    if (message.force > PARTICLE_LANDINGSHPLUTTER_LANDING_FORCE_MIN_TRIGGER) {
        const Swatch swatch = landingSwatch(message.tileKind);
        if (ParticleFactory* factory = particles()) {
            factory->createLandingShplutter(message.position.x, message.position.y, swatch.column, swatch.row,
                                            message.force);
            // On a gate a further effect spans from its left to its right edge, one unit from the
            // landing point along the gravity sign. The same sign goes into the force, so the
            // effect is mirrored on the other side of the split.
            if (message.tileKind == kTileKindPimGate || message.tileKind == kTileKindLoxGate) {
                factory->createLandingTikTak(message.position.x, message.position.y + message.gravitySign,
                                             message.gateLeft, message.gateRight, swatch.column, swatch.row,
                                             message.force * message.gravitySign *
                                                 PARTICLE_WARP_TILE_SCPLUTTER_SIZE);
            }
        }
        if (player != nullptr) {
            player->getEyeState().onLandedHard();
            vibrate(player->getCharacterIndex(), VIBRATION_LANDED_HARD_FADEIN_DURATION,
                    VIBRATION_LANDED_HARD_FULL_DURATION, VIBRATION_LANDED_HARD_FADEOUT_DURATION,
                    VIBRATION_LANDED_HARD_SM_INTENSITY, VIBRATION_LANDED_HARD_LM_INTENSITY);
        }
    }
    if (player != nullptr && message.force > SFX_TUK_LAND_SPEED_MIN) {
        const float t = inverseLerp(SFX_TUK_LAND_SPEED_MIN, SFX_TUK_LAND_SPEED_MAX, std::fabs(message.force));
        // Unlike the tik-tak pulse this value is clamped: a force halfway between the two speeds
        // gives 0.5, and one beyond the maximum stays at 1.
        playSound(message.position, SoundEffect::TukLand, std::clamp(t, 0.0f, 1.0f));
    } else if (object->getObjectType() == ObjectType::Bouncer &&
               message.force >= SFX_ENEMY_BOUNCE_FORCE_MIN) {
        playSound(message.position, SoundEffect::EnemyBounce);
    }
}

// The splash takes the split's colour whatever was hit, as the handler does not look at a tile
// kind.
void GameEventHandler::handleBumped(const BumpedPacket& message)
{
    ClientTuk* player = findPlayer(message.runtimeId);
    if (player == nullptr) {
        return;
    }
    if (ParticleFactory* factory = particles()) {
        factory->createHeadShplutter(message.position.x, message.position.y, PALETTES_COORDINATE_SPLIT_X,
                                     PALETTES_COORDINATE_SPLIT_Y, message.force);
    }
    player->getEyeState().onBumpedHead();
}

void GameEventHandler::handleLandedUpon(const LandedUponPacket& message)
{
    if (ClientTuk* player = findPlayer(message.runtimeId)) {
        player->getEyeState().onLandedUpon();
    }
}

void GameEventHandler::handleJumpedWithBurden(const JumpedWithBurdenPacket& message)
{
    if (ClientTuk* player = findPlayer(message.runtimeId)) {
        player->getEyeState().onJumpedWithBurden();
    }
}

// Passes the player's movement on to the eye state. The packet says that the player moves or is
// airborne; how fast comes from the client object. Flags 1 to 3 are raised here but not lowered,
// so a packet without movement leaves them as they are.
void GameEventHandler::handleMovement(const MovementPacket& message)
{
    ClientTuk* player = findPlayer(message.runtimeId);
    if (player == nullptr) {
        return;
    }
    PlayerEyeState& eyes = player->getEyeState();
    const Vector2 velocity = player->getVelocity();
    if (message.moving) {
        eyes.setFlag0(false);
        eyes.onPlayerInput();
        // The size of the sideways speed counts, not its direction: -3 raises the flag, 0.5 does
        // not, even though the packet says the player is moving.
        if (std::fabs(velocity.x) > 1.0f) {
            eyes.setFlag1(true);
        }
    }
    if (message.airborne) {
        eyes.setFlag2(true);
        // Falling is downwards on the upper side of the split and upwards on the mirrored one.
        const float down = player->getWorldSide() == 0 ? -1.0f : 1.0f;
        // On side 0 a velocity of -8 becomes 8 and counts as falling, while on the other side it
        // stays -8 and does not. The comparison thus needs a single positive threshold.
        if (velocity.y * down > EYES_BLINK_VERTICAL_SPEED_THRESHOLD) {
            eyes.setFlag3(true);
        }
    }
}

// What the hitter is decides the path. A player needs the fin object as well, and without it gets
// neither pulse nor eye reaction; a level man reacts without the fin being looked up.
void GameEventHandler::handleHitFin(const HitFinPacket& message)
{
    ClientObject* hitter = Client::getInstance().findObject(message.hitterId);
    if (hitter == nullptr) {
        return;
    }
    if (hitter->getObjectType() == ObjectType::Tuk) {
        ClientObject* fin = Client::getInstance().findObject(message.finId);
        if (fin == nullptr) {
            return;
        }
        // The static cast is valid just for inhabitants, hence the type check; other kinds of fin
        // skip this reaction, but the player's own part below still runs.
        if (fin->getObjectType() == ObjectType::Inhabitant) {
            static_cast<ClientInhabitant*>(fin)->getEyeState().onBumped();
        }
        auto* player = static_cast<ClientTuk*>(hitter);
        const float t =
            inverseLerp(VIBRATION_HIT_FIN_NORM_MIN, VIBRATION_HIT_FIN_NORM_MAX, std::fabs(message.force));
        vibrate(player->getCharacterIndex(), VIBRATION_HIT_FIN_FADEIN_DURATION, VIBRATION_HIT_FIN_FULL_DURATION,
                VIBRATION_HIT_FIN_FADEOUT_DURATION, t * VIBRATION_HIT_FIN_SM_MULTIPLIER,
                t * VIBRATION_HIT_FIN_LM_MULTIPLIER);
        if (message.headed) {
            player->getEyeState().onHeadedFin();
        }
    } else if (hitter->getObjectType() == ObjectType::LevelMan) {
        // The cast is checked at run time, so an object that reports the level man type without
        // being this class is passed over.
        if (auto* levelMan = dynamic_cast<ClientLevelMan*>(hitter)) {
            levelMan->getEyeState().onBouncedFin();
        }
    }
}

// Works from the packet alone, without looking up the client object, so burst, sound and pulse
// appear even when the character is already gone here.
void GameEventHandler::handleDeath(const DeathPacket& message)
{
    // Also a character made by a respawn applied earlier in this frame, which has not joined yet.
    Server::getInstance().getFactory()->removePlayers(message.characterIndex);
    showDeathBurst(message.position, message.weight, characterSwatch(message.characterIndex), message.velocity);
    playSound(message.position, SoundEffect::TukDeath);
    vibrateForDeath(message.characterIndex);
}

// Shows a death without removing the character from the server. The object has to exist, but it
// need not be a player: other objects get the burst and the sound, while the stencil change and
// the pulse are for players.
void GameEventHandler::handleFakeDeath(const FakeDeathPacket& message)
{
    ClientObject* object = Client::getInstance().findObject(message.runtimeId);
    if (object == nullptr) {
        return;
    }
    ClientTuk* player = findPlayer(message.runtimeId);
    if (player != nullptr) {
        player->setStencilTest(0, true);
    }
    // Pim's colour for Pim, Lox's for anything else.
    const bool pim = player != nullptr && player->getCharacterIndex() == 0;
    showDeathBurst(message.position, message.mass, characterSwatch(pim ? 0 : 1), message.velocity);
    playSound(message.position, SoundEffect::TukDeath);
    if (player != nullptr) {
        vibrateForDeath(player->getCharacterIndex());
    }
}

namespace {

// The in-game state, or null while the state manager holds none.
InGameState* findGameState()
{
    return StateManager::getInstance().getInGameState();
}

// A start kind a level man's or secret man's bubble makes, and the level it names; the peer's
// values outside these would ask the game state for a level no bubble leads to.
bool isEnterableBubble(const LevelMenBubbleEnteredMessage& message)
{
    // Kinds 2 to 5 pass this test. Of these, kind 3 needs no level number, while the others must
    // carry a number that the save services can turn into a name.
    if (message.kind < 2 || message.kind > 5) {
        return false;
    }
    return message.kind == 3 || !saveServices().getLevelNameOfNumber(message.levelNumber).empty();
}

} // namespace

// Starts the change of level in steps: block the input, play the enter sound at the camera, fade
// out the running level, then tell the game state where to go. Without a game state the first
// steps still happen, but no level is set.
void GameEventHandler::handleLevelMenBubbleEntered(const LevelMenBubbleEnteredMessage& message)
{
    // Own messages skip the check; a peer's message is tested before anything is touched, so a bad
    // one neither blocks the input nor starts the fade.
    if (!message.isMadeLocally() && !isEnterableBubble(message)) {
        Log::write("A level bubble from the peer with level number " + std::to_string(message.levelNumber) +
                   " and start kind " + std::to_string(message.kind) + " is dropped");
        return;
    }
    InputManager::getInstance().blockInput();
    if (const Camera* camera = Client::getInstance().getCamera()) {
        playSound(camera->getPosition(), SoundEffect::LevelEnter);
    }
    if (Level* level = getLevelServices().getLevel()) {
        level->startExit(LEVEL_FADE_TIME);
    }
    InGameState* game = findGameState();
    if (game == nullptr) {
        return;
    }
    if (message.kind == 3) {
        // The game state names the level it goes back to itself.
        game->setLevel(std::string(), 3);
        // Leaves before the level name is looked up, as the level number has no meaning for this
        // kind.
        return;
    }
    SaveServices& saves = saveServices();
    const std::string levelName = saves.getLevelNameOfNumber(message.levelNumber);
    game->setLevel(levelName, message.kind);
    if (message.kind == kStartIntoSecretAlt) {
        // The secret man's own level stays open from now on in every player's progress.
        saves.unlockLevelForAllPlayers(levelName);
        // Asked after the unlock above, so the level just opened counts and the last missing one
        // brings the reward at once.
        if (saves.allLevelsUnlocked()) {
            if (RewardManager* rewards = RewardManager::instance()) {
                rewards->unlockReward(REWARDS_COLLECTION_COMPLETE_ID);
            }
        }
        // Saved after the unlock so that the new progress is part of what is written; the score
        // upload follows.
        saves.saveAll();
        if (LeaderboardManager* leaderboard = LeaderboardManager::instance()) {
            leaderboard->uploadScore();
        }
    }
}

// Leads back to the furthest level of the save. The name is held in a local string before the
// level lists are cleared, and the new level is set after the clearing so that it is not wiped
// with the old lists.
void GameEventHandler::handleBackToLimbo(const BackToLimboMessage&)
{
    InGameState* game = findGameState();
    if (game == nullptr) {
        return;
    }
    const std::string furthest = saveServices().getFurthestLevel();
    game->clearLevelLists();
    game->setLevel(furthest, kStartFromMenu);
}

// Records that the peer has loaded a chunk; own messages say nothing about the peer and are
// ignored. The index must lie from 0 up to the slot count plus kConfirmationsAhead, the upper end
// excluded. The sum is made in 64 bits so that the signed index is not compared with an unsigned
// size.
void GameEventHandler::handleChunkLoaded(const ChunkLoadedMessage& message)
{
    if (message.isMadeLocally()) {
        return;
    }
    Level* level = getLevelServices().getLevel();
    if (level == nullptr) {
        return;
    }
    // A chunk a little beyond the slots is one of the next level, which the peer appended first.
    if (message.chunk < 0 || int64_t(message.chunk) >= int64_t(level->getSlots().size()) + Level::kConfirmationsAhead) {
        Log::write("The peer's loaded chunk " + std::to_string(message.chunk) + " is not one of the level's " +
                   std::to_string(level->getSlots().size()) + " chunks or the next level's and is dropped");
        return;
    }
    level->confirmChunkLoaded(message.chunk);
}

// The phase and the counts are taken from the peer; a message made here would just repeat what
// this game state already knows.
void GameEventHandler::handleGameState(const GameStateMessage& message)
{
    if (message.isMadeLocally()) {
        return;
    }
    if (InGameState* game = findGameState()) {
        game->onGameStateMessage(message.phase, message.collected, message.total);
    }
}

// Replaces the characters at indices 0 and 1 by new ones at the positions in the packet, then
// moves the camera unless the packet keeps it. The old ones are removed before any is created, so
// a repeated respawn does not leave doubles.
void GameEventHandler::handleRespawn(const RespawnPacket& message)
{
    Level* level = getLevelServices().getLevel();
    if (level == nullptr) {
        // A peer's respawn while no level is in play: the characters would have nothing to stand in.
        static bool logged = false;
        // The flag is static, so the line is logged once per run of the program, however many such
        // respawns arrive.
        if (!logged) {
            logged = true;
            Log::write("A respawn without a level in play makes no characters");
        }
        return;
    }
    ServerObjectFactory& factory = *Server::getInstance().getFactory();
    // Pim and Lox only: Wuz stays through every respawn. The characters of a respawn applied earlier
    // in this frame go too, though they have not joined the world yet.
    for (int32_t index : {0, 1}) {
        factory.removePlayers(index);
    }
    NetworkServices& network = getNetworkServices();
    if (network.getMode() == 1) {
        // The room's creator plays the host character; the guest the other one. Both characters
        // exist online, whatever the second id holds.
        const int32_t host = message.hostCharacter;
        // The two machines must come to opposite answers. With host character 0 the creator (guest
        // flag 0) gets index 0 and the guest 1; with host character 1 the creator gets 1 and the
        // guest 0.
        const int32_t localIndex = network.getGuestFlag() == 0 ? host : (host == 0 ? 1 : 0);
        // Both machines create both characters; the last argument marks the one played on this
        // machine.
        factory.createPlayer(level, message.pimPosition.x, message.pimPosition.y, 0, message.pim,
                             localIndex == 0);
        factory.createPlayer(level, message.loxPosition.x, message.loxPosition.y, 1, message.lox,
                             localIndex == 1);
    } else {
        // Outside network mode 1 each character created is played here. An id of -1 for the second
        // one means a game with a single character, so it is left out.
        factory.createPlayer(level, message.pimPosition.x, message.pimPosition.y, 0, message.pim, true);
        if (message.lox != -1) {
            factory.createPlayer(level, message.loxPosition.x, message.loxPosition.y, 1, message.lox, true);
        }
    }
    if (!message.keepCamera) {
        if (Camera* camera = Client::getInstance().getCamera()) {
            // The camera goes to the respawn position that the level services derive from the
            // first character's place, not to that place itself.
            camera->setPosition(getLevelServices().getRespawnPosition(message.pimPosition, 0));
        }
    }
}

void GameEventHandler::handleAwaitingDeath(const AwaitingDeathPacket& message)
{
    if (ClientTuk* player = findPlayer(message.runtimeId)) {
        // The whole time to death is given as fade-in, with no full or fade-out part, so the pulse
        // builds up steadily and ends at its strongest.
        vibrate(player->getCharacterIndex(), GAME_TIME_TO_DEATH, 0.0f, 0.0f,
                VIBRATION_WAITING_DEATH_SM_INTENSITY, VIBRATION_WAITING_DEATH_LM_INTENSITY);
    }
}

void GameEventHandler::handleDance(const DancePacket& message)
{
    if (ClientObject* object = Client::getInstance().findObject(message.runtimeId)) {
        object->onDance();
    }
}

// An own message needs no work here. The order of the test matters: it keeps trySpawnBubble from
// running for own messages, which would spawn a bubble from them.
void GameEventHandler::handleSpawnBubble(const SpawnBubblePacket& message)
{
    if (message.isMadeLocally() || trySpawnBubble(message)) {
        return;
    }
    // The spawner's chunk has not joined here yet: kept, and tried again every frame.
    if (pendingBubbleSpawns.size() >= kMaxPendingBubbleSpawns) {
        // The list is bounded, so spawns whose spawner does not turn up cannot pile up without
        // end. The oldest entry gives way to the newest.
        pendingBubbleSpawns.erase(pendingBubbleSpawns.begin());
    }
    // The message is lent for this call, so what must last until a later frame is copied. The two
    // ids are all that trySpawnBubble reads.
    auto copy = std::make_unique<SpawnBubblePacket>();
    copy->spawnerId = message.spawnerId;
    copy->leakId = message.leakId;
    pendingBubbleSpawns.push_back(std::move(copy));
}

namespace {

class ClientEventHandlerServices final : public EventHandlerServices
{
public:
    std::unique_ptr<EventHandler> makeEventHandler() override
    {
        auto handler = std::make_unique<GameEventHandler>(NetworkManager::getInstance());
        // The receiver gets a plain pointer while ownership goes to the caller, so registering
        // does not keep the handler alive.
        GameEventReceiver::registerReceiver(handler.get());
        return handler;
    }
};

} // namespace

void registerGameEventHandler()
{
    // The services are handed over by address, so the object is static and stays valid after this
    // function returns.
    static ClientEventHandlerServices services;
    setEventHandlerServices(&services);
}

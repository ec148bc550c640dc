#pragma once

#include "Networking/GameEventReceiver.h"

#include "Application/GameWorldServices.h"
#include "Foundation/Vector2.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class NetworkManager;

// Turns the event messages applied on this machine into what the players see, hear and feel, and
// holds the messages whose effect here waits: a tiktak made on this machine during online play
// waits half a round trip so it happens here about when it happens on the peer, and the peer's
// bubble spawn waits for its spawner to exist here. The handler owns the waiting messages; a message
// handed to an operation stays its caller's. Main thread only.
class GameEventHandler final : public GameEventReceiver, public EventHandler
{
public:
    // network gives the round trip time; it must outlive the handler. The play mode and the roles
    // come from the registered network services.
    explicit GameEventHandler(NetworkManager& network);
    ~GameEventHandler() override;

    // At most this many bubble spawns wait; a new one beyond them drops the oldest.
    static constexpr size_t kMaxPendingBubbleSpawns = 51;

    // Advances the waiting messages by dt seconds and applies, in list order, those that fall due,
    // with this frame's dt; then spawns, in list order, the waiting bubbles whose spawner exists now.
    void update(float dt) override;
    // Asks the spawner the message names to make its bubble: false while no server object has the
    // spawner's id. An id naming another kind of object drops the message (logged) and counts as done.
    bool trySpawnBubble(const SpawnBubblePacket& message);
    // The diamond cores an enemy's death releases at the position: one, two or three for a diamond
    // multiplier of 1, 2 or 3 (none for another), the first under runtimeId + 1 and each next one
    // ENEMY_DIAMONDS_SPAWNED_ON_DEATH + 1 ids on, caught up by age seconds.
    void spawnDiamondCores(const Vector2& position, int32_t diamondMultiplier, int32_t runtimeId, float age);

    void handleTrail(const TrailPacket& message) override;
    void handleHardLanding(const HardLandingPacket& message) override;
    void handleLandedUpon(const LandedUponPacket& message) override;
    void handleLaunchedFromTiktak(const LaunchedFromTiktakPacket& message) override;
    void handleMovement(const MovementPacket& message) override;
    void handleJumpedWithBurden(const JumpedWithBurdenPacket& message) override;
    void handleBumped(const BumpedPacket& message) override;
    void handleHitFin(const HitFinPacket& message) override;
    void handleDeath(const DeathPacket& message) override;
    void handleEnemyDeath(const EnemyDeathPacket& message) override;
    void handleHugeCrawlerPopped(const HugeCrawlerPoppedPacket& message) override;
    void handleRespawn(const RespawnPacket& message) override;
    void handleAwaitingDeath(const AwaitingDeathPacket& message) override;
    void handleCollectedDiamondRain(const CollectedDiamondRainPacket& message) override;
    void handleCollectedSecretDiamond(const CollectedSecretDiamondPacket& message) override;
    void handleCameraShake(const CameraShakePacket& message) override;
    void handleMachineDestroyed(const MachineDestroyedPacket& message) override;
    void handleTotemScore(const TotemScorePacket& message) override;
    void handleDance(const DancePacket& message) override;
    void handleTikTak(const TikTakPacket& message) override;
    void handleGameState(const GameStateMessage& message) override;
    void handleSpawnBubble(const SpawnBubblePacket& message) override;
    void handlePopBubble(const PopBubblePacket& message) override;
    void handleFinDeath(const FinDeathPacket& message) override;
    void handleDiamondCollected(const DiamondCollectedPacket& message) override;
    void handleLevelMenBubbleEntered(const LevelMenBubbleEnteredMessage& message) override;
    void handleBackToLimbo(const BackToLimboMessage& message) override;
    void handleCrowAttack(const CrowAttackMessage& message) override;
    void handleAttemptJumpTikTak(const AttemptJumpTikTakPacket& message) override;
    void handleFakeDeath(const FakeDeathPacket& message) override;
    void handleStartFinalSequence(const StartFinalSequencePacket& message) override;
    void handleChunkLoaded(const ChunkLoadedMessage& message) override;
    void handleObjectEnabledChanged(const ObjectEnabledChangedPacket& message) override;

    size_t getDelayedCount() const { return delayedMessages.size(); }
    size_t getPendingBubbleCount() const { return pendingBubbleSpawns.size(); }

private:
    // Whether the message is one of the waiting ones: it is then being applied by update.
    bool isDelayed(const NetworkMessage& message) const;

    NetworkManager& network;
    // Messages waiting, each with its seconds left.
    std::vector<std::pair<std::unique_ptr<NetworkMessage>, float>> delayedMessages;
    // Copies of the peer's bubble spawns whose spawner does not exist here yet, oldest first.
    std::vector<std::unique_ptr<SpawnBubblePacket>> pendingBubbleSpawns;
};

// Registers the client's event-handler services: each handler the in-game state makes through them
// is a GameEventHandler over the network manager, registered as the event receiver until it is
// deleted. Called once from main.
void registerGameEventHandler();

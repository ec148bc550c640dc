#pragma once

#include "Networking/NetworkMessage.h"

class AttemptJumpTikTakPacket;
class AwaitingDeathPacket;
class BackToLimboMessage;
class BumpedPacket;
class CameraShakePacket;
class ChunkLoadedMessage;
class CollectedDiamondRainPacket;
class CollectedSecretDiamondPacket;
class CrowAttackMessage;
class DancePacket;
class DeathPacket;
class DiamondCollectedPacket;
class EnemyDeathPacket;
class FakeDeathPacket;
class FinDeathPacket;
class GameStateMessage;
class HardLandingPacket;
class HitFinPacket;
class HugeCrawlerPoppedPacket;
class JumpedWithBurdenPacket;
class LandedUponPacket;
class LaunchedFromTiktakPacket;
class LevelMenBubbleEnteredMessage;
class MachineDestroyedPacket;
class MovementPacket;
class ObjectEnabledChangedPacket;
class PopBubblePacket;
class RespawnPacket;
class SpawnBubblePacket;
class StartFinalSequencePacket;
class TikTakPacket;
class TotemScorePacket;
class TrailPacket;

// Where event messages go when they are applied: one operation per event type, each taking the
// message (still owned by its caller) and acting on the client side of this machine. The game's event
// handler implements it and the program registers it at start-up. While none is registered each event
// type changes nothing and logs once. A message from the peer is only known to be complete with finite
// values: the operations check values that index or count (character indexes, level numbers, amounts).
// Main thread only.
class GameEventReceiver
{
public:
    // A receiver still registered leaves the registration: messages never reach a deleted one.
    virtual ~GameEventReceiver();

    virtual void handleTrail(const TrailPacket& message) = 0;
    virtual void handleHardLanding(const HardLandingPacket& message) = 0;
    virtual void handleLandedUpon(const LandedUponPacket& message) = 0;
    virtual void handleLaunchedFromTiktak(const LaunchedFromTiktakPacket& message) = 0;
    virtual void handleMovement(const MovementPacket& message) = 0;
    virtual void handleJumpedWithBurden(const JumpedWithBurdenPacket& message) = 0;
    virtual void handleBumped(const BumpedPacket& message) = 0;
    virtual void handleHitFin(const HitFinPacket& message) = 0;
    virtual void handleDeath(const DeathPacket& message) = 0;
    virtual void handleEnemyDeath(const EnemyDeathPacket& message) = 0;
    virtual void handleHugeCrawlerPopped(const HugeCrawlerPoppedPacket& message) = 0;
    virtual void handleRespawn(const RespawnPacket& message) = 0;
    virtual void handleAwaitingDeath(const AwaitingDeathPacket& message) = 0;
    virtual void handleCollectedDiamondRain(const CollectedDiamondRainPacket& message) = 0;
    virtual void handleCollectedSecretDiamond(const CollectedSecretDiamondPacket& message) = 0;
    virtual void handleCameraShake(const CameraShakePacket& message) = 0;
    virtual void handleMachineDestroyed(const MachineDestroyedPacket& message) = 0;
    virtual void handleTotemScore(const TotemScorePacket& message) = 0;
    virtual void handleDance(const DancePacket& message) = 0;
    virtual void handleTikTak(const TikTakPacket& message) = 0;
    virtual void handleGameState(const GameStateMessage& message) = 0;
    virtual void handleSpawnBubble(const SpawnBubblePacket& message) = 0;
    virtual void handlePopBubble(const PopBubblePacket& message) = 0;
    virtual void handleFinDeath(const FinDeathPacket& message) = 0;
    virtual void handleDiamondCollected(const DiamondCollectedPacket& message) = 0;
    virtual void handleLevelMenBubbleEntered(const LevelMenBubbleEnteredMessage& message) = 0;
    virtual void handleBackToLimbo(const BackToLimboMessage& message) = 0;
    virtual void handleCrowAttack(const CrowAttackMessage& message) = 0;
    virtual void handleAttemptJumpTikTak(const AttemptJumpTikTakPacket& message) = 0;
    virtual void handleFakeDeath(const FakeDeathPacket& message) = 0;
    virtual void handleStartFinalSequence(const StartFinalSequencePacket& message) = 0;
    virtual void handleChunkLoaded(const ChunkLoadedMessage& message) = 0;
    virtual void handleObjectEnabledChanged(const ObjectEnabledChangedPacket& message) = 0;

    // Null empties the seam; the receiver must outlive its registration.
    static void registerReceiver(GameEventReceiver* receiver);
    // The registered receiver, or null; while null, the first ask for each message type logs it.
    static GameEventReceiver* get(MessageType type);
};

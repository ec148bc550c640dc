#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class NetworkBuffer;

// Message type numbers, the first byte of every message. 0 and 4 name the unreliable and reliable
// categories, 26 and 32 have names but no class, 19 a class but no name.
enum class MessageType : int32_t {
    UnreliableMessages = 0,
    ServerStateUpdate = 1,
    StateUpdate = 2,
    Trail = 3,
    ReliableMessages = 4,
    ObjectConstruction = 5,
    ObjectDestruction = 6,
    SpawnParticles = 7,
    PlaySound = 8,
    ApplyMusicEffect = 9,
    HardLanding = 10,
    LandedUpon = 11,
    LaunchedFromTiktak = 12,
    Movement = 13,
    JumpedWithBurden = 14,
    Bumped = 15,
    HitFin = 16,
    Death = 17,
    EnemyDeath = 18,
    HugeCrawlerPopped = 19,
    Respawn = 20,
    AwaitingDeath = 21,
    CollectedDiamondRain = 22,
    CollectedSecretDiamond = 23,
    CameraShake = 24,
    MachineDestroyed = 25,
    Scoreman = 26,
    Totem = 27,
    Dance = 28,
    TikTak = 29,
    TiktakReceived = 30,
    FinishedLoading = 31,
    FinishedLoadingAcknowledged = 32,
    GameStateUpdate = 33,
    SpawnBubble = 34,
    PopBubble = 35,
    FinDeath = 36,
    DiamondCollected = 37,
    LevelMenBubbleEntered = 38,
    BackToLimbo = 39,
    CrowAttack = 40,
    AttemptJumpTikTak = 41,
    FakeDeath = 42,
    StartFinalSequence = 43,
    ChunkLoaded = 44,
    ObjectEnabled = 45,
    HostReady = 46,
    ClientReady = 47,
    StartMessage = 48,
};

constexpr int32_t kLastMessageType = 48;

// Base of everything that happens in the game world: the server side makes messages, the client side
// of the same machine applies them, and those meant for the peer are written to a NetworkBuffer and
// rebuilt there by createMessage. Only the type byte of this base goes on the wire. Messages are
// made with new; whoever holds one last deletes it. Main thread only.
class NetworkMessage
{
public:
    virtual ~NetworkMessage() = default;

    // Appends the message; every subclass writes its base first, so the type byte leads.
    virtual void write(NetworkBuffer& buffer) const;
    // Fills the message from the buffer positioned at its type byte and clears madeLocally; a failed
    // read shows in the buffer's failed flag.
    virtual void read(NetworkBuffer& buffer);
    // Acts on the client side of the machine holding the message; dt is the frame time in seconds.
    virtual void apply(float dt);
    // A line for logs: the type's name.
    virtual std::string toString() const;

    MessageType getType() const { return type; }
    // True for the types above 4 and for a message forced reliable.
    bool isReliable() const;
    // Sends the message reliably whatever its type; nothing clears it again.
    void setForceReliable() { forceReliable = true; }
    // False also hands the message to the network for the peer.
    void setForLocalClient(bool value) { forLocalClient = value; }
    bool isForLocalClient() const { return forLocalClient; }
    // False for a message rebuilt from bytes.
    bool isMadeLocally() const { return madeLocally; }
    // The sender's time stamp in seconds on the synchronised network clock; 0 is unstamped.
    void setTime(double seconds) { time = seconds; }
    double getTime() const { return time; }
    // Seconds since the stamp on the synchronised clock, within 0..NETWORK_MAX_LAG; 0 when unstamped,
    // stamped in the future, or while no clock is installed.
    float getAge() const;

    // The type's name text; numbers without one give the unnamed-type text.
    static const char* messageTypeToString(MessageType type);

    // The synchronised network time in seconds, installed by the network manager; null (the start)
    // makes every age 0.
    using ClockSource = double (*)();
    static void setClockSource(ClockSource source);

    // Messages live in the message memory (MessageMemory.h), not in the heap directly.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;

protected:
    // Meant for this machine (not the peer), made locally, unstamped.
    explicit NetworkMessage(MessageType type);

private:
    bool forceReliable = false;
    MessageType type;
    bool forLocalClient = true;
    bool madeLocally = true;
    double time = 0.0;
};

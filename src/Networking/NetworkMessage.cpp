/*
 * Holds what messages have in common: the leading type byte, the choice between reliable and
 * unreliable, the age, the log name and the memory they live in. write and read must stay mirror
 * images, because a subclass's own fields begin right after the byte handled here. The clock is a
 * single pointer shared by the whole program, so an age needs both a stamp on the message and an
 * earlier setClockSource.
 */
#include "Networking/NetworkMessage.h"

#include "Foundation/Constants.h"
#include "Networking/MessageMemory.h"
#include "Networking/NetworkBuffer.h"

namespace {

constexpr const char* kUnnamedMessageType =
    "Unnamed mesage type (update NetworkMessage::messageTypeToString)";

// Indexed by type number; 19 has no name of its own.
constexpr const char* kMessageTypeNames[kLastMessageType + 1] = {
    "UnreliableMessages",
    "ServerStateUpdate",
    "StateUpdate",
    "Trail",
    "ReliableMessages",
    "ObjectConstruction",
    "ObjectDestruction",
    "SpawnParticles",
    "PlaySound",
    "ApplyMusicEffect",
    "HardLanding",
    "LandedUpon",
    "LaunchedFromTiktak",
    "Movement",
    "JumpedWithBurden",
    "Bumped",
    "HitFin",
    "Death",
    "EnemyDeath",
    kUnnamedMessageType,
    "Respawn",
    "AwaitingDeath",
    "CollectedDiamondRain",
    "CollectedSecretDiamond",
    "CameraShake",
    "MachineDestroyed",
    "Scoreman",
    "Totem",
    "Dance",
    "TikTak",
    "TiktakReceived",
    "FinishedLoading",
    "FinishedLoadingAcknowledged",
    "GameStateUpdate",
    "SpawnBubble",
    "PopBubble",
    "FinDeath",
    "DiamondCollected",
    "LevelMenBubbleEntered",
    "BackToLimbo",
    "CrowAttack",
    "AttemptJumpTikTak",
    "FakeDeath",
    "StartFinalSequence",
    "ChunkLoaded",
    "ObjectEnabled",
    "HostReady",
    "ClientReady",
    "StartMessage",
};

NetworkMessage::ClockSource clockSource = nullptr;

} // namespace

NetworkMessage::NetworkMessage(MessageType type) : type(type) {}

void NetworkMessage::write(NetworkBuffer& buffer) const
{
    buffer.writeUInt8(uint8_t(type));
}

void NetworkMessage::read(NetworkBuffer& buffer)
{
    // The type is known from the class; the byte is read past so the fields that follow line up.
    buffer.readUInt8();
    madeLocally = false;
}

void NetworkMessage::apply(float) {}

std::string NetworkMessage::toString() const
{
    return messageTypeToString(type);
}

bool NetworkMessage::isReliable() const
{
    // The comparison is strict: type 4 counts as unreliable unless forced, type 5 is reliable.
    return int32_t(type) > int32_t(MessageType::ReliableMessages) || forceReliable;
}

float NetworkMessage::getAge() const
{
    if (time == 0.0 || clockSource == nullptr) {
        return 0.0f;
    }
    // Subtracted as doubles, so a large clock value keeps its fraction; 5000.25 against a stamp of
    // 5000.0 gives 0.25 before the narrowing to float.
    const double age = clockSource() - time;
    // The negated test also gives 0 for a NaN stamp.
    if (!(age > 0.0)) {
        return 0.0f;
    }
    return age < double(NETWORK_MAX_LAG) ? float(age) : NETWORK_MAX_LAG;
}

const char* NetworkMessage::messageTypeToString(MessageType type)
{
    const int32_t number = int32_t(type);
    // The range check keeps a number such as 49 or -1 from indexing outside the table; 19 passes
    // it and finds the same unnamed text in its entry.
    return number >= 0 && number <= kLastMessageType ? kMessageTypeNames[number] : kUnnamedMessageType;
}

void NetworkMessage::setClockSource(ClockSource source)
{
    clockSource = source;
}

void* NetworkMessage::operator new(size_t size)
{
    return allocateMessageMemory(size);
}

// Since the destructor is virtual, deleting through a base pointer still passes the size of the
// real class, matching what operator new asked for.
void NetworkMessage::operator delete(void* block, size_t size) noexcept
{
    freeMessageMemory(block, size);
}

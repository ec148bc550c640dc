#pragma once

#include "Foundation/Vector2.h"
#include "Networking/NetworkMessage.h"

#include <cstdint>
#include <string>

// Collected diamonds, secret diamonds, totem scores and the final sequence, all meant for the peer;
// the game event handler counts, saves and plays what each one means.

// A diamond rain collected (type 22): collectorId, firstId; 9 bytes.
class CollectedDiamondRainPacket : public NetworkMessage
{
public:
    CollectedDiamondRainPacket() : NetworkMessage(MessageType::CollectedDiamondRain)
    {
        setForLocalClient(false);
    }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    uint32_t collectorId = 0;
    uint32_t firstId = 0;
};

// A secret diamond collected (type 23): theme, position; 13 bytes plus the theme.
class CollectedSecretDiamondPacket : public NetworkMessage
{
public:
    CollectedSecretDiamondPacket() : NetworkMessage(MessageType::CollectedSecretDiamond)
    {
        setForLocalClient(false);
    }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    std::string theme;
    Vector2 position;
};

// A totem's score (type 27): scoreKeeperId, done, total, danceStep, levelNumber; 21 bytes.
class TotemScorePacket : public NetworkMessage
{
public:
    TotemScorePacket() : NetworkMessage(MessageType::Totem) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    uint32_t scoreKeeperId = 0;
    int32_t done = 0;
    int32_t total = 0;
    int32_t danceStep = 0;
    // -1 when none.
    int32_t levelNumber = -1;
};

// Diamonds collected (type 37): startId, amount; 9 bytes. The receiver bounds amount.
class DiamondCollectedPacket : public NetworkMessage
{
public:
    DiamondCollectedPacket() : NetworkMessage(MessageType::DiamondCollected) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;
    // "DiamondCollected startId: <startId> amount: <amount>".
    std::string toString() const override;

    uint32_t startId = 0;
    int32_t amount = 0;
};

// The final sequence starts (type 43): the type byte alone.
class StartFinalSequencePacket : public NetworkMessage
{
public:
    StartFinalSequencePacket() : NetworkMessage(MessageType::StartFinalSequence) { setForLocalClient(false); }
    void apply(float dt) override;
};

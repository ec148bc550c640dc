#pragma once

#include "Networking/NetworkMessage.h"

#include <cstdint>

// Level changes, loaded chunks and the peers' game states, all meant for the peer.

// The sender finished loading its level (type 31): the type byte alone. Applying ends the in-game
// state's wait for the peer.
class LoadingCompleteMessage : public NetworkMessage
{
public:
    LoadingCompleteMessage() : NetworkMessage(MessageType::FinishedLoading) { setForLocalClient(false); }
    void apply(float dt) override;
};

// The sender's game state (type 33): phase (one byte on the wire), collected, total; 10 bytes.
class GameStateMessage : public NetworkMessage
{
public:
    GameStateMessage() : NetworkMessage(MessageType::GameStateUpdate) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    // The sender's game state phase, 0-255.
    int32_t phase = 1;
    // Diamonds collected in, and available in, the sender's current chunk.
    int32_t collected = 0;
    int32_t total = 0;
};

// A level man's bubble entered (type 38): levelNumber, kind; 6 bytes. The receiver checks the
// level number.
class LevelMenBubbleEnteredMessage : public NetworkMessage
{
public:
    LevelMenBubbleEnteredMessage() : NetworkMessage(MessageType::LevelMenBubbleEntered)
    {
        setForLocalClient(false);
    }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    int32_t levelNumber = 0;
    uint8_t kind = 0;
};

// Back to the level-select world (type 39): the type byte alone.
class BackToLimboMessage : public NetworkMessage
{
public:
    BackToLimboMessage() : NetworkMessage(MessageType::BackToLimbo) { setForLocalClient(false); }
    void apply(float dt) override;
};

// The sender finished loading a chunk (type 44): its number; 5 bytes.
class ChunkLoadedMessage : public NetworkMessage
{
public:
    ChunkLoadedMessage() : NetworkMessage(MessageType::ChunkLoaded) { setForLocalClient(false); }

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;

    int32_t chunk = 0;
};

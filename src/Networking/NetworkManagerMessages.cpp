/*
 * Gives the in-game state its messages without exposing their concrete classes: the make methods
 * fill a new message and return it as a base pointer, neither queued nor sent, so the caller holds
 * it.
 */
#include "Networking/NetworkManager.h"

#include "Networking/CharacterEventPackets.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/MessageFactory.h"

// The leading :: picks the free function; without it the method would call itself without end.
void NetworkManager::applyMessages(const MessageList& messages, float dt)
{
    ::applyMessages(messages, dt);
}

void NetworkManager::deleteMessages(MessageList& messages)
{
    for (NetworkMessage* message : messages) {
        delete message;
    }
    // Drops the dangling pointers, so a second call with the same list deletes nothing.
    messages.clear();
}

NetworkMessage* NetworkManager::makeGameStateMessage(int32_t phase, int32_t collected, int32_t encountered)
{
    auto* message = new GameStateMessage();
    message->phase = phase;
    message->collected = collected;
    message->total = encountered;
    return message;
}

NetworkMessage* NetworkManager::makeLoadingCompleteMessage()
{
    return new LoadingCompleteMessage();
}

NetworkMessage* NetworkManager::makeRespawnPacket(const Vector2& first, const Vector2& second, int32_t firstId,
                                                  int32_t secondId, int32_t hostCharacter, bool keepCamera)
{
    auto* packet = new RespawnPacket();
    packet->pimPosition = first;
    packet->loxPosition = second;
    packet->pim = firstId;
    packet->lox = secondId;
    // One byte holds the character, so -1 becomes 255.
    packet->hostCharacter = static_cast<uint8_t>(hostCharacter);
    packet->keepCamera = keepCamera;
    return packet;
}

/*
 * Writes, reads and applies the messages about loading, chunks and game states. Each read takes
 * its fields in the order its write put them, after the base class has handled the shared header.
 * On applying, the finished-loading message goes straight to the in-game state, while the others
 * pass through deliverEvent to the registered GameEventReceiver.
 */
#include "Networking/LevelFlowMessages.h"

#include "Networking/NetworkBuffer.h"
#include "Networking/detail/EventDelivery.h"
#include "Networking/detail/FieldIo.h"
#include "Networking/detail/LogOnce.h"

#include "Application/InGameState.h"
#include "Application/StateManager.h"

namespace {

LogOnce noGameState("No in-game state: a peer's finished loading changes nothing");

} // namespace

void LoadingCompleteMessage::apply(float)
{
    // The peer can finish loading while this machine has no in-game state; the message is then
    // dropped, not kept for later.
    auto* game = StateManager::getInstance().getInGameState();
    if (game == nullptr) {
        noGameState.write();
        return;
    }
    game->onLoadingComplete();
}

void GameStateMessage::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    // The cast keeps the low eight bits of phase, so 256 would arrive as 0.
    writeFields(buffer, uint8_t(phase), collected, total);
}

void GameStateMessage::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    // One byte was written but phase is an int32_t, so the byte is read into a local of the wire's
    // width and then widened.
    uint8_t phaseByte = 0;
    readFields(buffer, phaseByte, collected, total);
    phase = phaseByte;
}

void GameStateMessage::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleGameState);
}

void LevelMenBubbleEnteredMessage::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, levelNumber, kind);
}

void LevelMenBubbleEnteredMessage::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, levelNumber, kind);
}

void LevelMenBubbleEnteredMessage::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleLevelMenBubbleEntered);
}

void BackToLimboMessage::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleBackToLimbo);
}

void ChunkLoadedMessage::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, chunk);
}

void ChunkLoadedMessage::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, chunk);
}

void ChunkLoadedMessage::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleChunkLoaded);
}

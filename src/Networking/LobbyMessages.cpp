/*
 * Carries the set-up hand-shake between host and guest to the set-up state. The profile messages
 * share one wire format, so ClientReadyMessage and StartMessage differ only in their type and in
 * the call they make when applied. Each apply drops a message made on this machine and then looks
 * up the state.
 */
#include "Networking/LobbyMessages.h"

#include "Networking/MultiplayerSetupState.h"
#include "Networking/NetworkBuffer.h"

#include "Application/StateManager.h"

namespace {

MultiplayerSetupState* setupState()
{
    // The cast gives null when the state found is not a MultiplayerSetupState, and callers then
    // ignore the message.
    return dynamic_cast<MultiplayerSetupState*>(
        StateManager::getInstance().getState(kMultiplayerSetupStateId));
}

} // namespace

void HostReadyMessage::apply(float)
{
    if (isMadeLocally()) {
        return;
    }
    if (MultiplayerSetupState* state = setupState()) {
        state->onHostReady();
    }
}

LobbyProfileMessage::LobbyProfileMessage(MessageType type) : NetworkMessage(type)
{
    setForLocalClient(false);
}

LobbyProfileMessage::~LobbyProfileMessage() = default;

void LobbyProfileMessage::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    if (progress != nullptr) {
        buffer.writeBuffer(*progress);
    } else {
        // The nested buffer is written even without progress, because read expects one before the
        // two names.
        buffer.writeBuffer(NetworkBuffer(NetworkBuffer::HEADER_SIZE));
    }
    buffer.writeWideString(name);
    buffer.writeWideString(displayName);
}

void LobbyProfileMessage::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    progress = buffer.readBuffer();
    name = buffer.readWideString();
    displayName = buffer.readWideString();
}

void ClientReadyMessage::apply(float)
{
    if (isMadeLocally()) {
        return;
    }
    if (MultiplayerSetupState* state = setupState()) {
        state->onClientReady(*this);
    }
}

void StartMessage::apply(float)
{
    if (isMadeLocally()) {
        return;
    }
    if (MultiplayerSetupState* state = setupState()) {
        state->onStart(*this);
    }
}

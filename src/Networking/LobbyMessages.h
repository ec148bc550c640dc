#pragma once

#include "Networking/NetworkMessage.h"

#include <memory>
#include <string>

class NetworkBuffer;

// The three messages of the online set-up hand-shake, sent as direct messages to the peer. Applied on
// the machine that receives them, each goes to the set-up state (state 8); on the machine that made
// it, applying does nothing.

// The host is in the set-up state and waits for the guest (type 46): the type byte alone.
class HostReadyMessage : public NetworkMessage
{
public:
    HostReadyMessage() : NetworkMessage(MessageType::HostReady) { setForLocalClient(false); }
    void apply(float dt) override;
};

// A player's profile for the peer: the sender's progress copy as a nested buffer (its length header
// and payload), then its profile name and display name as wide strings.
class LobbyProfileMessage : public NetworkMessage
{
public:
    ~LobbyProfileMessage() override;

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    // The sender's progress copy; null writes an empty one.
    std::unique_ptr<NetworkBuffer> progress;
    std::wstring name;
    std::wstring displayName;

protected:
    explicit LobbyProfileMessage(MessageType type);
};

// The guest's answer to the host (type 47): the guest's progress and names.
class ClientReadyMessage : public LobbyProfileMessage
{
public:
    ClientReadyMessage() : LobbyProfileMessage(MessageType::ClientReady) {}
    void apply(float dt) override;
};

// The host starts the game (type 48): the host's progress and names.
class StartMessage : public LobbyProfileMessage
{
public:
    StartMessage() : LobbyProfileMessage(MessageType::StartMessage) {}
    void apply(float dt) override;
};

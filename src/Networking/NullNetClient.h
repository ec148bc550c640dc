#pragma once

#include "Networking/BaseNetClient.h"

// The client used while no platform client is registered: it reaches no one. connect and the room
// operations report error 1, disconnect succeeds at once, nothing is sent or received (a queued
// direct message is deleted). It needs no cloud regions measured (client type 1).
class NullNetClient final : public BaseNetClient
{
public:
    static constexpr int32_t kNoConnection = 1;

    NullNetClient() : BaseNetClient(1) {}
    ~NullNetClient() override = default;

    void init(const std::vector<std::string>&) override {}
    void service(float) override {}
    void update(float) override {}
    int32_t getPlayerCount() override { return 0; }
    bool isInLobby() override { return false; }
    bool isInRoom() override { return false; }
    std::string getRoomName() override { return std::string(); }
    void joinRoom(const std::string&) override {}
    void joinRandomRoom() override;
    void createRoom() override;
    void createNamedRoom(const std::string&) override;
    void createPrivateRoom() override;
    void lockRoom() override {}
    void send(std::vector<NetworkMessage*>, int32_t) override {}
    void sendMessages(std::vector<NetworkMessage*>) override {}
    void queueDirectMessage(NetworkMessage* message) override;
    void sendVoice(const uint8_t*, uint32_t) override {}
    std::vector<NetworkMessage*> takeReceivedMessages() override { return {}; }
    float getRoundTripTime() override { return 0.0f; }
    double getSynchronizedTime() override { return getLocalTime(); }
    void connect(const std::string&, ConnectionOptions) override;
    void disconnect() override { notifyDisconnected(); }
};

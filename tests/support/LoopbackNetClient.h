#pragma once

#include "Networking/BaseNetClient.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class LoopbackNetClient;
class NetworkManager;

// The rooms that the loopback clients of one process share: named and unnamed, public and made for
// an invitation, each for two players.
class LoopbackHub
{
public:
    struct Room
    {
        std::string name;
        bool forInvitation = false;
        bool locked = false;
        std::vector<LoopbackNetClient*> members;
    };

    Room* find(const std::string& name);
    // The first room a random join may take: public, open, not full.
    Room* findOpenPublicRoom();
    Room& add(std::string name, bool forInvitation);
    // Takes the client out of its room; an empty room goes.
    void leave(LoopbackNetClient& client, Room* room);

private:
    std::list<Room> rooms;
};

// A network client whose peer is another loopback client of the same hub: rooms by name, random
// joins, locking, and messages that travel as bytes (written into a NetworkBuffer, rebuilt by the
// factory). Outcomes are reported at once. setDropped cuts this client off its room, as a lost peer.
class LoopbackNetClient final : public BaseNetClient
{
public:
    explicit LoopbackNetClient(LoopbackHub& hub) : BaseNetClient(1), hub(hub) {}
    ~LoopbackNetClient() override;

    // The manager whose state gates sending (messages go only while it is in state 1).
    void setManager(const NetworkManager* watched) { manager = watched; }
    // Leaves the room and drops everything in flight both ways.
    void setDropped();

    void init(const std::vector<std::string>&) override {}
    void service(float dt) override;
    void update(float dt) override;
    int32_t getPlayerCount() override;
    bool isInLobby() override { return connected; }
    bool isInRoom() override { return room != nullptr; }
    std::string getRoomName() override { return room != nullptr ? room->name : std::string(); }
    void joinRoom(const std::string& name) override;
    void joinRandomRoom() override;
    void createRoom() override { makeRoom(std::string(), false); }
    void createNamedRoom(const std::string& name) override { makeRoom(name, false); }
    void createPrivateRoom() override { makeRoom(std::string(), true); }
    void lockRoom() override;
    void send(std::vector<NetworkMessage*> messages, int32_t packetType) override;
    void sendMessages(std::vector<NetworkMessage*> messages) override;
    void queueDirectMessage(NetworkMessage* message) override;
    void sendVoice(const uint8_t*, uint32_t) override {}
    std::vector<NetworkMessage*> takeReceivedMessages() override;
    float getRoundTripTime() override { return 0.0f; }
    double getSynchronizedTime() override { return getLocalTime(); }
    void connect(const std::string& serverAddress, ConnectionOptions options) override;
    void disconnect() override;

private:
    using Bytes = std::vector<uint8_t>;
    struct Packet
    {
        int32_t type;
        Bytes bytes;
    };

    void makeRoom(const std::string& name, bool forInvitation);
    void reportJoinRoomResult(int32_t errorCode);
    LoopbackNetClient* peer() const;
    bool roomIsFull() const;

    LoopbackHub& hub;
    const NetworkManager* manager = nullptr;
    LoopbackHub::Room* room = nullptr;
    bool connected = false;
    std::vector<Packet> inbox;
    std::vector<std::unique_ptr<NetworkMessage>> reliable;
    std::vector<std::unique_ptr<NetworkMessage>> unreliable;
    std::vector<std::unique_ptr<NetworkMessage>> direct;
    std::vector<std::unique_ptr<NetworkMessage>> outgoingDirect;
};

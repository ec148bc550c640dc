#pragma once

#include "Networking/Steam/SteamConnection.h"
#include "steam/SteamMatchmaking.h"

#include <cstdint>
#include <memory>
#include <vector>

class NetworkMessage;
class SteamLobbyClient;

// One room of online play: the Steam lobby this machine created or joined, with a peer-to-peer
// connection to every other member. Outgoing data is framed into Steam packets (the packet type
// byte, the sender's local time as a little-endian double, the payload) and sent to every member;
// incoming packets are checked and their messages decoded. Main thread only.
class SteamLobby
{
public:
    // Bytes before the payload: the packet type and the time stamp.
    static constexpr uint32_t kHeaderSize = 9;

    // Joining: makes no Steam call (join does).
    explicit SteamLobby(SteamLobbyClient& client);
    // Creating: asks Steam for a lobby of type with maxMembers.
    SteamLobby(SteamLobbyClient& client, ELobbyType type, int maxMembers);
    // Leaves a valid lobby.
    ~SteamLobby();
    SteamLobby(const SteamLobby&) = delete;
    SteamLobby& operator=(const SteamLobby&) = delete;

    void join(CSteamID lobby);
    // Makes the lobby unjoinable (joinable = !flag); nothing while the id is not known.
    void lock(bool flag);
    // Leaves the Steam lobby and forgets its id; the connections stay.
    void leave();
    int getMemberCount() const;
    CSteamID getLobbyID() const { return lobbyID; }
    size_t getConnectionCount() const { return connections.size(); }

    // Sends data framed with packetType to every member: types 1 (unreliable messages), 2 and 3 (pings
    // and their answers, on their own channel) unreliably, 5 (voice, on its own channel) and the
    // rest reliably.
    // Stamped with the client's local clock now.
    void send(const void* data, uint32_t size, uint8_t packetType);
    void send(const void* data, uint32_t size, uint8_t packetType, double stamp);
    // The next packet from a member: its type, time stamp and payload, and for types other than 2,
    // 3 and 5 its decoded message (owned by the caller). Packets from non-members, shorter than the
    // header, with a time stamp that is no finite number, or whose message does not decode are
    // dropped and the next one is read, as is one that came on another channel than its type's.
    // False when none is left.
    bool readPacket(std::unique_ptr<NetworkMessage>& message, int8_t& packetType, double& timeStamp,
                    std::vector<uint8_t>& payload);
    // One packet's bytes taken apart as readPacket does; false (outputs untouched) for a packet it
    // drops. channel is the Steam channel it came on; -1 takes any.
    static bool decodePacket(const std::vector<uint8_t>& bytes, std::unique_ptr<NetworkMessage>& message,
                             int8_t& packetType, double& timeStamp, std::vector<uint8_t>& payload,
                             int channel = -1);

    // A connection to member unless it already has one.
    void addConnection(CSteamID member);
    void removeConnection(CSteamID member);

    void onLobbyCreated(LobbyCreated_t* param, bool IOFailure);
    void onLobbyEntered(LobbyEnter_t* param, bool IOFailure);
    void onChatUpdate(LobbyChatUpdate_t* update);

private:
    CCallback<SteamLobby, LobbyChatUpdate_t> chatUpdate;
    CCallResult<SteamLobby, LobbyCreated_t> lobbyCreated;
    CCallResult<SteamLobby, LobbyEnter_t> lobbyEntered;
    CSteamID lobbyID;
    std::vector<std::unique_ptr<SteamConnection>> connections;
    SteamLobbyClient& client;
    // Each sent packet is framed here; kept, so a send allocates nothing once it has grown.
    std::vector<uint8_t> packet;
};

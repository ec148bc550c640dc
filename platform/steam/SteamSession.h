#pragma once

#include "steam/SteamMatchmaking.h"

#include "net/LobbyControl.h"
#include "net/NetContext.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// One user's lobbies and peer-to-peer sessions over one NetContext: what SteamMatchmaking and
// SteamNetworking answer for this process, and, in tests, several users in one process. Main thread.
class SteamSession
{
public:
    // Receives the callbacks the session raises (id, record, size).
    using CallbackSink = std::function<void(int callbackId, const void* record, size_t size)>;

    // user 0 takes PIMLOX_STEAM_ID or a random id; netFolder holds "lobbies" and "invites"; an empty
    // sink queues the callbacks for SteamAPI_RunCallbacks. The host binds bindAddress (empty:
    // PIMLOX_NET_ADDRESS or 127.0.0.1).
    SteamSession(uint64_t user, std::filesystem::path netFolder, CallbackSink sink,
                 const std::string& bindAddress = std::string());
    ~SteamSession();
    SteamSession(const SteamSession&) = delete;
    SteamSession& operator=(const SteamSession&) = delete;

    // Handles what arrived, answers the calls that are due or overdue, rewrites the owned lobby's
    // file every second and picks up invitations.
    void poll();

    uint64_t getUser() const { return user; }
    const std::string& getAddress() const { return net.getAddress(); }
    ISteamUser& steamUser() { return userInterface; }
    ISteamMatchmaking& matchmaking() { return matchmakingInterface; }
    ISteamNetworking& networking() { return networkingInterface; }

    SteamAPICall_t createLobby(int type, int maxMembers);
    SteamAPICall_t joinLobby(uint64_t lobby);
    void leaveLobby(uint64_t lobby);
    bool setLobbyJoinable(uint64_t lobby, bool joinable);
    int memberCount(uint64_t lobby) const;
    uint64_t memberAt(uint64_t lobby, int index) const;
    SteamAPICall_t requestLobbyList();
    uint64_t listedLobby(int index) const;
    bool setLobbyName(uint64_t lobby, const std::string& name);
    // The name of the current lobby or of a listed one; "" for another lobby.
    std::string lobbyName(uint64_t lobby) const;
    bool sendPacket(uint64_t remote, const void* data, uint32_t size, int type, int channel);
    bool packetAvailable(uint32_t* size, int channel);
    bool readPacket(void* data, uint32_t capacity, uint32_t* size, uint64_t* remote, int channel);
    bool acceptSession(uint64_t remote);
    // The "LobbyInvite" overlay: logs "+connect_lobby <id>" and writes the invitation file.
    void activateOverlay(const char* dialog);
    // Handles one event of the host as poll does each that arrives: lobby control on its channel,
    // peer-to-peer packets on the others, a lost link.
    void handleEvent(const NetEvent& event) { handle(event); }

private:
    struct Packet
    {
        uint64_t sender = 0;
        std::vector<uint8_t> bytes;
    };
    struct Lobby
    {
        uint64_t id = 0;
        bool owned = false;
        std::string ownerAddress;
        LobbyEntry entry;
        // Every member, this user included, in order of entry.
        std::vector<LobbyMember> members;
    };
    enum class CallKind { Join, List };
    struct PendingCall
    {
        SteamAPICall_t call = 0;
        CallKind kind = CallKind::Join;
        uint64_t lobby = 0;
        int64_t deadline = 0;
        std::set<std::string> awaitedHosts;
    };

    void raise(int callbackId, const void* record, size_t size);
    void sendControl(const std::string& peer, const LobbyControl& message);
    void handle(const NetEvent& event);
    void handleControl(const std::string& peer, const LobbyControl& message);
    void handleJoin(const std::string& peer, const LobbyControl& message);
    void handleEnter(const std::string& peer, const LobbyControl& message);
    void handleMember(const std::string& peer, const LobbyControl& message);
    void handleLeave(const std::string& peer, const LobbyControl& message);
    void handleLobbies(const std::string& peer, const LobbyControl& message);
    void handlePacket(const std::string& peer, const NetEvent& event);
    void handleLinkLost(const std::string& peer);
    void dropReady(uint64_t remote);
    // Queues a packet of an accepted member to be read, unless what waits unread is at its limit.
    void queueReady(int channel, Packet packet);
    void adoptStranger(uint64_t member);
    // Removes member user of the current lobby with change (2 left, 4 disconnected): the 506, and
    // the owner tells the others.
    void removeMember(uint64_t member, uint32_t change);
    void chatUpdate(uint64_t member, uint32_t change);
    void finishJoin(PendingCall& call, uint32_t response, const LobbyControl* enter);
    void finishList(PendingCall& call);
    void writeOwnedLobby();
    void bind(uint64_t member, const std::string& address);
    void release(uint64_t remote);
    void readInvitations();
    std::vector<LobbyEntry> matching(const std::vector<LobbyEntry>& entries) const;

    uint64_t user;
    std::filesystem::path folder;
    CallbackSink sink;
    NetContext net;
    LobbyDirectory directory;
    ISteamUser userInterface{*this};
    ISteamMatchmaking matchmakingInterface{*this};
    ISteamNetworking networkingInterface{*this};

    // The lobby this user is in (id 0: none).
    Lobby lobby;
    std::vector<PendingCall> calls;
    std::vector<LobbyEntry> collected;
    std::vector<LobbyEntry> listed;
    int64_t lastHeartbeat = 0;
    int64_t lastInvitationScan = 0;

    // Peer-to-peer: who is at which host, whose sessions are open, what waits.
    std::map<uint64_t, std::string> addressOf;
    std::map<std::string, uint64_t> userAt;
    std::set<uint64_t> accepted;
    // A member's packets before its session is accepted, by channel.
    struct Held
    {
        std::vector<std::pair<int, Packet>> packets;
        size_t bytes = 0;
    };
    std::map<uint64_t, Held> held;
    // By link that speaks for no user: the id its first packet named and the few packets kept.
    struct Stranger
    {
        uint64_t sender = 0;
        std::vector<std::pair<int, Packet>> packets;
        size_t bytes = 0;
    };
    std::map<std::string, Stranger> strangers;
    std::map<int, std::deque<Packet>> ready;
    // The bytes of the packets in ready, and whether dropping for want of room was said.
    size_t readyBytes = 0;
    bool readyOverflowReported = false;
};

// An invitation file of the "invites" folder, named after the lobby, as another process's overlay
// wrote it: "friend <user id>\n". Its first bytes are read, at most kInvitationBytes, and whatever
// fills a file is taken apart here. True, with the lobby and the inviting user, for a decimal name
// and content of that form, both ids other than 0.
constexpr size_t kInvitationBytes = 63;
bool parseInvitation(const std::string& fileName, std::string_view content, uint64_t& lobby, uint64_t& from);

// The session of this process: made at the first use; SteamAPI_RunCallbacks polls it once made, and
// makes it at once where PIMLOX_AUTO_ACCEPT_INVITES=1, so invitations arrive before any other use.
SteamSession& processSteamSession();
void pollProcessSteamSession();

} // namespace Platform

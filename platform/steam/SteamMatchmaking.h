#pragma once

#include "steam/Steam.h"
#include "steam/SteamCallResult.h"
#include "steam/SteamVoice.h"

#include <cstdint>
#include <memory>

// Steam's lobbies and peer-to-peer packets as a stand-in over UDP on this machine (or a network):
// each process opens one host (Platform::NetContext), announces the lobbies it owns in the lobby
// directory ($XDG_DATA_HOME/pimlox/net/lobbies) and serves their membership itself. What arrives is
// handled inside SteamAPI_RunCallbacks (and IsP2PPacketAvailable), which raises the callbacks; every
// call result arrives within 5 s. Main thread only.
//
// Environment:
//   PIMLOX_STEAM_ID             this process's user id (decimal); otherwise a random one.
//   PIMLOX_NET_ADDRESS          the address the host binds ("a.b.c.d" or "a.b.c.d:port"; 127.0.0.1).
//   PIMLOX_NET_PEERS            other hosts ("a.b.c.d:port", comma or space separated) whose lobbies
//                               RequestLobbyList asks for as well.
//   PIMLOX_NET_LOSS             share (0..1) of received datagrams dropped, for tests.
//   PIMLOX_AUTO_ACCEPT_INVITES  1: an invitation written to $XDG_DATA_HOME/pimlox/net/invites raises
//                               a GameLobbyJoinRequested_t.

enum EResult { k_EResultOK = 1, k_EResultFail = 2, k_EResultNoConnection = 3, k_EResultTimeout = 16 };
enum ELobbyType {
    k_ELobbyTypePrivate = 0,
    k_ELobbyTypeFriendsOnly = 1,
    k_ELobbyTypePublic = 2,
    k_ELobbyTypeInvisible = 3,
};
enum EChatRoomEnterResponse {
    k_EChatRoomEnterResponseSuccess = 1,
    k_EChatRoomEnterResponseDoesntExist = 2,
    k_EChatRoomEnterResponseFull = 4,
    k_EChatRoomEnterResponseError = 5,
};
enum EChatMemberStateChange {
    k_EChatMemberStateChangeEntered = 1,
    k_EChatMemberStateChangeLeft = 2,
    k_EChatMemberStateChangeDisconnected = 4,
};
enum EP2PSend { k_EP2PSendUnreliable = 0, k_EP2PSendReliable = 2 };
enum EP2PSessionError { k_EP2PSessionErrorTimeout = 4 };

struct GameLobbyJoinRequested_t
{
    enum { k_iCallback = 333 };
    CSteamID m_steamIDLobby;
    CSteamID m_steamIDFriend;
};

struct LobbyEnter_t
{
    enum { k_iCallback = 504 };
    uint64_t m_ulSteamIDLobby;
    uint32_t m_rgfChatPermissions;
    bool m_bLocked;
    uint32_t m_EChatRoomEnterResponse;
};

struct LobbyChatUpdate_t
{
    enum { k_iCallback = 506 };
    uint64_t m_ulSteamIDLobby;
    uint64_t m_ulSteamIDUserChanged;
    uint64_t m_ulSteamIDMakingChange;
    uint32_t m_rgfChatMemberStateChange;
};

struct LobbyMatchList_t
{
    enum { k_iCallback = 510 };
    uint32_t m_nLobbiesMatching;
};

struct LobbyCreated_t
{
    enum { k_iCallback = 513 };
    EResult m_eResult;
    uint64_t m_ulSteamIDLobby;
};

struct P2PSessionRequest_t
{
    enum { k_iCallback = 1202 };
    CSteamID m_steamIDRemote;
};

struct P2PSessionConnectFail_t
{
    enum { k_iCallback = 1203 };
    CSteamID m_steamIDRemote;
    uint8_t m_eP2PSessionError;
};

namespace Platform {
class SteamSession;
}

class ISteamUser
{
public:
    explicit ISteamUser(Platform::SteamSession& session) : session(session) {}
    // PIMLOX_STEAM_ID, else a random id chosen once per process (never 0).
    CSteamID GetSteamID();

    // Voice (SteamVoice.h). Starting opens the microphone; stopping lets the next GetVoice hand over
    // what was captured before recording ends, so that call still answers as recording.
    void StartVoiceRecording();
    void StopVoiceRecording();
    // The voice captured since the last call, compressed into destination (at most destinationSize
    // bytes; what does not fit waits for the next call), its size in bytesWritten. Uncompressed voice
    // is not offered: uncompressedBytesWritten (may be null) is set to 0. k_EVoiceResultNotRecording
    // while not recording, k_EVoiceResultNoData when nothing new was captured,
    // k_EVoiceResultBufferTooSmall when destination cannot hold one sample.
    EVoiceResult GetVoice(bool wantCompressed, void* destination, uint32_t destinationSize,
                          uint32_t* bytesWritten, bool wantUncompressed = false, void* uncompressed = nullptr,
                          uint32_t uncompressedSize = 0, uint32_t* uncompressedBytesWritten = nullptr,
                          uint32_t uncompressedSampleRate = 0);
    // Decodes a compressed packet (possibly a peer's: any bytes) into signed 16-bit samples at
    // sampleRate, which must be Platform::kVoiceSampleRate (else k_EVoiceResultUnsupportedCodec).
    // k_EVoiceResultDataCorrupted for an empty packet or a wrong format byte,
    // k_EVoiceResultBufferTooSmall when the samples do not fit; on any failure nothing is written to
    // destination and bytesWritten is 0.
    EVoiceResult DecompressVoice(const void* compressed, uint32_t compressedSize, void* destination,
                                 uint32_t destinationSize, uint32_t* bytesWritten, uint32_t sampleRate);

private:
    Platform::SteamSession& session;
};

class ISteamMatchmaking
{
public:
    explicit ISteamMatchmaking(Platform::SteamSession& session) : session(session) {}
    // A LobbyCreated_t (k_EResultOK, or k_EResultFail when maxMembers is outside 1..250 or the
    // host cannot be opened); this user is the lobby's first member.
    SteamAPICall_t CreateLobby(ELobbyType type, int maxMembers);
    // A LobbyEnter_t with the owner's answer; k_EChatRoomEnterResponseError after 5 s without one.
    SteamAPICall_t JoinLobby(CSteamID lobby);
    // Tells the owner (or, for the owner, every member) and forgets the lobby.
    void LeaveLobby(CSteamID lobby);
    // The owner only; false otherwise.
    bool SetLobbyJoinable(CSteamID lobby, bool joinable);
    // The members of the lobby this user is in, itself included; 0 for any other lobby.
    int GetNumLobbyMembers(CSteamID lobby);
    CSteamID GetLobbyMemberByIndex(CSteamID lobby, int index);
    // A LobbyMatchList_t counting the lobbies of the directory and of PIMLOX_NET_PEERS that are
    // public, joinable, not full and of this version (at most 50), within 5 s.
    SteamAPICall_t RequestLobbyList();
    // The lobby of the last list at index; invalid outside it.
    CSteamID GetLobbyByIndex(int index);
    // The owner's data of the lobby it owns: only the key "name" (at most 255 bytes, no control
    // character), which lists it under that name; false otherwise.
    bool SetLobbyData(CSteamID lobby, const char* key, const char* value);
    // The "name" of the lobby this user is in or of one of the last list; "" for any other lobby or
    // key. Valid until the next call.
    const char* GetLobbyData(CSteamID lobby, const char* key);

private:
    Platform::SteamSession& session;
};

class ISteamNetworking
{
public:
    explicit ISteamNetworking(Platform::SteamSession& session) : session(session) {}
    // Reliable types on one link, unreliable ones unsequenced on another; false for an unknown
    // user, a reliable packet above 1 MB or an unreliable one above 1,200 bytes. Sending to a user
    // accepts the user's session.
    bool SendP2PPacket(CSteamID remote, const void* data, uint32_t size, EP2PSend type, int channel = 0);
    // The size of the next packet waiting on channel.
    bool IsP2PPacketAvailable(uint32_t* size, int channel = 0);
    // Takes the next packet waiting on channel into data (false when none waits or it does not fit).
    bool ReadP2PPacket(void* data, uint32_t capacity, uint32_t* size, CSteamID* remote, int channel = 0);
    // Releases the packets held for remote and lets later ones through at once.
    bool AcceptP2PSessionWithUser(CSteamID remote);

private:
    Platform::SteamSession& session;
};

ISteamUser* SteamUser();
ISteamMatchmaking* SteamMatchmaking();
ISteamNetworking* SteamNetworking();

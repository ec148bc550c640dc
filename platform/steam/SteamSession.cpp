#include "steam/SteamSession.h"

#include "net/ReplaceFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace Platform {

namespace {

constexpr int64_t kCallLimitMs = 5000;
// How long a lobby list waits for the hosts of PIMLOX_NET_PEERS.
constexpr int64_t kPeerListWaitMs = 2000;
constexpr int64_t kHeartbeatMs = 1000;
constexpr uint32_t kReliableLimit = 1048576;
constexpr uint32_t kUnreliableLimit = 1200;
// What waits for a member's session to be accepted: at most this many packets and bytes.
constexpr size_t kHeldLimit = 64;
constexpr size_t kHeldBytesLimit = 2 * 1048576;
// What waits from a link that is no member's (a user who may still become one, or anyone at all
// who reached the port): a few small packets, the first to go.
constexpr size_t kStrangerPacketLimit = 4;
constexpr size_t kStrangerBytesLimit = 4096;
// What waits to be read from accepted members, over every channel: a peer that sends on a channel the
// game never reads, or faster than it reads, fills it, and its further packets are dropped.
constexpr size_t kReadyBytesLimit = 16 * 1048576;
// A packet's header: the sender's user id and the Steam channel.
constexpr size_t kPacketHeader = 9;
// The ENet channels: reliable packets of Steam channel 0, every unreliable packet (unsequenced),
// and reliable packets of the other Steam channels, so these never wait behind channel 0's resends.
constexpr uint8_t kReliableChannel = 0;
constexpr uint8_t kUnreliableChannel = 1;
constexpr uint8_t kSideChannel = 3;

bool parseDecimal(std::string_view text, uint64_t& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

uint64_t userFromEnvironment()
{
    uint64_t id = 0;
    const char* text = std::getenv("PIMLOX_STEAM_ID");
    if (text != nullptr && parseDecimal(text, id) && id != 0) {
        return id;
    }
    std::random_device device;
    do {
        id = (uint64_t(device()) << 32) | device();
    } while (id == 0);
    return id;
}

uint64_t newLobbyId()
{
    static std::mt19937_64 generator{std::random_device{}()};
    uint64_t id = 0;
    while (id == 0) {
        id = generator();
    }
    return id;
}

std::vector<std::string> peerHosts()
{
    std::vector<std::string> hosts;
    const char* text = std::getenv("PIMLOX_NET_PEERS");
    std::string list = text != nullptr ? text : "";
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find_first_of(", ", start);
        end = end == std::string::npos ? list.size() : end;
        std::string host = list.substr(start, end - start);
        uint32_t number = 0;
        uint16_t port = 0;
        if (parseNetAddress(host, number, port)) {
            hosts.push_back(host);
        }
        start = end + 1;
    }
    return hosts;
}

void put64(uint8_t* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        out[i] = uint8_t(value >> (8 * i));
    }
}

uint64_t get64(const uint8_t* in)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value |= uint64_t(in[i]) << (8 * i);
    }
    return value;
}

} // namespace

SteamSession::SteamSession(uint64_t user, std::filesystem::path netFolder, CallbackSink sink,
                           const std::string& bindAddress)
    : user(user != 0 ? user : userFromEnvironment()), folder(std::move(netFolder)), sink(std::move(sink)),
      net(bindAddress), directory(folder / "lobbies")
{
}

SteamSession::~SteamSession()
{
    if (lobby.id != 0) {
        leaveLobby(lobby.id);
    }
}

void SteamSession::raise(int callbackId, const void* record, size_t size)
{
    if (sink) {
        sink(callbackId, record, size);
    } else {
        queueSteamCallback(callbackId, record, size);
    }
}

void SteamSession::sendControl(const std::string& peer, const LobbyControl& message)
{
    std::vector<uint8_t> bytes = encodeLobbyControl(message);
    net.send(peer, kLobbyControlChannel, bytes.data(), bytes.size(), true);
}

SteamAPICall_t SteamSession::createLobby(int type, int maxMembers)
{
    SteamAPICall_t call = newSteamCall();
    LobbyCreated_t result{k_EResultFail, 0};
    if (net.isOpen() && maxMembers >= 1 && maxMembers <= kLobbyMemberLimit && type >= 0 && type <= 3) {
        if (lobby.id != 0) {
            leaveLobby(lobby.id);
        }
        lobby = Lobby{};
        lobby.id = newLobbyId();
        lobby.owned = true;
        lobby.ownerAddress = net.getAddress();
        lobby.entry.id = lobby.id;
        lobby.entry.version = kLobbyProtocolVersion;
        lobby.entry.owner = user;
        lobby.entry.pid = int32_t(getpid());
        lobby.entry.address = net.getAddress();
        lobby.entry.type = type;
        lobby.entry.max = maxMembers;
        lobby.entry.name = std::to_string(user);
        lobby.members.push_back({user, net.getAddress()});
        writeOwnedLobby();
        result = LobbyCreated_t{k_EResultOK, lobby.id};
    }
    queueSteamCallResult(call, &result, sizeof(result), false);
    return call;
}

SteamAPICall_t SteamSession::joinLobby(uint64_t lobbyId)
{
    PendingCall pending;
    pending.call = newSteamCall();
    pending.kind = CallKind::Join;
    pending.lobby = lobbyId;
    pending.deadline = wallClockMs() + kCallLimitMs;
    std::string owner;
    if (std::optional<LobbyEntry> entry = directory.find(lobbyId, wallClockMs())) {
        owner = entry->address;
    } else {
        for (const LobbyEntry& known : collected) {
            owner = known.id == lobbyId ? known.address : owner;
        }
    }
    calls.push_back(pending);
    if (owner.empty() || !net.isOpen()) {
        finishJoin(calls.back(), k_EChatRoomEnterResponseDoesntExist, nullptr);
        SteamAPICall_t call = calls.back().call;
        calls.pop_back();
        return call;
    }
    if (lobby.id != 0 && lobby.id != lobbyId) {
        leaveLobby(lobby.id);
    }
    calls.back().awaitedHosts.insert(owner);
    LobbyControl join;
    join.kind = LobbyControlKind::Join;
    join.version = kLobbyProtocolVersion;
    join.user = user;
    join.lobby = lobbyId;
    sendControl(owner, join);
    return pending.call;
}

void SteamSession::leaveLobby(uint64_t lobbyId)
{
    if (lobby.id == 0 || lobby.id != lobbyId) {
        return;
    }
    LobbyControl leave;
    leave.kind = LobbyControlKind::Leave;
    leave.lobby = lobby.id;
    leave.user = user;
    for (const LobbyMember& member : lobby.members) {
        if (member.user != user && (lobby.owned || member.address == lobby.ownerAddress)) {
            sendControl(member.address, leave);
        }
    }
    if (lobby.owned) {
        directory.remove(lobby.id);
    }
    lobby = Lobby{};
}

bool SteamSession::setLobbyJoinable(uint64_t lobbyId, bool joinable)
{
    if (lobby.id == 0 || lobby.id != lobbyId || !lobby.owned) {
        return false;
    }
    lobby.entry.joinable = joinable;
    writeOwnedLobby();
    return true;
}

int SteamSession::memberCount(uint64_t lobbyId) const
{
    return lobby.id != 0 && lobby.id == lobbyId ? int(lobby.members.size()) : 0;
}

uint64_t SteamSession::memberAt(uint64_t lobbyId, int index) const
{
    if (index < 0 || index >= memberCount(lobbyId)) {
        return 0;
    }
    return lobby.members[size_t(index)].user;
}

std::vector<LobbyEntry> SteamSession::matching(const std::vector<LobbyEntry>& entries) const
{
    std::vector<LobbyEntry> found;
    std::set<uint64_t> seen;
    for (const LobbyEntry& entry : entries) {
        if (found.size() < kLobbyListLimit && entry.type == k_ELobbyTypePublic && entry.joinable
            && entry.members < entry.max && entry.version == kLobbyProtocolVersion && seen.insert(entry.id).second) {
            found.push_back(entry);
        }
    }
    return found;
}

SteamAPICall_t SteamSession::requestLobbyList()
{
    PendingCall pending;
    pending.call = newSteamCall();
    pending.kind = CallKind::List;
    pending.deadline = wallClockMs() + kPeerListWaitMs;
    collected = directory.read(wallClockMs());
    LobbyControl list;
    list.kind = LobbyControlKind::List;
    list.version = kLobbyProtocolVersion;
    for (const std::string& host : peerHosts()) {
        if (host != net.getAddress()) {
            pending.awaitedHosts.insert(host);
            sendControl(host, list);
        }
    }
    calls.push_back(pending);
    if (calls.back().awaitedHosts.empty()) {
        finishList(calls.back());
        calls.pop_back();
    }
    return pending.call;
}

uint64_t SteamSession::listedLobby(int index) const
{
    return index >= 0 && size_t(index) < listed.size() ? listed[size_t(index)].id : 0;
}

bool SteamSession::setLobbyName(uint64_t lobbyId, const std::string& name)
{
    const bool printable = std::none_of(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (lobby.id == 0 || lobby.id != lobbyId || !lobby.owned || !printable || name.size() > kLobbyNameLimit) {
        return false;
    }
    lobby.entry.name = name;
    writeOwnedLobby();
    return true;
}

std::string SteamSession::lobbyName(uint64_t lobbyId) const
{
    if (lobbyId != 0 && lobby.id == lobbyId) {
        return lobby.entry.name;
    }
    for (const LobbyEntry& entry : listed) {
        if (entry.id == lobbyId) {
            return entry.name;
        }
    }
    return std::string();
}

void SteamSession::finishList(PendingCall& call)
{
    listed = matching(collected);
    LobbyMatchList_t result{uint32_t(listed.size())};
    queueSteamCallResult(call.call, &result, sizeof(result), false);
}

void SteamSession::finishJoin(PendingCall& call, uint32_t response, const LobbyControl* enter)
{
    LobbyEnter_t result{call.lobby, 0, false, response};
    if (response == k_EChatRoomEnterResponseSuccess && enter != nullptr) {
        lobby = Lobby{};
        lobby.id = call.lobby;
        lobby.ownerAddress = *call.awaitedHosts.begin();
        lobby.members = enter->members;
        for (const LobbyMember& member : lobby.members) {
            if (member.user != user) {
                bind(member.user, member.address);
            }
        }
    }
    queueSteamCallResult(call.call, &result, sizeof(result), false);
}

void SteamSession::writeOwnedLobby()
{
    lobby.entry.members = int32_t(lobby.members.size());
    lobby.entry.heartbeat = wallClockMs();
    lastHeartbeat = lobby.entry.heartbeat;
    directory.write(lobby.entry);
}

void SteamSession::bind(uint64_t member, const std::string& address)
{
    addressOf[member] = address;
    userAt[address] = member;
    adoptStranger(member);
}

void SteamSession::poll()
{
    for (const NetEvent& event : net.receive()) {
        handle(event);
    }
    const int64_t now = wallClockMs();
    for (size_t i = 0; i < calls.size();) {
        if (now < calls[i].deadline) {
            ++i;
            continue;
        }
        if (calls[i].kind == CallKind::Join) {
            finishJoin(calls[i], k_EChatRoomEnterResponseError, nullptr);
        } else {
            finishList(calls[i]);
        }
        calls.erase(calls.begin() + std::ptrdiff_t(i));
    }
    if (lobby.owned && now - lastHeartbeat >= kHeartbeatMs) {
        writeOwnedLobby();
    }
    if (now - lastInvitationScan >= kHeartbeatMs) {
        lastInvitationScan = now;
        readInvitations();
    }
}

void SteamSession::handle(const NetEvent& event)
{
    switch (event.kind) {
    case NetEvent::Kind::Connected:
        break;
    case NetEvent::Kind::Disconnected:
        handleLinkLost(event.peer);
        break;
    case NetEvent::Kind::Received:
        if (event.channel == kLobbyControlChannel) {
            // A message that does not decode is dropped; the link stays.
            if (std::optional<LobbyControl> message = decodeLobbyControl(event.bytes.data(), event.bytes.size())) {
                handleControl(event.peer, *message);
            }
        } else {
            handlePacket(event.peer, event);
        }
        break;
    }
}

void SteamSession::handleControl(const std::string& peer, const LobbyControl& message)
{
    switch (message.kind) {
    case LobbyControlKind::Join:
        handleJoin(peer, message);
        break;
    case LobbyControlKind::Enter:
        handleEnter(peer, message);
        break;
    case LobbyControlKind::Member:
        handleMember(peer, message);
        break;
    case LobbyControlKind::Leave:
        handleLeave(peer, message);
        break;
    case LobbyControlKind::List: {
        LobbyControl answer;
        answer.kind = LobbyControlKind::Lobbies;
        if (lobby.owned && message.version == kLobbyProtocolVersion) {
            lobby.entry.members = int32_t(lobby.members.size());
            answer.lobbies = matching({lobby.entry});
        }
        sendControl(peer, answer);
        break;
    }
    case LobbyControlKind::Lobbies:
        handleLobbies(peer, message);
        break;
    }
}

void SteamSession::handleJoin(const std::string& peer, const LobbyControl& message)
{
    LobbyControl answer;
    answer.kind = LobbyControlKind::Enter;
    answer.lobby = message.lobby;
    auto already = std::find_if(lobby.members.begin(), lobby.members.end(),
                                [&](const LobbyMember& member) { return member.user == message.user; });
    // A link speaks for one user, and a user for one link: the first id a link used is its own.
    auto linked = userAt.find(peer);
    auto claimed = addressOf.find(message.user);
    auto stranger = strangers.find(peer);
    const bool otherIdentity = (linked != userAt.end() && linked->second != message.user)
                               || (claimed != addressOf.end() && claimed->second != peer)
                               || (stranger != strangers.end() && stranger->second.sender != message.user);
    if (!lobby.owned || message.lobby != lobby.id) {
        answer.code = k_EChatRoomEnterResponseDoesntExist;
    } else if (message.version != kLobbyProtocolVersion || message.user == 0 || message.user == user
               || otherIdentity || (already != lobby.members.end() && already->address != peer)) {
        answer.code = k_EChatRoomEnterResponseError;
    } else if (already == lobby.members.end()
               && (!lobby.entry.joinable || int(lobby.members.size()) >= lobby.entry.max)) {
        answer.code = k_EChatRoomEnterResponseFull;
    } else {
        answer.code = k_EChatRoomEnterResponseSuccess;
        if (already == lobby.members.end()) {
            LobbyControl entered;
            entered.kind = LobbyControlKind::Member;
            entered.lobby = lobby.id;
            entered.code = k_EChatMemberStateChangeEntered;
            entered.members = {{message.user, peer}};
            for (const LobbyMember& member : lobby.members) {
                if (member.user != user) {
                    sendControl(member.address, entered);
                }
            }
            lobby.members.push_back({message.user, peer});
            bind(message.user, peer);
            writeOwnedLobby();
            chatUpdate(message.user, k_EChatMemberStateChangeEntered);
        }
        answer.members = lobby.members;
    }
    sendControl(peer, answer);
}

void SteamSession::handleEnter(const std::string& peer, const LobbyControl& message)
{
    for (size_t i = 0; i < calls.size(); ++i) {
        PendingCall& call = calls[i];
        if (call.kind == CallKind::Join && call.lobby == message.lobby && call.awaitedHosts.count(peer) != 0) {
            bool member = std::any_of(message.members.begin(), message.members.end(),
                                      [&](const LobbyMember& m) { return m.user == user; });
            uint32_t code = message.code;
            if (code == k_EChatRoomEnterResponseSuccess && !member) {
                code = k_EChatRoomEnterResponseError;
            }
            finishJoin(call, code, &message);
            calls.erase(calls.begin() + std::ptrdiff_t(i));
            return;
        }
    }
    // An entry that came after its call had failed: the owner counts this user, who is not there.
    if (message.code == k_EChatRoomEnterResponseSuccess && message.lobby != lobby.id) {
        LobbyControl leave;
        leave.kind = LobbyControlKind::Leave;
        leave.lobby = message.lobby;
        leave.user = user;
        sendControl(peer, leave);
    }
}

void SteamSession::handleMember(const std::string& peer, const LobbyControl& message)
{
    if (lobby.id == 0 || lobby.owned || message.lobby != lobby.id || peer != lobby.ownerAddress
        || message.members.size() != 1) {
        return;
    }
    const LobbyMember& changed = message.members.front();
    if (changed.user == user) {
        return;
    }
    if (message.code == k_EChatMemberStateChangeEntered) {
        bool known = std::any_of(lobby.members.begin(), lobby.members.end(),
                                 [&](const LobbyMember& m) { return m.user == changed.user; });
        if (!known && lobby.members.size() < size_t(kLobbyMemberLimit)) {
            lobby.members.push_back(changed);
            bind(changed.user, changed.address);
            chatUpdate(changed.user, k_EChatMemberStateChangeEntered);
        }
    } else {
        removeMember(changed.user, message.code);
    }
}

void SteamSession::handleLeave(const std::string& peer, const LobbyControl& message)
{
    auto found = userAt.find(peer);
    if (lobby.id == 0 || message.lobby != lobby.id || found == userAt.end() || found->second != message.user) {
        return;
    }
    removeMember(message.user, k_EChatMemberStateChangeLeft);
}

void SteamSession::handleLobbies(const std::string& peer, const LobbyControl& message)
{
    for (size_t i = 0; i < calls.size(); ++i) {
        PendingCall& call = calls[i];
        if (call.kind == CallKind::List && call.awaitedHosts.erase(peer) != 0) {
            for (const LobbyEntry& entry : message.lobbies) {
                // A host answers for its own lobbies only.
                if (entry.address == peer) {
                    collected.push_back(entry);
                }
            }
            if (call.awaitedHosts.empty()) {
                finishList(call);
                calls.erase(calls.begin() + std::ptrdiff_t(i));
            }
            return;
        }
    }
}

void SteamSession::removeMember(uint64_t member, uint32_t change)
{
    auto found = std::find_if(lobby.members.begin(), lobby.members.end(),
                              [&](const LobbyMember& m) { return m.user == member; });
    if (found == lobby.members.end() || member == user) {
        return;
    }
    LobbyMember gone = *found;
    lobby.members.erase(found);
    // What the member left waiting goes with it; its link may stay, and speaks for no one now.
    held.erase(member);
    accepted.erase(member);
    dropReady(member);
    auto linked = userAt.find(gone.address);
    if (linked != userAt.end() && linked->second == member) {
        userAt.erase(linked);
    }
    addressOf.erase(member);
    if (lobby.owned) {
        LobbyControl notice;
        notice.kind = LobbyControlKind::Member;
        notice.lobby = lobby.id;
        notice.code = uint8_t(change);
        notice.members = {gone};
        for (const LobbyMember& other : lobby.members) {
            if (other.user != user) {
                sendControl(other.address, notice);
            }
        }
        writeOwnedLobby();
    }
    chatUpdate(member, change);
}

void SteamSession::chatUpdate(uint64_t member, uint32_t change)
{
    LobbyChatUpdate_t update{lobby.id, member, member, change};
    raise(LobbyChatUpdate_t::k_iCallback, &update, sizeof(update));
}

void SteamSession::handleLinkLost(const std::string& peer)
{
    // Whatever a stranger at the link left waiting goes with it.
    strangers.erase(peer);
    auto found = userAt.find(peer);
    if (found == userAt.end()) {
        return;
    }
    const uint64_t remote = found->second;
    bool wasMember = std::any_of(lobby.members.begin(), lobby.members.end(),
                                 [&](const LobbyMember& m) { return m.user == remote; });
    if (wasMember || accepted.count(remote) != 0) {
        P2PSessionConnectFail_t failure{CSteamID(remote), k_EP2PSessionErrorTimeout};
        raise(P2PSessionConnectFail_t::k_iCallback, &failure, sizeof(failure));
    }
    if (wasMember) {
        removeMember(remote, k_EChatMemberStateChangeDisconnected);
    }
    accepted.erase(remote);
    held.erase(remote);
    dropReady(remote);
    userAt.erase(peer);
    addressOf.erase(remote);
}

void SteamSession::dropReady(uint64_t remote)
{
    for (auto& [channel, queue] : ready) {
        for (const Packet& packet : queue) {
            readyBytes -= packet.sender == remote ? packet.bytes.size() : 0;
        }
        queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const Packet& p) { return p.sender == remote; }),
                    queue.end());
    }
}

void SteamSession::queueReady(int channel, Packet packet)
{
    if (readyBytes + packet.bytes.size() > kReadyBytesLimit) {
        if (!readyOverflowReported) {
            readyOverflowReported = true;
            std::fprintf(stderr, "[S_API] P2P: %zu bytes wait unread; packets of user %llu and later ones are dropped\n",
                         readyBytes, static_cast<unsigned long long>(packet.sender));
        }
        return;
    }
    readyBytes += packet.bytes.size();
    ready[channel].push_back(std::move(packet));
}

// A packet speaks for the user its header names, which must be the user of the link it came on. A
// link that speaks for no user yet is a stranger's: a user whose entry is on its way, or anyone who
// reached the port. Its first few small packets wait, in case it becomes a member; the rest are
// dropped before anything is queued, and a link never gets to speak for a user another link is.
void SteamSession::handlePacket(const std::string& peer, const NetEvent& event)
{
    if (event.bytes.size() < kPacketHeader) {
        return;
    }
    const uint64_t sender = get64(event.bytes.data());
    const int channel = event.bytes[8];
    const size_t size = event.bytes.size() - kPacketHeader;
    const bool reliable = event.channel != kUnreliableChannel;
    if (sender == 0 || sender == user || size > (reliable ? kReliableLimit : kUnreliableLimit)) {
        return;
    }
    auto known = userAt.find(peer);
    if (known != userAt.end() && known->second != sender) {
        return;
    }
    auto claimed = addressOf.find(sender);
    if (claimed != addressOf.end() && claimed->second != peer) {
        return;
    }
    Packet packet{sender, std::vector<uint8_t>(event.bytes.begin() + kPacketHeader, event.bytes.end())};
    if (known == userAt.end()) {
        Stranger& stranger = strangers[peer];
        if (stranger.packets.empty() && stranger.sender == 0) {
            stranger.sender = sender;
            P2PSessionRequest_t request{CSteamID(sender)};
            raise(P2PSessionRequest_t::k_iCallback, &request, sizeof(request));
        }
        if (stranger.sender == sender && stranger.packets.size() < kStrangerPacketLimit
            && stranger.bytes + packet.bytes.size() <= kStrangerBytesLimit) {
            stranger.bytes += packet.bytes.size();
            stranger.packets.emplace_back(channel, std::move(packet));
        }
        return;
    }
    if (accepted.count(sender) != 0) {
        queueReady(channel, std::move(packet));
        return;
    }
    Held& waiting = held[sender];
    if (waiting.packets.empty()) {
        P2PSessionRequest_t request{CSteamID(sender)};
        raise(P2PSessionRequest_t::k_iCallback, &request, sizeof(request));
    }
    if (waiting.packets.size() < kHeldLimit && waiting.bytes + packet.bytes.size() <= kHeldBytesLimit) {
        waiting.bytes += packet.bytes.size();
        waiting.packets.emplace_back(channel, std::move(packet));
    }
}

void SteamSession::release(uint64_t remote)
{
    accepted.insert(remote);
    adoptStranger(remote);
    auto found = held.find(remote);
    if (found == held.end()) {
        return;
    }
    for (auto& [channel, packet] : found->second.packets) {
        queueReady(channel, std::move(packet));
    }
    held.erase(found);
}

// What the stranger at member's link held under member's id waits now as the member's; what it
// held under another id goes.
void SteamSession::adoptStranger(uint64_t member)
{
    auto address = addressOf.find(member);
    if (address == addressOf.end()) {
        return;
    }
    auto found = strangers.find(address->second);
    if (found == strangers.end()) {
        return;
    }
    if (found->second.sender == member) {
        Held& waiting = held[member];
        for (auto& entry : found->second.packets) {
            waiting.bytes += entry.second.bytes.size();
            waiting.packets.push_back(std::move(entry));
        }
    }
    strangers.erase(found);
}

bool SteamSession::sendPacket(uint64_t remote, const void* data, uint32_t size, int type, int channel)
{
    auto found = addressOf.find(remote);
    const bool reliable = type != k_EP2PSendUnreliable && type != 1;
    if (found == addressOf.end() || (data == nullptr && size != 0) || channel < 0 || channel > 255
        || size > (reliable ? kReliableLimit : kUnreliableLimit)) {
        return false;
    }
    std::vector<uint8_t> bytes(kPacketHeader + size);
    put64(bytes.data(), user);
    bytes[8] = uint8_t(channel);
    if (size != 0) {
        std::memcpy(bytes.data() + kPacketHeader, data, size);
    }
    release(remote);
    const uint8_t carrier = !reliable ? kUnreliableChannel : channel == 0 ? kReliableChannel : kSideChannel;
    return net.send(found->second, carrier, bytes.data(), bytes.size(), reliable);
}

bool SteamSession::packetAvailable(uint32_t* size, int channel)
{
    poll();
    auto found = ready.find(channel);
    if (found == ready.end() || found->second.empty()) {
        return false;
    }
    if (size != nullptr) {
        *size = uint32_t(found->second.front().bytes.size());
    }
    return true;
}

bool SteamSession::readPacket(void* data, uint32_t capacity, uint32_t* size, uint64_t* remote, int channel)
{
    auto found = ready.find(channel);
    if (found == ready.end() || found->second.empty()) {
        return false;
    }
    Packet& packet = found->second.front();
    if (packet.bytes.size() > capacity || (data == nullptr && !packet.bytes.empty())) {
        return false;
    }
    if (!packet.bytes.empty()) {
        std::memcpy(data, packet.bytes.data(), packet.bytes.size());
    }
    if (size != nullptr) {
        *size = uint32_t(packet.bytes.size());
    }
    if (remote != nullptr) {
        *remote = packet.sender;
    }
    readyBytes -= packet.bytes.size();
    found->second.pop_front();
    return true;
}

bool SteamSession::acceptSession(uint64_t remote)
{
    const bool stranger = std::any_of(strangers.begin(), strangers.end(),
                                      [&](const auto& entry) { return entry.second.sender == remote; });
    if (remote == 0 || (held.count(remote) == 0 && addressOf.count(remote) == 0 && !stranger)) {
        return false;
    }
    release(remote);
    return true;
}

void SteamSession::activateOverlay(const char* dialog)
{
    if (dialog == nullptr || std::strcmp(dialog, "LobbyInvite") != 0 || lobby.id == 0) {
        return;
    }
    std::string line = "+connect_lobby " + std::to_string(lobby.id);
    sendSteamWarning(0, line.c_str());
    std::error_code error;
    std::filesystem::create_directories(folder / "invites", error);
    std::string text = "friend " + std::to_string(user) + "\n";
    replaceFile(folder / "invites" / std::to_string(lobby.id), reinterpret_cast<const uint8_t*>(text.data()),
                text.size(), false);
}

bool parseInvitation(const std::string& fileName, std::string_view content, uint64_t& lobby, uint64_t& from)
{
    lobby = 0;
    from = 0;
    if (!parseDecimal(fileName, lobby) || lobby == 0) {
        lobby = 0;
        return false;
    }
    constexpr std::string_view kPrefix = "friend ";
    if (content.size() <= kPrefix.size() || content.substr(0, kPrefix.size()) != kPrefix || content.back() != '\n'
        || !parseDecimal(content.substr(kPrefix.size(), content.size() - kPrefix.size() - 1), from) || from == 0) {
        from = 0;
        return false;
    }
    return true;
}

void SteamSession::readInvitations()
{
    const char* accept = std::getenv("PIMLOX_AUTO_ACCEPT_INVITES");
    if (accept == nullptr || std::strcmp(accept, "1") != 0) {
        return;
    }
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder / "invites", error)) {
        uint64_t lobbyId = 0;
        uint64_t from = 0;
        const std::string name = item.path().filename().string();
        char text[kInvitationBytes] = {};
        std::ifstream file(item.path(), std::ios::binary);
        file.read(text, sizeof(text));
        const std::string_view content(text, static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
        if (!parseInvitation(name, content, lobbyId, from) || lobbyId == lobby.id || from == user) {
            continue;
        }
        std::filesystem::remove(item.path(), error);
        GameLobbyJoinRequested_t request{CSteamID(lobbyId), CSteamID(from)};
        raise(GameLobbyJoinRequested_t::k_iCallback, &request, sizeof(request));
    }
}

namespace {

// Never destroyed: the game's own process-wide objects (the network manager and its lobby) leave
// their lobbies from their destructors at exit, which run after a static session would be gone.
std::unique_ptr<SteamSession>& processSession()
{
    static auto* session = new std::unique_ptr<SteamSession>();
    return *session;
}

} // namespace

SteamSession& processSteamSession()
{
    std::unique_ptr<SteamSession>& session = processSession();
    if (!session) {
        session = std::make_unique<SteamSession>(0, netFolder(), SteamSession::CallbackSink());
    }
    return *session;
}

void pollProcessSteamSession()
{
    // A process that accepts invitations hears of them from its start, before it first goes online.
    const char* accept = std::getenv("PIMLOX_AUTO_ACCEPT_INVITES");
    if (!processSession() && accept != nullptr && std::strcmp(accept, "1") == 0) {
        processSteamSession();
    }
    if (processSession()) {
        processSession()->poll();
    }
}

} // namespace Platform

CSteamID ISteamUser::GetSteamID()
{
    return CSteamID(session.getUser());
}

SteamAPICall_t ISteamMatchmaking::CreateLobby(ELobbyType type, int maxMembers)
{
    return session.createLobby(type, maxMembers);
}

SteamAPICall_t ISteamMatchmaking::JoinLobby(CSteamID lobby)
{
    return session.joinLobby(lobby.ConvertToUint64());
}

void ISteamMatchmaking::LeaveLobby(CSteamID lobby)
{
    session.leaveLobby(lobby.ConvertToUint64());
}

bool ISteamMatchmaking::SetLobbyJoinable(CSteamID lobby, bool joinable)
{
    return session.setLobbyJoinable(lobby.ConvertToUint64(), joinable);
}

int ISteamMatchmaking::GetNumLobbyMembers(CSteamID lobby)
{
    return session.memberCount(lobby.ConvertToUint64());
}

CSteamID ISteamMatchmaking::GetLobbyMemberByIndex(CSteamID lobby, int index)
{
    return CSteamID(session.memberAt(lobby.ConvertToUint64(), index));
}

SteamAPICall_t ISteamMatchmaking::RequestLobbyList()
{
    return session.requestLobbyList();
}

CSteamID ISteamMatchmaking::GetLobbyByIndex(int index)
{
    return CSteamID(session.listedLobby(index));
}

bool ISteamMatchmaking::SetLobbyData(CSteamID lobby, const char* key, const char* value)
{
    if (key == nullptr || value == nullptr || std::string_view(key) != "name") {
        return false;
    }
    return session.setLobbyName(lobby.ConvertToUint64(), value);
}

const char* ISteamMatchmaking::GetLobbyData(CSteamID lobby, const char* key)
{
    static std::string answer;
    answer = key != nullptr && std::string_view(key) == "name" ? session.lobbyName(lobby.ConvertToUint64())
                                                               : std::string();
    return answer.c_str();
}

bool ISteamNetworking::SendP2PPacket(CSteamID remote, const void* data, uint32_t size, EP2PSend type, int channel)
{
    return session.sendPacket(remote.ConvertToUint64(), data, size, type, channel);
}

bool ISteamNetworking::IsP2PPacketAvailable(uint32_t* size, int channel)
{
    return session.packetAvailable(size, channel);
}

bool ISteamNetworking::ReadP2PPacket(void* data, uint32_t capacity, uint32_t* size, CSteamID* remote, int channel)
{
    uint64_t sender = 0;
    if (!session.readPacket(data, capacity, size, &sender, channel)) {
        return false;
    }
    if (remote != nullptr) {
        *remote = CSteamID(sender);
    }
    return true;
}

bool ISteamNetworking::AcceptP2PSessionWithUser(CSteamID remote)
{
    return session.acceptSession(remote.ConvertToUint64());
}

void ISteamFriends::ActivateGameOverlay(const char* dialog)
{
    // Before the session's first use there is no lobby to invite to.
    if (Platform::processSession()) {
        Platform::processSession()->activateOverlay(dialog);
    }
}

ISteamUser* SteamUser()
{
    return &Platform::processSteamSession().steamUser();
}

ISteamMatchmaking* SteamMatchmaking()
{
    return &Platform::processSteamSession().matchmaking();
}

ISteamNetworking* SteamNetworking()
{
    return &Platform::processSteamSession().networking();
}

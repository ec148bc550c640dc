/*
 * Runs game rooms directly between peers: the creator of a room owns it, publishes it in a
 * per-region directory and answers join requests, and members send their events straight to each
 * other over UDP. service is the pump and must be called regularly: it advances the connection
 * state, sends queued events, handles arrivals, times out a join, refreshes the directory entry
 * and then runs the queued results. Operations return at once and leave their outcome in pending
 * for service to deliver, while arrivals, departures and events from other players call the
 * listener directly from the handling step.
 */
#include "photon/LoadBalancingClient.h"

#include "net/LobbyControl.h"
#include "net/LobbyDirectory.h"
#include "net/NetContext.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>

namespace ExitGames::LoadBalancing {

namespace {

// An event on the wire, on host channel 0 (reliable) or 1 (unreliable):
//   event code u8, channel u8, sender's player number i32, the hashtable's byte form
constexpr size_t kEventHeaderBytes = 6;
constexpr uint8_t kReliableChannel = 0;
constexpr uint8_t kUnreliableChannel = 1;
// The owner rewrites its room's lobby file this often; a join waits this long for the owner.
constexpr int64_t kAnnounceMs = 1000;
constexpr int64_t kJoinWaitMs = 5000;
// Largest delay a region may be given.
constexpr int64_t kMaxRegionDelayMs = 60000;
// Indexed by what regionIndex returns, so the order and length have to match kRegionHosts.
constexpr const char* kDelayVariables[] = {"PIMLOX_PHOTON_DELAY_EU", "PIMLOX_PHOTON_DELAY_US",
                                           "PIMLOX_PHOTON_DELAY_JP", "PIMLOX_PHOTON_DELAY_ASIA"};

// Decides which listener method reports the outcome and which error a failed join turns into.
enum JoinKind { kJoinByName = 1, kJoinRandom = 2 };
// The owner's answers to a join, and the changes it tells the members (net/LobbyControl.h).
constexpr uint8_t kEnterSuccess = 1;
constexpr uint8_t kEnterNoLobby = 2;
constexpr uint8_t kEnterFull = 4;
constexpr uint8_t kEnterError = 5;
// A separate set from the answers above: 1 is a success in an Enter message and an arrival in a
// Member message.
constexpr uint8_t kMemberEntered = 1;
constexpr uint8_t kMemberLeft = 2;

// Keeps printable ASCII and turns any other character into one '?', so the result has one byte per
// character. Names that differ only in such characters become equal.
std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return out;
}

// Maps each byte to one character, which undoes narrow for printable ASCII; a '?' it put in stays.
std::wstring widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The region's index in kRegionHosts, or -1.
int regionIndex(const std::string& host)
{
    for (size_t i = 0; i < std::size(kRegionHosts); ++i) {
        if (host == kRegionHosts[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// from_chars stops at the first character that is no digit, so "120ms" gives 120. Unset,
// unreadable or overflowing text gives 0, "-5" is raised to 0 and "70000" is cut to 60000.
int64_t regionDelayMs(int index)
{
    const char* text = std::getenv(kDelayVariables[index]);
    int64_t value = 0;
    if (text == nullptr || std::from_chars(text, text + std::strlen(text), value).ec != std::errc()) {
        return 0;
    }
    return std::clamp<int64_t>(value, 0, kMaxRegionDelayMs);
}

// One folder per region, so a client finds only the rooms announced in the region it connected to.
std::filesystem::path regionFolder(const std::string& host)
{
    return Platform::netFolder() / "photon" / host;
}

// Joins two 32-bit draws into 64 bits. 0 is kept for "no room", the value leaveRoom and a failed
// join put in roomId, so a drawn 0 becomes 1.
uint64_t newRoomId()
{
    std::random_device device;
    const uint64_t id = (uint64_t(device()) << 32) | device();
    return id != 0 ? id : 1;
}

} // namespace

Client::Client(Listener& listener, const std::wstring&, const std::wstring&, const std::wstring&, uint8_t)
    : listener(listener)
{
}

Client::~Client()
{
    leaveRoom();
}

// Only opens the local UDP host and the region's directory; connectReturn follows from service
// once the region's delay has passed. An unknown region or a host that cannot be opened gives
// false, and connectionErrorReturn on the next service.
bool Client::connect(const std::string& address, uint8_t, const std::string&)
{
    if (state != kStatePeerCreated && state != kStateDisconnected) {
        return false;
    }
    const std::string host = address.empty() ? kRegionHosts[0] : address;
    const int index = regionIndex(host);
    if (index >= 0) {
        net = std::make_unique<Platform::NetContext>();
    }
    if (index < 0 || !net->isOpen()) {
        net.reset();
        state = kStateDisconnected;
        pending.push_back([this] { listener.connectionErrorReturn(kErrorExceptionOnConnect); });
        return false;
    }
    directory = std::make_unique<Platform::LobbyDirectory>(regionFolder(host));
    roundTripMs = static_cast<int32_t>(regionDelayMs(index));
    connectDue = Platform::wallClockMs() + roundTripMs;
    uint32_t boundHost = 0;
    // The port the host was bound to serves as this client's id in Join and Leave messages and in
    // the directory entry. The address half is not used.
    Platform::parseNetAddress(net->getAddress(), boundHost, peerId);
    state = kStateConnecting;
    return true;
}

void Client::disconnect()
{
    if (state == kStateDisconnecting) {
        return;
    }
    // A client that is not connected says so at once, so that a caller waiting for the outcome
    // never waits in vain.
    if (state == kStatePeerCreated || state == kStateDisconnected) {
        pending.push_back([this] { listener.disconnectReturn(); });
        return;
    }
    // The members are told now, but net and directory stay until the next service. A listener may
    // therefore disconnect while service is still handling arrivals, without the objects in use
    // there being destroyed.
    leaveRoom();
    state = kStateDisconnecting;
}

void Client::service(bool dispatchIncomingCommands)
{
    const int64_t now = Platform::wallClockMs();
    if (state == kStateConnecting && now >= connectDue) {
        state = kStateJoinedLobby;
        pending.push_back([this] { listener.connectReturn(0, L""); });
    }
    // Runs before the send step, so events still in outgoing are discarded with the connection.
    // The notice queued here is delivered at the end of this same call.
    if (state == kStateDisconnecting) {
        net.reset();
        directory.reset();
        outgoing.clear();
        incoming.clear();
        peerId = 0;
        state = kStateDisconnected;
        pending.push_back([this] { listener.disconnectReturn(); });
    }
    if (net) {
        for (const Outgoing& item : outgoing) {
            // Without a room the loop runs over an empty map, and the queued events are then
            // simply cleared.
            for (const auto& [address, number] : room ? room->players : std::map<std::string, int32_t>()) {
                if (number != localPlayer) {
                    net->send(address, item.reliable ? kReliableChannel : kUnreliableChannel,
                              item.frame.data(), item.frame.size(), item.reliable);
                }
            }
        }
        outgoing.clear();
        if (dispatchIncomingCommands) {
            pull();
            // Handled from a separate list because a listener may call getQueuedIncomingCommands,
            // whose pull appends to incoming and could invalidate this loop. What it adds waits
            // for the next dispatching service.
            const std::vector<Platform::NetEvent> arrived = std::move(incoming);
            incoming.clear();
            for (const Platform::NetEvent& event : arrived) {
                handle(event);
            }
        }
    }
    // Checked after the arrivals, so an answer handled in this call still wins over an expired
    // deadline.
    if (state == kStateJoining && now >= joinDeadline) {
        finishJoin(kEnterError, 0);
    }
    if (owner && now >= nextAnnounce) {
        announce();
    }
    // Listeners may call back into the client: what they cause waits for the next service.
    std::vector<std::function<void()>> due = std::move(pending);
    // A moved-from vector has no guaranteed contents; clearing it keeps the results from running
    // twice.
    pending.clear();
    for (const auto& notify : due) {
        notify();
    }
}

// Fetches from the network first, so the count covers packets that have just arrived as well as
// results waiting in pending. Nothing is dispatched here.
int32_t Client::getQueuedIncomingCommands()
{
    pull();
    return static_cast<int32_t>(incoming.size() + pending.size());
}

void Client::pull()
{
    if (net) {
        for (Platform::NetEvent& event : net->receive()) {
            incoming.push_back(std::move(event));
        }
    }
}

// The creator is the owner and player 1 at once, with nobody to ask. The result still goes through
// pending, so the listener hears of it from service and not from inside this call.
bool Client::opCreateRoom(const std::wstring& name, bool, bool open, uint8_t maxPlayers,
                          const Properties& roomProperties, const std::vector<std::string>&)
{
    if (state != kStateJoinedLobby) {
        pending.push_back([this] {
            listener.createRoomReturn(0, Properties(), Properties(), kErrorOperationNotAllowed, L"");
        });
        return false;
    }
    room = std::make_unique<Room>();
    room->name = name;
    room->maxPlayers = maxPlayers;
    room->open = open;
    room->properties = roomProperties;
    room->players[net->getAddress()] = 1;
    roomId = newRoomId();
    owner = true;
    localPlayer = 1;
    state = kStateJoined;
    // Needs owner, room and roomId in place: announce does nothing without the first two and files
    // the entry under the third.
    announce();
    pending.push_back([this, properties = roomProperties] {
        listener.createRoomReturn(1, properties, Properties(), 0, L"");
    });
    return true;
}

bool Client::opJoinRoom(const std::wstring& name)
{
    // Directory entries hold the narrowed name, so the wanted name is narrowed before comparing.
    return startJoin(kJoinByName, [wanted = narrow(name)](const Platform::LobbyEntry& entry) {
        return entry.name == wanted;
    });
}

bool Client::opJoinRandomRoom(const Properties& filter, uint8_t maxPlayers)
{
    // The directory keeps "invite" only, as the lobby type; any other filter matches no room.
    const auto invite = filter.find("invite");
    // With "invite" in the filter one key is allowed, without it none: {invite} goes on to the
    // search, {map} or {invite, map} matches nothing.
    if (filter.size() > (invite == filter.end() ? 0u : 1u)) {
        return startJoin(kJoinRandom, [](const Platform::LobbyEntry&) { return false; });
    }
    const bool wantsInvite = invite != filter.end() && invite->second == "y";
    const bool anyInvite = invite == filter.end();
    return startJoin(kJoinRandom, [=](const Platform::LobbyEntry& entry) {
        // The size must be equal, not just large enough: asking for 4 skips a room for 8. Type 0
        // is what announce writes for invite "y".
        return entry.max == maxPlayers && entry.joinable && entry.members < entry.max &&
               (anyInvite || (entry.type == 0) == wantsInvite);
    });
}

// Asks the owner of the first matching entry and returns; the Enter answer or the deadline in
// service ends the join through finishJoin. True means only that the attempt began, as finding no
// room also returns true and reports its error through the listener.
bool Client::startJoin(int32_t kind, const std::function<bool(const Platform::LobbyEntry&)>& matches)
{
    if (state != kStateJoinedLobby) {
        pending.push_back([this, kind] {
            if (kind == kJoinRandom) {
                listener.joinRandomRoomReturn(0, Properties(), Properties(), kErrorOperationNotAllowed, L"");
            } else {
                listener.joinRoomReturn(0, Properties(), Properties(), kErrorOperationNotAllowed, L"");
            }
        });
        return false;
    }
    joiningKind = kind;
    for (const Platform::LobbyEntry& entry : directory->read(Platform::wallClockMs())) {
        // Skips an entry carrying this host's own address, since a join needs another host to
        // answer it.
        if (entry.address != net->getAddress() && matches(entry)) {
            Platform::LobbyControl join;
            join.kind = Platform::LobbyControlKind::Join;
            join.version = Platform::kLobbyProtocolVersion;
            join.user = peerId;
            join.lobby = entry.id;
            const std::vector<uint8_t> bytes = Platform::encodeLobbyControl(join);
            net->send(entry.address, Platform::kLobbyControlChannel, bytes.data(), bytes.size(), true);
            joiningOwner = entry.address;
            // Built from the directory entry and kept apart from room until the owner accepts. The
            // player list comes with the answer.
            joiningRoom = Room();
            joiningRoom.name = widen(entry.name);
            joiningRoom.maxPlayers = static_cast<uint8_t>(entry.max);
            joiningRoom.properties["invite"] = entry.type == 0 ? "y" : "n";
            // Remembered so that handleControl can tell the answer to this join from one about
            // another room.
            roomId = entry.id;
            joinDeadline = Platform::wallClockMs() + kJoinWaitMs;
            state = kStateJoining;
            return true;
        }
    }
    state = kStateJoining;
    finishJoin(kEnterNoLobby, 0);
    return true;
}

// Ends a join either way and queues its result. Full becomes kErrorGameFull for both kinds. Other
// failures become kErrorNoRandomMatchFound for a random join; by name, code 2 gives
// kErrorGameDoesNotExist and the rest, such as 5 or a timeout, kErrorGameClosed.
void Client::finishJoin(int32_t code, int32_t playerNumber)
{
    int32_t error = 0;
    if (code == kEnterSuccess) {
        room = std::make_unique<Room>(joiningRoom);
        localPlayer = playerNumber;
        state = kStateJoined;
    } else {
        error = code == kEnterFull           ? kErrorGameFull
                : joiningKind == kJoinRandom ? kErrorNoRandomMatchFound
                : code == kEnterNoLobby      ? kErrorGameDoesNotExist
                                             : kErrorGameClosed;
        roomId = 0;
        state = kStateJoinedLobby;
    }
    joiningOwner.clear();
    const Properties properties = error == 0 ? room->properties : Properties();
    // Copied for the callback, because another join may start and overwrite joiningKind before the
    // next service runs it.
    const int32_t kind = joiningKind;
    pending.push_back([this, kind, playerNumber, properties, error] {
        if (kind == kJoinRandom) {
            listener.joinRandomRoomReturn(playerNumber, properties, Properties(), error, L"");
        } else {
            listener.joinRoomReturn(playerNumber, properties, Properties(), error, L"");
        }
    });
}

// Builds the frame now and leaves the sending to service, which addresses the players who are in
// the room at that time.
bool Client::opRaiseEvent(bool reliable, const Common::Hashtable& content, uint8_t eventCode, uint8_t channel)
{
    if (!inRoom()) {
        pending.push_back([this] { listener.debugReturn(1, L"opRaiseEvent: not in a room"); });
        return false;
    }
    Outgoing item;
    item.reliable = reliable;
    item.frame = {eventCode, channel};
    const int32_t sender = localPlayer;
    // Makes room for the sender number in bytes 2 to 5, after the code and channel. A 10-byte body
    // then gives a 16-byte frame. The number is copied in the machine's own byte order, and handle
    // reads it back the same way.
    item.frame.resize(kEventHeaderBytes);
    std::memcpy(item.frame.data() + 2, &sender, sizeof(sender));
    const std::vector<uint8_t> body = content.encode();
    item.frame.insert(item.frame.end(), body.begin(), body.end());
    outgoing.push_back(std::move(item));
    return true;
}

// Has an effect only for the owner. Announcing at once spares searchers the wait for the next
// refresh; answerJoin checks the flag too, so an outdated entry admits nobody to a closed room.
void Client::setRoomOpen(bool open)
{
    if (room && owner) {
        room->open = open;
        announce();
    }
}

const Room* Client::getCurrentlyJoinedRoom() const
{
    return inRoom() ? room.get() : nullptr;
}

void Client::handle(const Platform::NetEvent& event)
{
    // A lost link counts as leaving the room.
    if (event.kind == Platform::NetEvent::Kind::Disconnected) {
        removePlayer(event.peer);
        return;
    }
    if (event.kind != Platform::NetEvent::Kind::Received) {
        return;
    }
    if (event.channel == Platform::kLobbyControlChannel) {
        if (const auto control = Platform::decodeLobbyControl(event.bytes.data(), event.bytes.size())) {
            handleControl(event.peer, *control);
        }
        return;
    }
    // Events only from a player of the room, and only whole headers.
    if (!inRoom() || room->players.count(event.peer) == 0 || event.bytes.size() < kEventHeaderBytes) {
        return;
    }
    int32_t sender = 0;
    std::memcpy(&sender, event.bytes.data() + 2, sizeof(sender));
    // The number in the frame must be the one this room holds for the sending address, otherwise
    // the event is dropped.
    if (sender != room->players[event.peer]) {
        return;
    }
    const std::vector<uint8_t> content(event.bytes.begin() + kEventHeaderBytes, event.bytes.end());
    // Byte 0 is the event code. The channel in byte 1 is not passed on.
    listener.customEventAction(sender, event.bytes[0], content);
}

void Client::handleControl(const std::string& from, const Platform::LobbyControl& control)
{
    switch (control.kind) {
    case Platform::LobbyControlKind::Join:
        answerJoin(from, control);
        break;
    case Platform::LobbyControlKind::Enter: {
        // Takes an answer only while joining, from the owner that was asked and for the room that
        // was asked for. One that comes after the deadline is ignored.
        if (state != kStateJoining || from != joiningOwner || control.lobby != roomId) {
            return;
        }
        int32_t number = 0;
        joiningRoom.players.clear();
        for (const Platform::LobbyMember& member : control.members) {
            // In member lists user holds the player number, whereas in the Join and Leave messages
            // sent here it holds the peer id.
            joiningRoom.players[member.address] = static_cast<int32_t>(member.user);
            if (member.address == net->getAddress()) {
                number = static_cast<int32_t>(member.user);
            }
        }
        // A success that does not name this client among the members is none.
        finishJoin(control.code == kEnterSuccess && number == 0 ? kEnterError : control.code, number);
        break;
    }
    case Platform::LobbyControlKind::Member:
        if (!inRoom() || control.lobby != roomId || control.members.size() != 1) {
            return;
        }
        // Any code other than kMemberEntered is treated as a departure.
        if (control.code == kMemberEntered) {
            const auto number = static_cast<int32_t>(control.members[0].user);
            room->players[control.members[0].address] = number;
            notifyJoined(number);
        } else {
            removePlayer(control.members[0].address);
        }
        break;
    case Platform::LobbyControlKind::Leave:
        if (inRoom() && control.lobby == roomId) {
            // The sending address decides who leaves; the user field of the message is not
            // consulted.
            removePlayer(from);
        }
        break;
    default:
        break;
    }
}

// The owner's side of a join: refuses with a code or admits the player, and answers the joiner in
// either case. A joiner with another protocol version is told there is no such lobby.
void Client::answerJoin(const std::string& from, const Platform::LobbyControl& control)
{
    Platform::LobbyControl answer;
    answer.kind = Platform::LobbyControlKind::Enter;
    answer.lobby = control.lobby;
    if (!owner || !inRoom() || control.lobby != roomId ||
        control.version != Platform::kLobbyProtocolVersion) {
        answer.code = kEnterNoLobby;
    } else if (!room->open) {
        // The lobby messages have no word for a closed room; the joiner reads an error as one.
        answer.code = kEnterError;
    } else if (room->players.size() >= room->maxPlayers) {
        // The size includes the owner: with a limit of 4, a joiner who finds 3 players gets in and
        // one who finds 4 does not.
        answer.code = kEnterFull;
    } else {
        int32_t number = 1;
        for (const auto& [address, player] : room->players) {
            // One above the highest number in use, so players 1 and 3 make the newcomer 4 and the
            // gap at 2 stays. Every present player keeps a unique number.
            number = std::max(number, player + 1);
        }
        Platform::LobbyControl entered;
        entered.kind = Platform::LobbyControlKind::Member;
        entered.lobby = roomId;
        entered.code = kMemberEntered;
        entered.members = {Platform::LobbyMember{static_cast<uint64_t>(number), from}};
        // Done before the newcomer is added, so only the earlier members get this message; the
        // newcomer learns the whole list from the answer.
        for (const auto& [address, player] : room->players) {
            if (player != localPlayer) {
                sendControl(address, entered);
            }
        }
        // Has to come before the list is filled, because a joiner that does not find its own
        // address in the answer treats the join as failed.
        room->players[from] = number;
        answer.code = kEnterSuccess;
        for (const auto& [address, player] : room->players) {
            answer.members.push_back(Platform::LobbyMember{static_cast<uint64_t>(player), address});
        }
        // The listener may leave the room during this call, so the answer is complete beforehand
        // and announce checks for the room again.
        notifyJoined(number);
        announce();
    }
    sendControl(from, answer);
}

// Uses net unchecked, so callers must run while it exists: leaveRoom tests for it, and the others
// run inside the handling step of service.
void Client::sendControl(const std::string& to, const Platform::LobbyControl& control)
{
    const std::vector<uint8_t> bytes = Platform::encodeLobbyControl(control);
    net->send(to, Platform::kLobbyControlChannel, bytes.data(), bytes.size(), true);
}

void Client::notifyJoined(int32_t number)
{
    std::vector<int32_t> numbers;
    for (const auto& [address, player] : room->players) {
        numbers.push_back(player);
    }
    // The map is ordered by address text, so its numbers can come out as 2, 1, 3; the listener
    // gets them ascending.
    std::sort(numbers.begin(), numbers.end());
    listener.joinRoomEventAction(number, numbers, Player{number, std::string()});
}

// One departure can be reported several times, by a Leave message, the owner's Member message and
// the lost link. The first report removes the player and the later ones find nothing, so the
// listener hears of it once. The local player is never removed this way.
void Client::removePlayer(const std::string& address)
{
    if (!inRoom()) {
        return;
    }
    const auto found = room->players.find(address);
    if (found == room->players.end() || found->second == localPlayer) {
        return;
    }
    // Read before the erase, which invalidates found.
    const int32_t number = found->second;
    room->players.erase(found);
    // Only the owner passes the departure on and refreshes the member count in the directory.
    if (owner) {
        Platform::LobbyControl left;
        left.kind = Platform::LobbyControlKind::Member;
        left.lobby = roomId;
        left.code = kMemberLeft;
        left.members = {Platform::LobbyMember{static_cast<uint64_t>(number), address}};
        for (const auto& [other, player] : room->players) {
            if (player != localPlayer) {
                sendControl(other, left);
            }
        }
        announce();
    }
    listener.leaveRoomEventAction(number);
}

// Tells the other members, withdraws the owner's entry and clears the room fields, in that order
// because the first two steps still need the player list and roomId. It leaves state alone, and it
// does nothing harmful without a room, as the destructor may call it at any stage.
void Client::leaveRoom()
{
    if (room && net) {
        Platform::LobbyControl leave;
        leave.kind = Platform::LobbyControlKind::Leave;
        leave.lobby = roomId;
        leave.user = peerId;
        for (const auto& [address, player] : room->players) {
            if (player != localPlayer) {
                sendControl(address, leave);
            }
        }
    }
    if (owner && directory) {
        directory->remove(roomId);
    }
    room.reset();
    owner = false;
    roomId = 0;
    localPlayer = 0;
}

void Client::announce()
{
    if (!owner || !room || !directory) {
        return;
    }
    Platform::LobbyEntry entry;
    entry.id = roomId;
    entry.version = Platform::kLobbyProtocolVersion;
    entry.owner = peerId;
    entry.pid = static_cast<int32_t>(getpid());
    entry.address = net->getAddress();
    const auto invite = room->properties.find("invite");
    // The directory has no invite field, so the lobby type carries it: 0 for "y", 2 for another
    // value or none.
    entry.type = invite != room->properties.end() && invite->second == "y" ? 0 : 2;
    entry.max = room->maxPlayers;
    entry.members = static_cast<int32_t>(room->players.size());
    entry.joinable = room->open;
    // Narrowed before cutting, so the limit counts whole characters.
    entry.name = narrow(room->name).substr(0, Platform::kLobbyNameLimit);
    entry.heartbeat = Platform::wallClockMs();
    directory->write(entry);
    // Counted from the heartbeat just written: one at 10000 makes the next refresh due at 11000.
    // An early announce, after a join for instance, moves the schedule along with it.
    nextAnnounce = entry.heartbeat + kAnnounceMs;
}

} // namespace ExitGames::LoadBalancing

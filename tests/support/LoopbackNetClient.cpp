/*
 * Plays the network between two clients in one process, with a shared hub holding the rooms. A
 * sent message is written to bytes in the peer's inbox; the peer's update rebuilds it and sorts it
 * by packet type, after which takeReceivedMessages hands it out or, for a direct message, service
 * applies it. Nothing arrives until the receiver calls update. No locks guard the hub or the
 * inboxes, so clients that share a hub must be driven from one thread, and the hub must outlive
 * them.
 */
#include "support/LoopbackNetClient.h"

#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkMessage.h"

#include <algorithm>

namespace {

constexpr int32_t kReliablePacket = 0;
constexpr int32_t kUnreliablePacket = 1;
constexpr int32_t kDirectPacket = 3;
constexpr int32_t kRoomExists = 32766;
constexpr int32_t kRoomFull = 32765;
constexpr int32_t kRoomClosed = 32758;
constexpr int32_t kNoRandomRoom = 32760;
// peer() relies on this limit: with two players, the first member that is not this client is the
// only other one.
constexpr size_t kRoomPlayers = 2;

} // namespace

LoopbackHub::Room* LoopbackHub::find(const std::string& name)
{
    for (Room& room : rooms) {
        if (room.name == name) {
            return &room;
        }
    }
    return nullptr;
}

LoopbackHub::Room* LoopbackHub::findOpenPublicRoom()
{
    // Rooms are appended as they are made, so the oldest one that qualifies wins.
    for (Room& room : rooms) {
        if (!room.forInvitation && !room.locked && room.members.size() < kRoomPlayers) {
            return &room;
        }
    }
    return nullptr;
}

LoopbackHub::Room& LoopbackHub::add(std::string name, bool forInvitation)
{
    // Clients keep plain pointers to their room. A std::list leaves elements in place as others
    // come and go, which a vector would not.
    rooms.push_back(Room{std::move(name), forInvitation, false, {}});
    return rooms.back();
}

// Accepts a null room, so callers need not check whether they are in one. The room may be
// destroyed here, so a client that lives on must clear its own pointer afterwards.
void LoopbackHub::leave(LoopbackNetClient& client, Room* room)
{
    if (room == nullptr) {
        return;
    }
    room->members.erase(std::remove(room->members.begin(), room->members.end(), &client), room->members.end());
    if (room->members.empty()) {
        // Matched by address, because unnamed rooms all have the same empty name.
        rooms.remove_if([room](const Room& r) { return &r == room; });
    }
}

LoopbackNetClient::~LoopbackNetClient()
{
    // Without this the room would keep a pointer to a destroyed client, and the peer would write
    // into its inbox.
    hub.leave(*this, room);
}

void LoopbackNetClient::setDropped()
{
    // The peer is found through the room, so this has to come before leaving it. Unlike
    // disconnect, no listener is told and `connected` keeps its value.
    if (LoopbackNetClient* other = peer()) {
        other->inbox.clear();
    }
    inbox.clear();
    hub.leave(*this, room);
    room = nullptr;
}

LoopbackNetClient* LoopbackNetClient::peer() const
{
    if (room == nullptr) {
        return nullptr;
    }
    for (LoopbackNetClient* member : room->members) {
        if (member != this) {
            return member;
        }
    }
    return nullptr;
}

bool LoopbackNetClient::roomIsFull() const
{
    // Looks at the manager's state, not at the number of members; the constant is
    // NetworkManager's, not the error code above. With no manager set the answer is false and
    // nothing is sent.
    return manager != nullptr && manager->getState() == NetworkManager::kRoomFull;
}

// Delivers queued direct messages and applies the received ones. Outside a room both queues wait;
// in a room without a peer the outgoing ones are discarded. The manager's state is not consulted
// here, as it is in send.
void LoopbackNetClient::service(float dt)
{
    if (room == nullptr) {
        return;
    }
    LoopbackNetClient* other = peer();
    for (const std::unique_ptr<NetworkMessage>& message : outgoingDirect) {
        if (other != nullptr) {
            NetworkBuffer buffer(0x7FFF);
            message->write(buffer);
            other->inbox.push_back(Packet{kDirectPacket, Bytes(buffer.getData(), buffer.getData() + buffer.size())});
        }
    }
    outgoingDirect.clear();
    // Only borrowed pointers: `direct` owns the messages and is cleared after they are applied.
    std::vector<NetworkMessage*> toApply;
    for (const std::unique_ptr<NetworkMessage>& message : direct) {
        toApply.push_back(message.get());
    }
    applyMessages(toApply, dt);
    direct.clear();
}

void LoopbackNetClient::update(float)
{
    for (const Packet& packet : inbox) {
        NetworkBuffer buffer(packet.bytes.data(), packet.bytes.size(), false);
        std::unique_ptr<NetworkMessage> message = createMessage(buffer);
        // Bytes the factory makes no message from are skipped, and the rest of the inbox is still
        // handled.
        if (message == nullptr) {
            continue;
        }
        if (packet.type == kDirectPacket) {
            direct.push_back(std::move(message));
        } else if (packet.type == kReliablePacket) {
            reliable.push_back(std::move(message));
        } else {
            unreliable.push_back(std::move(message));
        }
    }
    inbox.clear();
}

int32_t LoopbackNetClient::getPlayerCount()
{
    return room != nullptr ? static_cast<int32_t>(room->members.size()) : 0;
}

void LoopbackNetClient::makeRoom(const std::string& name, bool forInvitation)
{
    // Only named rooms must be unique; any number of unnamed ones can exist side by side.
    if (!name.empty() && hub.find(name) != nullptr) {
        notifyCreateRoomResult(0, {}, {}, kRoomExists, L"room exists");
        return;
    }
    room = &hub.add(name, forInvitation);
    room->members.push_back(this);
    notifyCreateRoomResult(1, {}, {}, 0, L"");
}

void LoopbackNetClient::joinRoom(const std::string& name)
{
    LoopbackHub::Room* found = hub.find(name);
    // A locked room is reported just like a missing one, even if it is also full.
    if (found == nullptr || found->locked) {
        reportJoinRoomResult(kRoomClosed);
        return;
    }
    if (found->members.size() >= kRoomPlayers) {
        reportJoinRoomResult(kRoomFull);
        return;
    }
    // Membership is set before the report, so a listener already sees the client in its room.
    room = found;
    room->members.push_back(this);
    reportJoinRoomResult(0);
}

void LoopbackNetClient::reportJoinRoomResult(int32_t errorCode)
{
    // Iterates over its own list, so a listener may add or remove listeners during the call.
    const std::vector<OptionalNetworkListener*> walk = getListeners();
    for (OptionalNetworkListener* listener : walk) {
        listener->onJoinRoomResult(2, {}, {}, errorCode, L"");
    }
}

void LoopbackNetClient::joinRandomRoom()
{
    LoopbackHub::Room* found = hub.findOpenPublicRoom();
    if (found == nullptr) {
        notifyJoinRandomRoomResult(0, {}, {}, kNoRandomRoom, L"no room");
        return;
    }
    room = found;
    room->members.push_back(this);
    notifyJoinRandomRoomResult(2, {}, {}, 0, L"");
}

void LoopbackNetClient::lockRoom()
{
    if (room != nullptr) {
        room->locked = true;
    }
}

// Messages are written to bytes and stay the caller's. Without a peer, or before the manager's
// state allows it, they are dropped silently.
void LoopbackNetClient::send(std::vector<NetworkMessage*> messages, int32_t packetType)
{
    LoopbackNetClient* other = peer();
    if (!roomIsFull() || other == nullptr) {
        return;
    }
    for (const NetworkMessage* message : messages) {
        NetworkBuffer buffer(0x7FFF);
        message->write(buffer);
        other->inbox.push_back(Packet{packetType, Bytes(buffer.getData(), buffer.getData() + buffer.size())});
    }
}

// Splits by reliability and sends the unreliable part first. Given R1, U1, R2 the peer's inbox
// gets U1, R1, R2, and its takeReceivedMessages then returns R1, R2, U1.
void LoopbackNetClient::sendMessages(std::vector<NetworkMessage*> messages)
{
    if (!roomIsFull()) {
        return;
    }
    std::vector<NetworkMessage*> reliableList;
    std::vector<NetworkMessage*> unreliableList;
    for (NetworkMessage* message : messages) {
        (message->isReliable() ? reliableList : unreliableList).push_back(message);
    }
    send(std::move(unreliableList), kUnreliablePacket);
    send(std::move(reliableList), kReliablePacket);
}

void LoopbackNetClient::queueDirectMessage(NetworkMessage* message)
{
    // Takes ownership, unlike send: the message is deleted once service has written it out.
    outgoingDirect.emplace_back(message);
}

// Ownership passes to the caller, who must delete the messages. The released pointers left behind
// are null, so clearing the lists frees nothing.
std::vector<NetworkMessage*> LoopbackNetClient::takeReceivedMessages()
{
    std::vector<NetworkMessage*> taken;
    for (std::unique_ptr<NetworkMessage>& message : reliable) {
        taken.push_back(message.release());
    }
    for (std::unique_ptr<NetworkMessage>& message : unreliable) {
        taken.push_back(message.release());
    }
    reliable.clear();
    unreliable.clear();
    return taken;
}

void LoopbackNetClient::connect(const std::string&, ConnectionOptions)
{
    connected = true;
    notifyConnectResult(0, L"");
}

void LoopbackNetClient::disconnect()
{
    hub.leave(*this, room);
    room = nullptr;
    connected = false;
    // Comes last, so listeners find the client already out of its room and not connected.
    notifyDisconnected();
}

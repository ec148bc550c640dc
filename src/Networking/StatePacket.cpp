/*
 * Moves an object's visible state over the wire and into the client's object store. The runtime id
 * read from the header is what apply uses to choose between creating an object and updating one.
 */
#include "Networking/StatePacket.h"

#include "Networking/ClientObjectStore.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ServerDeadTest.h"
#include "Networking/detail/StateHeader.h"

StatePacket::StatePacket(ObjectType objectType)
    : NetworkMessage(MessageType::StateUpdate), objectType(objectType)
{
}

void StatePacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeStateHeader(buffer, objectType, runtimeId);
}

void StatePacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readStateHeader(buffer, objectType, runtimeId);
}

void StatePacket::apply(float dt)
{
    ClientObjectStore* store = ClientObjectStore::get();
    if (store == nullptr) {
        return;
    }
    ClientObject* object = store->findObject(runtimeId);
    if (object == nullptr) {
        store->createObjectFromState(*this, dt);
        return;
    }
    // Keeps a late state from updating an object the server here already counts as killed. With no
    // dead test, or no server object of this id, the state is applied.
    if (ServerDeadTest* deadTest = ServerDeadTest::get()) {
        ServerObject* serverObject = deadTest->findById(runtimeId);
        if (serverObject != nullptr && deadTest->isKilled(*serverObject)) {
            return;
        }
    }
    store->applyState(*object, *this, dt);
}

std::string StatePacket::toString() const
{
    return describeStateMessage(getType(), objectType, runtimeId);
}

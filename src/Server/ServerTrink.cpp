/*
 * Sets up a box without gravity and waits for a touch. onContact turns the touch into a kill with
 * the cause kCollected, and onKilled answers that cause with the message that carries the theme
 * from the level record.
 */
#include "Server/ServerTrink.h"

#include "Foundation/Constants.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"

ServerTrink::ServerTrink(Level* level, const TrinkData* data)
    : ServerObject(level, int32_t(ObjectType::Trink), data, -1),
      theme(data != nullptr ? data->getTheme() : std::string())
{
    const Vector2 centre = data != nullptr ? data->getPosition() : Vector2();
    box = new PhysicsBox(level, centre, Vector2(POWERUP_SIZE, POWERUP_SIZE), this);
    box->setGravity(0.0f);
    // These are the two types onContact tests for. The two places have to agree, or a listed type
    // would touch the diamond without collecting it.
    touchTypes = {int32_t(ObjectType::Tuk), int32_t(ObjectType::Inhabitant)};
}

void ServerTrink::onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    ServerObject::onContact(other, axis, halfDepth, wasOverlapping);
    if (other->getObjectType() == int32_t(ObjectType::Tuk) ||
        other->getObjectType() == int32_t(ObjectType::Inhabitant)) {
        kill(kCollected);
    }
}

void ServerTrink::onKilled(int cause)
{
    if (cause != kCollected) {
        return;
    }
    // The message is built while the box still exists, because it reports the place of the
    // collection.
    auto packet = std::make_unique<CollectedSecretDiamondPacket>();
    packet->theme = theme;
    packet->position = box->getPosition();
    Server::getInstance().queueMessage(std::move(packet));
}

std::unique_ptr<StatePacket> ServerTrink::makeStatePacket()
{
    auto packet = std::make_unique<TrinkPacket>();
    packet->position = box->getPosition();
    return packet;
}

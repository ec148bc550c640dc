/*
 * Turns incoming state messages into client objects and feeds later messages to the objects
 * already made. Client::createObject skips ids that are live or already destroyed, lets makeObject
 * choose the class by object type, then labels the new object, gives it its first state and
 * registers it. Client::applyState passes a message to an existing object of the same type. Both
 * paths depend on isWellFormed, which matches the message's real class with its object type before
 * a downcast and refuses values the client class could not show.
 */
#include "Client/Client.h"

#include "Client/ClientDiamonds.h"
#include "Client/ClientGravityLeak.h"
#include "Client/ClientInhabitant.h"
#include "Client/ClientLevelMan.h"
#include "Client/ClientBouncer.h"
#include "Client/ClientCrow.h"
#include "Client/ClientMachine.h"
#include "Client/ClientObject.h"
#include "Client/ClientSecretMan.h"
#include "Client/ClientTotem.h"
#include "Client/ClientTrink.h"
#include "Client/ClientTuk.h"
#include "Client/ClientValve.h"
#include "Client/ClientWalker.h"

#include "Foundation/Log.h"
#include "Networking/EnemyPackets.h"
#include "Networking/MachinePartPackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/StatePacket.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <typeinfo>

// The mirrors of state messages: which client class each object type makes, and the checks that keep
// a message from being read as a class it is not.

namespace {

// One NaN or infinite component is enough to refuse the vector.
bool isFinite(const Vector2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Positions an enemy is drawn at; the bouncer's and walker's facing is -1, 0 or 1.
bool hasDrawableEnemyFields(const EnemyPacket& message)
{
    // The facing is left to the callers, since the bouncer and walker cases check it and the crow
    // case does not.
    return isFinite(message.position) && isFinite(message.soulPosition) && isFinite(message.centre);
}

// A level man's place and eyes are finite, its model numbers name a file ("levelman_1_1" on) and it
// faces left or right.
bool hasDrawableLevelManFields(const LevelManPacket& message)
{
    // Here a flip of 0 is refused, unlike the facing of a bouncer or walker, where 0 is accepted.
    if (!isFinite(message.position) || !isFinite(message.velocity) || message.family < 0 ||
        message.indexInFamily < 0 || (message.flip != 1 && message.flip != -1)) {
        return false;
    }
    // A single NaN or infinite eye value refuses the whole message.
    return std::all_of(message.eyeShape.begin(), message.eyeShape.end(),
                       [](float v) { return std::isfinite(v); });
}

// A machine part stands at a finite place with a finite box.
bool hasDrawablePartFields(const MachinePartPacket& message)
{
    // Serves both machine and valve messages, which are cast to their common base for it; the
    // machine's smoke offset is checked by its own case.
    return isFinite(message.cellCentre) && isFinite(message.cellSize);
}

// The message is of the class its object type names, with values its client class can show.
bool isWellFormed(const StatePacket& message)
{
    // Every case compares typeid before it casts. A static_cast does not check the class, so
    // casting first would read fields that a mismatched message does not have. The comparison is
    // exact: even a subclass of the expected packet would be refused.
    switch (message.objectType) {
    case ObjectType::Tuk: {
        if (typeid(message) != typeid(TukPacket)) {
            return false;
        }
        const int32_t index = static_cast<const TukPacket&>(message).characterIndex;
        // Three characters exist here, 0, 1 and 2; an index of -1 or 3 refuses the message.
        return index >= 0 && index <= 2;
    }
    case ObjectType::Bouncer: {
        if (typeid(message) != typeid(BouncerPacket)) {
            return false;
        }
        const auto& bouncer = static_cast<const BouncerPacket&>(message);
        // A facing of 0 passes and one of 2 does not. The size only has to be finite, because
        // makeSettings treats every value other than 1 and 3 as small.
        return hasDrawableEnemyFields(bouncer) && bouncer.facing >= -1 && bouncer.facing <= 1 &&
               std::isfinite(bouncer.size);
    }
    case ObjectType::Walker: {
        if (typeid(message) != typeid(WalkerPacket)) {
            return false;
        }
        const auto& walker = static_cast<const WalkerPacket&>(message);
        return hasDrawableEnemyFields(walker) && walker.facing >= -1 && walker.facing <= 1 &&
               std::isfinite(walker.dyingTimer);
    }
    case ObjectType::Crow:
        // The && stops at a class mismatch, so the cast on its right is reached only for a real
        // CrowPacket.
        return typeid(message) == typeid(CrowPacket) &&
               hasDrawableEnemyFields(static_cast<const CrowPacket&>(message));
    case ObjectType::Inhabitant: {
        if (typeid(message) != typeid(InhabitantPacket)) {
            return false;
        }
        const int32_t facing = static_cast<const InhabitantPacket&>(message).facing;
        return facing >= -1 && facing <= 1;
    }
    case ObjectType::Diamond:
        return typeid(message) == typeid(DiamondPacket);
    case ObjectType::DiamondRain:
        return typeid(message) == typeid(DiamondRainPacket);
    case ObjectType::DiamondCore:
        return typeid(message) == typeid(DiamondCorePacket);
    case ObjectType::Totem:
        return typeid(message) == typeid(TotemPacket) &&
               isFinite(static_cast<const TotemPacket&>(message).position);
    case ObjectType::LevelMan:
        return typeid(message) == typeid(LevelManPacket) &&
               hasDrawableLevelManFields(static_cast<const LevelManPacket&>(message));
    case ObjectType::GravityLeak: {
        if (typeid(message) != typeid(GravityLeakPacket)) {
            return false;
        }
        // The radius scales the blob: a negative one would turn it inside out.
        const auto& leak = static_cast<const GravityLeakPacket&>(message);
        // A radius of 0 is accepted.
        return isFinite(leak.position) && std::isfinite(leak.radius) && leak.radius >= 0.0f &&
               std::isfinite(leak.direction);
    }
    case ObjectType::GravityLeakSpawner:
        return typeid(message) == typeid(GravityLeakSpawnerPacket);
    case ObjectType::Trink:
        return typeid(message) == typeid(TrinkPacket) &&
               isFinite(static_cast<const TrinkPacket&>(message).position);
    case ObjectType::SecretMan: {
        if (typeid(message) != typeid(SecretManPacket)) {
            return false;
        }
        const auto& man = static_cast<const SecretManPacket&>(message);
        // The flip has to be exactly 1 or -1; 0 is refused, as for the level man.
        return isFinite(man.position) && (man.flip == 1 || man.flip == -1);
    }
    case ObjectType::Machine:
        // The cell fields are read through the shared part class and the smoke offset through
        // MachinePacket itself; both casts come after the typeid test.
        return typeid(message) == typeid(MachinePacket) &&
               hasDrawablePartFields(static_cast<const MachinePartPacket&>(message)) &&
               isFinite(static_cast<const MachinePacket&>(message).smokeOffset);
    case ObjectType::Valve:
        return typeid(message) == typeid(ValvePacket) &&
               hasDrawablePartFields(static_cast<const MachinePartPacket&>(message));
    // Types without a case are refused, so a message of such a type never reaches an object
    // through Client::applyState.
    default:
        return false;
    }
}

// The enemy of a well-formed bouncer, walker or crow message.
ClientObject* makeEnemy(const StatePacket& message)
{
    // The default stands for the crow alone. The caller must have narrowed the type to the three
    // enemies and checked the message, or another packet would be read as a CrowPacket.
    switch (message.objectType) {
    case ObjectType::Bouncer:
        return new ClientBouncer(static_cast<const BouncerPacket&>(message));
    case ObjectType::Walker:
        return new ClientWalker(static_cast<const WalkerPacket&>(message));
    default:
        return new ClientCrow(static_cast<const CrowPacket&>(message));
    }
}

// The client object of the message's type, or null for a type without a client class here (each such
// type logged once).
ClientObject* makeObject(const StatePacket& message)
{
    // The range test comes first because the number later indexes the logged array. A type of -1
    // or kObjectTypeCount gives null without a log line.
    const int32_t type = int32_t(message.objectType);
    if (type < 0 || type >= kObjectTypeCount) {
        return nullptr;
    }
    if (message.objectType == ObjectType::Tuk) {
        // A malformed message gives null and no log line, here and in the cases below. Its id is
        // not recorded by createObject, so a later well-formed message with the same id can still
        // create the object.
        return isWellFormed(message) ? new ClientTuk(static_cast<const TukPacket&>(message)) : nullptr;
    }
    if (message.objectType == ObjectType::Bouncer || message.objectType == ObjectType::Walker ||
        message.objectType == ObjectType::Crow) {
        return isWellFormed(message) ? makeEnemy(message) : nullptr;
    }
    switch (message.objectType) {
    case ObjectType::Inhabitant:
        return isWellFormed(message) ? new ClientInhabitant(static_cast<const InhabitantPacket&>(message))
                                     : nullptr;
    case ObjectType::Diamond:
        return isWellFormed(message) ? new ClientDiamond(static_cast<const DiamondPacket&>(message)) : nullptr;
    case ObjectType::DiamondRain:
        return isWellFormed(message) ? new ClientDiamondRain(static_cast<const DiamondRainPacket&>(message))
                                     : nullptr;
    case ObjectType::DiamondCore:
        return isWellFormed(message) ? new ClientDiamondCore(static_cast<const DiamondCorePacket&>(message))
                                     : nullptr;
    case ObjectType::Totem:
        return isWellFormed(message) ? new ClientTotem(static_cast<const TotemPacket&>(message)) : nullptr;
    case ObjectType::LevelMan:
        return isWellFormed(message) ? new ClientLevelMan(static_cast<const LevelManPacket&>(message))
                                     : nullptr;
    case ObjectType::GravityLeak:
        return isWellFormed(message) ? new ClientGravityLeak(static_cast<const GravityLeakPacket&>(message))
                                     : nullptr;
    case ObjectType::GravityLeakSpawner:
        return isWellFormed(message)
                   ? new ClientGravityLeakSpawner(static_cast<const GravityLeakSpawnerPacket&>(message))
                   : nullptr;
    case ObjectType::Trink:
        return isWellFormed(message) ? new ClientTrink(static_cast<const TrinkPacket&>(message)) : nullptr;
    case ObjectType::SecretMan:
        return isWellFormed(message) ? new ClientSecretMan(static_cast<const SecretManPacket&>(message))
                                     : nullptr;
    case ObjectType::Machine:
        return isWellFormed(message) ? new ClientMachine(static_cast<const MachinePacket&>(message))
                                     : nullptr;
    case ObjectType::Valve:
        return isWellFormed(message) ? new ClientValve(static_cast<const ValvePacket&>(message)) : nullptr;
    default:
        break;
    }
    // Static, so the flags last as long as the program and are shared by all calls: a second
    // message of the same unsupported type is dropped silently. A malformed message of a supported
    // type returns earlier and never gets here.
    static std::array<bool, kObjectTypeCount> logged{};
    if (!logged[size_t(type)]) {
        logged[size_t(type)] = true;
        Log::write(std::string("Client: no client object is made for the object type ") +
                   objectTypeToString(message.objectType));
    }
    return nullptr;
}

} // namespace

// Safe to call again for an id that is already known: the repeat changes nothing. A new object
// becomes visible to the rest of the client only after its first state is in place.
void Client::createObject(const StatePacket& message, float frameTime)
{
    // The search of destroyedIds keeps a late message from bringing back an object that has
    // already been removed.
    if (findObject(message.runtimeId) != nullptr ||
        std::find(destroyedIds.begin(), destroyedIds.end(), message.runtimeId) != destroyedIds.end()) {
        return;
    }
    ClientObject* object = makeObject(message);
    if (object == nullptr) {
        return;
    }
    // The type stored here is what Client::applyState compares later messages with, and an enemy
    // hands the id to its respawn emitter in its first update, so both are set before the object
    // is listed.
    object->setRuntimeId(message.runtimeId);
    object->setObjectType(message.objectType);
    object->applyState(message, frameTime);
    // The list and the id map hold the same pointer. The notification comes last, so whoever
    // receives it can find the object by id and sees it with its first state applied.
    objects.push_back(object);
    objectsById.insert(message.runtimeId, object);
    notifyObjectAdded(object);
}

// The object's own applyState casts the message without a check, so both tests are needed: equal
// types tie the message to this object, and isWellFormed ties its class to that type. A walker
// message sent to a crow is dropped, for example, and the crow keeps its last state.
void Client::applyState(ClientObject& object, const StatePacket& message, float frameTime)
{
    if (message.objectType != object.getObjectType() || !isWellFormed(message)) {
        return;
    }
    object.applyState(message, frameTime);
}

/*
 * Ties the level's mechanism types to one function template that casts a data record to the kind
 * its class needs and builds the object from it.
 */
#include "Server/MechanismMakers.h"

#include "Networking/ObjectType.h"
#include "Server/ObjectData.h"
#include "Server/ServerGravityLeakSpawner.h"
#include "Server/ServerMachine.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerValve.h"

#include <memory>

namespace {

// The object of the class from its own kind of record; null for a record of another kind.
template <class Object, class Record>
std::unique_ptr<ServerObject> makeFromRecord(Level* level, ObjectData* data, int32_t runtimeId)
{
    auto* record = dynamic_cast<Record*>(data);
    if (record == nullptr) {
        return nullptr;
    }
    return std::make_unique<Object>(level, record, runtimeId);
}

} // namespace

void registerMechanismMakers()
{
    ServerObjectFactory::registerMaker(int32_t(ObjectType::GravityLeakSpawner),
                                       makeFromRecord<ServerGravityLeakSpawner, GravityLeakData>);
    ServerObjectFactory::registerMaker(int32_t(ObjectType::Machine),
                                       makeFromRecord<ServerMachine, MachineData>);
    // Valves use the base record directly. MachineData derives from it, so the cast would accept a
    // machine part's record too; it is the type number, not the cast, that tells the two apart.
    ServerObjectFactory::registerMaker(int32_t(ObjectType::Valve),
                                       makeFromRecord<ServerValve, MachineComponentData>);
}

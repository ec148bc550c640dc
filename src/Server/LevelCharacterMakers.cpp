#include "Server/LevelCharacterMakers.h"

#include "Networking/ObjectType.h"
#include "Server/ObjectData.h"
#include "Server/ServerLevelMan.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerSecretMan.h"
#include "Server/ServerTotem.h"

#include <memory>

namespace {

// The object of the class from its own kind of record with the runtime id; null for a record of
// another kind.
template <class Object, class Record>
std::unique_ptr<ServerObject> makeWithId(Level* level, ObjectData* data, int32_t runtimeId)
{
    auto* record = dynamic_cast<Record*>(data);
    if (record == nullptr) {
        return nullptr;
    }
    return std::make_unique<Object>(level, record, runtimeId);
}

// Totems always take a new runtime id.
std::unique_ptr<ServerObject> makeTotem(Level* level, ObjectData* data, int32_t)
{
    auto* record = dynamic_cast<TotemData*>(data);
    if (record == nullptr) {
        return nullptr;
    }
    return std::make_unique<ServerTotem>(level, record);
}

} // namespace

void registerLevelCharacterMakers()
{
    ServerObjectFactory::registerMaker(int32_t(ObjectType::LevelMan),
                                       makeWithId<ServerLevelMan, LevelManData>);
    ServerObjectFactory::registerMaker(int32_t(ObjectType::Totem), makeTotem);
    ServerObjectFactory::registerMaker(int32_t(ObjectType::SecretMan),
                                       makeWithId<ServerSecretMan, SecretManData>);
}

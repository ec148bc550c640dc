/*
 * Ties the three enemy types to one function template that builds the matching server class, so a
 * type number and an enemy record are enough to get the object.
 */
#include "Server/EnemyMakers.h"

#include "Networking/ObjectType.h"
#include "Server/ObjectData.h"
#include "Server/ServerBouncer.h"
#include "Server/ServerCrow.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerWalker.h"

#include <memory>

namespace {

// The enemy of the class from an enemy record; null for a record of another kind.
template <class Enemy> std::unique_ptr<ServerObject> makeEnemy(Level* level, ObjectData* data, int32_t runtimeId)
{
    // The cast also gives null for a null data pointer, so a missing record ends like one of
    // another class: no object.
    auto* record = dynamic_cast<EnemyData*>(data);
    if (record == nullptr) {
        return nullptr;
    }
    return std::make_unique<Enemy>(level, record, runtimeId);
}

} // namespace

void registerEnemyMakers()
{
    ServerObjectFactory::registerMaker(int32_t(ObjectType::Bouncer), makeEnemy<ServerBouncer>);
    ServerObjectFactory::registerMaker(int32_t(ObjectType::Walker), makeEnemy<ServerWalker>);
    ServerObjectFactory::registerMaker(int32_t(ObjectType::Crow), makeEnemy<ServerCrow>);
}

#include "Server/CollectableMakers.h"

#include "Networking/ObjectType.h"
#include "Server/ObjectData.h"
#include "Server/ServerDiamondRain.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerTrink.h"

#include <memory>

namespace {

// The object of the class from its own kind of record; null for a record of another kind.
template <class Object, class Record>
std::unique_ptr<ServerObject> makeFromRecord(Level* level, ObjectData* data, int32_t)
{
    auto* record = dynamic_cast<Record*>(data);
    if (record == nullptr) {
        return nullptr;
    }
    return std::make_unique<Object>(level, record);
}

} // namespace

void registerCollectableMakers()
{
    ServerObjectFactory::registerMaker(int32_t(ObjectType::DiamondRain),
                                       makeFromRecord<ServerDiamondRain, DiamondLocationData>);
    ServerObjectFactory::registerMaker(int32_t(ObjectType::Trink), makeFromRecord<ServerTrink, TrinkData>);
}

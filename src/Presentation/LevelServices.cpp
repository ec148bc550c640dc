#include "Presentation/LevelServices.h"

#include "Foundation/SeamLog.h"

namespace {

constexpr char kSeamName[] = "level services";

class EmptyLevelServices final : public LevelServices
{
public:
    void startUpOrphanedChunkLoadThreads() override { logEmptySeam(kSeamName); }
    void pollOrphanedChunkLoadThreads() override { logEmptySeam(kSeamName); }
    bool isCellInBounds(const Level&, int32_t, int32_t, int32_t) override
    {
        logEmptySeam(kSeamName);
        return true;
    }
    int32_t getCellKindAt(const Level&, float, float) override
    {
        logEmptySeam(kSeamName);
        return 0;
    }
    int32_t getTileKindAt(const Level&, float, float) override
    {
        logEmptySeam(kSeamName);
        return 1;
    }
    Rectanglei getSplitRectAt(const Level&, float, float) override
    {
        logEmptySeam(kSeamName);
        return Rectanglei();
    }
    void spawnObjectFromPeer(const ObjectId&, int32_t) override { logEmptySeam(kSeamName); }
};

EmptyLevelServices emptyServices;
LevelServices* registered = nullptr;

} // namespace

LevelServices& getLevelServices()
{
    return registered != nullptr ? *registered : emptyServices;
}

void setLevelServices(LevelServices* services)
{
    registered = services;
}

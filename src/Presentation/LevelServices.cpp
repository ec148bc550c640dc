#include "Presentation/LevelServices.h"

#include "Foundation/SeamLog.h"

namespace {

constexpr char kSeamName[] = "level services";

class EmptyLevelServices final : public LevelServices
{
public:
    void startUpOrphanedChunkLoadThreads() override { logEmptySeam(kSeamName); }
    void pollOrphanedChunkLoadThreads() override { logEmptySeam(kSeamName); }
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

#include "Presentation/LevelServices.h"

#include "Foundation/SeamLog.h"

namespace {

constexpr char kSeamName[] = "level services";

class EmptyLevelServices final : public LevelServices
{
public:
    void startUpOrphanedChunkLoadThreads() override { logEmptySeam(kSeamName); }
    void pollOrphanedChunkLoadThreads() override { logEmptySeam(kSeamName); }
    bool isCaveEnabled() override
    {
        logEmptySeam(kSeamName);
        return false;
    }
    bool isWorldPointInBounds(const Vector2&, int32_t) override
    {
        logEmptySeam(kSeamName);
        return true;
    }
    bool findSolidAlongAxis(const Vector2&, const Vector2&, int32_t, Vector2&) override
    {
        logEmptySeam(kSeamName);
        return false;
    }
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

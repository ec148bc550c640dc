#include "Foundation/SaveServices.h"

#include "Foundation/Log.h"

namespace {

class EmptySaveServices final : public SaveServices
{
public:
    bool isSystemBusy() override
    {
        logOnce();
        return false;
    }
    bool isSystemInitialised() override
    {
        logOnce();
        return true;
    }
    void initialiseSystem() override { logOnce(); }
    void startUpSystem() override { logOnce(); }
    void updateSystem(double) override { logOnce(); }
    void startUpRewards(int) override { logOnce(); }
    void updateLeaderboards(float) override { logOnce(); }
    void reloadAllSaves() override { logOnce(); }

private:
    void logOnce()
    {
        if (!logged) {
            logged = true;
            Log::write("save services: nothing registered");
        }
    }

    bool logged = false;
};

EmptySaveServices emptyServices;
SaveServices* registered = nullptr;

} // namespace

SaveServices& getSaveServices()
{
    return registered != nullptr ? *registered : emptyServices;
}

void setSaveServices(SaveServices* services)
{
    registered = services;
}

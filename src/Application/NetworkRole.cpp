/*
 * Answers the play mode and guest questions from the installed role, or as local play while there
 * is none.
 */
#include "Application/NetworkRole.h"

#include "Application/detail/EmptySeam.h"
#include "Application/detail/SeamSlot.h"

namespace {

class NoNetworkRole final : public NetworkRole
{
public:
    int32_t getMode() const override
    {
        logEmptySeam(logged, "network role");
        return 0;
    }
    bool isGuest() const override
    {
        logEmptySeam(logged, "network role");
        return false;
    }

private:
    mutable bool logged = false;
};

NoNetworkRole noRole;
// Must stay below noRole, which has to be constructed before the slot takes it.
SeamSlot<const NetworkRole> slot(noRole);

} // namespace

void setNetworkRole(const NetworkRole* role)
{
    slot.install(role);
}

const NetworkRole& networkRole()
{
    return slot.get();
}

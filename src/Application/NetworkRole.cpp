#include "Application/NetworkRole.h"

#include "Application/detail/EmptySeam.h"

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
const NetworkRole* installed = nullptr;

} // namespace

void setNetworkRole(const NetworkRole* role)
{
    installed = role;
}

const NetworkRole& networkRole()
{
    return installed != nullptr ? *installed : noRole;
}

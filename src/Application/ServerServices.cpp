#include "Application/ServerServices.h"

#include "Foundation/ObjectId.h"
#include "Foundation/SeamLog.h"

namespace {

constexpr char kSeamName[] = "server services";

class EmptyServerServices final : public ServerServices
{
public:
    void startUp() override { logEmptySeam(kSeamName); }
    void clear() override { logEmptySeam(kSeamName); }
    void update(float) override { logEmptySeam(kSeamName); }
    std::vector<NetworkMessage*> collectStatePackets(int32_t) override { return none(); }
    std::vector<NetworkMessage*> getOutgoingMessages(bool) override { return none(); }
    void clearOutgoingMessages() override { logEmptySeam(kSeamName); }
    bool queueMessage(NetworkMessage*) override
    {
        logEmptySeam(kSeamName);
        return false;
    }
    void applyPeerMessages(const std::vector<NetworkMessage*>&, float) override { logEmptySeam(kSeamName); }
    std::vector<ServerObject*> getPlayers() override { return none<ServerObject>(); }
    ServerObject* getPlayer(int32_t) override
    {
        logEmptySeam(kSeamName);
        return nullptr;
    }
    std::vector<ServerObject*> getObjects() override { return none<ServerObject>(); }
    void kill(ServerObject&, int32_t) override { logEmptySeam(kSeamName); }
    int32_t nextRuntimeId() override
    {
        logEmptySeam(kSeamName);
        return 0;
    }
    void onDefeated(ServerObject&) override { logEmptySeam(kSeamName); }
    ObjectId getObjectId(const ServerObject&) override
    {
        logEmptySeam(kSeamName);
        return ObjectId();
    }
    void removeById(const ObjectId&) override { logEmptySeam(kSeamName); }

private:
    template <class T = NetworkMessage> static std::vector<T*> none()
    {
        logEmptySeam(kSeamName);
        return {};
    }
};

EmptyServerServices emptyServices;
ServerServices* registered = nullptr;

} // namespace

ServerServices& getServerServices()
{
    return registered != nullptr ? *registered : emptyServices;
}

void setServerServices(ServerServices* services)
{
    registered = services;
}

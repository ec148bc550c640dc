#include "Server/ServerSeams.h"

#include "Networking/ServerDeadTest.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"

namespace {

class ServerWorldDeadTest final : public ServerDeadTest
{
public:
    ServerObject* findById(uint32_t runtimeId) override
    {
        return Server::getInstance().findObject(int32_t(runtimeId));
    }
    bool isKilled(ServerObject& object) override { return object.isKilled(); }
};

ServerWorldDeadTest deadTest;

} // namespace

void registerServerSeams()
{
    ServerDeadTest::registerTest(&deadTest);
}

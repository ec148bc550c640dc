#include "Networking/ServerDeadTest.h"

#include "Foundation/Log.h"

namespace {

ServerDeadTest* registeredTest = nullptr;
bool reportedMissing = false;

} // namespace

void ServerDeadTest::registerTest(ServerDeadTest* test)
{
    registeredTest = test;
}

ServerDeadTest* ServerDeadTest::get()
{
    if (registeredTest == nullptr && !reportedMissing) {
        reportedMissing = true;
        Log::write("No server dead test is registered: every state message applies");
    }
    return registeredTest;
}

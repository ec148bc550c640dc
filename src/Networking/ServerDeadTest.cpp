/*
 * Holds the one registered ServerDeadTest pointer in a slot that registerTest fills and get reads.
 */
#include "Networking/ServerDeadTest.h"

#include "Networking/detail/SeamSlot.h"

namespace {

SeamSlot<ServerDeadTest> slot("No server dead test is registered: every state message applies");

} // namespace

void ServerDeadTest::registerTest(ServerDeadTest* test)
{
    slot.set(test);
}

ServerDeadTest* ServerDeadTest::get()
{
    return slot.get();
}

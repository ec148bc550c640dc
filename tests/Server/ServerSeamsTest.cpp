#include "Server/ServerSeams.h"

#include "ServerTestObjects.h"

#include "Networking/ServerDeadTest.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ServerSeams, TheDeadTestFindsLiveObjectsAndTheirKilledMark)
{
    ServerWorld world;
    registerServerSeams();
    ServerDeadTest* test = ServerDeadTest::get();
    ASSERT_NE(test, nullptr);
    auto made = std::make_unique<TestObject>(nullptr, 4, 640);
    TestObject* object = made.get();
    Server::getInstance().getCollection()->add(std::move(made));
    EXPECT_EQ(test->findById(640), nullptr);
    Server::getInstance().getCollection()->flushPending();
    ASSERT_EQ(test->findById(640), object);
    EXPECT_FALSE(test->isKilled(*object));
    object->kill(1);
    EXPECT_TRUE(test->isKilled(*object));
    ServerDeadTest::registerTest(nullptr);
}

} // namespace

#include "framework/PLinkResolutionWait.h"

#include "base/PPlatform.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkProxy.h"
#include "core/PLinkRequest.h"
#include "core/PLinkResolver.h"
#include "FrameworkTestSupport.h"
#include "scene/PNode.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace Ruviv;

uint32_t inProgressCount()
{
    return Extra::countLinkRequests(PLinkRequestSetKind::InProgress);
}

using PLinkResolutionWaitThreadTest = FrameworkTest::FrameworkFixture;

// A loading thread takes the request and then waits for the target database to finish loading, so
// for a while nothing is pending and one request is in progress: the wait must last until that one
// is done too.
TEST_F(PLinkResolutionWaitThreadTest, WaitsForLinksStillInProgress)
{
    TestSupport::runWithWatchdog([] {
        uint32_t ownersId = 0;
        uint32_t targetsId = 0;
        ASSERT_EQ(PDatabase::createDatabase("owners", nullptr, ownersId), PE_RESULT_NO_ERROR);
        ASSERT_EQ(PDatabase::createDatabase("targets", nullptr, targetsId), PE_RESULT_NO_ERROR);
        PDatabase* owners = PDatabaseRegistry::getDatabase(ownersId);
        PDatabase* targets = PDatabaseRegistry::getDatabase(targetsId);
        PNode* owner = nullptr;
        PNode* thing = nullptr;
        ASSERT_EQ(owners->createObject("owner", owner), PE_RESULT_NO_ERROR);
        ASSERT_EQ(targets->createObject("thing", thing), PE_RESULT_NO_ERROR);
        PObject* field = nullptr;
        ASSERT_EQ(PLinkResolver::requestLink(owner, "targets#thing", PLinkProxy<PObject>(&field)),
                  PE_RESULT_NO_ERROR);

        ASSERT_EQ(PLinkResolver::startLoadingThreads(2), PE_RESULT_NO_ERROR);
        while (inProgressCount() == 0) {
            sleepMilliseconds(1);
        }
        ASSERT_FALSE(PLinkResolver::hasPendingWork());
        // The load finishes a little later, while this thread waits.
        std::thread loader([targets] {
            sleepMilliseconds(30);
            targets->setLoaded();
        });
        bool failed = true;
        const PResult result = Extra::waitForLinkResolution(&failed, true, nullptr);
        EXPECT_EQ(field, thing);
        loader.join();
        EXPECT_EQ(result, PE_RESULT_NO_ERROR);
        EXPECT_FALSE(failed);
        EXPECT_EQ(inProgressCount(), 0u);
        (void)PLinkResolver::releaseLink(owner, PLinkProxy<PObject>(&field));
    });
}

} // namespace

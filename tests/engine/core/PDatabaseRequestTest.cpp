/*
 * Checks the queue of database load and unload requests behind PLinkResolver: how equal loads are
 * joined, in which order requests run, and how they are cancelled, refused and released. A request
 * call only queues work; resolvePendingLinks() carries it out, and the PDatabaseRequest then holds
 * the result and the database id. A caller that got a request owns one reference, which it gives
 * up through release() or a successful cancelDatabaseRequest(). Loads meant to succeed name
 * databases the test has made beforehand, while "Nowhere" names none.
 */
#include "support/LinkTestClasses.h"

#include "core/PDatabaseRequest.h"
#include "core/PLinkResolver.h"

#include <gtest/gtest.h>

#include <vector>

namespace LinkTest {
namespace {

using Ruviv::PDatabase;
using Ruviv::PDatabaseRequest;
using Ruviv::PE_RESULT_NO_ERROR;
using Ruviv::PLinkResolver;
using Ruviv::PLinkWork;

// Adds one loaded database to the link fixture, for the load requests to be made against.
class PDatabaseRequestTest : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        relative = makeDatabase("Relative");
        relative->setLoaded();
    }

    // Carries out every queued request in order and returns them as they ran.
    std::vector<PDatabaseRequest*> runQueue(std::vector<PDatabaseRequest*> held)
    {
        // The order is found by watching isDone() around each step: a request that was not done
        // before the step and is done after it ran in that step. Requests finishing in the same
        // step would be listed as they stand in `held`, so the order is exact only while a step
        // completes one request at a time. A pointer given twice would be listed twice.
        std::vector<PDatabaseRequest*> order;
        // Runs until the queue is empty, so requests missing from `held` are carried out too but
        // not returned.
        while (PLinkResolver::hasPendingWork()) {
            std::vector<bool> doneBefore;
            for (PDatabaseRequest* request : held) {
                doneBefore.push_back(request->isDone());
            }
            (void)PLinkResolver::resolvePendingLinks(false);
            for (size_t i = 0; i < held.size(); ++i) {
                if (!doneBefore[i] && held[i]->isDone()) {
                    order.push_back(held[i]);
                }
            }
        }
        return order;
    }

    // Handed to the load requests, which refuse a null pointer in its place.
    PDatabase* relative = nullptr;
};

TEST_F(PDatabaseRequestTest, TwoLoadsOfOneNameShareOneRequest)
{
    PDatabase* wanted = makeDatabase("Wanted");
    // Cleared here so that the hold seen after the load must come from the request.
    wanted->setHeldByApplication(false);
    PDatabaseRequest* first = nullptr;
    PDatabaseRequest* second = nullptr;
    ASSERT_EQ(PLinkResolver::requestDatabaseLoad(first, "levels/Wanted", relative, 20), PE_RESULT_NO_ERROR);
    ASSERT_EQ(PLinkResolver::requestDatabaseLoad(second, "levels/Wanted", relative, 20), PE_RESULT_NO_ERROR);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->isA(&PDatabaseRequest::classDescriptor));
    EXPECT_EQ(first->getKind(), PDatabaseRequest::Kind::Load);
    // One reference for each of the two calls, though both gave the same object.
    EXPECT_EQ(first->getReferenceCount(), 2u);
    EXPECT_FALSE(first->isDone());

    // A database request carried out successfully counts as no link handled.
    EXPECT_EQ(PLinkResolver::resolvePendingLinks(false), PLinkWork::Idle);
    ASSERT_TRUE(first->isDone());
    EXPECT_EQ(first->getResult(), PE_RESULT_NO_ERROR);
    // The load of "levels/Wanted" ends with the id of the database made above as "Wanted".
    EXPECT_EQ(first->getDatabaseId(), wanted->getId());
    EXPECT_TRUE(wanted->isHeldByApplication());
    EXPECT_FALSE(PLinkResolver::hasPendingWork());

    // The first release already ends the application's hold, while the request object lives on
    // with the second caller's reference.
    EXPECT_EQ(first->release(), PE_RESULT_NO_ERROR);
    EXPECT_FALSE(wanted->isHeldByApplication());
    EXPECT_EQ(second->getReferenceCount(), 1u);
    EXPECT_EQ(second->release(), PE_RESULT_NO_ERROR);
}

TEST_F(PDatabaseRequestTest, ASmallerPriorityMovesAJoinedRequestForward)
{
    for (const char* name : {"P3", "P4", "P10", "P10b"}) {
        makeDatabase(name);
    }
    PDatabaseRequest* ten = nullptr;
    PDatabaseRequest* four = nullptr;
    PDatabaseRequest* tenAgain = nullptr;
    PDatabaseRequest* joined = nullptr;
    PDatabaseRequest* three = nullptr;
    ASSERT_EQ(PLinkResolver::requestDatabaseLoad(ten, "P10", relative, 10), PE_RESULT_NO_ERROR);
    ASSERT_EQ(PLinkResolver::requestDatabaseLoad(four, "P4", relative, 4), PE_RESULT_NO_ERROR);
    ASSERT_EQ(PLinkResolver::requestDatabaseLoad(tenAgain, "P10b", relative, 10), PE_RESULT_NO_ERROR);
    // P10b has waited with 10 and now takes 3, which puts it ahead of P4 with 4. P3 is queued
    // after it with the same 3 and runs second, so among equals the one that reached the priority
    // first goes first.
    ASSERT_EQ(PLinkResolver::requestDatabaseLoad(joined, "P10b", relative, 3), PE_RESULT_NO_ERROR);
    ASSERT_EQ(PLinkResolver::requestDatabaseLoad(three, "P3", relative, 3), PE_RESULT_NO_ERROR);
    EXPECT_EQ(joined, tenAgain);
    EXPECT_EQ(joined->getPriority(), 3u);
    // A larger priority on joining does not move the request back.
    PDatabaseRequest* later = nullptr;
    ASSERT_EQ(PLinkResolver::requestDatabaseLoad(later, "P4", relative, 200), PE_RESULT_NO_ERROR);
    EXPECT_EQ(later->getPriority(), 4u);

    // `tenAgain` and `later` are left out because they are the same objects as `joined` and
    // `four`. The order here differs from the expected one, so a step that completed everything at
    // once would fail the comparison.
    std::vector<PDatabaseRequest*> order = runQueue({ten, four, joined, three});
    std::vector<PDatabaseRequest*> expected = {joined, three, four, ten};
    EXPECT_EQ(order, expected);
    // One release for each of the six requests made: `four` also stands for `later`, and `joined`
    // for `tenAgain`.
    for (PDatabaseRequest* request : {ten, four, four, joined, joined, three}) {
        EXPECT_EQ(request->release(), PE_RESULT_NO_ERROR);
    }
}

TEST_F(PDatabaseRequestTest, CancelUnqueuesAtTheLastHolder)
{
    PDatabaseRequest* first = nullptr;
    PDatabaseRequest* second = nullptr;
    ASSERT_EQ(PLinkResolver::requestDatabaseLoad(first, "Nowhere", relative, 1), PE_RESULT_NO_ERROR);
    ASSERT_EQ(PLinkResolver::requestDatabaseLoad(second, "Nowhere", relative, 1), PE_RESULT_NO_ERROR);
    // With two holders the first cancel only gives up one reference and the request stays queued.
    // The second leaves no holder and takes it out of the queue, so neither pointer is used after
    // that.
    EXPECT_EQ(PLinkResolver::cancelDatabaseRequest(first), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(PLinkResolver::hasPendingWork());
    EXPECT_EQ(PLinkResolver::cancelDatabaseRequest(second), PE_RESULT_NO_ERROR);
    EXPECT_FALSE(PLinkResolver::hasPendingWork());
    EXPECT_EQ(PLinkResolver::resolvePendingLinks(false), PLinkWork::Idle);

    // A request the work step has taken can no longer be cancelled; its failure (no such file) is
    // its result.
    PDatabaseRequest* taken = nullptr;
    ASSERT_EQ(PLinkResolver::requestDatabaseLoad(taken, "Nowhere", relative, 1), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PLinkResolver::resolvePendingLinks(false), PLinkWork::Failed);
    // The refused cancel leaves the caller's reference in place, so the request can still be read
    // below and has to be released.
    EXPECT_EQ(PLinkResolver::cancelDatabaseRequest(taken), Ruviv::PE_RESULT_NOT_FOUND);
    ASSERT_TRUE(taken->isDone());
    EXPECT_EQ(taken->getResult(), Ruviv::PE_RESULT_FILE_NOT_FOUND);
    EXPECT_EQ(taken->getDatabaseId(), 0u);
    // The load ended with id 0 and no database to let go of, and release() reports that. The
    // release of a failed unload, in the last test, gives no error.
    EXPECT_EQ(taken->release(), Ruviv::PE_RESULT_RESOURCE_UNAVAILABLE);
}

TEST_F(PDatabaseRequestTest, RefusesBadArguments)
{
    PDatabaseRequest* request = nullptr;
    EXPECT_EQ(PLinkResolver::requestDatabaseLoad(request, nullptr, relative, 1),
              Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(PLinkResolver::requestDatabaseLoad(request, "x", nullptr, 1),
              Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(PLinkResolver::requestDatabaseUnload(request, 0, 1), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    // A priority beyond the range is not refused: 1000 is accepted and becomes kLowestPriority.
    ASSERT_EQ(PLinkResolver::requestDatabaseLoad(request, "x", relative, 1000), PE_RESULT_NO_ERROR);
    EXPECT_EQ(request->getPriority(), PDatabaseRequest::kLowestPriority);
    EXPECT_EQ(PLinkResolver::cancelDatabaseRequest(request), PE_RESULT_NO_ERROR);
}

TEST_F(PDatabaseRequestTest, UnloadsOnlyADatabaseNothingHolds)
{
    PDatabase* target = makeDatabase("Target");
    PDatabase* holder = makeDatabase("Holder");
    LinkTexture* texture = make<LinkTexture>(target, "texture");
    LinkNode* node = make<LinkNode>(holder, "node");
    Ruviv::PLinkHandler& handler = Ruviv::getDefaultLinkHandler();
    // Once the application's hold is cleared below, this link from Holder is what keeps Target
    // from being unloaded.
    ASSERT_EQ(Ruviv::setLink(handler, node, texture, node->texture), PE_RESULT_NO_ERROR);
    target->setHeldByApplication(false);
    // Taken now because `target` must not be used after the unload; the registry lookup at the end
    // goes by id.
    uint32_t targetId = target->getId();

    PDatabaseRequest* unload = nullptr;
    ASSERT_EQ(PLinkResolver::requestDatabaseUnload(unload, targetId, 0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PLinkResolver::resolvePendingLinks(false), PLinkWork::Failed);
    EXPECT_EQ(unload->getResult(), Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    // A failed unload is finished and not tried again, so it is released here and a new request is
    // made once the link is gone.
    EXPECT_EQ(unload->release(), PE_RESULT_NO_ERROR);

    ASSERT_EQ(Ruviv::releaseLink(node, node->texture), PE_RESULT_NO_ERROR);
    ASSERT_EQ(PLinkResolver::requestDatabaseUnload(unload, targetId, 0), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PLinkResolver::resolvePendingLinks(false), PLinkWork::Idle);
    EXPECT_EQ(unload->getResult(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(Ruviv::PDatabaseRegistry::getDatabase(targetId), nullptr);
    EXPECT_EQ(unload->release(), PE_RESULT_NO_ERROR);
}

} // namespace
} // namespace LinkTest

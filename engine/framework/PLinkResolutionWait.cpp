#include "framework/PLinkResolutionWait.h"

#include "base/PPlatform.h"
#include "core/PLinkRequest.h"
#include "core/PLinkResolver.h"

namespace Ruviv::Extra {

namespace {

// Counts one request set while its mutex is held.
class RequestCounter final : public PLinkRequestTraversal
{
public:
    bool visit(PLinkRequestBase*, PLinkRequestSetKind) override
    {
        ++count;
        return true;
    }

    uint32_t count = 0;
};

bool resolveOnThisThread(PLinkResolutionProgress* progress)
{
    bool failed = false;
    for (;;) {
        const PLinkWork work = PLinkResolver::resolvePendingLinks(false);
        // Idle also follows a database request carried out: only an idle step with nothing queued
        // means the work is done.
        if (work == PLinkWork::Idle && !PLinkResolver::hasPendingWork()) {
            return failed;
        }
        failed = failed || work == PLinkWork::Failed;
        if (progress != nullptr) {
            progress->onProgress(countLinkRequests(PLinkRequestSetKind::Pending),
                                 countLinkRequests(PLinkRequestSetKind::Failed),
                                 countLinkRequests(PLinkRequestSetKind::InProgress),
                                 countLinkRequests(PLinkRequestSetKind::Resolved));
        }
    }
}

// A request moves from pending to in progress under both set mutexes, so between the two reads it
// is seen in one set or the other; only when both are empty are the loading threads done.
bool waitForLoadingThreads()
{
    while (PLinkResolver::hasPendingWork() || countLinkRequests(PLinkRequestSetKind::InProgress) != 0) {
        sleepMilliseconds(1);
    }
    return countLinkRequests(PLinkRequestSetKind::Failed) != 0;
}

} // namespace

uint32_t countLinkRequests(PLinkRequestSetKind kind)
{
    RequestCounter counter;
    PLinkResolver::traverseLinkRequests(counter, kind);
    return counter.count;
}

PResult waitForLinkResolution(bool* failed, bool useLoadingThreads, PLinkResolutionProgress* progress)
{
    bool anyFailed = false;
    if (PLinkResolver::getLoadingThreadCount() == 0 && !useLoadingThreads) {
        anyFailed = resolveOnThisThread(progress);
    } else {
        (void)PLinkResolver::startLoadingThreads(2);
        // Without a loading thread nothing would ever take the requests.
        anyFailed = PLinkResolver::getLoadingThreadCount() != 0 ? waitForLoadingThreads()
                                                                : resolveOnThisThread(progress);
    }
    trimLinkRequestFreelist();
    if (failed != nullptr) {
        *failed = anyFailed;
    }
    return anyFailed ? PE_RESULT_UNKNOWN_ERROR : PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::Extra

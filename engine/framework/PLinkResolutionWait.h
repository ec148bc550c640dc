#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

enum class PLinkRequestSetKind : int32_t;

namespace Extra {

// Told the link resolver's request counts while waitForLinkResolution resolves on the calling
// thread, once per round.
class PLinkResolutionProgress
{
public:
    virtual ~PLinkResolutionProgress() = default;
    virtual void onProgress(uint32_t pending, uint32_t failed, uint32_t inProgress, uint32_t resolved) = 0;
};

// Returns once no link request is pending or being resolved. Without loading threads and without
// useLoadingThreads the requests are resolved on the calling thread, telling progress (may be null)
// after each round; otherwise at least two loading threads are started and the calling thread
// sleeps 1 ms at a time until both the pending and the in-progress requests are gone. Then trims
// the link-request freelist. failed (may be null) says whether a link failed; 9 when one did, else
// 0. Main thread.
[[nodiscard]] PResult waitForLinkResolution(bool* failed, bool useLoadingThreads,
                                            PLinkResolutionProgress* progress);
// The requests in one of the link resolver's sets, counted under that set's mutex. Any thread.
uint32_t countLinkRequests(PLinkRequestSetKind kind);

} // namespace Extra

} // namespace Ruviv

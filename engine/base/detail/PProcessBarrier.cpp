#include "base/detail/PProcessBarrier.h"

#include "base/PPrint.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Ruviv::detail {

namespace {

long membarrier(int command)
{
    return syscall(__NR_membarrier, command, 0, 0);
}

} // namespace

bool enableProcessBarrier()
{
    // The expedited form interrupts only the processors running this process's threads; a thread
    // that is not running passes a full barrier when it is scheduled again.
    static const bool enabled = membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    return enabled;
}

void processBarrier()
{
    const long result = membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
    RUVIV_ASSERT(result == 0, "process-wide barrier failed after its registration");
    (void)result;
}

} // namespace Ruviv::detail

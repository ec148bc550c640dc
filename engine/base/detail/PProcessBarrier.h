#pragma once

namespace Ruviv::detail {

// A memory barrier run on every thread of the process at once, so that threads that only ever
// read and write plain memory can still be ordered against the caller: after processBarrier returns,
// every store another thread made before the barrier is visible, and every load it makes after it
// sees the caller's earlier stores. enableProcessBarrier registers the process once and answers
// whether the system offers the barrier; processBarrier may only be called after it answered true.
// Any thread.
bool enableProcessBarrier();
void processBarrier();

} // namespace Ruviv::detail

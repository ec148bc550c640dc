#include "Foundation/DataLoadThread.h"

#include "Foundation/Thread.h"

namespace {

// The default of GAME_CHUNK_THREAD_PRIORITY; createThread does not apply priorities.
constexpr int kChunkThreadPriority = 1500;

} // namespace

DataLoadThread::~DataLoadThread()
{
    stop();
}

bool DataLoadThread::start(ThreadCreateFunction create)
{
    threadNumber = create(threadEntry, this, kChunkThreadPriority);
    return threadNumber != 0;
}

void DataLoadThread::cancel()
{
    cancelled.store(true, std::memory_order_release);
    cancelThread(threadNumber);
}

void DataLoadThread::stop()
{
    if (threadNumber == 0 || joined) {
        return;
    }
    if (!isDone()) {
        cancel();
    }
    joinThread(threadNumber);
    joined = true;
}

void DataLoadThread::threadEntry(void* loader)
{
    DataLoadThread* self = static_cast<DataLoadThread*>(loader);
    self->run();
    self->done.store(true, std::memory_order_release);
}

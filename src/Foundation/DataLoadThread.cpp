/*
 * Runs a loader's work on its own thread, which the owner can cancel and join.
 */
#include "Foundation/DataLoadThread.h"

#include "Foundation/Constants.h"
#include "Foundation/Thread.h"

DataLoadThread::~DataLoadThread()
{
    stop();
}

bool DataLoadThread::start(ThreadCreateFunction create)
{
    threadNumber = create(threadEntry, this, GAME_CHUNK_THREAD_PRIORITY);
    return threadNumber != 0;
}

void DataLoadThread::cancel()
{
    cancelled.store(true, std::memory_order_release);
    cancelThread(threadNumber);
}

void DataLoadThread::stop()
{
    // A subclass destructor may have called stop before the base destructor does; joined keeps the
    // thread from being joined twice.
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

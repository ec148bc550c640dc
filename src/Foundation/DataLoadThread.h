#pragma once

#include "Foundation/Thread.h"

#include <atomic>
#include <string>

// Base of the game's loaders that run beside the main thread (a level chunk loader, for one). A loader
// has a name, a done flag the main thread polls and a cancel request its run checks. Life: constructed
// (not running) -> started (run executes on its own thread) -> done (run has returned, whether it
// completed or stopped at a cancel request; the thread no longer touches the object).
// Threads: start, cancel, stop and the destructor on the owner's thread; isDone and isCancelled on any.
class DataLoadThread
{
public:
    explicit DataLoadThread(std::string name) : name(std::move(name)) {}
    // Stops a thread that is still running (see stop).
    virtual ~DataLoadThread();
    DataLoadThread(const DataLoadThread&) = delete;
    DataLoadThread& operator=(const DataLoadThread&) = delete;

    // The loader's work, on the loader's thread. Overrides check isCancelled at convenient points and
    // return early when it is set.
    virtual void run() {}

    // Starts run on a new thread made by create, with the priority GAME_CHUNK_THREAD_PRIORITY. A subclass calls it as the last step of its own
    // constructor, so the thread only sees a fully built object. False when no thread could be created:
    // run never happens, the thread number stays 0 and the owner treats the load as failed.
    [[nodiscard]] bool start(ThreadCreateFunction create = createThread);
    // Asks run to stop early; the done flag is still set when it returns.
    void cancel();
    // Cancels and waits until the thread has ended. A subclass whose run uses its own fields calls it
    // first thing in its destructor, so they are not destroyed under the running thread.
    void stop();

    // True once run has returned; everything run wrote is visible to the thread that sees it true.
    bool isDone() const { return done.load(std::memory_order_acquire); }
    bool isCancelled() const { return cancelled.load(std::memory_order_acquire); }
    // 0 until started (and after a failed start).
    int getThreadNumber() const { return threadNumber; }
    const std::string& getName() const { return name; }

private:
    static void threadEntry(void* loader);

    std::atomic<bool> done{false};
    std::atomic<bool> cancelled{false};
    std::string name;
    int threadNumber = 0;
    bool joined = false;
};

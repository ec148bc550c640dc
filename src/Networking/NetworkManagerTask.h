#pragma once

#include "Networking/NetworkError.h"

#include <cstdint>

// One step of a multi-step online operation: start issues the operation, and the outcome (reported
// to the task later, or during start itself) marks it done or failed. The network manager runs its
// queued tasks one after another; there is no time-out. Main thread only.
class NetworkManagerTask
{
public:
    NetworkManagerTask() = default;
    virtual ~NetworkManagerTask() = default;
    NetworkManagerTask(const NetworkManagerTask&) = delete;
    NetworkManagerTask& operator=(const NetworkManagerTask&) = delete;

    // Called every frame after the start until the task is done or failed.
    virtual void update(float /*dt*/) {}
    virtual void complete() { done = true; }
    // Failed, with the error of that code and sub-code.
    virtual void fail(int32_t code, int32_t subCode);

    // Marks the task started, then onBegin, run and afterRun.
    void start();
    bool isStarted() const { return started; }
    bool isDone() const { return done; }
    bool hasFailed() const { return failed; }
    NetworkError getError() const { return error; }

protected:
    virtual void onBegin() {}
    // The task's operation.
    virtual void run() {}
    virtual void afterRun() {}

private:
    bool started = false;
    bool done = false;
    bool failed = false;
    NetworkError error;
};

/*
 * Records a task's failure and runs its three start hooks in order, without stopping between them
 * if one fails the task.
 */
#include "Networking/NetworkManagerTask.h"

void NetworkManagerTask::fail(int32_t code, int32_t subCode)
{
    failed = true;
    error = NetworkError(code, subCode);
}

void NetworkManagerTask::start()
{
    started = true;
    onBegin();
    run();
    afterRun();
}

/*
 * Ties a network task to its client's notifications: onBegin registers it as a listener, and a
 * reported error or the outcome given to finishWith ends it through complete or fail, which both
 * unregister it.
 */
#include "Networking/PhotonNetworkManagerTask.h"

#include "Networking/BaseNetClient.h"

namespace {

constexpr int32_t kBackEndError = 6;

} // namespace

PhotonNetworkManagerTask::~PhotonNetworkManagerTask()
{
    // Runs even when complete or fail has already unregistered the task, so removeListener must
    // accept a listener it no longer holds.
    client->removeListener(this);
}

void PhotonNetworkManagerTask::complete()
{
    NetworkManagerTask::complete();
    client->removeListener(this);
}

void PhotonNetworkManagerTask::fail(int32_t code, int32_t subCode)
{
    NetworkManagerTask::fail(code, subCode);
    client->removeListener(this);
}

void PhotonNetworkManagerTask::onConnectionError(int32_t errorCode)
{
    fail(kBackEndError, errorCode);
}

void PhotonNetworkManagerTask::onClientError(int32_t errorCode)
{
    fail(kBackEndError, errorCode);
}

void PhotonNetworkManagerTask::onServerError(int32_t errorCode)
{
    fail(kBackEndError, errorCode);
}

void PhotonNetworkManagerTask::onBegin()
{
    client->addListener(this);
}

void PhotonNetworkManagerTask::finishWith(int32_t errorCode)
{
    if (errorCode == 0) {
        complete();
    } else {
        fail(kBackEndError, errorCode);
    }
}

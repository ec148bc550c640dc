#pragma once

#include "Networking/NetworkManagerTask.h"
#include "Networking/OptionalNetworkListener.h"

class BaseNetClient;

// Base of every concrete network task: a listener of its client from its start (so an outcome
// reported during run already reaches it) until it completes, fails or is deleted. Errors the client
// reports while it waits fail it with code 6 and the reported code as sub-code.
class PhotonNetworkManagerTask : public OptionalNetworkListener, public NetworkManagerTask
{
public:
    // client is not owned and outlives the task.
    explicit PhotonNetworkManagerTask(BaseNetClient* client) : client(client) {}
    ~PhotonNetworkManagerTask() override;

    void complete() override;
    void fail(int32_t code, int32_t subCode) override;

    void onConnectionError(int32_t errorCode) override;
    void onClientError(int32_t errorCode) override;
    void onServerError(int32_t errorCode) override;

protected:
    void onBegin() override;
    // Completes for error code 0, else fails with code 6 and the error code.
    void finishWith(int32_t errorCode);

    BaseNetClient* client;
};

/*
 * Keeps the registered listeners and passes connection and room outcomes to them in the order they
 * were added, and supplies the default clock that the frame clock is built on. Each notifier walks
 * its own copy of the list, so a callback can change the list without invalidating the loop. A
 * listener removed during a walk is still called if its turn has not come, so it has to stay alive
 * until the walk ends.
 */
#include "Networking/BaseNetClient.h"

#include <algorithm>
#include <chrono>

double BaseNetClient::getLocalTime()
{
    // At the clock's own resolution: a millisecond tick moved a stamp or an age by up to a
    // millisecond, about a third of a cell at the speed of a long fall.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BaseNetClient::addListener(OptionalNetworkListener* listener)
{
    // There is no check for duplicates: a listener added twice is called twice per notification.
    listeners.push_back(listener);
}

void BaseNetClient::removeListener(OptionalNetworkListener* listener)
{
    // std::remove shifts the kept pointers forward in their order and erase cuts off the tail: A,
    // B, A without A becomes B. An unknown listener leaves the list unchanged.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void BaseNetClient::notifyConnectResult(int32_t errorCode, const std::wstring& errorText)
{
    const std::vector<OptionalNetworkListener*> walk = listeners;
    for (OptionalNetworkListener* listener : walk) {
        listener->onConnectResult(errorCode, errorText);
    }
}

void BaseNetClient::notifyDisconnected()
{
    const std::vector<OptionalNetworkListener*> walk = listeners;
    for (OptionalNetworkListener* listener : walk) {
        listener->onDisconnected();
    }
}

void BaseNetClient::notifyCreateRoomResult(int32_t localPlayerNumber, const NetworkProperties& roomProperties,
                                           const NetworkProperties& playerProperties, int32_t errorCode,
                                           const std::wstring& errorText)
{
    const std::vector<OptionalNetworkListener*> walk = listeners;
    for (OptionalNetworkListener* listener : walk) {
        listener->onCreateRoomResult(localPlayerNumber, roomProperties, playerProperties, errorCode, errorText);
    }
}

void BaseNetClient::notifyJoinRandomRoomResult(int32_t localPlayerNumber, const NetworkProperties& roomProperties,
                                               const NetworkProperties& playerProperties, int32_t errorCode,
                                               const std::wstring& errorText)
{
    const std::vector<OptionalNetworkListener*> walk = listeners;
    for (OptionalNetworkListener* listener : walk) {
        listener->onJoinRandomRoomResult(localPlayerNumber, roomProperties, playerProperties, errorCode,
                                         errorText);
    }
}

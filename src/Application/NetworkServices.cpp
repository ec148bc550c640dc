/*
 * Gives the application one way to reach the network layer, whether or not a network library is
 * registered. getNetworkServices picks the registered object or a fallback whose answers together
 * describe local play without errors. The in-game message calls have their empty forms in the base
 * class instead, so the fallback inherits them and a real implementation replaces those it
 * supports.
 */
#include "Application/NetworkServices.h"

#include "Application/State.h"

#include "Foundation/SeamLog.h"

namespace {

constexpr char kSeamName[] = "network services";

class EmptyNetworkServices final : public NetworkServices
{
public:
    void init(const std::vector<std::string>&) override { logEmptySeam(kSeamName); }
    void startUp() override { logEmptySeam(kSeamName); }
    void hostRoomByName(const std::string&) override { logEmptySeam(kSeamName); }
    void joinRoomByName(const std::string&) override { logEmptySeam(kSeamName); }
    void update(int32_t, double) override { logEmptySeam(kSeamName); }
    void setMode(int32_t) override { logEmptySeam(kSeamName); }
    int32_t getMode() const override
    {
        logEmptySeam(kSeamName);
        // Mode 0 is local play, which lets PauseHelper::isLocalGamePaused report a paused game
        // without a network library.
        return 0;
    }
    bool isGuest() const override
    {
        logEmptySeam(kSeamName);
        return false;
    }
    std::unique_ptr<State> createMultiplayerSetupState() override
    {
        logEmptySeam(kSeamName);
        return nullptr;
    }
    int32_t getState() const override
    {
        logEmptySeam(kSeamName);
        return 0;
    }
    int32_t getGuestFlag() const override
    {
        logEmptySeam(kSeamName);
        return 0;
    }
    bool isAuthority() const override
    {
        logEmptySeam(kSeamName);
        // True, unlike the other answers: with no peer, this machine has to run the game itself.
        return true;
    }
    void handleLobbyJoinRequest() override { logEmptySeam(kSeamName); }
    int32_t getLastErrorCode() const override
    {
        logEmptySeam(kSeamName);
        return 0;
    }
    std::wstring getLastErrorText() const override
    {
        logEmptySeam(kSeamName);
        return std::wstring();
    }
    void clearError() override { logEmptySeam(kSeamName); }
};

EmptyNetworkServices emptyServices;
NetworkServices* registered = nullptr;

} // namespace

void NetworkServices::queueDirectMessage(NetworkMessage*)
{
    logEmptySeam(kSeamName);
}

void NetworkServices::sendMessages(const MessageList&)
{
    logEmptySeam(kSeamName);
}

MessageList NetworkServices::takeReceivedMessages()
{
    // Logs nothing, unlike the other message calls here, and the empty list needs no deleting.
    return {};
}

void NetworkServices::applyMessages(const MessageList&, float)
{
    logEmptySeam(kSeamName);
}

void NetworkServices::deleteMessages(MessageList& messages)
{
    // Only the network library can delete its messages; an empty seam never made any.
    logEmptySeam(kSeamName);
    // Drops the pointers without deleting them, because NetworkMessage is an incomplete type here.
    messages.clear();
}

NetworkMessage* NetworkServices::makeGameStateMessage(int32_t, int32_t, int32_t)
{
    logEmptySeam(kSeamName);
    // Callers must be ready for null from this and the other two make functions.
    return nullptr;
}

NetworkMessage* NetworkServices::makeLoadingCompleteMessage()
{
    logEmptySeam(kSeamName);
    return nullptr;
}

NetworkMessage* NetworkServices::makeRespawnPacket(const Vector2&, const Vector2&, int32_t, int32_t, int32_t,
                                                   bool)
{
    logEmptySeam(kSeamName);
    return nullptr;
}

NetworkServices& getNetworkServices()
{
    return registered != nullptr ? *registered : emptyServices;
}

void setNetworkServices(NetworkServices* services)
{
    registered = services;
}

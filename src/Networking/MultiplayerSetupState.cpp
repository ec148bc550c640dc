/*
 * Takes two machines from a full room to a running game. enter fixes this machine's role from the
 * network's guest flag, and that role together with gameStarted decides which update work and
 * which incoming messages act. Local profile data goes through fillLocalProfile into a queued
 * message; the peer's comes back through takeRemoteProfile and is stored before startOnlineGame
 * picks the level. Failures leave through showNetworkError, which reads the error back from the
 * network manager, so one has to be raised before the call.
 */
#include "Networking/MultiplayerSetupState.h"

#include "Networking/LobbyMessages.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkManager.h"

#include "Application/StateManager.h"

#include "Foundation/Log.h"
#include "Foundation/PlayerProfile.h"
#include "Foundation/ProfileManager.h"
#include "Foundation/SaveServices.h"

#include <cstring>

namespace {

constexpr int32_t kOnlineMode = 1;
constexpr int32_t kStartFromProgress = 1;
constexpr float kHelloInterval = 1.0f;
// The error a set-up that never completes ends with: the other player is as good as gone.
constexpr int32_t kOtherPlayerLeft = 1;

// The longest head of text that a message carries: at most the buffer's wide-string units, a code
// point above U+FFFF counting two. A longer profile name would fail the whole message.
std::wstring fitForMessage(const std::wstring& text)
{
    size_t units = 0;
    size_t length = 0;
    for (wchar_t c : text) {
        const size_t needed = uint32_t(c) > 0xFFFF ? 2 : 1;
        // Stopping before the limit is passed keeps a two-unit character whole: after 126 plain
        // characters, one above U+FFFF would make 128 units against a limit of 127, so the text
        // ends at 126.
        if (units + needed > NetworkBuffer::kMaxWideStringUnits) {
            break;
        }
        units += needed;
        ++length;
    }
    return text.substr(0, length);
}

} // namespace

MultiplayerSetupState::MultiplayerSetupState(NetworkManager& network) : network(network) {}

void MultiplayerSetupState::enter()
{
    gameStarted = false;
    setupSeconds = 0.0f;
    // A flag that is neither 0 nor 1 leaves both roles false: no hello goes out, every lobby
    // message is ignored, and the time limit ends the set-up.
    hostSide = network.getGuestFlag() == 0;
    guestSide = network.getGuestFlag() == 1;
    // Reads hostSide, so it has to follow the role assignment above.
    assignPlayerProfiles();
}

void MultiplayerSetupState::update(float dt)
{
    // Checked first so that an error the network already reported is shown with its own text
    // rather than as a time-out.
    if (checkNetworkError()) {
        return;
    }
    // A peer that is in the room but never answers (or a room member that is no game at all) would
    // hold both machines here for good: past the limit the set-up ends with the network error.
    setupSeconds += dt;
    if (!gameStarted && setupSeconds > kTimeLimitSeconds) {
        Log::write("online set-up: no answer from the other player within the time limit");
        network.raiseError(kOtherPlayerLeft, 0);
        showNetworkError();
        return;
    }
    if (network.getGuestFlag() == 0) {
        updateHost(dt);
    }
}

bool MultiplayerSetupState::isAccepting() const
{
    return StateManager::getInstance().getCurrentState() == this && !gameStarted;
}

void MultiplayerSetupState::onHostReady()
{
    if (isAccepting() && guestSide) {
        sendClientReady();
    }
}

void MultiplayerSetupState::onClientReady(const ClientReadyMessage& message)
{
    if (!isAccepting() || !hostSide) {
        return;
    }
    sendStart();
    takeRemoteProfile(message);
    startOnlineGame();
}

void MultiplayerSetupState::onStart(const StartMessage& message)
{
    if (!isAccepting() || !guestSide) {
        return;
    }
    takeRemoteProfile(message);
    startOnlineGame();
}

void MultiplayerSetupState::assignPlayerProfiles()
{
    ProfileManager& profiles = ProfileManager::getInstance();
    PlayerProfile* local = profiles.getLocalProfile();
    PlayerProfile* remote = profiles.getFirstProfileOfType(PlayerProfileType::Remote);
    // Slot 0 is the host's player on both machines.
    profiles.setPlayerProfile(0, hostSide ? local : remote);
    profiles.setPlayerProfile(1, hostSide ? remote : local);
    // Reloading waits until both slots are set, so that it works on the new assignment.
    saveServices().reloadAll();
}

bool MultiplayerSetupState::checkNetworkError()
{
    if (network.getState() != NetworkManager::kFailed) {
        return false;
    }
    showNetworkError();
    return true;
}

void MultiplayerSetupState::showNetworkError()
{
    NetworkError error;
    // Copied out before clearError drops it; the dialog text is built from the copy.
    network.getLastError(error);
    saveServices().showDialogText(error.getText(), kErrorDialogType, nullptr, kErrorDialogId);
    network.clearError();
    StateManager::getInstance().changeState(kMenuStateId);
}

void MultiplayerSetupState::updateHost(float dt)
{
    if (!hostSide) {
        return;
    }
    helloCountdown -= dt;
    // The countdown starts at zero, so the first update with a positive dt sends at once. Setting
    // it to the full interval drops any overrun: a three-second frame sends one hello, not three.
    if (helloCountdown < 0.0f) {
        helloCountdown = kHelloInterval;
        sendHostReady();
    }
}

void MultiplayerSetupState::sendHostReady()
{
    network.queueDirectMessage(new HostReadyMessage());
}

void MultiplayerSetupState::sendClientReady()
{
    auto* message = new ClientReadyMessage();
    fillLocalProfile(*message);
    network.queueDirectMessage(message);
}

void MultiplayerSetupState::sendStart()
{
    auto* message = new StartMessage();
    fillLocalProfile(*message);
    network.queueDirectMessage(message);
}

void MultiplayerSetupState::fillLocalProfile(LobbyProfileMessage& message) const
{
    ProfileManager& profiles = ProfileManager::getInstance();
    const PlayerProfile* local = profiles.getLocalProfile();
    if (local == nullptr) {
        return;
    }
    const std::vector<uint8_t> packet = saveServices().makeProgressPacket(profiles.getSlotOfProfile(local));
    // Anything shorter than the two-byte header would only make a failed buffer, so progress is
    // left unset and the names still go.
    if (packet.size() >= NetworkBuffer::HEADER_SIZE) {
        // The vector dies with this function while the message lives on, so the bytes are copied;
        // passing true makes the buffer free them.
        auto* bytes = new uint8_t[packet.size()];
        std::memcpy(bytes, packet.data(), packet.size());
        message.progress = std::make_unique<NetworkBuffer>(bytes, packet.size(), true);
    }
    message.name = fitForMessage(local->name);
    message.displayName = fitForMessage(local->displayName);
}

void MultiplayerSetupState::takeRemoteProfile(const LobbyProfileMessage& message)
{
    ProfileManager& profiles = ProfileManager::getInstance();
    PlayerProfile* remote = profiles.getFirstProfileOfType(PlayerProfileType::Remote);
    if (remote == nullptr) {
        return;
    }
    remote->name = message.name;
    remote->displayName = message.displayName;
    if (message.progress == nullptr) {
        return;
    }
    const uint8_t* data = message.progress->getData();
    // size() counts the header too, so the save services get the packet with its length in front,
    // as makeProgressPacket gave it.
    const std::vector<uint8_t> packet(data, data + message.progress->size());
    if (!saveServices().readProgressPacket(profiles.getSlotOfProfile(remote), packet)) {
        Log::write("online set-up: the peer's progress copy was refused; its slot keeps default progress");
    }
}

void MultiplayerSetupState::startOnlineGame()
{
    // Set before startGame so that isAccepting refuses further messages even while this state is
    // still current.
    gameStarted = true;
    const std::string level = saveServices().getFurthestLevel();
    Log::write(std::string("online set-up: the ") + (hostSide ? "host" : "guest") + " starts \"" + level +
               "\"");
    StateManager::getInstance().startGame(kOnlineMode, level, kStartFromProgress, false);
}

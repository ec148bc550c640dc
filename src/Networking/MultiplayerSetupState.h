#pragma once

#include "Application/State.h"

class ClientReadyMessage;
class LobbyProfileMessage;
class NetworkManager;
class StartMessage;

// The online set-up (state 8), entered once the room holds both players: the two machines agree on
// the player slots (the host's player is slot 0 on both), exchange their profile names and progress
// and start the same level together. The host announces itself with a HostReadyMessage once a second,
// from its first update on; the guest answers each with a ClientReadyMessage; the host answers the
// first answer with a StartMessage and starts the game, and the guest starts on that StartMessage. The
// three messages act only while this state is current and has not started the game, so neither
// machine starts twice. A network error shows the "networkerror" dialog and returns to the menus, as
// does a set-up that has not started the game kTimeLimitSeconds after entering.
// Main thread only.
class MultiplayerSetupState final : public State
{
public:
    // The dialog type and id of a network error.
    static constexpr int32_t kErrorDialogType = 8;
    static constexpr const char* kErrorDialogId = "networkerror";
    static constexpr float kTimeLimitSeconds = 30.0f;

    explicit MultiplayerSetupState(NetworkManager& network);

    void enter() override;
    void update(float dt) override;

    void onHostReady();
    void onClientReady(const ClientReadyMessage& message);
    void onStart(const StartMessage& message);

    bool isHostSide() const { return hostSide; }
    bool isGuestSide() const { return guestSide; }
    bool hasStartedGame() const { return gameStarted; }

private:
    // Whether a lobby message may act now: this state is current and has not started the game.
    bool isAccepting() const;
    void assignPlayerProfiles();
    // Shows a pending network error and leaves for the menus; true when it did.
    bool checkNetworkError();
    void showNetworkError();
    void updateHost(float dt);
    void sendHostReady();
    void sendClientReady();
    void sendStart();
    // The local profile's progress and names into the message.
    void fillLocalProfile(LobbyProfileMessage& message) const;
    // The peer's names into the remote profile and its progress into the remote profile's slot.
    void takeRemoteProfile(const LobbyProfileMessage& message);
    void startOnlineGame();

    NetworkManager& network;
    bool hostSide = false;
    bool guestSide = false;
    bool gameStarted = false;
    // Seconds since entering.
    float setupSeconds = 0.0f;
    // Seconds to the host's next HostReadyMessage; not reset on entering.
    float helloCountdown = 0.0f;
};

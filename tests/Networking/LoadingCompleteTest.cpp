/*
 * Checks that a LoadingCompleteMessage moves a hosting game on only while it waits for its guest.
 * The message is applied three times: before a level is set, while the game waits, and after the
 * state has been unregistered. It finds the game through StateManager, so registration decides
 * whether it has any effect. The two stub services make the game believe it hosts a full room and
 * that each level loads at once.
 */
#include "Networking/LevelFlowMessages.h"

#include "Play/GameState.h"
#include "Application/NetworkServices.h"
#include "Application/StateManager.h"

#include "Presentation/LevelServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The host of an online game whose room is complete.
class HostNetwork final : public NetworkServices
{
public:
    void init(const std::vector<std::string>&) override {}
    void startUp() override {}
    void hostRoomByName(const std::string&) override {}
    void joinRoomByName(const std::string&) override {}
    void update(int32_t, double) override {}
    void setMode(int32_t) override {}
    int32_t getMode() const override { return 1; }
    bool isGuest() const override { return false; }
    std::unique_ptr<State> createMultiplayerSetupState() override { return nullptr; }
    int32_t getState() const override { return 1; }
    int32_t getGuestFlag() const override { return 0; }
    bool isAuthority() const override { return true; }
    void handleLobbyJoinRequest() override {}
    int32_t getLastErrorCode() const override { return 0; }
    std::wstring getLastErrorText() const override { return {}; }
    void clearError() override {}
};

class LoadingLevel final : public LevelServices
{
public:
    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    bool loadLevel(const std::string&, bool, bool) override { return true; }
};

TEST(LoadingCompleteMessage, StartsTheHostWaitingForItsGuestOnly)
{
    HostNetwork network;
    LoadingLevel level;
    setNetworkServices(&network);
    setLevelServices(&level);
    {
        GameState game({});
        StateManager::getInstance().registerState(kGameStateId, &game);
        // The state is registered but has no level yet, so the phase must stay where it was.
        LoadingCompleteMessage().apply(0.0f);
        EXPECT_EQ(game.getPhase(), kPhaseNoLevel);
        game.setLevel("w1_1.txt", kStartFromMenu);
        game.update(0.1f);
        ASSERT_EQ(game.getPhase(), kPhaseWaitingForGuest);
        LoadingCompleteMessage().apply(0.0f);
        EXPECT_EQ(game.getPhase(), kPhaseHeldBlack);
        // The manager was given the address of a local, so the state is taken out before game
        // leaves its scope.
        StateManager::getInstance().registerState(kGameStateId, nullptr);
    }
    // Without an in-game state the message changes nothing.
    LoadingCompleteMessage().apply(0.0f);
    // network and level are locals too, and later tests must not reach them through the global
    // services.
    setNetworkServices(nullptr);
    setLevelServices(nullptr);
}

} // namespace

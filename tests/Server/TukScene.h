#pragma once

#include "DeterminismHarness.h"
#include "GridLevel.h"
#include "ScriptTestObjects.h"
#include "ServerTestObjects.h"

#include "Application/PlayerInputState.h"
#include "Foundation/RewardManager.h"
#include "Networking/NetworkMessage.h"
#include "Server/Server.h"
#include "Server/ServerTuk.h"

#include <array>
#include <memory>
#include <vector>

inline constexpr float kFrame = 1.0f / 60.0f;
inline constexpr float kFloorTop = 50.0f;

// An open level 600 cells wide with a solid floor from row 50 down (or, mirrored, a solid ceiling
// above row 10 on the mirrored side), and a pad in each player slot.
struct TukScene
{
    explicit TukScene(bool mirrored = false);
    ~TukScene();
    // A character standing on the floor (or hanging from the mirrored ceiling) at x.
    ServerTuk* spawn(int32_t index, float x, bool local = true);
    bool mirrored() const { return mirroredSide; }
    PlayerInputState& pad(int32_t slot) { return pads[size_t(slot)]->state; }
    void frames(int count);
    // The outgoing messages of the type since the last call to any of these, which clears them.
    template <class Packet> std::vector<Packet> take(MessageType type)
    {
        std::vector<Packet> found;
        for (NetworkMessage* message : Server::getInstance().getOutgoingMessages(true)) {
            if (message->getType() == type) {
                found.push_back(*static_cast<Packet*>(message));
            }
        }
        Server::getInstance().clearOutgoingMessages();
        return found;
    }

    ServerWorld world;
    GridLevel grid;
    bool mirroredSide;
    std::array<std::shared_ptr<ScriptedPad>, 3> pads;
};

// Records the rewards unlocked while it is the installed instance.
class RecordingRewards final : public RewardManager
{
public:
    RecordingRewards() { RewardManager::setInstance(this); }
    ~RecordingRewards() override { RewardManager::setInstance(nullptr); }
    bool unlockReward(int32_t id) override;
    void beginStartup() override {}
    void finishStartup() override {}

    std::vector<int32_t> unlocked;
};

// Lox stands on Pim.
struct StackScene : TukScene
{
    StackScene();
    ServerTuk* pim;
    ServerTuk* lox;
};

#pragma once

#include "Client/ClientObject.h"
#include "Client/EyeOwner.h"
#include "Client/LevelSelectBubbleOwner.h"

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>
#include <string>

class Eyes;
class LevelManEyeState;
class SecretManPacket;
class TrinkScoreBoard;

// The mirror of a secret man, the level-select character of a secret level: a hooded figure with a
// lantern that opens the bubble of its secret level (or of the way back, "back") when the players come
// near, and in the hub shows for each player whether the trink of its level was found. A secret man
// whose level the level list does not know opens nothing and shows no board. Main thread only.
class ClientSecretMan : public ClientObject, public EyeOwner, public LevelSelectBubbleOwner
{
public:
    // The model "secretman_<number>" with the record of that name of the secret men's settings, its
    // eyes and blinker, and in the hub the trink board of its level.
    explicit ClientSecretMan(const SecretManPacket& message);
    // Deletes the model, the eyes, the blinker and the board; the bubble part then goes.
    ~ClientSecretMan() override;

    void applyState(const StatePacket& message, float frameTime) override;
    void update(float frameTime) override;
    // The model's position.
    Vector2 getPosition() const override;
    // A secret man does not dance to totems.
    void onDance() override {}

    int32_t getFacing() const override { return facing; }
    Eyes* getEyes() const override { return eyes.get(); }
    Level* getLevel() const override { return level; }
    bool keepsEyesUnmirrored() const override { return false; }
    bool isAlwaysMirrored() const override { return false; }

    // Whether the man stands in a chunk of the hub map (LEVEL_LIMBO).
    bool isInLimbo() const;
    // The board beside the man, each player's trink flag from their progress of the man's level.
    void createTrinkScoreboard();

    const std::string& getLevelName() const { return levelName; }
    // "secretman_<number>": the settings record, and with ".ruvv" the model file.
    const std::string& getRecordName() const { return recordName; }
    TrinkScoreBoard* getTrinkScoreboard() const { return trinkScoreboard.get(); }
    LevelManEyeState& getEyeState() const { return *eyeState; }

protected:
    // The way back leads to the hub's own bubble when the level was started into the hub's secret
    // part, otherwise to the level's; any other name to its secret level.
    void createBubble(const Vector2& position, int32_t side, std::string name) override;
    // On the machine with authority: the level choice, sent once, and the input blocked.
    void onBubbleEntered() override;

private:
    std::unique_ptr<Eyes> eyes;
    std::unique_ptr<LevelManEyeState> eyeState;
    std::string levelName;
    std::string recordName;
    std::unique_ptr<TrinkScoreBoard> trinkScoreboard;
    int32_t facing;
};

#pragma once

#include "Client/ClientObject.h"
#include "Client/EyeOwner.h"
#include "Client/LevelSelectBubbleOwner.h"
#include "Client/ScoreboardCallback.h"

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ruviv {
class PShaderInstance;
} // namespace Ruviv

class DiamondScoreBoard;
class Eyes;
class LevelManEyeState;
class LevelManPacket;
class LimboScoreboard;
class TotemDances;

// The drawable mirror of a level man, the character that stands for a level of the level-select world:
// it walks forwards and backwards with its server twin, opens its level's bubble when the players come
// near, shows the diamonds the players collected in its level on a diamond sign, and, when they did
// well, turns gold or platinum with a shader blend, a burst and a sound. A level man that carries a
// level code also shows each player's count on a board of its own and stands in its final colour from
// the start. Main thread only.
class ClientLevelMan : public ClientObject,
                       public EyeOwner,
                       public ScoreboardCallback,
                       public LevelSelectBubbleOwner
{
public:
    // What the last state message chose to play: a basic animation by its name or a named one, and the
    // speed value it passed.
    struct AnimationChoice
    {
        std::string name;
        float value = 0.0f;
    };

    // The model "levelman_<family + 1>_<variant + 1>" of the settings "family_<family + 1>", its eyes, and,
    // with a level code, the players' board and the final colour.
    explicit ClientLevelMan(const LevelManPacket& message);
    // Deletes the dance table, the model, the eyes, their blinker, the boards and the transformation
    // instance; the bubble part then goes.
    ~ClientLevelMan() override;

    void applyState(const StatePacket& message, float frameTime) override;
    void update(float frameTime) override;
    // The model's position.
    Vector2 getPosition() const override;
    // A level man does not dance to totems.
    void onDance() override {}

    int32_t getFacing() const override { return facing; }
    Eyes* getEyes() const override { return eyes.get(); }
    Level* getLevel() const override { return level; }
    bool keepsEyesUnmirrored() const override { return eyesUnmirrored; }
    bool isAlwaysMirrored() const override { return modelFacing < 0; }

    // The sign's counts and the dance step they earned; replaces a board made before (its nodes leave
    // the scene).
    void setScore(int32_t collected, int32_t total, int32_t step);
    // Opens the sign made by setScore, with the scoreboard sound; nothing without a sign.
    void showScoreboard();
    // The sign has opened: a step of gold or better starts the transformation.
    void onScoreboardShown(Scoreboard* board) override;
    void onScoreboardHidden(Scoreboard*) override {}

    // The transformation's target swatches for the dance step: platinum, gold, or the family's own
    // colour below gold.
    void chooseTransformSwatches();
    // Replaces the model's palette shader by a new transformation instance at delta 0; an instance made
    // before is deleted.
    void applyTransformShader();
    // Advances the transformation: the eased blend, and at its middle the burst, the sound and (for
    // platinum) the falling motes.
    void updateTransform(float dt);
    // The players' board of a level man with a level code, its counts from every player's progress,
    // and the final colour.
    void createLimboScoreboard();
    // The target colour at once, without the blend, the sound or the particles.
    void finishTransform();

    const std::string& getModelName() const { return modelName; }
    const std::string& getSettingsName() const { return settingsName; }
    const AnimationChoice& getLastAnimation() const { return lastAnimation; }
    DiamondScoreBoard* getDiamondScoreboard() const { return diamondScoreboard.get(); }
    LimboScoreboard* getLimboScoreboard() const { return limboScoreboard.get(); }
    LevelManEyeState& getEyeState() const { return *eyeState; }
    bool isScoreboardActive() const { return scoreboardActive; }
    bool isTransforming() const { return transforming; }
    bool hasTransformBurst() const { return transformSoundPlayed; }
    float getTransformTime() const { return transformTime; }
    Ruviv::PShaderInstance* getTransformShader() const { return transformShader; }
    float getTransformDelta() const { return transformDelta; }
    Vector2i getPaletteSwatch() const { return paletteSwatch; }
    Vector2i getTransformSwatch() const { return transformSwatch; }
    Vector2i getTransformShadowSwatch() const { return transformShadowSwatch; }
    int32_t getCollected() const { return collected; }
    int32_t getTotal() const { return total; }
    int32_t getDanceStep() const { return danceStep; }

private:
    void chooseAnimation(const LevelManPacket& state);
    void startAnimation(int32_t basic, const std::string& name, float value);
    void setTransformDelta(float delta);
    // The burst of the transformation's middle.
    void burst();

    std::unique_ptr<Eyes> eyes;
    std::unique_ptr<LevelManEyeState> eyeState;
    int32_t facing;
    int32_t modelFacing;
    bool eyesUnmirrored;
    std::unique_ptr<DiamondScoreBoard> diamondScoreboard;
    bool scoreboardActive = false;
    bool transforming = false;
    float transformTime = 0.0f;
    // Lives in the main render database and on the model's nodes; deleted when replaced or with the
    // level man.
    Ruviv::PShaderInstance* transformShader = nullptr;
    float transformDelta = 0.0f;
    bool transformSoundPlayed = false;
    Vector2i paletteSwatch;
    Vector2i transformSwatch{0, 0};
    Vector2i transformShadowSwatch{0, 0};
    int32_t collected = 0;
    int32_t total = 0;
    int32_t danceStep = 0;
    std::unique_ptr<LimboScoreboard> limboScoreboard;
    Vector2 boxSize;
    std::unique_ptr<TotemDances> dances;
    std::string modelName;
    std::string settingsName;
    AnimationChoice lastAnimation;
};

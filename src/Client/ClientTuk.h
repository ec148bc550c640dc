#pragma once

#include "Client/ClientObject.h"
#include "Client/EyeOwner.h"

#include "Foundation/Vector2.h"
#include "Presentation/CameraQueries.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Eyes;
class Model;
class PhysicsBox;
class PlayerEyeController;
class PlayerEyeState;
class PlayerPointer;
class TukPacket;

// The drawable mirror of a player character (0 Pim, 1 Lox, 2 Wuz): its animated model in the
// character's palette column, smoothed towards the server's position in online play, standing on the
// other character's head while it rides it, facing its way of travel and playing the animation its
// state calls for (walking, jumping, falling, idling, looking up, kneeling, dancing). The camera
// follows it. Its eyes follow the model's head bones, look where its eye controller chooses and blink
// by its eye state; its pointer marks it while it is out of view. Main thread only.
class ClientTuk : public ClientObject, public CameraCharacter, public EyeOwner
{
public:
    // One call made to the model's animation controller during the last update.
    struct AnimationCall
    {
        std::string name;
        float value = 0.0f;
    };

    // Builds the model of the message's character; the index is 0, 1 or 2 (the creator checks it).
    explicit ClientTuk(const TukPacket& message);
    ~ClientTuk() override;

    void applyState(const StatePacket& message, float frameTime) override;
    void update(float frameTime) override;
    // The displayed centre of the box, y down.
    Vector2 getPosition() const override { return position; }
    Vector2 getVelocity() const override { return velocity; }
    int32_t getFacing() const override { return facing; }
    Eyes* getEyes() const override { return eyes.get(); }
    Level* getLevel() const override { return level; }
    bool keepsEyesUnmirrored() const override { return false; }
    bool isAlwaysMirrored() const override { return false; }
    // Set by the first state that has the character on the ground.
    bool isFollowLatched() const override { return followLatched; }

    // The position in normalised device coordinates of the top scene's camera, computed once per
    // update; (0, 0) without a scene.
    Vector2 getScreenPosition();
    // sin of the light flicker phase.
    float getPhaseSine() const;
    // The model and its eyes are drawn only where the stencil holds reference while enabled.
    void setStencilTest(int32_t reference, bool enable);
    // Where another character stands on this one's head: the "Attach_bone" (the top of the box in a
    // model without it); while the server's box of the character has crossed the split and the model
    // not yet, the top of that box on its new side.
    Vector2 getAttachPoint();
    // A scripted scene makes the character kneel while set.
    void setKneeling(bool kneeling) { forcedKneel = kneeling; }

    // The eyes' eye point, world y down.
    Vector2 getEyePosition() const;
    PlayerEyeController& getEyeController() const { return *eyeController; }
    PlayerEyeState& getEyeState() const { return *eyeState; }
    PlayerPointer& getPointer() const { return *pointer; }

    int32_t getCharacterIndex() const { return characterIndex; }
    Vector2 getSize() const { return size; }
    float getTopOfHeadOffset() const { return topOfHeadOffset; }
    float getBoredomTimer() const { return boredomTimer; }
    void setBoredomTimer(float seconds) { boredomTimer = seconds; }
    float getLightPhase() const { return lightPhase; }
    int32_t getRiddenObjectId() const { return riddenObjectId; }
    // The box that carries a remote character on between messages against the level's cells; null
    // without a level.
    const PhysicsBox* getPredictionBox() const { return predictionBox.get(); }
    // The animation calls of the last update, in order.
    const std::vector<AnimationCall>& getAnimationCalls() const { return animationCalls; }

    // A line "shown <runtime id> <character index> <x> <y>" for each player character of the client
    // world, where it is drawn: for a script's report, beside the server's places.
    static std::string listShownCharacters();

    // The dance step of the totem the character dances to: the first totem of the client world whose
    // model lies less than TOTEM_TUK_DANCE_RANGE from the character horizontally; false for none.
    bool findTotemInRange(int32_t& danceStep) const;
    // The dance of a totem's dance step: "Dance3" above TOTEM_TUK_DANCE_3_SCORE, else (not while
    // carrying the other character) "Dance2" or "Dance1" above their scores; null for none.
    static const char* chooseDance(int32_t danceStep, bool carrying);
    // Holds the model's "LookUp" pose for a look at the target (world y down): a target above gives a
    // later pose, never below the pose of EYES_TUK_DOWN_ANGLE_CLAMP.
    static float lookUpPose(const Vector2& from, const Vector2& target, int32_t facing, int32_t tileKind);

private:
    void moveTo(float frameTime, const Vector2& target);
    // Online play, smoothing on, and a character whose server character this machine does not steer.
    bool isSmoothed() const;
    void updateMovementAnimation();
    void updateGroundAnimation(float frameTime);
    void updateLightPhase(float frameTime);
    void updateEyeState(float frameTime);
    // The drawing position: position, or on the attach point of the character ridden.
    Vector2 getDrawingPosition() const;
    int32_t tileKindAt(const Vector2& p) const;
    void play(int32_t basicAnimation, float speed);
    void startAnimation(const std::string& name, float speed);

    bool airborne = false;
    int32_t characterIndex;
    Vector2 size;
    float topOfHeadOffset = 0.0f;
    Vector2 position;
    Vector2 velocity;
    int32_t facing = 1;
    float lightPhase = 0.0f;
    Vector2 screenPosition;
    bool screenPositionDirty = true;
    int32_t riddenObjectId = -1;
    Vector2 riddenObjectLastPosition;
    bool carrying = false;
    float boredomTimer;
    bool resting = false;
    bool forcedKneel = false;
    bool followLatched = false;
    bool attachBoneMissingLogged = false;
    std::vector<AnimationCall> animationCalls;
    std::unique_ptr<PlayerPointer> pointer;
    std::unique_ptr<Eyes> eyes;
    std::unique_ptr<PlayerEyeController> eyeController;
    std::unique_ptr<PlayerEyeState> eyeState;
    std::unique_ptr<PhysicsBox> predictionBox;
};

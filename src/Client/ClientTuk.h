#pragma once

#include "Client/ClientObject.h"

#include "Foundation/Vector2.h"
#include "Presentation/CameraQueries.h"

#include <cstdint>
#include <string>
#include <vector>

class TukPacket;

// The drawable mirror of a player character (0 Pim, 1 Lox, 2 Wuz): its animated model in the
// character's palette column, smoothed towards the server's position in online play, standing on the
// other character's head while it rides it, facing its way of travel and playing the animation its
// state calls for (walking, jumping, falling, idling, looking up, kneeling, dancing). The camera
// follows it. Main thread only.
class ClientTuk : public ClientObject, public CameraCharacter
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
    // Set by the first state that has the character on the ground.
    bool isFollowLatched() const override { return followLatched; }

    // The position in normalised device coordinates of the top scene's camera, computed once per
    // update; (0, 0) without a scene.
    Vector2 getScreenPosition();
    // sin of the light flicker phase.
    float getPhaseSine() const;
    // The model is drawn only where the stencil holds reference while enabled.
    void setStencilTest(int32_t reference, bool enable);
    // Where another character stands on this one's head: the "Attach_bone", else the top of the box.
    Vector2 getAttachPoint();
    // A scripted scene makes the character kneel while set.
    void setKneeling(bool kneeling) { forcedKneel = kneeling; }

    int32_t getCharacterIndex() const { return characterIndex; }
    int32_t getFacing() const { return facing; }
    Vector2 getSize() const { return size; }
    float getTopOfHeadOffset() const { return topOfHeadOffset; }
    float getBoredomTimer() const { return boredomTimer; }
    void setBoredomTimer(float seconds) { boredomTimer = seconds; }
    float getLightPhase() const { return lightPhase; }
    int32_t getRiddenObjectId() const { return riddenObjectId; }
    // The animation calls of the last update, in order.
    const std::vector<AnimationCall>& getAnimationCalls() const { return animationCalls; }

    // The dance step of the totem the character dances to, the first within TOTEM_TUK_DANCE_RANGE. No
    // client object is a totem yet, so there is none: false.
    bool findTotemInRange(int32_t& danceStep) const;
    // The dance of a totem's dance step: "Dance3" above TOTEM_TUK_DANCE_3_SCORE, else (not while
    // carrying the other character) "Dance2" or "Dance1" above their scores; null for none.
    static const char* chooseDance(int32_t danceStep, bool carrying);

private:
    void moveTo(float frameTime, const Vector2& target);
    // Online play, smoothing on, and a character this machine does not steer.
    bool isSmoothed() const;
    void updateMovementAnimation();
    void updateGroundAnimation(float frameTime);
    void updateLightPhase(float frameTime);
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
};

#pragma once

#include "Application/PlayerInputState.h"
#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"
#include "Server/PlayerCharacter.h"
#include "Server/Rider.h"

#include <cstdint>
#include <memory>
#include <vector>

class ObjectData;

// The server object of a player character (type 0): Pim (character index 0), Lox (1) or Wuz (2).
// On the machine whose player drives it, it turns that player's input into running, braking and
// jumps; otherwise it only carries on the jump its peer reported. Every frame it sends its movement
// event and its view state; the driving machine also sends its server state at
// NETWORK_TUK_UPDATE_RATE and, rate-limited, whenever its input, jump or braking changes. Main
// thread only.
class ServerTuk : public Rider, public PlayerCharacter
{
public:
    // runtimeId -1 takes a new one; isLocal: this machine's input drives the character.
    ServerTuk(Level* level, int32_t characterIndex, float x, float y, int32_t runtimeId, bool isLocal);
    ~ServerTuk() override;

    // The object factory's maker of type 0: the record's Wuz, local, at the record's position.
    static std::unique_ptr<ServerObject> createPlayer(Level* level, ObjectData* data, int32_t runtimeId);

    void update(float dt) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;
    std::unique_ptr<ServerStatePacket> makeServerStatePacket() override;

    // Kills the character with cause 0; Wuz is left alone.
    void killPlayer();
    void setInvulnerable(bool value) { invulnerable = value; }
    bool isInvulnerable() const { return invulnerable; }
    int32_t getCharacterIndex() const override { return characterIndex; }
    Vector2 getVelocity() const;
    bool isLocal() const { return local; }
    bool isJumping() const { return jumping; }
    float getJumpTime() const { return jumpTime; }
    float getJumpVelocity() const { return jumpVelocity; }
    // The box without owner that takes the peer's states.
    const PhysicsBox& getShadowBox() const { return *shadowBox; }
    // An inhabitant was touched: the next view state says so once.
    void markInhabitantTouched() { touchedInhabitant = true; }

    // The character's weight (TUKPHYSICS_*_WEIGHT).
    float getWeight() const;
    // The take-off speeds of normal play and flow mode, computed at the first construction of the
    // process and kept from then on (0 before).
    static float getJumpSpeed() { return jumpSpeed; }
    static float getFlowJumpSpeed() { return flowJumpSpeed; }

private:
    static void computeJumpSpeeds();

    PlayerInputState readInput() const;
    bool isInputBlocked() const;
    bool isJumpPressed(const PlayerInputState& input);
    void applyGravitySettings();
    void updateLocalMovement(float dt);
    bool wantsFriction(const PlayerInputState& input);
    void applyFriction(const PlayerInputState& input);
    void applyRunAcceleration(const PlayerInputState& input);
    float getRunAcceleration() const;
    ServerObject* getPartner() const;
    void keepNearPartner();
    void keepInsideCamera();
    void restoreMass();
    void soakTestRun(float dt);
    void sendMovement();
    void scheduleDynamicUpdate(float dt);
    void holdOffRidersIfGravityModified();

    void updateJumping(float dt);
    void tryJump();
    void startJump();
    void updateJump(float dt);
    void continueJump(float dt);
    void updateRemoteJump(float dt);

    static float jumpSpeed;
    static float flowJumpSpeed;

    int32_t characterIndex;
    bool local;
    std::unique_ptr<PhysicsBox> shadowBox;
    bool jumping = false;
    int32_t jumpStartRegion = 1;
    float jumpTime = 0.0f;
    float jumpVelocity = 0.0f;
    float jumpStartY = 0.0f;
    float jumpHeldTime = 0.0f;
    std::vector<Rectanglei> warpRegions;
    PlayerInputState lastInput;
    float lastGroundFriction = 0.0f;
    float dynamicUpdateCooldown = 0.0f;
    bool lastJumping = false;
    bool dynamicUpdatePending = false;
    bool invulnerable = false;
    int32_t wuzState = 0;
    bool touchedInhabitant = false;
};

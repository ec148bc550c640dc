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
class ServerTukPacket;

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

    // Crossing into the other region counts the regions of the flight (REWARDS_WARP_COUNT distinct
    // ones unlock an achievement); a vertical crossing throws the riders off, slowed.
    void onRegionCrossed(PhysicsBox* box, int axis, float x, float y, int cellKind) override;
    // A launch of a character driven by the peer holds its states off until the peer saw it.
    void onLaunched(PhysicsBox* box, float force) override;
    // On the driving machine an enemy's danger circle kills the character (an invulnerable one sends
    // one fake death instead) and an inhabitant's touch is reported; riders of the other region leave.
    void onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    // Pim and Lox stay whatever their position; Wuz leaves with the level.
    bool checkOffLimits() override;
    // The death message, and unless Wuz died, the death music effect and both players' vibration.
    void onKilled(int cause) override;
    // Follows the peer's state of a character it drives: the state, caught up by its age, goes to the
    // shadow box; the main box takes its motion, and its position once 1.0 or more apart.
    void applyServerStatePacket(ServerStatePacket* packet) override;
    // Wuz reached its goal: the crowning sound and achievement, once; it stops interacting.
    void crownWuz() override;

    // Whether the circle touches the main box: overlapping edges, or a corner within the radius.
    bool isTouchedByCircle(const Vector2& centre, float radius) const;
    // The main box and the shadow box lie less than 1.0 apart.
    bool isCloseToShadow() const;
    bool isWuzActive() const { return wuzState == 1; }
    bool isWuzCrowned() const { return wuzState == 2; }
    bool isTouchedInhabitant() const { return touchedInhabitant; }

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

    void throwRidersOff();
    void sendFakeDeath();
    void vibrateForDeath();
    void detachRidersOfOtherRegion();
    // Wuz wakes on the first input of its player while on screen.
    void checkWuzActivation();
    bool placeShadow(const ServerTukPacket& packet, ServerObject*& mount);
    void catchUpShadow(float age);
    void snapToShadow(const ServerObject* mount);
    void takeShadowMotion();
    void standOnMount(ServerObject* mount);
    void carryRiders(const Vector2& moved);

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
    // The sender's stamp of the newest state the shadow took.
    double newestStateTime = 0.0;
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
    // The change just sent is sent once more in the next dynamic slot.
    bool dynamicUpdateRepeat = false;
    bool invulnerable = false;
    bool fakeDeathSent = false;
    int32_t wuzState = 0;
    bool touchedInhabitant = false;
};

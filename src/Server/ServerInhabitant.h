#pragma once

#include "Foundation/Timer.h"
#include "Foundation/Vector2.h"
#include "Server/Rider.h"
#include "Server/ServerObjectHandle.h"

#include <cstdint>
#include <memory>
#include <set>

class FinData;
class Level;
class ObjectData;

// A fin, the small creature of the levels (type 4): it idles, hops in series towards random points,
// runs after what it loves and from what it hates, is numbed by long falls, kicks, headers, tiktaks
// and throws, grows on diamonds and bursts at its largest size. Player characters kick it, head it,
// let it roll off their heads and squash it; enemies kill it. Both machines simulate it: the one with
// authority draws the hop decisions and sends its server state, the other follows from the same seed.
// Main thread only.
class ServerInhabitant : public Rider
{
public:
    static constexpr int32_t kNumbed = 0;
    static constexpr int32_t kIdle = 1;
    static constexpr int32_t kHopping = 2;
    static constexpr int32_t kAttracted = 3;

    // The causes of kill: a burst or an enemy, and a squash by a player character.
    static constexpr int kBurst = 0;
    static constexpr int kSquashed = 1;

    // Seeds the generator from the record's position (trunc(x) × 500 + trunc(y)) and draws the size
    // around the record's "size" first, so both machines make the same fin. runtimeId -1 takes a new
    // one. The first fin of the process fills the charm table from the constants.
    ServerInhabitant(Level* level, const FinData* data, int32_t runtimeId);
    ~ServerInhabitant() override;

    // The object factory's maker of type 4; null for a record that is not a fin's.
    static std::unique_ptr<ServerObject> create(Level* level, ObjectData* data, int32_t runtimeId);
    // The weight of the pull of an object of the type; 1.0 for a type without an entry.
    static float charmOf(int32_t objectType);

    void update(float dt) override;
    // A tiktak launch numbs it.
    void onLaunched(PhysicsBox* box, float force) override;
    // Before the pair is parted: a player character's push or landing (which may squash it), growth
    // on diamonds and diamond cores, standing on level men and passing through them otherwise.
    void onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    // After the pair is parted: kicks, headers and roll-offs by player characters, deaths by enemies,
    // sliding off and hopping under other fins, riding level men.
    void onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    // The peer's server state of a fin this machine does not lead.
    void applyServerStatePacket(ServerStatePacket* packet) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;
    std::unique_ptr<ServerStatePacket> makeServerStatePacket() override;
    // Queues the death message (for both machines) and remembers the removal for the chunk's reload.
    void onKilled(int cause) override;
    // On either side of the camera.
    bool isBehindCamera(float cameraX) const override;

    // The only way the state changes: the current state's exit action, then the new one's entry. An
    // unnumbable fin ignores every request to become numbed.
    void setState(int32_t newState);
    // Thrown by a juggling level man: the vertical velocity, numbed, and a horizontal velocity that
    // reaches targetX when it is back at its height, at most |vy|.
    void throwTo(float vy, float targetX);
    // The size (at least 0.1), the box's side and mass with it; the box keeps its centre.
    void setSize(float value);
    // How much hops are scaled: 1 at size 1, larger for smaller fins.
    float sizeFactor() const;
    // The vertical velocity is below 0.01 in magnitude.
    bool isResting() const;
    // A hop of dx sideways reaching the height under INHABITANT_GRAVITY.
    void jump(float dx, float height);
    // One hop towards targetX of at most maxLength (the height scaled down for a shorter one); true
    // when this hop reaches the target, or it is already there (then without a jump).
    bool hopTowards(float targetX, float height, float maxLength);
    // Sums the pulls of the loved and hated objects in range and picks the strongest loved one as
    // the focus; true when something is in range and the pulls together matter.
    bool evaluateAttractions();
    // Adds the pull of the object at that squared distance: charm weighted by distance, towards it
    // when liked, away otherwise.
    void applyAttraction(float squaredDistance, ServerObject* object, bool liked);
    // A juggling hit by the player character: counts when it flies against gravity fast enough and
    // the hitter is not the last one; the count REWARDS_HEADED_FIN_COUNT unlocks the achievement.
    void countJuggle(ServerObject* player);
    // The server state, reliable, for the peer at once.
    void sendStateNow();

    int32_t getState() const { return state; }
    float getSize() const { return size; }
    int32_t getRandomSeed() const { return randomSeed; }
    float getHopTargetX() const { return hopTargetX; }
    int32_t getHopsLeft() const { return hopsLeft; }
    bool isHopsDone() const { return hopsDone; }
    const Vector2& getAttraction() const { return attraction; }
    ServerObject* getFocus() const { return focus.resolve(); }
    float getFocusStrength() const { return focusStrength; }
    int32_t getJuggleCount() const { return juggleCount; }
    int32_t getLastJugglerId() const { return lastJugglerId; }
    int32_t getKickCooldown() const { return kickCooldown; }
    const Timer& getDecisionTimer() const { return decisionTimer; }
    bool isShaking() const { return shakeTimer != nullptr; }
    const Vector2& getShakePosition() const { return shakePosition; }
    float getRollAngle() const { return rollAngle; }
    bool isUnfocused() const { return unfocused; }
    int32_t getFacing() const { return facing; }
    bool isUnnumbable() const { return unnumbable; }
    bool canRideLevelMen() const { return rideableTypes.count(8) != 0; }

private:
    void enterState();
    void exitState();
    void restoreFriction();
    void updateNumbed();
    void updateIdle();
    void updateHopping();
    void updateAttracted();
    void updateShake(float dt);
    void grow(float steps);

    // Contacts with player characters.
    float offsetOf(ServerObject& player) const;
    void squish(ServerObject& player);
    bool passKickCooldown();
    void kick(ServerObject& player, float depth, bool overlapOnly);
    void header(ServerObject& player);
    void rollOff(ServerObject& player);
    void queueHit(ServerObject& player, float force, bool headed);
    void touchEnemy(ServerObject& other);
    void touchInhabitant(ServerObject& other, int axis, float depth);

    int32_t randomSeed = 0;
    float lastDt = 0.0f;
    std::set<int32_t> lovedKinds;
    std::set<int32_t> hatedKinds;
    Vector2 attraction;
    ServerObjectHandle focus;
    float focusStrength = 0.0f;
    bool pushedHard = false;
    int32_t facing = 1;
    int32_t juggleCount = 0;
    int32_t lastJugglerId = -1;
    bool wallHit = false;
    bool hopsDone = false;
    bool unfocused = false;
    float unfocusTimer = 0.0f;
    bool suppressStateSend = false;
    int32_t state = kIdle;
    float rollAngle = 0.0f;
    float size = 1.0f;
    bool seeThroughSplit = false;
    float attractionRange = 0.0f;
    bool unnumbable = false;
    float chaseSpeed = 0.0f;
    Timer decisionTimer;
    float hopTargetX = 0.0f;
    int32_t hopsLeft = 0;
    float airTime = 0.0f;
    Vector2 shakePosition;
    std::unique_ptr<Timer> shakeTimer;
    float shakeIntervalTimer = 0.0f;
    float catchUpTime = 0.0f;
    int32_t kickCooldown = 0;
};

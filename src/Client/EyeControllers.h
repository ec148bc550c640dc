#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>

class ClientObject;
class EyeOwner;

// Chooses what a pair of eyes looks at among the client objects, once per frame. The chosen object
// is valid only for the frame it was chosen in. Main thread only.
class EyeController
{
public:
    explicit EyeController(EyeOwner* owner) : owner(owner) {}
    virtual ~EyeController() = default;
    EyeController(const EyeController&) = delete;
    EyeController& operator=(const EyeController&) = delete;

    // Chooses the target; nothing in the base.
    virtual void update();
    virtual ClientObject* getTargetObject() const { return targetObject; }

    bool hasTarget() const { return targetChosen; }
    // The chosen object's world position.
    Vector2 getTarget() const { return target; }
    // Points the owner's eyes at the target, or takes their target away.
    void applyLookTarget();
    // The object is shown, in front of the owner (the sign of the horizontal offset equals the
    // facing) and on the owner's side of the split.
    bool canSee(const ClientObject& object) const;

protected:
    // What canSee reads of the owner, read once per update.
    struct Viewpoint
    {
        Vector2 position;
        int32_t facing;
        int32_t side;
    };
    Viewpoint viewpoint() const;
    static bool canSee(const ClientObject& object, const Vector2& at, const Viewpoint& from);

    bool targetChosen = false;
    Vector2 target;
    EyeOwner* owner;
    ClientObject* targetObject = nullptr;
};

// Enemies and totems: the nearest player character in sight, within EYES_INTEREST_RANGE unless the
// owner's interest is unlimited; walking enemies bob their eyes with the distance walked.
class EnemyEyeController : public EyeController
{
public:
    using EyeController::EyeController;

    void update() override;
    void setBobEnabled(bool enabled) { bobEnabled = enabled; }

private:
    bool bobEnabled = false;
};

// Player characters: the nearest interesting character in sight (players, bouncers, level men,
// walkers, crows) at least EYES_MINIMUM_DISTANCE away horizontally, a newcomer 1.5 times that; the
// current target keeps a bonus of EYES_INTEREST_RANGE. The current target is known by its runtime
// id, so an object made where a destroyed target lived gets no bonus.
class PlayerEyeController : public EyeController
{
public:
    using EyeController::EyeController;

    void update() override;

private:
    uint32_t targetRuntimeId = 0xFFFFFFFFu;
};

#pragma once

class PhysicsBox;

// What a physics box reports to the object that owns it; every report does nothing unless the owner
// answers it. Main thread only.
class PhysicsBoxOwner
{
public:
    virtual ~PhysicsBoxOwner() = default;

    // The box was moved to the other vertical end of its chunk.
    virtual void onWarped(PhysicsBox*) {}
    // The box crossed into the other region through a gate: axis 0 horizontal, 1 vertical, at the
    // crossing point (x, y) in cells, over a cell of the given kind.
    virtual void onRegionCrossed(PhysicsBox*, int /*axis*/, float /*x*/, float /*y*/, int /*cellKind*/) {}
    // A vertical step ended against a ceiling at speed (cells per second).
    virtual void onBumped(PhysicsBox*, float /*speed*/) {}
    // A sweep hit a cell with no tiktak under the box's feet.
    virtual void onHardLanding(PhysicsBox*, float /*speed*/) {}
    // The box triggered the tiktak spanning left..right at row y.
    virtual void onTikTak(PhysicsBox*, float /*force*/, float /*left*/, float /*right*/, float /*y*/) {}
    // A tiktak launched the box.
    virtual void onLaunched(PhysicsBox*, float /*force*/) {}

    PhysicsBox* getBox() const { return box; }
    bool hasBox() const { return box != nullptr; }

protected:
    // The owner's box, null for an object without one.
    PhysicsBox* box = nullptr;
};

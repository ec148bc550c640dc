#pragma once

#include "Client/ClientObject.h"
#include "Client/Model.h"

#include "Foundation/Constants.h"

class GravityLeakPacket;
class GravityLeakPaletteController;
class GravityLeakSpawnerPacket;

// The mirror of a gravity leak, a bubble through which gravity leaks between the two worlds: a blob
// model far behind the world, shaded as a wobbling window onto the other side, that grows with the
// radius the server sends and ripples harder while something is inside it. The level asks it whether a
// point lies inside. Main thread only.
class ClientGravityLeak : public ClientObject
{
public:
    explicit ClientGravityLeak(const GravityLeakPacket& message);
    ~ClientGravityLeak() override;

    // Places the model, scales it to the radius and takes the occupied flag.
    void applyState(const StatePacket& message, float frameTime) override;
    // Restores the scale before the wobble of this frame, runs the bubble and moves the ripple height
    // towards its occupied or unoccupied value.
    void update(float frameTime) override;

    // Whether the world point lies inside the leak's circle, as wide as the model's x scale of this
    // frame; a point on the circle is inside. Inline: the level's leak question asks every leak.
    bool contains(float x, float y) const
    {
        const float r = model->getScale().getX() * GRAVITY_LEAKS_RADIUS;
        const Vector2 d = model->getPositionXY() - Vector2(x, y);
        return d.x * d.x + d.y * d.y <= r * r;
    }

    bool isOccupied() const { return occupied; }
    // The scale the radius gives, 1 at GRAVITY_LEAKS_RADIUS.
    float getScale() const { return scale; }
    float getRippleAmplitude() const { return rippleAmplitude; }
    // Owned by the model.
    GravityLeakPaletteController* getPaletteController() const { return paletteController; }

private:
    GravityLeakPaletteController* paletteController = nullptr;
    bool occupied = false;
    float scale = 1.0f;
    float rippleAmplitude;
};

// The mirror of a gravity-leak spawner: nothing to draw and nothing to take from its messages; it is
// there so that they find an object.
class ClientGravityLeakSpawner : public ClientObject
{
public:
    explicit ClientGravityLeakSpawner(const GravityLeakSpawnerPacket& message);
};

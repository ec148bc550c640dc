#pragma once

#include "Client/ClientObject.h"

#include "math/Vectormath.h"

#include <memory>

class DiamondCorePacket;
class DiamondPacket;
class DiamondRainPacket;
class PlayerPointer;

// The mirrors of the collectables. Each draws one gem model in the two swatches of the diamonds and
// spins it; the server decides where it is and when it is collected. Main thread only.

// A diamond: shrinks from its start to its end scale as the server's size factor falls from 1 to 0,
// and spins at the speed of its last message, though its model only turns when a message arrives.
class ClientDiamond : public ClientObject
{
public:
    explicit ClientDiamond(const DiamondPacket& message);
    ~ClientDiamond() override;

    void applyState(const StatePacket& message, float frameTime) override;
    void update(float frameTime) override;

    // Radians about the viewing axis.
    float getAngle() const { return angle; }
    // Radians per second.
    float getSpinSpeed() const { return spinSpeed; }

private:
    float angle = 0.0f;
    float spinSpeed = 0.0f;
};

// A crystal core: starts spinning fast one way or the other and slows down by a friction defined per
// sixtieth of a second, the same at any frame rate.
class ClientDiamondCore : public ClientObject
{
public:
    explicit ClientDiamondCore(const DiamondCorePacket& message);
    ~ClientDiamondCore() override;

    void applyState(const StatePacket& message, float frameTime) override;
    void update(float frameTime) override;

    // Half turns per second: the model turns by π times this each second.
    float getSpinSpeed() const { return spinSpeed; }

private:
    float spinSpeed;
};

// A diamond of the diamond rain: tumbles about the vertical axis at up to 2 radians per second either
// way. With the diamond pointer on (and debugging allowed) a pointer in Wuz's colour marks it.
class ClientDiamondRain : public ClientObject
{
public:
    explicit ClientDiamondRain(const DiamondRainPacket& message);
    ~ClientDiamondRain() override;

    void applyState(const StatePacket& message, float frameTime) override;
    void update(float frameTime) override;

    // Radians per second about x, y and z.
    const Vectormath::Aos::Vector3& getSpin() const { return spin; }
    // Null unless the debug pointer is on.
    PlayerPointer* getPointer() const { return pointer.get(); }

private:
    Vectormath::Aos::Vector3 spin{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 rotation{0.0f, 0.0f, 0.0f};
    std::unique_ptr<PlayerPointer> pointer;
};

#pragma once

#include "Client/ClientObject.h"

#include "math/Vectormath.h"

class TrinkPacket;

// The mirror of a trink, the flow power-up the players collect: a shell model in the two power-up
// swatches at the position the server sends, spinning about its vertical axis slowly while no player
// is near and faster the nearer the nearest player comes. Collecting it is the server's business.
// Main thread only.
class ClientTrink : public ClientObject
{
public:
    explicit ClientTrink(const TrinkPacket& message);
    ~ClientTrink() override;

    // Places the model, keeping its depth.
    void applyState(const StatePacket& message, float frameTime) override;
    // Sets the spin speed from the nearest player's distance and turns the model by it; without a
    // player the model keeps its rotation.
    void update(float frameTime) override;

    // Radians per second about each axis; only y changes.
    Vectormath::Aos::Vector3 getRotationSpeed() const { return rotationSpeed; }
    // The accumulated angles given to the model, not wrapped.
    Vectormath::Aos::Vector3 getRotation() const { return rotation; }

private:
    Vectormath::Aos::Vector3 rotationSpeed;
    Vectormath::Aos::Vector3 rotation;
};

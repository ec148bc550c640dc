#pragma once

#include "Client/ClientMachinePart.h"

class ValvePacket;

// The switch of a machine, a machine part whose model snaps to its "Down" pose while pressed and its
// "Up" pose otherwise, with the press sound when it goes down and the release sound when it comes up.
// Main thread only.
class ClientValve : public ClientMachinePart
{
public:
    explicit ClientValve(const ValvePacket& message);

    void applyState(const StatePacket& message, float frameTime) override;

    bool isPressed() const { return wasPressed; }

private:
    bool wasPressed = false;
};

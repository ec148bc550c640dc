/*
 * Shows a valve's pressed state as a pose and plays a sound when that state changes. The pose is
 * requested with every message, the sound only when the new state differs from wasPressed.
 */
#include "Client/ClientValve.h"

#include "Client/Client.h"
#include "Client/Model.h"

#include "Application/SFXSystem.h"
#include "Foundation/Constants.h"
#include "Networking/MachinePartPackets.h"
#include "Presentation/AnimationController.h"

namespace {

// The sound table's press and release sounds of a valve.
constexpr int kPressSound = 43;
constexpr int kReleaseSound = 42;

} // namespace

// Starts raised, in line with wasPressed being false; a valve whose first message says pressed
// therefore plays the press sound.
ClientValve::ClientValve(const ValvePacket& message) : ClientMachinePart(message)
{
    if (model != nullptr && model->getAnimationController() != nullptr) {
        model->getAnimationController()->startAnimation("Up", 1.0f, false);
    }
    modelOffset.y = MACHINE_VALVE_OFFSET_Y;
}

void ClientValve::applyState(const StatePacket& message, float frameTime)
{
    const bool pressed = static_cast<const ValvePacket&>(message).pressed;
    if (model != nullptr && model->getAnimationController() != nullptr) {
        // Snaps to the pose; the pose already playing is not restarted.
        model->getAnimationController()->startAnimation(pressed ? "Down" : "Up", 1.0f, false);
    }
    if (pressed != wasPressed) {
        if (SFXSystem* sounds = Client::getInstance().getSFXSystem()) {
            // Read before the base class applies the message, so the sound comes from the place
            // held until now.
            const Vector2 at = getPosition();
            sounds->playSoundByIndex(at.x, at.y, pressed ? kPressSound : kReleaseSound, 0);
        }
    }
    wasPressed = pressed;
    ClientMachinePart::applyState(message, frameTime);
}

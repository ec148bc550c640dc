#include "input/VirtualGamepad.h"

#include "input/InputBackEnd.h"

#include <SDL.h>

namespace Platform {

// The virtual controller's buttons and axes are in SDL's game-controller order, which the back-end's
// numbering follows for the sticks and for buttons 0-14.
VirtualGamepad::VirtualGamepad()
{
    // A scripted run plays without a focused window (offscreen): SDL would drop the pad's input.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        return;
    }
    joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr) {
        SDL_JoystickDetachVirtual(index);
        return;
    }
    // Triggers rest at the bottom of their range.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, INT16_MIN);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, INT16_MIN);
}

VirtualGamepad::~VirtualGamepad()
{
    // Once SDL's joystick system has stopped it has closed and detached the pad itself.
    if (joystick == nullptr || SDL_WasInit(SDL_INIT_JOYSTICK) == 0) {
        return;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == id) {
            SDL_JoystickDetachVirtual(index);
            break;
        }
    }
}

void VirtualGamepad::setAxis(int axis, int16_t value)
{
    if (joystick != nullptr && axis >= 0 && axis < kPadAxisCount) {
        SDL_JoystickSetVirtualAxis(joystick, axis, value);
    }
}

void VirtualGamepad::setButton(int button, bool down)
{
    if (joystick != nullptr && button >= 0 && button < kPadButtonCount - 1) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
    }
}

} // namespace Platform

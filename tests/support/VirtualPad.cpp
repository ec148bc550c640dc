/*
 * Plugs a software game controller into SDL and drives it from a test. The constructor attaches
 * and opens the device, the setters pass values to that open handle, and rumble requests come back
 * through recordRumble into the pad's list. A null joystick marks a pad that is not attached, on
 * which the setters and detach do nothing.
 */
#include "support/VirtualPad.h"

#include <SDL.h>

namespace {

int SDLCALL recordRumble(void* userdata, Uint16 low, Uint16 high)
{
    static_cast<VirtualPad*>(userdata)->rumbles.push_back(VirtualPad::Rumble{low, high});
    return 0;
}

} // namespace

VirtualPad::VirtualPad()
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    // SDL hands this pointer back to recordRumble, so the pad must stay at its address while
    // attached.
    desc.userdata = this;
    desc.Rumble = &recordRumble;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        return;
    }
    joystick = SDL_JoystickOpen(index);
    // A trigger's released position is the low end of the axis; the centre value 0 would read as
    // half pressed.
    setAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, INT16_MIN);
    setAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, INT16_MIN);
}

VirtualPad::~VirtualPad()
{
    detach();
}

void VirtualPad::detach()
{
    if (joystick == nullptr) {
        return;
    }
    // Read before closing, while the handle is still valid. Detaching takes a device index, which
    // can shift as devices come and go, so the loop finds the current one by this id.
    SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == id) {
            SDL_JoystickDetachVirtual(index);
            break;
        }
    }
}

void VirtualPad::setAxis(int axis, int16_t value)
{
    if (joystick != nullptr) {
        SDL_JoystickSetVirtualAxis(joystick, axis, value);
    }
}

void VirtualPad::setButton(int button, bool down)
{
    if (joystick != nullptr) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
    }
}

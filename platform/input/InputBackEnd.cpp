/*
 * Turns SDL's keyboard, mouse and game-controller state into the key, button and axis numbers of
 * InputBackEnd. createSdlInputBackEnd starts SDL's controller system and hands out a back-end that
 * keeps an event watch registered for as long as it lives. Each update pumps SDL's events, which
 * lets the watch gather wheel notches, button presses and a flag for device changes, then
 * refreshes pads, keys and mouse in that order. State queries read only the stored results, so
 * their answers hold still until the next update.
 */
#include "input/InputBackEnd.h"

#include <SDL.h>

#include <vector>

namespace Platform {

namespace {

// SDL scan code of each key number (see kKeyCount).
constexpr SDL_Scancode kKeyScancodes[kKeyCount] = {
    SDL_SCANCODE_A,           SDL_SCANCODE_B,           SDL_SCANCODE_C,
    SDL_SCANCODE_D,           SDL_SCANCODE_E,           SDL_SCANCODE_F,
    SDL_SCANCODE_G,           SDL_SCANCODE_H,           SDL_SCANCODE_I,
    SDL_SCANCODE_J,           SDL_SCANCODE_K,           SDL_SCANCODE_L,
    SDL_SCANCODE_M,           SDL_SCANCODE_N,           SDL_SCANCODE_O,
    SDL_SCANCODE_P,           SDL_SCANCODE_Q,           SDL_SCANCODE_R,
    SDL_SCANCODE_S,           SDL_SCANCODE_T,           SDL_SCANCODE_U,
    SDL_SCANCODE_V,           SDL_SCANCODE_W,           SDL_SCANCODE_X,
    SDL_SCANCODE_Y,           SDL_SCANCODE_Z,           SDL_SCANCODE_1,
    SDL_SCANCODE_2,           SDL_SCANCODE_3,           SDL_SCANCODE_4,
    SDL_SCANCODE_5,           SDL_SCANCODE_6,           SDL_SCANCODE_7,
    SDL_SCANCODE_8,           SDL_SCANCODE_9,           SDL_SCANCODE_0,
    SDL_SCANCODE_ESCAPE,      SDL_SCANCODE_F1,          SDL_SCANCODE_F2,
    SDL_SCANCODE_F3,          SDL_SCANCODE_F4,          SDL_SCANCODE_F5,
    SDL_SCANCODE_F6,          SDL_SCANCODE_F7,          SDL_SCANCODE_F8,
    SDL_SCANCODE_F9,          SDL_SCANCODE_F10,         SDL_SCANCODE_F11,
    SDL_SCANCODE_F12,         SDL_SCANCODE_RETURN,      SDL_SCANCODE_BACKSPACE,
    SDL_SCANCODE_TAB,         SDL_SCANCODE_SPACE,       SDL_SCANCODE_MINUS,
    SDL_SCANCODE_EQUALS,      SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET,
    SDL_SCANCODE_BACKSLASH,   SDL_SCANCODE_SEMICOLON,   SDL_SCANCODE_APOSTROPHE,
    SDL_SCANCODE_COMMA,       SDL_SCANCODE_PERIOD,      SDL_SCANCODE_SLASH,
    SDL_SCANCODE_LEFT,        SDL_SCANCODE_RIGHT,       SDL_SCANCODE_UP,
    SDL_SCANCODE_DOWN,        SDL_SCANCODE_HOME,        SDL_SCANCODE_END,
    SDL_SCANCODE_PAGEUP,      SDL_SCANCODE_PAGEDOWN,    SDL_SCANCODE_INSERT,
    SDL_SCANCODE_DELETE,      SDL_SCANCODE_KP_1,        SDL_SCANCODE_KP_2,
    SDL_SCANCODE_KP_3,        SDL_SCANCODE_KP_4,        SDL_SCANCODE_KP_5,
    SDL_SCANCODE_KP_6,        SDL_SCANCODE_KP_7,        SDL_SCANCODE_KP_8,
    SDL_SCANCODE_KP_9,        SDL_SCANCODE_KP_0,        SDL_SCANCODE_KP_DIVIDE,
    SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_KP_MINUS,    SDL_SCANCODE_KP_PLUS,
    SDL_SCANCODE_KP_ENTER,    SDL_SCANCODE_KP_PERIOD,
};

// Indexed by pad button number, 0 to 14. The last number, 15, has no SDL button behind it:
// readPads works it out from the triggers, hence the size of one less.
constexpr SDL_GameControllerButton kPadButtons[kPadButtonCount - 1] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};

// Indexed by pad axis number. SDL counts the triggers as axes too, but readPads stores those
// separately.
constexpr SDL_GameControllerAxis kPadAxes[kPadAxisCount] = {
    SDL_CONTROLLER_AXIS_LEFTX,
    SDL_CONTROLLER_AXIS_LEFTY,
    SDL_CONTROLLER_AXIS_RIGHTX,
    SDL_CONTROLLER_AXIS_RIGHTY,
};

class SdlInputBackEnd final : public InputBackEnd
{
public:
    SdlInputBackEnd() { SDL_AddEventWatch(&SdlInputBackEnd::watchWheel, this); }
    ~SdlInputBackEnd() override
    {
        // The watch goes first, so SDL cannot call into an object being destroyed, and the
        // controllers are closed while their subsystem still runs. The final quit pairs with the
        // SDL_InitSubSystem call in createSdlInputBackEnd.
        SDL_DelEventWatch(&SdlInputBackEnd::watchWheel, this);
        for (Pad& pad : pads) {
            SDL_GameControllerClose(pad.controller);
        }
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // SDL holds this object's address for the watch, and the object owns its open controllers; a
    // copy would close the same controllers a second time.
    SdlInputBackEnd(const SdlInputBackEnd&) = delete;
    SdlInputBackEnd& operator=(const SdlInputBackEnd&) = delete;

    void update() override
    {
        // Must come first: pumping refreshes SDL's keyboard and mouse state and runs watchWheel,
        // whose results the steps below consume.
        SDL_PumpEvents();
        updatePads();
        // SDL returns a pointer to its own live array, so the values are copied out; a later pump
        // elsewhere then cannot change what isKeyDown answers.
        const Uint8* state = SDL_GetKeyboardState(nullptr);
        for (int key = 0; key < kKeyCount; ++key) {
            keys[key] = state[kKeyScancodes[key]] != 0;
        }
        updateMouse();
    }

    bool isKeyDown(int key) const override { return key >= 0 && key < kKeyCount && keys[key]; }
    MouseSample getMouse() const override { return mouse; }
    int getPadCount() const override { return static_cast<int>(pads.size()); }
    uint32_t getPadId(int index) const override
    {
        return index >= 0 && index < getPadCount() ? pads[static_cast<size_t>(index)].id : 0;
    }
    bool getPad(uint32_t id, PadSample& sample) const override
    {
        for (const Pad& pad : pads) {
            if (pad.id == id) {
                sample = pad.sample;
                return true;
            }
        }
        sample = PadSample();
        return false;
    }
    // Returns false both for an id that is not in the list and when SDL refuses the rumble, as it
    // does for a pad without motors.
    bool setPadRumble(uint32_t id, uint16_t low, uint16_t high, uint32_t durationMs) override
    {
        for (const Pad& pad : pads) {
            if (pad.id == id) {
                return SDL_GameControllerRumble(pad.controller, low, high, durationMs) == 0;
            }
        }
        return false;
    }

private:
    struct Pad
    {
        // SDL's joystick instance ids are never reused while the program runs; id is that plus one.
        uint32_t id = 0;
        // Opened by scanPads and owned by this list entry; closed when the pad is found detached
        // or when the back-end is destroyed.
        SDL_GameController* controller = nullptr;
        PadSample sample;
    };

    // SDL calls this as events are added to its queue, with the pointer given at registration as
    // self. It only records what happened; the members it sets are read and reset by updatePads
    // and updateMouse.
    static int SDLCALL watchWheel(void* self, SDL_Event* event)
    {
        // Pads are looked for only when SDL reports a device coming or going: asking SDL about
        // every joystick on every pass cost more than the rest of the input update together.
        if (event->type == SDL_JOYDEVICEADDED || event->type == SDL_JOYDEVICEREMOVED ||
            event->type == SDL_CONTROLLERDEVICEADDED || event->type == SDL_CONTROLLERDEVICEREMOVED) {
            static_cast<SdlInputBackEnd*>(self)->padsChanged = true;
        }
        // A press is kept until the next update reads it, so a click that goes down and up between
        // two updates still counts once.
        if (event->type == SDL_MOUSEBUTTONDOWN) {
            // Other buttons, such as the side buttons of a mouse, give -1 and are passed over,
            // which keeps the index inside pressed.
            const int button = event->button.button == SDL_BUTTON_LEFT     ? 0
                               : event->button.button == SDL_BUTTON_MIDDLE ? 1
                               : event->button.button == SDL_BUTTON_RIGHT  ? 2
                                                                           : -1;
            if (button >= 0) {
                static_cast<SdlInputBackEnd*>(self)->pressed[button] = true;
            }
        }
        if (event->type == SDL_MOUSEWHEEL) {
            int notches = event->wheel.y;
            // A flipped wheel reports its sign reversed, so it is negated back. Notches add up
            // until updateMouse takes them: 2 from a normal event and -1 from a flipped one make
            // 3.
            static_cast<SdlInputBackEnd*>(self)->wheel +=
                event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches;
        }
        // SDL ignores the result of an event watch, and the event stays in the queue for whoever
        // polls it.
        return 1;
    }

    void updatePads()
    {
        if (padsChanged) {
            // Cleared before the scan, so a device event raised while scanning is kept for the
            // next update instead of being wiped.
            padsChanged = false;
            scanPads();
        }
        readPads();
    }

    // Drops detached pads first, then opens controllers not yet in the list. Survivors keep their
    // places and new pads go to the end, which gives the arrival order that getPadId promises.
    void scanPads()
    {
        for (size_t i = 0; i < pads.size();) {
            if (!SDL_GameControllerGetAttached(pads[i].controller)) {
                SDL_GameControllerClose(pads[i].controller);
                // The next pad moves into slot i, so i advances only when nothing was erased.
                pads.erase(pads.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (!SDL_IsGameController(index)) {
                continue;
            }
            // SDL's device index shifts as devices come and go, so pads are matched by instance
            // id. Adding one turns instance 0 into id 1 and leaves 0 to mean no pad.
            uint32_t id = static_cast<uint32_t>(SDL_JoystickGetDeviceInstanceID(index)) + 1;
            bool known = false;
            for (const Pad& pad : pads) {
                known = known || pad.id == id;
            }
            if (!known) {
                // A controller that fails to open is left out, and is tried again only at the next
                // scan, after another device event.
                if (SDL_GameController* controller = SDL_GameControllerOpen(index)) {
                    pads.push_back(Pad{id, controller, PadSample()});
                }
            }
        }
    }

    // Runs on every update, after any scan, so a newly opened pad already has its real state in
    // the update that first lists it.
    void readPads()
    {
        for (Pad& pad : pads) {
            for (int axis = 0; axis < kPadAxisCount; ++axis) {
                pad.sample.axes[axis] = SDL_GameControllerGetAxis(pad.controller, kPadAxes[axis]);
            }
            for (int button = 0; button < kPadButtonCount - 1; ++button) {
                pad.sample.buttons[button] =
                    SDL_GameControllerGetButton(pad.controller, kPadButtons[button]) != 0;
            }
            pad.sample.triggers[0] =
                SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
            pad.sample.triggers[1] =
                SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
            // Button 15 is down when either trigger is past half of its 0..32767 range: 16384 does
            // not count, 16385 does.
            pad.sample.buttons[kPadButtonCount - 1] =
                pad.sample.triggers[0] > 16384 || pad.sample.triggers[1] > 16384;
        }
    }

    void updateMouse()
    {
        int x = 0;
        int y = 0;
        Uint32 buttons = SDL_GetMouseState(&x, &y);
        SDL_Window* focus = SDL_GetMouseFocus();
        mouse.inWindow = focus != nullptr;
        // Without a focused window x and y keep their last values, and inWindow tells callers not
        // to use them.
        if (focus != nullptr) {
            // Window coordinates to drawable pixels (they differ on high-density displays).
            int windowWidth = 0;
            int windowHeight = 0;
            int drawableWidth = 0;
            int drawableHeight = 0;
            SDL_GetWindowSize(focus, &windowWidth, &windowHeight);
            SDL_GL_GetDrawableSize(focus, &drawableWidth, &drawableHeight);
            // Multiplying before dividing keeps the integer result right: x 100 in a window 800
            // wide with 1600 drawable pixels gives 200, whereas 100 / 800 first would give 0. A
            // zero window size skips the division.
            mouse.x = windowWidth > 0 ? x * drawableWidth / windowWidth : x;
            mouse.y = windowHeight > 0 ? y * drawableHeight / windowHeight : y;
        }
        // SDL resets these counts at each call, so another caller elsewhere would take motion away
        // from this sample.
        SDL_GetRelativeMouseState(&mouse.motionX, &mouse.motionY);
        // Down when held now or pressed since the last update. A click already released shows as
        // down for this one update, since the flags are cleared below.
        mouse.buttons[0] = (buttons & SDL_BUTTON_LMASK) != 0 || pressed[0];
        mouse.buttons[1] = (buttons & SDL_BUTTON_MMASK) != 0 || pressed[1];
        mouse.buttons[2] = (buttons & SDL_BUTTON_RMASK) != 0 || pressed[2];
        pressed[0] = pressed[1] = pressed[2] = false;
        mouse.wheel = wheel;
        wheel = 0;
    }

    bool keys[kKeyCount] = {};
    MouseSample mouse;
    int wheel = 0;
    // Buttons that went down since the last update.
    bool pressed[kMouseButtonCount] = {};
    bool padsChanged = true; // the first update looks for the pads present at start
    std::vector<Pad> pads;
};

} // namespace

// Serves back-ends that do not override it, as HeadlessInputBackEnd does not.
bool InputBackEnd::setPadRumble(uint32_t, uint16_t, uint16_t, uint32_t)
{
    return false;
}

std::unique_ptr<InputBackEnd> createSdlInputBackEnd(std::string& error)
{
    // On failure no object is made, so no destructor runs a quit that was never matched by a
    // start. error is written only in this case.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        error = std::string("the game-controller system cannot be started: ") + SDL_GetError();
        return nullptr;
    }
    return std::make_unique<SdlInputBackEnd>();
}

} // namespace Platform

#include "input/KeyName.h"

#include <SDL.h>

namespace Platform {

namespace {

// SDL's key code of the key that gives the character code: letters and the punctuation and control
// characters of the character map are SDL's key codes as they stand (letters in lower case); 28-31 are
// the arrow keys. SDLK_UNKNOWN for any other code.
SDL_Keycode keycodeOf(int c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 'a';
    }
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return c;
    }
    switch (c) {
    case 8:
    case 9:
    case 13:
    case 27:
    case ' ':
    case ',':
    case '-':
    case '.':
    case '/':
    case ';':
    case '=':
    case '[':
    case '\\':
    case ']':
        return c;
    case 28:
        return SDLK_RIGHT;
    case 29:
        return SDLK_LEFT;
    case 30:
        return SDLK_UP;
    case 31:
        return SDLK_DOWN;
    default:
        return SDLK_UNKNOWN;
    }
}

} // namespace

std::string getKeyName(int characterCode)
{
    const SDL_Keycode key = keycodeOf(characterCode);
    return key == SDLK_UNKNOWN ? std::string() : std::string(SDL_GetKeyName(key));
}

} // namespace Platform

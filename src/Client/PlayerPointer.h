#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>

namespace Ruviv {
class PNode;
} // namespace Ruviv

class Sprite;

// The marker at the top or bottom edge of the view, in a character's palette colour, right above or
// below that character while it is out of view; it shrinks the closer the character comes. Its owner
// moves it every frame. Main thread only.
class PlayerPointer
{
public:
    // The character index 0, 1 or 2; any other index is logged and taken as 0.
    explicit PlayerPointer(int32_t characterIndex);
    virtual ~PlayerPointer();
    PlayerPointer(const PlayerPointer&) = delete;
    PlayerPointer& operator=(const PlayerPointer&) = delete;

    // Shows the marker for a character at the world position (y down), or hides it while the
    // character is within the view's vertical span or the marker is disabled.
    void update(const Vector2& target);
    void enable() { enabled = true; }
    void disable() { enabled = false; }

    bool isShown() const { return shown; }
    const Sprite& getSprite() const { return *sprite; }

private:
    std::unique_ptr<Sprite> sprite;
    Ruviv::PNode* parentNode = nullptr;
    bool enabled = false;
    bool shown = true;
};
